/*
 * Binds the five power tags to handlers that each call one operation of the platform power
 * interface. When that call reports failure, the handler logs the tag and the platform's error
 * text. With no power interface, every handler returns without acting or logging.
 */
#include "commands/system/power_commands.h"

#include "document/commands.h"
#include "text/cp932.h"

namespace kx::system {

std::string PowerCompanionArgument(bool hibernate, const std::string& option) {
  // The prefix ends in a comma, so an empty option yields the prefix alone, and "毎日,07:00" follows
  // it directly.
  return (hibernate ? KS("休止,") : KS("ｽﾀﾝﾊﾞｲ,")) + option;
}

void PowerCommands::Attach(player::Player& player) {
  using document::CommandId;
  player.Bind(CommandId::Reboot, [this](player::StepContext&) { RunReboot(); });
  player.Bind(CommandId::Shutdown, [this](player::StepContext&) { RunShutdown(); });
  player.Bind(CommandId::ForceLogoff, [this](player::StepContext&) { RunForceLogoff(); });
  player.Bind(CommandId::Standby, [this](player::StepContext& c) { RunSleepStep(false, c.step.param); });
  player.Bind(CommandId::Hibernate, [this](player::StepContext& c) { RunSleepStep(true, c.step.param); });
}

void PowerCommands::Refused(document::CommandId id, const std::string& reason) {
  // The reason goes through ToCp932 so the log line is all CP932, like the KS pieces around it.
  player_.WriteLog(KS("機能'") + document::Tag(id) + KS("'は実行できませんでした(") + text::ToCp932(reason) + ")");
}

void PowerCommands::RunReboot() {
  std::string error;
  if (power_ && !power_->Reboot(error)) Refused(document::CommandId::Reboot, error);
}

void PowerCommands::RunShutdown() {
  std::string error;
  if (power_ && !power_->PowerOff(error)) Refused(document::CommandId::Shutdown, error);
}

void PowerCommands::RunForceLogoff() {
  std::string error;
  if (power_ && !power_->LogOff(error)) Refused(document::CommandId::ForceLogoff, error);
}

void PowerCommands::RunSleepStep(bool hibernate, const std::string& option) {
  // Checked before expansion, so with no power support the option's variables are never expanded.
  if (!power_) return;
  // StartCompanion gives no error text, so the logged reason is a fixed one.
  if (!power_->StartCompanion(PowerCompanionArgument(hibernate, vars_.ExpandVariables(option))))
    Refused(hibernate ? document::CommandId::Hibernate : document::CommandId::Standby,
            "the power companion kestrix-power is not in the program folder");
}

}  // namespace kx::system
