// The scenario of a simulated run (JSON, UTF-8).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sim/sim_cpu.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_dialogs.h"
#include "platform/sim/sim_display.h"
#include "platform/sim/sim_hooks.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_process.h"
#include "platform/sim/sim_speech.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_web.h"
#include "platform/sim/sim_windows.h"

namespace kx::sim {

struct Scenario {
  std::optional<platform::WallTime> now;  // absent: the real local time
  SimConfig config;
  SimSystemConfig system;                       // the "system" object
  std::vector<SimWindowSpec> windows;           // "windows", top to bottom
  std::vector<SimEvent> events;                 // "events": windows, clipboard, files, screen
  std::vector<SimInputEvent> input;             // "events": buttons, keys and the wheel (sim_hooks.h)
  std::vector<SimHotkeyPress> hotkeyPresses;    // "events": hotkey presses (sim_hotkeys.h)
  std::vector<platform::KeyCombo> heldHotkeys;  // "heldHotkeys": keys another program holds
  // "registry": the keys the simulated registry starts with, as the text of
  // a .reg file (a string, or a list of its lines).
  std::string registryText;
  // "dialogs": the answers to the program's message and input boxes.
  std::vector<SimDialogAnswer> dialogs;
  std::vector<SimCpuPoint> cpu;   // "cpu": the processor load over time (sim_cpu.h)
  SimSpeechConfig speech;         // "speech": voices and speaking time (sim_speech.h)
  SimProcessConfig process;       // "process": refused calls and accounts (sim_process.h)
  SimDisplayConfig display;       // "display_modes", "display_restart" (sim_display.h)
  SimWebConfig web;               // "web": navigator, browser, pages (sim_web.h)
  SimDialupConfig dialup;         // "dialup": entries and connections (sim_web.h)
  std::string screenImage;        // "screen": {"image": ...}; "" a black screen
  std::filesystem::path baseDir;  // the scenario file's folder (relative pictures)
};

// Parses scenario JSON text. Throws std::runtime_error with a readable message.
Scenario ParseScenario(const std::string& jsonText);
Scenario LoadScenario(const std::filesystem::path& path);

// "YYYY-MM-DDTHH:MM:SS" -> wall time; false when malformed.
bool ParseIsoLocal(const std::string& s, platform::WallTime& out);

}  // namespace kx::sim
