// The simulated desktop's system-wide hotkeys: registrations are written to
// the trace, and the scenario presses combinations at virtual times.
//
// Scenario keys:
//   "events": {"at": ms, "hotkey": "Ctrl+Shift+F5"}
//       the combination is pressed; it reaches the program when one of its
//       hotkeys is registered with it
//   "heldHotkeys": ["Ctrl+F5", ...]
//       combinations another program holds: registering them fails
// Trace op "hotkey": {"action": "register"|"unregister"|"refused"|"press",
// "id", "key"} ("id" is null for a press no registration takes).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/hotkeys.h"

namespace kx::sim {

class SimClock;
class Trace;

struct SimHotkeyPress {
  int64_t at = 0;
  std::string key;  // the shortcut text as given
};

// True when a scenario event is a hotkey press (it has "hotkey").
bool IsSimHotkeyEvent(const nlohmann::json& j);
// Throws std::runtime_error for a text that names no key combination.
SimHotkeyPress ParseSimHotkeyEvent(const nlohmann::json& j);
std::vector<platform::KeyCombo> ParseHeldHotkeys(const nlohmann::json& j);

class SimHotkeys : public platform::Hotkeys {
 public:
  SimHotkeys(SimClock& clock, Trace& trace, std::vector<platform::KeyCombo> held = {});

  void SetSink(Sink sink) override { sink_ = std::move(sink); }
  bool Register(int id, const platform::KeyCombo& key) override;
  void Unregister(int id) override;
  const std::string& Error() const override { return error_; }

  void Schedule(const std::vector<SimHotkeyPress>& presses);
  // The combination is pressed now.
  void Press(const platform::KeyCombo& key);

 private:
  SimClock& clock_;
  Trace& trace_;
  std::vector<platform::KeyCombo> held_;
  std::vector<std::optional<platform::KeyCombo>> registered_;
  Sink sink_;
  std::string error_;
};

}  // namespace kx::sim
