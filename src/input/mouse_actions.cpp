#include "input/mouse_actions.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "document/commands.h"
#include "text/cp932.h"

namespace kx::input {

using namespace platform;

namespace {

enum class Button { Left, Right, Middle, XBack, XForward };
enum class Shape { Click, Double, Down, Up, ModClick, ModDrag, ModDrop };

struct ActionRow {
  document::CommandId id;
  Shape shape;
  Button button;
  int key;     // Shift or Ctrl for the modifier shapes
  bool swaps;  // LeftHanded swaps the left and right button
};

// The button action of each mouse tag; "ﾉﾝｸﾘｯｸ" and the "ﾉﾝｸﾘ" tags make none.
constexpr ActionRow kActions[] = {
    {document::CommandId::LeftClick, Shape::Click, Button::Left, 0, true},
    {document::CommandId::RightClick, Shape::Click, Button::Right, 0, true},
    {document::CommandId::DoubleClick, Shape::Double, Button::Left, 0, true},
    {document::CommandId::RightDouble, Shape::Double, Button::Right, 0, true},
    {document::CommandId::Drag, Shape::Down, Button::Left, 0, true},
    {document::CommandId::Drop, Shape::Up, Button::Left, 0, true},
    {document::CommandId::RightDrag, Shape::Down, Button::Right, 0, true},
    {document::CommandId::RightDrop, Shape::Up, Button::Right, 0, true},
    {document::CommandId::ShiftClick, Shape::ModClick, Button::Left, kVkShift, true},
    {document::CommandId::CtrlClick, Shape::ModClick, Button::Left, kVkControl, true},
    {document::CommandId::ShiftDrag, Shape::ModDrag, Button::Left, kVkShift, true},
    {document::CommandId::ShiftDrop, Shape::ModDrop, Button::Left, kVkShift, true},
    {document::CommandId::CtrlDrag, Shape::ModDrag, Button::Left, kVkControl, true},
    {document::CommandId::CtrlDrop, Shape::ModDrop, Button::Left, kVkControl, true},
    {document::CommandId::MiddleClick, Shape::Click, Button::Middle, 0, false},
    {document::CommandId::MiddleDouble, Shape::Double, Button::Middle, 0, false},
    {document::CommandId::MiddleDrag, Shape::Down, Button::Middle, 0, false},
    {document::CommandId::MiddleDrop, Shape::Up, Button::Middle, 0, false},
    {document::CommandId::BackClick, Shape::Click, Button::XBack, 0, false},
    {document::CommandId::ForwardClick, Shape::Click, Button::XForward, 0, false},
};

const ActionRow* FindAction(const std::string& tag) {
  const std::optional<document::CommandId> id = document::CommandOf(tag);
  if (!id) return nullptr;
  for (const ActionRow& r : kActions)
    if (r.id == *id) return &r;
  return nullptr;
}

struct Flags {
  uint32_t down, up;
  int data;
};

Flags FlagsOf(Button b) {
  switch (b) {
    case Button::Left:
      return {kMouseLeftDown, kMouseLeftUp, 0};
    case Button::Right:
      return {kMouseRightDown, kMouseRightUp, 0};
    case Button::Middle:
      return {kMouseMiddleDown, kMouseMiddleUp, 0};
    case Button::XBack:
      return {kMouseXDown, kMouseXUp, 1};
    case Button::XForward:
      return {kMouseXDown, kMouseXUp, 2};
  }
  return {0, 0, 0};
}

}  // namespace

MouseActions::MouseActions(Input& input, Clipboard& clipboard, Clock& clock, SettingsSource settings,
                           std::function<bool()> leftHanded, std::function<int(int)> random)
    : input_(input),
      clipboard_(clipboard),
      clock_(clock),
      settings_(std::move(settings)),
      leftHanded_(std::move(leftHanded)),
      random_(std::move(random)) {}

void MouseActions::PerformMouseAction(const std::string& tag, int& x, int& y, const std::string& param) {
  const document::MacroSettings& s = settings_();
  const int opPause = s.mouseOpInterval * 10;

  // The move inside a Shift or Ctrl drag: the key goes down and stays.
  const std::optional<document::CommandId> id = document::CommandOf(tag);
  if (id == document::CommandId::ShiftMove || id == document::CommandId::CtrlMove) {
    input_.KeyEvent(id == document::CommandId::ShiftMove ? kVkShift : kVkControl, 0, 0);
    clock_.Sleep(opPause);
  }

  // Positioning.
  std::string action = tag;
  const bool relative = id == document::CommandId::Relative;
  if (s.randomPos) {
    x = s.randomXMin + (random_ ? random_(s.randomXMax - s.randomXMin + 1) : 0);
    y = s.randomYMin + (random_ ? random_(s.randomYMax - s.randomYMin + 1) : 0);
  } else if (x == 9999 && y == 9999) {
    const Point p = input_.CursorPos();
    x = p.x;
    y = p.y;
  } else if (!relative) {
    input_.SetCursorPos(x, y);
  } else {
    const Point p = input_.CursorPos();
    x = text::ClampToInt(static_cast<long long>(p.x) + x);
    y = text::ClampToInt(static_cast<long long>(p.y) + y);
    input_.SetCursorPos(x, y);
    action = param;
  }

  // The pause between the move and the button.
  clock_.Sleep(s.moveClickInterval * 10);

  // The pointer jumps there again; button events carry the client point.
  input_.SetCursorPos(x, y);
  const Point c = input_.ScreenToClientAt(x, y);

  ButtonAction(action, c.x, c.y);
}

void MouseActions::Click(uint32_t down, uint32_t up, int dx, int dy, int data, int holdMs) {
  input_.MouseEvent(down, dx, dy, data);
  if (holdMs > 0) clock_.Sleep(holdMs);
  input_.MouseEvent(up, dx, dy, data);
}

void MouseActions::ButtonAction(const std::string& action, int dx, int dy) {
  const ActionRow* row = FindAction(action);
  if (!row) return;  // "ﾉﾝｸﾘｯｸ", the "ﾉﾝｸﾘ" tags and every other tag: no button
  const document::MacroSettings& s = settings_();
  Button b = row->button;
  if (row->swaps && leftHanded_ && leftHanded_()) {
    if (b == Button::Left)
      b = Button::Right;
    else if (b == Button::Right)
      b = Button::Left;
  }
  const Flags f = FlagsOf(b);
  const int clickHold = s.clickLength > 0 ? s.clickLength * 100 : 0;
  const int opPause = s.mouseOpInterval * 10;
  switch (row->shape) {
    case Shape::Click:
      Click(f.down, f.up, dx, dy, f.data, clickHold);
      break;
    case Shape::Double: {
      // Each press is held 100 ms whenever a click length is set.
      const int hold = s.clickLength > 0 ? 100 : 0;
      Click(f.down, f.up, dx, dy, f.data, hold);
      clock_.Sleep(input_.DoubleClickTime() / 2);
      Click(f.down, f.up, dx, dy, f.data, hold);
      break;
    }
    case Shape::Down:
      input_.MouseEvent(f.down, dx, dy, f.data);
      break;
    case Shape::Up:
      input_.MouseEvent(f.up, dx, dy, f.data);
      break;
    case Shape::ModClick:
      input_.KeyEvent(row->key, 0, 0);
      clock_.Sleep(opPause);
      Click(f.down, f.up, dx, dy, f.data, clickHold);
      clock_.Sleep(opPause);
      input_.KeyEvent(row->key, 0, kKeyUp);
      break;
    case Shape::ModDrag:
      input_.KeyEvent(row->key, 0, 0);
      clock_.Sleep(opPause);
      input_.MouseEvent(f.down, dx, dy, f.data);
      break;
    case Shape::ModDrop:
      input_.MouseEvent(f.up, dx, dy, f.data);
      clock_.Sleep(opPause);
      input_.KeyEvent(row->key, 0, kKeyUp);
      break;
  }
}

void MouseActions::WheelAction(int x, int y, const std::string& amountText) {
  if (x != 0 && y != 0) input_.SetCursorPos(x, y);
  clock_.Sleep(settings_().moveClickInterval * 10);
  long long amount = 0;
  if (!text::ParseInt(amountText, amount) || amount < INT_MIN || amount > INT_MAX) amount = 0;
  input_.MouseEvent(kMouseWheel, 0, 0, static_cast<int>(amount));
}

void MouseActions::TakeTextUnderCursor(const std::string& target) {
  const Point p = input_.CursorPos();
  std::string text;
  if (!input_.WindowTextAt(p.x, p.y, text)) text.clear();
  const bool isVariable = target.size() >= 2 && target.front() == '$' && target.back() == '$';
  try {
    if (isVariable && setVariable)
      setVariable(target, text);
    else
      clipboard_.SetText(text);
  } catch (...) {
    // Clipboard and variable errors leave the step without effect.
  }
}

}  // namespace kx::input
