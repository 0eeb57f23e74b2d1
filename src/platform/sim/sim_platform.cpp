#include "platform/sim/sim_platform.h"

namespace kx::sim {

SimPlatform::SimPlatform(const Scenario& scenario, Trace& trace, const platform::WallTime& fallbackNow)
    : scenario_(scenario),
      clock_(scenario.now.value_or(fallbackNow)),
      desktop_(scenario.config, trace),
      windows_(scenario.windows, trace),
      controls_(windows_, trace),
      system_(desktop_.Config(), scenario.system),
      dialogs_(scenario.dialogs, clock_, trace),
      cpu_(scenario.cpu, clock_),
      hotkeys_(clock_, trace, scenario.heldHotkeys),
      hooks_(clock_),
      power_(trace),
      audio_(trace),
      speech_(scenario.speech, clock_, trace),
      process_(scenario.process, trace),
      display_(scenario.display, desktop_.Config().screenWidth, desktop_.Config().screenHeight, trace),
      wallpaper_(trace),
      browser_(scenario.web, clock_, windows_, trace),
      network_(scenario.dialup, clock_, trace) {
  screen_ = std::make_unique<SimScreen>(desktop_.Config().screenWidth, desktop_.Config().screenHeight,
                                        scenario.screenImage, &windows_, scenario.baseDir);
  // The window under a point (text grab, client coordinates) comes from the
  // simulated window manager: the topmost shown window holding it.
  desktop_.SetWindowLookup([this](int x, int y) -> std::optional<SimPointWindow> {
    for (platform::WindowHandle w : windows_.TopLevelWindows()) {
      if (!windows_.IsVisible(w) || windows_.IsMinimized(w)) continue;
      const platform::WindowRect r = windows_.Rect(w);
      if (x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height)
        return SimPointWindow{r.left, r.top, r.left + r.width, r.top + r.height, windows_.Title(w)};
    }
    return std::nullopt;
  });
}

void SimPlatform::ScheduleEvents() {
  ScheduleSimEvents(scenario_.events, clock_, windows_, desktop_);
  screen_->Schedule(scenario_.events, clock_);
  hotkeys_.Schedule(scenario_.hotkeyPresses);
  hooks_.Schedule(scenario_.input);
}

}  // namespace kx::sim
