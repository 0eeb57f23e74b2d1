// The power steps: "再起動" restarts the machine, "終　了" powers it off,
// "強　制" ends the user's session at once (a forced log-off), "ｽﾀﾝﾊﾞｲ" and
// "休　止" start the power companion, which arranges the wake-up and
// suspends or hibernates. "ｸｲｯｸＲ" (a quick restart) has nothing to do.
//
// None of them waits or shows a message: a refusal of the system is
// written to the log and playback goes on.
#pragma once

#include <string>

#include "platform/power.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::system {

// The single argument of the power companion (CP932): "ｽﾀﾝﾊﾞｲ," or "休止,"
// followed by the step's wake-up option ("", "毎日," + time, or date + ","
// + time).
std::string PowerCompanionArgument(bool hibernate, const std::string& option);

class PowerCommands {
 public:
  // `power` may be null: the platform lacks it (the engine then declares
  // the steps unavailable with the platform's reason).
  PowerCommands(player::Player& player, player::Variables& vars, platform::Power* power)
      : player_(player), vars_(vars), power_(power) {}

  void Attach(player::Player& player);
  void RunReboot();
  void RunShutdown();
  void RunForceLogoff();
  void RunSleepStep(bool hibernate, const std::string& option);

 private:
  void Refused(document::CommandId id, const std::string& reason);
  player::Player& player_;
  player::Variables& vars_;
  platform::Power* power_;
};

}  // namespace kx::system
