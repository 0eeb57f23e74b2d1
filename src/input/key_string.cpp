/*
 * Turns CP932 key strings into synthesised key events. SendKeyString runs RewriteCommas over the
 * whole text, announces it, and hands it to SendKeyItem one top-level item at a time. SendKeyItem
 * keeps held modifiers and open parentheses on an explicit stack and passes brace groups to
 * SendBraceGroup. SendBraceGroup runs keywords through RunKeyword or presses a named or scanned
 * key a repeat number of times. Settings are read through settings_ at each use, and clipDepth_ is
 * the only counter, back at 0 once each call returns.
 */
#include "input/key_string.h"

#include <vector>

#include "document/commands.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::input {

using platform::kKeyExtended;
using platform::kKeyUp;

// Searched front to back by LookupKeyName; several names can map to one key, as ESC and ESCAPE or
// BS, BKSP and BACKSPACE do.
const std::array<KeyName, 69> KeyNameTable = {{
    {"CAPSLOCK", 20}, {"NUMLOCK", 144},    {"SCROLLOCK", 145}, {"ESCAPE", 27}, {"ESC", 27},      {"ENTER", 13},
    {"HELP", 47},     {"PRINTSCREEN", 44}, {"TAB", 9},         {"BREAK", 3},   {"CLEAR", 12},    {"BACKSPACE", 8},
    {"BS", 8},        {"BKSP", 8},         {"DELETE", 46},     {"DEL", 46},    {"INSERT", 45},   {"LEFT", 37},
    {"RIGHT", 39},    {"UP", 38},          {"DOWN", 40},       {"PGUP", 33},   {"PGDN", 34},     {"HOME", 36},
    {"END", 35},      {"F1", 112},         {"F2", 113},        {"F3", 114},    {"F4", 115},      {"F5", 116},
    {"F6", 117},      {"F7", 118},         {"F8", 119},        {"F9", 120},    {"F10", 121},     {"F11", 122},
    {"F12", 123},     {"F13", 124},        {"F14", 125},       {"F15", 126},   {"F16", 127},     {"Num0", 96},
    {"Num1", 97},     {"Num2", 98},        {"Num3", 99},       {"Num4", 100},  {"Num5", 101},    {"Num6", 102},
    {"Num7", 103},    {"Num8", 104},       {"Num9", 105},      {"ALT", 18},    {"IME", 25},      {"SPACE", 32},
    {"MENU", 93},     {"WIN", 91},         {"HIRA", 242},      {"HENKAN", 28}, {"MUHENKAN", 29}, {"PAUSE", 19},
    {"SELECT", 41},   {"EXECUTE", 43},     {"Num*", 106},      {"Num+", 107},  {"Num-", 109},    {"Num.", 110},
    {"Num/", 111},    {"SHIFT", 16},       {"CTRL", 17},
}};

namespace {

// The key a prefix holds over the next item, or 0 for any other byte, which SendKeyItem takes as
// not a modifier.
int ModifierVk(unsigned char c) {
  switch (c) {
    case '+':
      return platform::kVkShift;
    case '^':
      return platform::kVkControl;
    case '%':
      return platform::kVkMenu;
    case '`':
      return 91;  // left Windows key
    default:
      return 0;
  }
}

// The next byte at or after `pos` that is `a` or `b`, stepping over
// double-byte characters; text.size() when there is none.
size_t FindEither(std::string_view text, size_t pos, char a, char b) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == a || c == b) return pos;
    // A lead byte skips its trail byte as well, so a trail byte equal to a or b is never matched.
    pos += text::IsLeadByte(static_cast<unsigned char>(c)) ? 2 : 1;
  }
  return text.size();
}

// Down and Up carry their key and flags in the Keyword entry; every other kind acts through
// RunKeyword's switch.
enum class Kw {
  Wait,
  Clip,
  Clip2,
  Name,
  Clear,
  Ctrl,
  RCtrl,
  Shift,
  RShift,
  NumLockOff,
  NumLockOn,
  CapsLockOff,
  CapsLockOn,
  Down,
  Up,
  ImeOn,
  ImeOff,
};

struct Keyword {
  const char* name;
  Kw kind;
  int vk = 0;
  uint32_t flags = 0;  // Down / Up: the keybd_event flags
};

// Matched by RunKeyword with exact, case-sensitive comparison, unlike key names. A name found here
// is still looked up in KeyNameTable afterwards, so {CTRL} or {SHIFT} runs its keyword and then
// presses the key found there as well.
constexpr Keyword kKeywords[] = {
    {"WAIT", Kw::Wait},
    {"CLIP", Kw::Clip},
    {"CLIP2", Kw::Clip2},
    {"NAME", Kw::Name},
    {"CLEAR", Kw::Clear},
    {"CTRL", Kw::Ctrl},
    {"RCTRL", Kw::RCtrl},
    {"SHIFT", Kw::Shift},
    {"RSHIFT", Kw::RShift},
    {"NUMLOCKOFF", Kw::NumLockOff},
    {"NUMLOCKON", Kw::NumLockOn},
    {"CAPSLOCKOFF", Kw::CapsLockOff},
    {"CAPSLOCKON", Kw::CapsLockOn},
    {"CTRLDOWN", Kw::Down, 17, 0},
    {"CTRLUP", Kw::Up, 17, kKeyUp},
    {"RCTRLDOWN", Kw::Down, 17, kKeyExtended},
    {"RCTRLUP", Kw::Up, 17, kKeyExtended | kKeyUp},
    {"SHIFTDOWN", Kw::Down, 16, 0},
    {"SHIFTUP", Kw::Up, 16, kKeyUp},
    {"RSHIFTDOWN", Kw::Down, 16, kKeyExtended},
    {"RSHIFTUP", Kw::Up, 16, kKeyExtended | kKeyUp},
    {"ALTDOWN", Kw::Down, 18, 0},
    {"ALTUP", Kw::Up, 18, kKeyUp},
    {"RALTDOWN", Kw::Down, 18, kKeyExtended},
    {"RALTUP", Kw::Up, 18, kKeyExtended | kKeyUp},
    {"WINDOWN", Kw::Down, 91, 0},
    {"WINUP", Kw::Up, 91, kKeyUp},
    {"RWINDOWN", Kw::Down, 92, kKeyExtended},
    {"RWINUP", Kw::Up, 92, kKeyExtended | kKeyUp},
    {"ENDDOWN", Kw::Down, 35, 0},
    {"ENDUP", Kw::Up, 35, kKeyUp},
    {"IMEON", Kw::ImeOn},
    {"IMEOFF", Kw::ImeOff},
};

// GetComputerNameA fills a 16-byte buffer: at most 15 bytes, whole characters.
std::string ClipName(const std::string& name) {
  size_t n = 0;
  while (n < name.size()) {
    // A lead byte counts as two only when its trail byte is present. A character that would pass
    // byte 15 ends the name, so 14 single bytes followed by a double-byte character keep 14 bytes.
    size_t step = text::IsLeadByte(static_cast<unsigned char>(name[n])) && n + 1 < name.size() ? 2 : 1;
    if (n + step > 15) break;
    n += step;
  }
  return name.substr(0, n);
}

}  // namespace

int LookupKeyName(std::string_view name) {
  for (const KeyName& k : KeyNameTable)
    if (text::SameTextAscii(name, k.name)) return k.vk;
  return -1;
}

int ParseRepeatCount(std::string_view s) {
  size_t i = 0, end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // A sign with no digits, such as "-", and an empty or all-blank text both give 0.
  if (i >= end) return 0;
  long long v = 0;
  for (; i < end; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    // Digits stop accumulating once the value passes kMaxRepeatCount, so a long digit string
    // cannot overflow: " 20000 " gives 10000, "+7" gives 7, and "-3" or "3a" give 0.
    if (v <= kMaxRepeatCount) v = v * 10 + (s[i] - '0');
  }
  if (negative) return 0;
  return v > kMaxRepeatCount ? kMaxRepeatCount : static_cast<int>(v);
}

std::string RewriteCommas(std::string_view in) {
  // With a comma present, the two passes leave every comma, whether written plain or as "{,}", in
  // the "{,}" form. So "a{,}b,c" becomes "a{,}b{,}c", and each comma is later typed as a brace
  // group of its own.
  if (text::FindChar(in, ',') == std::string_view::npos) return std::string(in);
  // "{,}" -> ","
  std::string once;
  once.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '{' && in.substr(i, 3) == "{,}") {
      once += ',';
      i += 3;
    } else if (text::IsLeadByte(c) && i + 1 < in.size()) {
      once.append(in.substr(i, 2));
      i += 2;
    } else {
      once += static_cast<char>(c);
      ++i;
    }
  }
  // "," -> "{,}"
  std::string out;
  out.reserve(once.size() + 8);
  for (size_t i = 0; i < once.size();) {
    const unsigned char c = static_cast<unsigned char>(once[i]);
    if (c == ',') {
      out += "{,}";
      ++i;
    } else if (text::IsLeadByte(c) && i + 1 < once.size()) {
      out.append(once, i, 2);
      i += 2;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

KeyStringEngine::KeyStringEngine(platform::Input& input, platform::Clipboard& clipboard, platform::Clock& clock,
                                 SettingsSource settings, platform::System* system)
    : input_(input), clipboard_(clipboard), clock_(clock), settings_(std::move(settings)), system_(system) {}

int KeyStringEngine::HoldMs() const {
  // Key press length is kept in tenths of a second: a setting of 3 holds each key for 300 ms.
  return settings_().keyPressLength * 100;
}

bool KeyStringEngine::ReadClipboard(std::string& text) {
  // Any exception from the clipboard counts as no text, so the keywords that need one do nothing.
  try {
    return clipboard_.GetText(text);
  } catch (...) {
    return false;
  }
}

void KeyStringEngine::WriteClipboard(const std::string& text) {
  // Write failures are dropped, and the caller carries on as if the text had been set.
  try {
    clipboard_.SetText(text);
  } catch (...) {
  }
}

void KeyStringEngine::PressKey(int vk, unsigned scan, uint32_t downFlags, uint32_t upFlags, int holdMs) {
  input_.KeyEvent(vk, static_cast<int>(scan), downFlags);
  // With holdMs 0 the up event follows the down event at once.
  if (holdMs > 0) clock_.Sleep(holdMs);
  input_.KeyEvent(vk, static_cast<int>(scan), upFlags);
}

void KeyStringEngine::SendKeyString(std::string_view in, int itemDelayMs) {
  // The rewrite covers the whole text before any typing, so a clipboard text typed through {CLIP}
  // is rewritten again on its own.
  const std::string text = RewriteCommas(in);
  input_.AnnounceText(text);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = SendKeyItem(text, pos);
    pos = next > pos ? next : pos + 1;  // every item consumes at least one byte
    // The delay follows the last item too: "ab" with 50 ms sleeps twice.
    if (itemDelayMs != 0) clock_.Sleep(itemDelayMs);
  }
}

void KeyStringEngine::TypeChar(unsigned char c) {
  // VkKeyScan packs the key in the low byte and the shift state above it. A result of 0x0141, for
  // example, gives key 0x41 pressed with Shift held.
  const int16_t r = input_.VkKeyScan(c);
  if (r == -1) {
    // The layout cannot make this character: deliver it as one.
    if (IsPrintableSingleByte(c)) input_.PostChar(std::string(1, static_cast<char>(c)));
    return;
  }
  const int vk = r & 0xFF;
  const bool shift = ((r >> 8) & 1) != 0;
  const unsigned shiftScan = shift ? input_.MapVirtualKey(platform::kVkShift, 0) : 0;
  // Shift goes down before the key and up after it with no hold of its own; only the key itself is
  // held for HoldMs.
  if (shift) input_.KeyEvent(platform::kVkShift, static_cast<int>(shiftScan), 0);
  PressKey(vk, input_.MapVirtualKey(static_cast<unsigned>(vk), 0), 0, kKeyUp, HoldMs());
  if (shift) input_.KeyEvent(platform::kVkShift, static_cast<int>(shiftScan), kKeyUp);
}

// Modifier prefixes and groups nest; the nesting is kept on an explicit
// stack so that no input, however deep, can exhaust the call stack.
size_t KeyStringEngine::SendKeyItem(std::string_view t, size_t pos) {
  // A group frame stays open until ")" or the end of the text. A modifier frame keeps vk and scan
  // so that its key-up matches its key-down.
  struct Frame {
    bool group;
    int vk;
    unsigned scan;
  };
  std::vector<Frame> open;
  for (;;) {
    // Start one item at pos.
    if (pos < t.size()) {
      const unsigned char c = static_cast<unsigned char>(t[pos]);
      if (text::IsLeadByte(c)) {
        if (pos + 1 >= t.size()) {
          pos = t.size();  // a lone lead byte at the end types nothing
        } else {
          // Double-byte characters are posted as characters, not typed as keys.
          input_.PostChar(std::string(t.substr(pos, 2)));
          pos += 2;
        }
      } else if (int vk = ModifierVk(c)) {
        const unsigned scan = input_.MapVirtualKey(static_cast<unsigned>(vk), 0);
        input_.KeyEvent(vk, static_cast<int>(scan), 0);
        open.push_back({false, vk, scan});
        ++pos;
        continue;  // the one item the modifier holds follows
      } else if (c == '(') {
        // The group stays open, and the closing loop sends control back for each further item
        // until ")".
        open.push_back({true, 0, 0});
        ++pos;
      } else if (c == '{') {
        pos = SendBraceGroup(t, pos + 1);
      } else if (c == '~') {
        // Enter is pressed with no hold, unlike plain characters.
        PressKey(platform::kVkReturn, input_.MapVirtualKey(platform::kVkReturn, 0), 0, kKeyUp, 0);
        ++pos;
      } else {
        TypeChar(c);
        ++pos;
      }
    }
    // The item is complete: close what it completes. A group goes on until
    // ")" (consumed) or the end of the text; a modifier is released after
    // its one item.
    bool another = false;
    // For "+(ab)c", Shift goes down and "(" opens a group. "a" and "b" each come back here with
    // another set. ")" then closes the group, Shift is released, and the item ends at "c".
    while (!open.empty()) {
      const Frame f = open.back();
      if (f.group) {
        if (pos < t.size() && t[pos] != ')') {
          another = true;
          break;
        }
        // At the end of the text an open group closes without a ")", so "(ab" types a and b and
        // ends.
        if (pos < t.size()) ++pos;
        open.pop_back();
      } else {
        input_.KeyEvent(f.vk, static_cast<int>(f.scan), kKeyUp);
        open.pop_back();
      }
    }
    if (!another) return pos;
  }
}

size_t KeyStringEngine::SendBraceGroup(std::string_view t, size_t pos) {
  int vk = -1;
  bool fromScan = false;  // the key came from VkKeyScan (it has a shift state)
  bool shifted = false;
  int postByte = -1;  // a character the layout cannot make, posted instead
  bool fixed = false;

  // "{}}": the key is "}" itself.
  if (pos < t.size() && t[pos] == '}') {
    const int16_t r = input_.VkKeyScan('}');
    if (r != -1) {
      vk = r & 0xFF;
      shifted = ((r >> 8) & 1) != 0;
      fromScan = true;
    } else {
      postByte = '}';
    }
    // fixed skips the keyword and name lookup; the name that follows is empty and ends at the
    // closing "}".
    fixed = true;
    ++pos;
  }

  // The name runs up to the first blank or "}".
  const size_t start = pos;
  pos = FindEither(t, pos, ' ', '}');
  if (pos >= t.size()) return t.size();  // unterminated: the rest is consumed unseen
  const std::string_view name = t.substr(start, pos - start);

  // A name is first run as a keyword, then looked up as a key name regardless of case. A single
  // byte that is neither is typed through VkKeyScan or posted, so "{a}" types a and "{,}" types a
  // comma.
  if (!fixed) {
    RunKeyword(name);
    vk = LookupKeyName(name);
    if (vk < 0 && name.size() == 1) {
      const unsigned char c = static_cast<unsigned char>(name[0]);
      const int16_t r = input_.VkKeyScan(c);
      if (r != -1) {
        vk = r & 0xFF;
        shifted = ((r >> 8) & 1) != 0;
        fromScan = true;
      } else if (IsPrintableSingleByte(c)) {
        postByte = c;
      }
    }
  }

  int count = 1;
  // A blank before "}" starts the repeat count: "{TAB 3}" presses Tab three times, while "{TAB x}"
  // parses as 0 and presses nothing.
  if (t[pos] == ' ') {
    const size_t close = FindEither(t, pos + 1, '}', '}');
    // A blank with no "}" after it consumes the rest of the text unseen, as an unterminated name
    // does.
    if (close >= t.size()) return t.size();
    count = ParseRepeatCount(t.substr(pos + 1, close - pos - 1));
    pos = close;
  }

  // A keyword-only name such as WAIT is neither a key name nor a single byte, so vk stays -1 and
  // nothing more is typed. Repeated presses carry no hold.
  if (vk >= 0 && count > 0) {
    const unsigned shiftScan = input_.MapVirtualKey(platform::kVkShift, 0);
    // Shift is held across all the presses only when VkKeyScan reported it, so named keys such as
    // {F1} go without Shift.
    const bool useShift = fromScan && shifted;
    if (useShift) input_.KeyEvent(platform::kVkShift, static_cast<int>(shiftScan), 0);
    const unsigned scan = input_.MapVirtualKey(static_cast<unsigned>(vk), 0);
    for (int i = 0; i < count; ++i) PressKey(vk, scan, 0, kKeyUp, 0);
    if (useShift) input_.KeyEvent(platform::kVkShift, static_cast<int>(shiftScan), kKeyUp);
  } else if (postByte >= 0) {
    for (int i = 0; i < count; ++i) input_.PostChar(std::string(1, static_cast<char>(postByte)));
  }
  return pos + 1;  // the closing "}"
}

bool KeyStringEngine::RunKeyword(std::string_view name) {
  const Keyword* kw = nullptr;
  for (const Keyword& k : kKeywords)
    if (name == k.name) {
      kw = &k;
      break;
    }
  if (!kw) return false;
  // The hold is read once per keyword from the current settings.
  const int hold = HoldMs();
  auto press = [&](int vk) { PressKey(vk, input_.MapVirtualKey(static_cast<unsigned>(vk), 0), 0, kKeyUp, hold); };
  // Lock keys are pressed with scan code 0.
  auto lockPress = [&](int vk) { PressKey(vk, 0, 0, kKeyUp, hold); };
  switch (kw->kind) {
    case Kw::Wait:
      clock_.Sleep(100);
      break;
    case Kw::Clip: {
      std::string clip;
      // The clipboard text is expanded only at depth 0, so a {CLIP} inside it is skipped. The
      // catch restores the depth before rethrowing, so a later {CLIP} still expands.
      if (clipDepth_ == 0 && ReadClipboard(clip)) {
        ++clipDepth_;
        try {
          SendKeyString(clip, settings_().keyInterval * 100);
        } catch (...) {
          --clipDepth_;
          throw;
        }
        --clipDepth_;
      }
      break;
    }
    case Kw::Clip2: {
      std::string clip;
      // CLIP2 only checks that the clipboard can be read and then types Ctrl+V, leaving the text
      // on the clipboard.
      if (ReadClipboard(clip)) SendKeyString("^v", settings_().keyInterval * 100);
      break;
    }
    case Kw::Name: {
      std::string computer;
      try {
        // Without a System the name stays empty and the clipboard is set to empty text. If
        // ComputerName throws, the clipboard is left as it was.
        if (system_) computer = system_->ComputerName();
      } catch (...) {
        break;
      }
      WriteClipboard(ClipName(computer));
      break;
    }
    case Kw::Clear:
      WriteClipboard(std::string());
      break;
    case Kw::Ctrl:
      press(platform::kVkControl);
      break;
    case Kw::Shift:
      press(platform::kVkShift);
      break;
    case Kw::RCtrl:
      // The right-hand variants send the generic Ctrl or Shift key with the extended flag, using
      // the scan code mapped from 163 or 161.
      PressKey(platform::kVkControl, input_.MapVirtualKey(163, 0), kKeyExtended, kKeyExtended | kKeyUp, hold);
      break;
    case Kw::RShift:
      PressKey(platform::kVkShift, input_.MapVirtualKey(161, 0), kKeyExtended, kKeyExtended | kKeyUp, hold);
      break;
    case Kw::NumLockOff:
      // NumLock is pressed when its state is anything but 0, while CapsLock looks only at the low
      // bit of its state.
      if (input_.KeyState(144) != 0) lockPress(144);
      break;
    case Kw::NumLockOn:
      if (input_.KeyState(144) == 0) lockPress(144);
      break;
    case Kw::CapsLockOff:
      if ((input_.KeyState(20) & 1) != 0) lockPress(20);
      break;
    case Kw::CapsLockOn:
      if ((input_.KeyState(20) & 1) == 0) lockPress(20);
      break;
    case Kw::Down:
    case Kw::Up:
      // Down and Up each send a single event with the entry's flags and scan 0, then wait the
      // hold. Pairing them is left to the key string, as in {SHIFTDOWN}abc{SHIFTUP}.
      input_.KeyEvent(kw->vk, 0, kw->flags);
      if (hold > 0) clock_.Sleep(hold);
      break;
    case Kw::ImeOn:
      input_.SetImeOpen(true);
      break;
    case Kw::ImeOff:
      input_.SetImeOpen(false);
      break;
  }
  return true;
}

void KeyStringEngine::PasteText(const std::string& text, int keyDelayMs, bool onlyToClipboard) {
  WriteClipboard(text);
  if (onlyToClipboard) return;
  clock_.Sleep(1);
  try {
    // Paste method 1 types Ctrl+V, 2 sends a paste message at the caret, and any other value types
    // Shift+Insert. Exceptions from typing are dropped.
    switch (settings_().pasteMethod) {
      case 1:
        SendKeyString("^v", keyDelayMs);
        break;
      case 2:
        PasteViaApi();
        break;
      default:
        SendKeyString("+{INSERT}", keyDelayMs);
        break;
    }
  } catch (...) {
  }
}

void KeyStringEngine::PasteViaApi() {
  input_.PasteAtCaret();
}

void KeyStringEngine::SendEnterMessage() {
  // WM_KEYDOWN, Enter, lParam with only bit 24 (the extended-key bit) set.
  input_.SendMessageToFocus(platform::kWmKeyDown, platform::kVkReturn, 0x01000000u);
}

void KeyStringEngine::PasteStep(const std::string& param) {
  const std::vector<std::string> fields = text::Split(param, ',');
  // When the second comma field is "s" in either case, only the first field goes to the clipboard:
  // "abc,S" leaves "abc" there and types nothing. Any other text, commas included, is pasted whole
  // with a 100 ms key delay, so "a,b" pastes "a,b".
  if (fields.size() >= 2) {
    std::string second = fields[1];
    for (char& c : second) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (second == "s") {
      PasteText(fields[0], 0, true);
      return;
    }
  }
  PasteText(param, 100, false);
}

void KeyStringEngine::TypeStepParam(const player::CurrentStep& step, document::ListKind list, int repetitionIndex) {
  if (step.param.empty() || !document::TypesParam(step.tag)) return;
  // With RepeatKeys R in the Repeat list, the parameter is typed once for each pass so far:
  // repetition index 2 types it 3 times. Otherwise it is typed once.
  const int n = (list == document::ListKind::Repeat && step.repeatKeys == 'R') ? repetitionIndex + 1 : 1;
  for (int i = 0; i < n; ++i) {
    // Only the exact text "{ENTER!}" is sent as a message; any other parameter is typed with the
    // macro's key interval.
    if (step.param == "{ENTER!}")
      SendEnterMessage();
    else
      SendKeyString(step.param, settings_().keyInterval * 100);
  }
}

}  // namespace kx::input
