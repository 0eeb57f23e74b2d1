#include "input/recorder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "document/commands.h"
#include "document/step_record.h"

namespace kx::input {
namespace {

using document::CommandId;
using platform::HookButton;
using platform::HookEvent;
using platform::HookKind;

struct KeyRow {
  const char* text = nullptr;  // null: the code's own character (if printable)
  bool noPrefix = false;
};

// The named keys, indexed by virtual-key code.
const std::array<KeyRow, 256>& KeyRows() {
  static const std::array<KeyRow, 256> rows = [] {
    std::array<KeyRow, 256> r{};
    auto set = [&r](int vk, const char* t, bool noPrefix = false) { r[static_cast<size_t>(vk)] = {t, noPrefix}; };
    set(8, "{BS}");
    set(9, "{TAB}");
    set(12, "{CLEAR}");
    set(13, "{ENTER}");
    set(16, "{SHIFT}", true);
    set(160, "{SHIFT}", true);
    set(17, "{CTRL}", true);
    set(162, "{CTRL}", true);
    set(18, "{ALT}", true);
    set(164, "{ALT}", true);
    set(165, "{ALT}", true);
    set(161, "{RSHIFT}", true);
    set(163, "{RCTRL}", true);
    set(19, "{PAUSE}");
    set(20, "{CAPSLOCK}", true);
    set(25, "{IME}", true);
    set(27, "{ESC}");
    set(28, "{HENKAN}");
    set(29, "{MUHENKAN}");
    static const char* const kNav[] = {"{SPACE}", "{PGUP}", "{PGDN}",  "{END}", "{HOME}",
                                       "{LEFT}",  "{UP}",   "{RIGHT}", "{DOWN}"};
    for (int i = 0; i < 9; ++i) set(32 + i, kNav[i]);
    set(41, "{SELECT}");
    set(43, "{EXECUTE}");
    set(44, "{PRINTSCREEN}");
    set(45, "{INSERT}");
    set(46, "{DEL}");
    set(47, "{HELP}");
    set(91, "{WIN}");
    set(92, "{WIN}");
    set(93, "{MENU}");
    static const char* const kNum[] = {"{Num0}", "{Num1}", "{Num2}", "{Num3}", "{Num4}",
                                       "{Num5}", "{Num6}", "{Num7}", "{Num8}", "{Num9}"};
    for (int i = 0; i < 10; ++i) set(96 + i, kNum[i]);
    set(106, "*");
    set(107, "{+}");
    set(108, "|");
    set(109, "-");
    set(110, ".");
    set(111, "/");
    static const char* const kF[] = {"{F1}",  "{F2}",  "{F3}",  "{F4}",  "{F5}",  "{F6}",  "{F7}",  "{F8}",
                                     "{F9}",  "{F10}", "{F11}", "{F12}", "{F13}", "{F14}", "{F15}", "{F16}",
                                     "{F17}", "{F18}", "{F19}", "{F20}", "{F21}", "{F22}", "{F23}", "{F24}"};
    for (int i = 0; i < 24; ++i) set(112 + i, kF[i]);
    set(144, "{NUMLOCK}");
    set(145, "{SCROLLOCK}");
    set(186, ":");
    set(187, ";");
    set(188, "{,}");
    set(189, "-");
    set(190, ".");
    set(191, "/");
    set(192, "@");
    set(219, "[");
    set(220, "\\");
    set(221, "]");
    set(222, "{^}");
    set(226, "\\");  // "_" with Shift (below)
    set(240, "", true);
    set(242, "{HIRA}");
    set(243, "{IMEOFF}", true);
    set(244, "{IMEON}", true);
    return r;
  }();
  return rows;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool IsBareModifier(std::string_view t) {
  return t == "{SHIFT}" || t == "{CTRL}" || t == "{ALT}";
}

// The tags of one button.
struct ButtonTags {
  CommandId click, doubleClick, drag, drop;
  bool modifiers;  // the left button has the Shift and Ctrl variants
};

const ButtonTags& TagsOf(HookButton b) {
  static const ButtonTags kLeft{CommandId::LeftClick, CommandId::DoubleClick, CommandId::Drag, CommandId::Drop, true};
  static const ButtonTags kRight{CommandId::RightClick, CommandId::RightDouble, CommandId::RightDrag,
                                 CommandId::RightDrop, false};
  static const ButtonTags kMiddle{CommandId::MiddleClick, CommandId::MiddleDouble, CommandId::MiddleDrag,
                                  CommandId::MiddleDrop, false};
  return b == HookButton::Right ? kRight : b == HookButton::Middle ? kMiddle : kLeft;
}

const std::string& T(CommandId id) {
  return document::Tag(id);
}

}  // namespace

int ElapsedCounter::Value(int64_t nowMs) const {
  const int64_t elapsed = nowMs - resetAt_;
  if (elapsed < 1200) return 0;
  const int64_t v = 1 + (elapsed - 1200) / 1000;
  return static_cast<int>(std::min<int64_t>(v, 1000000000));
}

int64_t ElapsedCounter::NextStepAt(int64_t nowMs) const {
  const int64_t elapsed = nowMs - resetAt_;
  if (elapsed < 1200) return resetAt_ + 1200;
  return resetAt_ + 1200 + ((elapsed - 1200) / 1000 + 1) * 1000;
}

std::string KeyTextOfVk(int vk, bool shift, bool ctrl, bool alt) {
  if (vk < 0 || vk > 255) return {};
  const KeyRow& row = KeyRows()[static_cast<size_t>(vk)];
  std::string t;
  if (vk == 226 && shift) {
    t = "_";
  } else if (row.text) {
    t = row.text;
  } else if (vk >= 0x21 && vk <= 0x7E) {
    // Letters come as upper-case codes and are written in lower case.
    t.assign(1, static_cast<char>(vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a' : vk));
  }
  // A key that adds nothing gets no prefix either: a lone "+" would hold
  // Shift over whatever key follows it.
  if (t.empty() || row.noPrefix) return t;
  if (shift) return "+" + t;
  if (ctrl) return "^" + t;
  if (alt) return "%" + t;
  return t;
}

std::string MouseLine(int wait, int x, int y, std::string_view tag) {
  std::string s = document::FormatField4(std::clamp(wait, 0, kMaxRecordWait)) + ",";
  s += document::FormatField4(x) + "," + document::FormatField4(y) + ",";
  s += tag;
  s += ',';
  return s;
}

std::string KeyLine(int wait, std::string_view keys) {
  std::string s = MouseLine(wait, 0, 0, T(CommandId::KeyOnly));
  s += keys;
  return s;
}

std::string WheelLine(int wait, int x, int y, int delta) {
  return MouseLine(wait, x, y, T(CommandId::Wheel)) + std::to_string(delta);
}

Recorder::Recorder(platform::Clock& clock, platform::Hooks* hooks, std::function<int()> doubleClickTime)
    : clock_(clock), hooks_(hooks), doubleClickTime_(std::move(doubleClickTime)) {}

Recorder::~Recorder() {
  if (hooks_ && recording_) hooks_->Stop();
}

int64_t Recorder::EventTime(const HookEvent& e) const {
  return clock_.NowMs() - std::max<int64_t>(0, e.ageMs);
}

int Recorder::RecordWait(int64_t nowMs) const {
  const int w = settings.autoInterval ? counter_.Value(nowMs) : settings.fixedSeconds;
  return std::clamp(w, 0, kMaxRecordWait);
}

bool Recorder::StartRecording() {
  keyBuffer_.clear();
  keyWait_ = 0;
  lastMouseAction_.clear();
  lastX_ = lastY_ = 0;
  for (ButtonState& b : buttons_) b = {};
  pendingWait_ = 0;
  pressLine_.reset();
  clickLine_.reset();
  replacedClick_.reset();
  counter_.Reset(clock_.NowMs());
  mouseRecorded_ = settings.what != RecordWhat::Keys;
  bool installed = true;
  if (hooks_) {
    unsigned which = 0;
    if (settings.what != RecordWhat::Keys) which |= platform::kHookMouse;
    if (settings.what != RecordWhat::Mouse) which |= platform::kHookKeyboard;
    installed = hooks_->Start(which, [this](const HookEvent& e) { OnEvent(e); });
  }
  recording_ = true;
  return installed;
}

std::vector<std::string> Recorder::StopRecording(bool stopClickRecorded) {
  if (hooks_) hooks_->Stop();
  FlushKeyBuffer();
  std::vector<std::string> lines = std::move(buffer_);
  buffer_.clear();
  if (stopClickRecorded && mouseRecorded_ && !lines.empty()) lines.pop_back();
  recording_ = false;
  return lines;
}

void Recorder::Add(std::string line) {
  buffer_.push_back(std::move(line));
}

void Recorder::FlushKeyBuffer() {
  if (keyBuffer_.empty()) return;
  const int wait = settings.autoInterval ? keyWait_ : settings.fixedSeconds;
  Add(KeyLine(wait, keyBuffer_));
  keyBuffer_.clear();
  keyWait_ = 0;
}

void Recorder::OnEvent(const HookEvent& e) {
  if (e.kind == HookKind::KeyDown)
    KeyboardHook(e);
  else
    MouseHook(e);
}

void Recorder::KeyboardHook(const HookEvent& e) {
  const int64_t now = EventTime(e);
  const std::string t = KeyTextOfVk(e.vk, e.shift, e.ctrl, e.alt);
  // A modifier pressed on its own and then used as a prefix is written
  // once, as the prefix.
  if (!t.empty()) {
    const char* held = t[0] == '+' ? "{SHIFT}" : t[0] == '^' ? "{CTRL}" : t[0] == '%' ? "{ALT}" : nullptr;
    if (held && EndsWith(keyBuffer_, held)) keyBuffer_.resize(keyBuffer_.size() - std::string_view(held).size());
  }
  // The parameter field holds 200 bytes: a key that would not fit starts
  // the next line.
  if (!keyBuffer_.empty() && keyBuffer_.size() + t.size() > document::kTextWidth) FlushKeyBuffer();
  if (keyBuffer_.empty()) keyWait_ = RecordWait(now);
  keyBuffer_ += t;
  counter_.Reset(now);
  if (!IsBareModifier(t) && keyBuffer_.size() > kKeyFlushAbove) {
    FlushKeyBuffer();
    counter_.Reset(now);
  }
  if (onRecorded) onRecorded();
}

bool Recorder::Near(int x, int y) const {
  return std::abs(x - lastX_) <= 3 && std::abs(y - lastY_) <= 3;
}

void Recorder::MouseHook(const HookEvent& e) {
  const int64_t now = EventTime(e);
  switch (e.kind) {
    case HookKind::ButtonDown:
      if (e.button == HookButton::X1 || e.button == HookButton::X2) {
        FlushKeyBuffer();
        const std::string& tag = T(e.button == HookButton::X1 ? CommandId::BackClick : CommandId::ForwardClick);
        Add(MouseLine(RecordWait(now), e.x, e.y, tag));
        lastMouseAction_ = tag;
        counter_.Reset(now);
      } else {
        ButtonDown(e, now);
      }
      break;
    case HookKind::ButtonUp:
      if (e.button == HookButton::X1 || e.button == HookButton::X2) return;  // releases of X buttons are ignored
      ButtonUp(e, now);
      break;
    case HookKind::Wheel:
      FlushKeyBuffer();
      Add(WheelLine(RecordWait(now), e.x, e.y, e.wheelDelta));
      lastMouseAction_ = T(CommandId::Wheel);
      counter_.Reset(now);
      break;
    case HookKind::KeyDown:
      return;
  }
  lastX_ = e.x;
  lastY_ = e.y;
  if (onRecorded) onRecorded();
}

void Recorder::ButtonDown(const HookEvent& e, int64_t now) {
  const ButtonTags& tags = TagsOf(e.button);
  ButtonState& state = buttons_[static_cast<size_t>(e.button)];
  const bool withinDoubleClick = state.lastDown && now - *state.lastDown <= doubleClickTime_();
  if (withinDoubleClick && lastMouseAction_ == T(tags.click) && Near(e.x, e.y)) {
    Add(MouseLine(pendingWait_, e.x, e.y, T(tags.doubleClick)));
    lastMouseAction_ = T(tags.doubleClick);
    replacedClick_ = clickLine_;
  } else {
    FlushKeyBuffer();
    const int wait = RecordWait(now);
    CommandId drag = tags.drag;
    if (tags.modifiers && e.shift)
      drag = CommandId::ShiftDrag;
    else if (tags.modifiers && e.ctrl)
      drag = CommandId::CtrlDrag;
    Add(MouseLine(wait, e.x, e.y, T(drag)));
    lastMouseAction_ = T(drag);
    pendingWait_ = wait;
  }
  pressLine_ = buffer_.size() - 1;
  counter_.Reset(now);
  state.lastDown = now;
}

void Recorder::ButtonUp(const HookEvent& e, int64_t now) {
  const ButtonTags& tags = TagsOf(e.button);
  CommandId click = tags.click;
  bool wasDrag = lastMouseAction_ == T(tags.drag);
  if (tags.modifiers && lastMouseAction_ == T(CommandId::ShiftDrag)) {
    click = CommandId::ShiftClick;
    wasDrag = true;
  } else if (tags.modifiers && lastMouseAction_ == T(CommandId::CtrlDrag)) {
    click = CommandId::CtrlClick;
    wasDrag = true;
  }
  if (lastMouseAction_ == T(tags.doubleClick)) {
    // The single click that the double click replaces goes.
    if (replacedClick_ && *replacedClick_ < buffer_.size() && buffer_.size() > 1)
      buffer_.erase(buffer_.begin() + static_cast<std::ptrdiff_t>(*replacedClick_));
    replacedClick_.reset();
    pressLine_.reset();
    clickLine_.reset();
  } else if (wasDrag && Near(e.x, e.y)) {
    // The press's drag line becomes a click. Keys flushed while the button
    // was held stay where they are.
    std::string line = MouseLine(pendingWait_, e.x, e.y, T(click));
    if (pressLine_ && *pressLine_ < buffer_.size()) {
      buffer_[*pressLine_] = std::move(line);
    } else {
      Add(std::move(line));
      pressLine_ = buffer_.size() - 1;
    }
    clickLine_ = pressLine_;
    lastMouseAction_ = T(click);
  } else {
    const int wait = RecordWait(now);
    CommandId drop = tags.drop;
    if (tags.modifiers && e.shift)
      drop = CommandId::ShiftDrop;
    else if (tags.modifiers && e.ctrl)
      drop = CommandId::CtrlDrop;
    Add(MouseLine(wait, e.x, e.y, T(drop)));
    lastMouseAction_ = T(drop);
    pendingWait_ = wait;
  }
  counter_.Reset(now);
}

document::EditResult InsertRecordedLines(document::Lines& list, const std::vector<int>& selected,
                                         const std::vector<std::string>& lines) {
  document::EditResult r;
  if (lines.empty()) return r;
  size_t at = 0;
  if (!selected.empty()) {
    const int last = *std::max_element(selected.begin(), selected.end());
    at = static_cast<size_t>(std::clamp(last + 1, 0, static_cast<int>(list.size())));
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), lines.begin(), lines.end());
  const size_t lastRow = at + lines.size() - 1;
  r.select = static_cast<int>(lastRow);
  r.position = static_cast<int>(lastRow) + 1;
  return r;
}

}  // namespace kx::input
