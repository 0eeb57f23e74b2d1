// The engine of one main window: the player and every subsystem that carries
// out steps, wired to one set of platform implementations. Both entry points
// (the GUI and kestrix-play) build one.
#pragma once

#include <memory>

#include "apps/platform_factory.h"
#include "commands/data/box_commands.h"
#include "commands/data/data_paste.h"
#include "commands/data/excel_command.h"
#include "commands/data/file_commands.h"
#include "commands/data/file_conditions.h"
#include "commands/data/ini_command.h"
#include "commands/data/registry_command.h"
#include "commands/data/text_commands.h"
#include "commands/internet/internet_commands.h"
#include "commands/system/display_command.h"
#include "commands/system/launch_commands.h"
#include "commands/system/power_commands.h"
#include "commands/system/sound_commands.h"
#include "commands/system/speech_command.h"
#include "commands/system/wallpaper_command.h"
#include "document/macro_file.h"
#include "document/program_settings.h"
#include "input/input_commands.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/windows.h"
#include "player/conditions.h"
#include "player/cpu_monitor.h"
#include "player/flow.h"
#include "player/global_hotkeys.h"
#include "player/host.h"
#include "player/log.h"
#include "player/player.h"
#include "player/variables.h"
#include "windows/control_operation.h"
#include "windows/window_commands.h"
#include "windows/window_conditions.h"

namespace kx::vision {
class VisionCommands;
}

namespace kx::apps {

class Engine {
 public:
  Engine(document::MacroDocument& doc, const PlatformSet& platform, player::Host& host, player::Logger& logger);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  player::Player& Player() { return player_; }
  // The commands not built yet; each is declared unavailable with that
  // reason until its subsystem binds it.
  static const std::vector<document::CommandId>& NotBuilt();
  const PlatformSet& Platform() const { return platform_; }
  // Takes the program settings the steps use (result file, time-out
  // pictures, left-handed buttons, ...).
  void ApplyProgramSettings(const document::ProgramSettings& s);
  input::InputCommands& Input() { return input_; }
  player::Variables& Variables() { return variables_; }
  player::TextExpander& Expander() { return expander_; }
  player::Flow& Flow() { return flow_; }
  player::Conditions& Conditions() { return *conditions_; }
  // "高　度" and the button search; null without windows and controls.
  windows::ControlOperations* ControlOperations() { return controlOperations_.get(); }
  vision::VisionCommands& Vision() { return *vision_; }
  // The CPU monitor's measurement (its window is the host's) and condition 4.
  player::CpuMonitor& CpuMonitor() { return *cpuMonitor_; }
  // The system-wide hotkeys. Until a host sets `onHotkey`, the start/stop
  // key stops a run in progress and the pause key pauses and resumes it.
  player::GlobalHotkeys& Hotkeys() { return hotkeys_; }
  // Saves and closes the workbooks the steps opened (the main window's
  // close).
  void ReleaseWorkbooks() { excel_->ReleaseExcelBooks(); }
  // The web and dial-up steps, their conditions and the remembered browser.
  internet::InternetCommands& Internet() { return *internet_; }

 private:
  void DeclareUnavailableCommands();

  PlatformSet platform_;
  player::Player player_;
  // Subsystems add their members below, each constructed in engine.cpp.
  input::InputCommands input_;
  player::Variables variables_;
  player::TextExpander expander_;
  player::Flow flow_;
  player::GlobalHotkeys hotkeys_;
  std::unique_ptr<windows::WindowCommands> windowCommands_;        // with a window manager only
  std::unique_ptr<windows::ControlOperations> controlOperations_;  // with windows and controls only
  std::unique_ptr<player::Conditions> conditions_;
  std::unique_ptr<windows::WindowConditions> windowConditions_;
  std::unique_ptr<data::FileConditions> fileConditions_;
  std::unique_ptr<data::FileCommands> fileCommands_;
  std::unique_ptr<data::RegistryCommand> registryCommand_;
  std::unique_ptr<data::TextCommands> textCommands_;
  std::unique_ptr<data::IniCommand> iniCommand_;
  std::unique_ptr<data::BoxCommands> boxCommands_;
  std::unique_ptr<data::DataPaste> dataPaste_;
  std::unique_ptr<data::ExcelCommand> excel_;
  std::unique_ptr<vision::VisionCommands> vision_;
  std::unique_ptr<player::CpuMonitor> cpuMonitor_;
  std::unique_ptr<player::CpuCondition> cpuCondition_;
  std::unique_ptr<system::PowerCommands> powerCommands_;
  std::unique_ptr<system::SoundCommands> soundCommands_;
  std::unique_ptr<system::SpeechCommand> speechCommand_;
  std::unique_ptr<system::DisplayCommand> displayCommand_;
  std::unique_ptr<system::WallpaperCommand> wallpaperCommand_;
  std::unique_ptr<system::LaunchCommands> launchCommands_;
  std::unique_ptr<internet::InternetCommands> internet_;
};

}  // namespace kx::apps
