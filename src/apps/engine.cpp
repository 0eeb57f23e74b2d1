#include "apps/engine.h"

#include "text/cp932.h"
#include "vision/vision_commands.h"

namespace kx::apps {

Engine::Engine(document::MacroDocument& doc, const PlatformSet& platform, player::Host& host, player::Logger& logger)
    : platform_(platform),
      player_(doc, *platform.clock, *platform.input, host, logger),
      input_(player_, *platform.input, *platform.clipboard, *platform.clock, platform.system),
      variables_(platform.clipboard),
      expander_(variables_, platform.system, doc),
      flow_(player_, platform.system),
      hotkeys_(platform.hotkeys) {
  hotkeys_.onHotkey = [this](int id) {
    if (!player_.Playing()) return;
    if (id == player::GlobalHotkeys::kStartStop)
      player_.Stop();
    else if (id == player::GlobalHotkeys::kPause && !player_.State().dialogOpen)
      player_.PauseToggle();
  };
  // A linked macro brings its own keys.
  flow_.onDocumentLoaded = [this] { hotkeys_.ApplyMacroKeys(player_.Doc().content.settings); };
  // Subsystems connect to the player here.
  input_.Attach(player_);
  input_.SetVariableSetter(
      [this](const std::string& name, const std::string& value) { variables_.SetVariable(name, value); });
  player_.SetExpander(&expander_);
  player_.SetFlowControl(&flow_);
  player::RegisterVariableCommands(player_, variables_);

  // Step conditions; window steps and conditions.
  conditions_ = std::make_unique<player::Conditions>(player_, *platform.clock, platform.clipboard, platform.system);
  conditions_->setVariable = [this](const std::string& name, const std::string& value) {
    variables_.SetVariable(name, value);
  };
  conditions_->isDefined = [this](const std::string& name) { return variables_.IsDefined(name); };
  conditions_->expandVariables = [this](const std::string& text) {
    // A text past the expansion bound is polled as it stands.
    try {
      return variables_.ExpandVariables(text);
    } catch (const player::TextTooLong& e) {
      player_.WriteLog(KS("実行エラー: ") + e.what());
      return text;
    }
  };
  player_.SetConditionPoller(conditions_.get());
  windowConditions_ = std::make_unique<windows::WindowConditions>(platform.windows);
  windowConditions_->Attach(*conditions_);
  fileConditions_ = std::make_unique<data::FileConditions>(*conditions_, *platform.clock);
  fileConditions_->Attach();
  // The CPU load: condition 4 measures with the monitor, and Stop ends a
  // measurement nobody watches.
  const std::string* noCpu = platform.ReasonOf(platform::Capability::Cpu);
  cpuMonitor_ = std::make_unique<player::CpuMonitor>(*platform.clock, platform.cpu, noCpu ? *noCpu : std::string());
  cpuCondition_ = std::make_unique<player::CpuCondition>(*conditions_, *cpuMonitor_, *platform.clock);
  cpuCondition_->Attach();
  player_.onStopMeasurements = [this] { cpuMonitor_->EndForCondition(); };
  // File steps and the registry step.
  fileCommands_ = std::make_unique<data::FileCommands>(variables_, platform.clipboard);
  fileCommands_->Attach(player_);
  registryCommand_ = std::make_unique<data::RegistryCommand>(platform.registry, variables_, platform.clipboard);
  registryCommand_->Attach(player_);
  // Text, function, random, serial-number and date-time steps; the INI step.
  textCommands_ = std::make_unique<data::TextCommands>(player_, variables_, input_.Keys(), platform.clipboard);
  textCommands_->Attach(player_);
  iniCommand_ = std::make_unique<data::IniCommand>(variables_, platform.clipboard);
  iniCommand_->Attach(player_);
  // Message and input boxes.
  boxCommands_ = std::make_unique<data::BoxCommands>(player_, variables_, platform.dialogs, platform.clipboard);
  boxCommands_->Attach(player_);
  // Data files pasted one record per repetition.
  dataPaste_ = std::make_unique<data::DataPaste>(player_, variables_, input_.Keys(), platform.clipboard);
  dataPaste_->Attach(player_);
  excel_ = std::make_unique<data::ExcelCommand>(player_, variables_, platform.clipboard);
  excel_->Attach(player_);
  // Workbooks are released when a run ends, unless a link is being followed.
  player_.onResetOutsideLink = [this] { excel_->ReleaseExcelBooks(); };
  // Pictures and colours: capture, image recognition, colour search and get,
  // conditions E-H, "!" and "#", the time-out picture.
  vision_ = std::make_unique<vision::VisionCommands>(
      player_, variables_, &flow_, &input_,
      vision::VisionPlatform{platform.screen, platform.windows, platform.clipboard, platform.input});
  vision_->Attach(player_);
  vision_->AttachConditions(*conditions_);
  if (platform.windows) {
    windowCommands_ = std::make_unique<windows::WindowCommands>(*platform.windows, *platform.clock);
    windowCommands_->Attach(player_);
  }
  // Controls and menus of other programs ("高　度"), the button conditions.
  if (platform.windows && platform.controls) {
    controlOperations_ = std::make_unique<windows::ControlOperations>(*platform.windows, *platform.controls,
                                                                      *platform.clock, platform.clipboard, variables_);
    controlOperations_->Attach(player_);
    conditions_->buttonExists = [this](const std::string& spec) { return controlOperations_->ButtonExists(spec); };
  }
  // Power, sound and speech.
  powerCommands_ = std::make_unique<system::PowerCommands>(player_, variables_, platform.power);
  powerCommands_->Attach(player_);
  soundCommands_ = std::make_unique<system::SoundCommands>(player_, platform.audio);
  soundCommands_->Attach(player_);
  speechCommand_ = std::make_unique<system::SpeechCommand>(player_, variables_, platform.speech);
  speechCommand_->Attach(player_);
  displayCommand_ =
      std::make_unique<system::DisplayCommand>(player_, platform.display, platform.dialogs, platform.power);
  displayCommand_->Attach(player_);
  wallpaperCommand_ =
      std::make_unique<system::WallpaperCommand>(player_, variables_, platform.wallpaper, platform.registry);
  wallpaperCommand_->Attach(player_);
  // Launching programs, opening files, uninstall commands.
  launchCommands_ = std::make_unique<system::LaunchCommands>(
      player_, variables_,
      system::LaunchPlatform{platform.process, platform.windows, platform.registry, platform.system});
  launchCommands_->Attach(player_);
  // The navigator, the remembered browser, dial-up; the URL and dial-up
  // conditions.
  internet_ = std::make_unique<internet::InternetCommands>(player_, variables_, *platform.clock, platform.browser,
                                                           platform.network, platform.windows);
  internet_->Attach(player_);
  internet_->AttachConditions(*conditions_);
  DeclareUnavailableCommands();
}

Engine::~Engine() = default;

const std::vector<document::CommandId>& Engine::NotBuilt() {
  using document::CommandId;
  static const std::vector<CommandId> kList = {};
  return kList;
}

void Engine::DeclareUnavailableCommands() {
  for (document::CommandId id : NotBuilt()) player_.DeclareUnavailable(id, "not built yet");
  // A command whose capability this platform lacks says so when played.
  for (const document::CommandInfo& c : document::AllCommands()) {
    if (c.needs == platform::Capability::None) continue;
    const std::string* reason = platform_.ReasonOf(c.needs);
    if (!reason || player_.StateOf(c.id) == player::Player::BindState::Unavailable) continue;
    player_.DeclareUnavailable(c.id, std::string(platform::CapabilityName(c.needs)) + ": " + *reason);
  }
}

void Engine::ApplyProgramSettings(const document::ProgramSettings& s) {
  player::ConditionSettings& c = conditions_->Settings();
  c.resultsFolder = text::ToUtf8(s.resultsFolder);
  c.resultsFileName = s.resultsFileName;
  c.logPictureFolder = text::ToUtf8(s.timeoutPictureFolder);
  c.timeoutValue = s.timeoutAsValue;
  player::PlayerOptions& o = player_.Options();
  o.leftHanded = s.leftHanded;
  o.autoSave = s.saveBeforePlay;
  o.backup = s.makeBackup;
  if (controlOperations_) controlOperations_->SetOperaMode(s.operaMode);
}

}  // namespace kx::apps
