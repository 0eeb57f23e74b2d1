// The simulated display: the scenario's modes; a change is written to the
// trace and becomes the current mode (or waits for a restart).
//
// Scenario keys:
//   "display_modes": ["1920x1080x32x60", "1024x768x32x60", ...]
//       the modes offered, in order, as width x height x bits per pixel x
//       refresh rate; the first is the one in use (default: one mode, the
//       screen's size at 32 bits and 60 Hz)
//   "display_restart": true
//       every change is taken but needs a restart to show
// Trace op "display": {"mode": "1024x768x32x60", "result": "changed" |
// "restart"}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/display.h"

namespace kx::sim {

class Trace;

struct SimDisplayConfig {
  std::vector<platform::DisplayMode> modes;  // empty: the screen's size
  bool restart = false;
};

// Reads "display_modes" (a list of mode texts). Throws std::runtime_error.
std::vector<platform::DisplayMode> ParseSimDisplayModes(const nlohmann::json& j);

class SimDisplay : public platform::Display {
 public:
  SimDisplay(SimDisplayConfig config, int screenWidth, int screenHeight, Trace& trace);
  std::vector<platform::DisplayMode> Modes(std::string& error) override;
  platform::DisplayMode Current() override { return current_; }
  platform::ModeChange SetMode(const platform::DisplayMode& mode, std::string& error) override;

 private:
  SimDisplayConfig config_;
  platform::DisplayMode current_;
  Trace& trace_;
};

}  // namespace kx::sim
