// The button actions of mouse steps, the relative move, the wheel step and
// the text grab.
//
// The pointer moves in jumps (SetCursorPos); buttons are mouse_event calls
// whose dx, dy are the point in the client coordinates of the window under
// it (no move flag, so they never move the pointer); the Shift and Ctrl of
// the modifier actions are keybd_event calls with scan code 0.
#pragma once

#include <functional>
#include <string>

#include "input/key_string.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace kx::input {

class MouseActions {
 public:
  // `leftHanded` is read at each action; `random(n)` answers a uniform
  // integer in [0, n).
  MouseActions(platform::Input& input, platform::Clipboard& clipboard, platform::Clock& clock, SettingsSource settings,
               std::function<bool()> leftHanded, std::function<int(int)> random);

  // Positions the pointer and makes the button action of `tag` at the
  // current point (x, y), which it may change (current position, random
  // coordinates, relative move). For "相　対", `param` is the action made
  // after the move.
  void PerformMouseAction(const std::string& tag, int& x, int& y, const std::string& param = std::string());
  // The "MWheel" step: turns the wheel by amountText (decimal, 0 when it is
  // not a number) at (x, y), or where the pointer is when x or y is 0.
  void WheelAction(int x, int y, const std::string& amountText);
  // The "吸出し" step: the text of the window under the pointer goes to the
  // variable named by `target` ($name$) or to the clipboard.
  void TakeTextUnderCursor(const std::string& target);

  // Sets a user variable; without it, a text grabbed for a variable goes to
  // the clipboard.
  std::function<void(const std::string& name, const std::string& value)> setVariable;

 private:
  void ButtonAction(const std::string& action, int dx, int dy);
  void Click(uint32_t down, uint32_t up, int dx, int dy, int data, int holdMs);

  platform::Input& input_;
  platform::Clipboard& clipboard_;
  platform::Clock& clock_;
  SettingsSource settings_;
  std::function<bool()> leftHanded_;
  std::function<int(int)> random_;
};

}  // namespace kx::input
