// The simulated desktop as one object, configured by a scenario: the
// virtual clock, the keyboard and mouse, the clipboard, the window manager,
// the screen and the system facts, with the scenario's scripted events.
// Nothing it does reaches the real machine.
#pragma once

#include <memory>

#include "platform/sim/scenario.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_controls.h"
#include "platform/sim/sim_cpu.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_dialogs.h"
#include "platform/sim/sim_display.h"
#include "platform/sim/sim_power.h"
#include "platform/sim/sim_process.h"
#include "platform/sim/sim_screen.h"
#include "platform/sim/sim_speech.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_wallpaper.h"
#include "platform/sim/sim_web.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"

namespace kx::sim {

class SimPlatform {
 public:
  // The clock starts at the scenario's "now" (else at `fallbackNow`). Every
  // action is written to `trace`. Throws std::runtime_error when a picture
  // of the scenario cannot be read.
  SimPlatform(const Scenario& scenario, Trace& trace, const platform::WallTime& fallbackNow);
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  SimClock& Clock() { return clock_; }
  SimDesktop& Desktop() { return desktop_; }  // keyboard, mouse and clipboard
  SimWindows& Windows() { return windows_; }
  SimControls& Controls() { return controls_; }
  SimScreen& Screen() { return *screen_; }
  SimSystem& System() { return system_; }
  SimDialogs& Dialogs() { return dialogs_; }
  SimCpu& Cpu() { return cpu_; }
  SimHotkeys& Hotkeys() { return hotkeys_; }
  SimHooks& Hooks() { return hooks_; }
  SimPower& Power() { return power_; }
  SimAudio& Audio() { return audio_; }
  SimSpeech& Speech() { return speech_; }
  SimProcess& Process() { return process_; }
  SimDisplay& Display() { return display_; }
  SimWallpaper& Wallpaper() { return wallpaper_; }
  SimBrowser& Browser() { return browser_; }
  SimNetwork& Network() { return network_; }

  // Starts the scenario's scripted events (windows, clipboard, files and
  // screen pictures at their virtual times).
  void ScheduleEvents();

 private:
  const Scenario& scenario_;
  SimClock clock_;
  SimDesktop desktop_;
  SimWindows windows_;
  SimControls controls_;
  SimSystem system_;
  SimDialogs dialogs_;
  SimCpu cpu_;
  SimHotkeys hotkeys_;
  SimHooks hooks_;
  SimPower power_;
  SimAudio audio_;
  SimSpeech speech_;
  SimProcess process_;
  SimDisplay display_;
  SimWallpaper wallpaper_;
  SimBrowser browser_;
  SimNetwork network_;
  std::unique_ptr<SimScreen> screen_;
};

}  // namespace kx::sim
