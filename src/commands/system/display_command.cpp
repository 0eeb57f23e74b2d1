#include "commands/system/display_command.h"

#include "document/commands.h"
#include "player/host.h"
#include "text/cp932.h"

namespace kx::system {

std::string FormatDisplayMode(const platform::DisplayMode& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.depth) + "x" +
         std::to_string(m.refresh);
}

std::vector<std::string> DisplayModeTexts(platform::Display& display) {
  std::string error;
  std::vector<std::string> out;
  for (const platform::DisplayMode& m : display.Modes(error)) out.push_back(FormatDisplayMode(m));
  return out;
}

void DisplayCommand::Attach(player::Player& player) {
  player.Bind(document::CommandId::Resolution, [this](player::StepContext& c) { RunResolutionStep(c.step.param); });
}

void DisplayCommand::RunResolutionStep(const std::string& param) {
  if (!display_) return;
  std::string error;
  const std::vector<platform::DisplayMode> modes = display_->Modes(error);
  for (const platform::DisplayMode& m : modes) {
    if (FormatDisplayMode(m) != param) continue;
    if (display_->SetMode(m, error) == platform::ModeChange::Restart) AskRestart();
    return;
  }
}

void DisplayCommand::AskRestart() {
  player_.PauseToggle();
  player_.HostRef().SetStartStopHotkeyEnabled(false);
  bool yes = false;
  if (dialogs_) {
    platform::MessageBoxRequest question;
    question.title = KS("情報");
    question.text = KS("再起動が必要です。再起動しますか？");
    question.okButton = true;     // yes
    question.abortButton = true;  // no
    yes = dialogs_->ShowMessage(question) == platform::BoxResult::Ok;
  }
  if (yes) {
    player_.Stop();
    // As the restart step does: a refusal is logged.
    std::string error;
    if (power_ && !power_->Reboot(error))
      player_.WriteLog(KS("機能'") + document::Tag(document::CommandId::Reboot) + KS("'は実行できませんでした(") +
                       text::ToCp932(error) + ")");
    return;
  }
  player_.HostRef().SetStartStopHotkeyEnabled(true);
  player_.PauseToggle();
}

}  // namespace kx::system
