// The simulated desktop's global input hooks: the scenario's button, wheel
// and key events, delivered at their virtual times to whoever installed the
// hooks.
//
// Scenario keys (in "events", beside the window and screen events):
//   {"at": ms, "button": "left", "down": true, "x": 120, "y": 450}
//       a button press ("down": false: its release) at a screen point;
//       buttons "left", "right", "middle", "x1" (back), "x2" (forward)
//   {"at": ms, "key": 65}
//       a key press by virtual-key code ("down": false: its release)
//   {"at": ms, "wheel": -120, "x": 300, "y": 200}
//       the wheel turned (120 per notch; negative: towards the user)
// The modifiers of an event are the Shift (16, 160, 161), Ctrl (17, 162,
// 163) and Alt (18, 164, 165) keys pressed and not yet released by earlier
// key events. Releases are not delivered; they only end a held modifier.
// Events that come while no hook is installed, or only the other one, are
// not delivered.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/hooks.h"

namespace kx::sim {

class SimClock;

struct SimInputEvent {
  int64_t at = 0;
  enum Kind { Button, Key, Wheel } kind = Key;
  platform::HookButton button = platform::HookButton::Left;
  bool down = true;  // Button, Key
  int x = 0, y = 0;  // Button, Wheel
  int vk = 0;        // Key
  int delta = 0;     // Wheel
};

// True when a scenario event is an input event (it has "button", "key" or
// "wheel").
bool IsSimInputEvent(const nlohmann::json& j);
// Reads one input event. Throws std::runtime_error with a readable message.
SimInputEvent ParseSimInputEvent(const nlohmann::json& j);

class SimHooks : public platform::Hooks {
 public:
  explicit SimHooks(SimClock& clock);

  bool Start(unsigned which, Sink sink) override;
  void Stop() override;
  bool Active() const override { return which_ != 0; }
  const std::string& Error() const override { return error_; }

  // Schedules the events on the clock.
  void Schedule(const std::vector<SimInputEvent>& events);
  // Lets one event happen now.
  void Happen(const SimInputEvent& e);

 private:
  SimClock& clock_;
  unsigned which_ = 0;
  Sink sink_;
  std::set<int> held_;  // modifier keys down
  std::string error_;
};

}  // namespace kx::sim
