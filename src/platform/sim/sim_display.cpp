#include "platform/sim/sim_display.h"

#include <cstdio>
#include <stdexcept>

#include "platform/sim/trace.h"

namespace kx::sim {
namespace {

std::string ModeText(const platform::DisplayMode& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.depth) + "x" +
         std::to_string(m.refresh);
}

}  // namespace

std::vector<platform::DisplayMode> ParseSimDisplayModes(const nlohmann::json& j) {
  const char* form = "scenario \"display_modes\" must be a list of \"WIDTHxHEIGHTxBITSxHZ\" texts";
  if (!j.is_array()) throw std::runtime_error(form);
  std::vector<platform::DisplayMode> out;
  for (const auto& e : j) {
    if (!e.is_string()) throw std::runtime_error(form);
    const std::string s = e.get<std::string>();
    platform::DisplayMode m;
    int used = 0;
    if (std::sscanf(s.c_str(), "%dx%dx%dx%d%n", &m.width, &m.height, &m.depth, &m.refresh, &used) != 4 ||
        used != static_cast<int>(s.size()) || m.width <= 0 || m.height <= 0 || m.depth <= 0 || m.refresh < 0)
      throw std::runtime_error(std::string(form) + ": \"" + s + "\"");
    out.push_back(m);
  }
  return out;
}

SimDisplay::SimDisplay(SimDisplayConfig config, int screenWidth, int screenHeight, Trace& trace)
    : config_(std::move(config)), trace_(trace) {
  if (config_.modes.empty()) config_.modes.push_back({screenWidth, screenHeight, 32, 60});
  current_ = config_.modes.front();
}

std::vector<platform::DisplayMode> SimDisplay::Modes(std::string&) {
  return config_.modes;
}

platform::ModeChange SimDisplay::SetMode(const platform::DisplayMode& mode, std::string& error) {
  bool offered = false;
  for (const auto& m : config_.modes) offered = offered || m == mode;
  if (!offered) {
    error = "the display does not offer " + ModeText(mode);
    trace_.Emit("display", {{"mode", ModeText(mode)}, {"result", "failed"}});
    return platform::ModeChange::Failed;
  }
  trace_.Emit("display", {{"mode", ModeText(mode)}, {"result", config_.restart ? "restart" : "changed"}});
  if (config_.restart) return platform::ModeChange::Restart;
  current_ = mode;
  return platform::ModeChange::Changed;
}

}  // namespace kx::sim
