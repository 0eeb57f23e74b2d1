// Global input hooks: every button press and release, wheel notch and key
// press on the whole desktop, whichever program has the focus, observed
// without taking anything away from the program that receives it.
//
// Events are delivered one at a time from the loop of the thread that
// started the hooks, in the order they happened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kx::platform {

enum class HookKind : uint8_t { ButtonDown, ButtonUp, Wheel, KeyDown };
enum class HookButton : uint8_t { Left, Right, Middle, X1, X2 };

struct HookEvent {
  HookKind kind = HookKind::KeyDown;
  HookButton button = HookButton::Left;  // ButtonDown, ButtonUp
  int x = 0, y = 0;                      // the screen point (buttons and wheel)
  int wheelDelta = 0;                    // Wheel: +120 per notch away from the user, -120 towards
  // KeyDown: the virtual-key code. Modifiers come with their left/right
  // codes (160-165), as a low-level keyboard hook reports them.
  int vk = 0;
  // The modifiers held when the event happened (the event's own key not
  // counted).
  bool shift = false, ctrl = false, alt = false;
  // How long before its delivery the event happened, in milliseconds; the
  // receiver subtracts it from its own clock's time.
  int64_t ageMs = 0;
};

// Which hooks to install.
inline constexpr unsigned kHookMouse = 1;
inline constexpr unsigned kHookKeyboard = 2;

class Hooks {
 public:
  using Sink = std::function<void(const HookEvent&)>;
  virtual ~Hooks() = default;

  // Installs the mouse and/or keyboard hook (kHookMouse | kHookKeyboard)
  // in place of any installed before; events go to `sink` until Stop.
  // False when the desktop cannot observe its input (Error() says why);
  // nothing is delivered then.
  virtual bool Start(unsigned which, Sink sink) = 0;
  // Removes the hooks; harmless when none are installed. No event is
  // delivered after it returns.
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  // Why the last Start failed; empty when it did not.
  virtual const std::string& Error() const = 0;
};

}  // namespace kx::platform
