// The input subsystem as the player sees it: key strings and mouse actions
// behind player::InputActions, and the actions of the "相　対", "MWheel",
// "文字列" and "吸出し" steps.
#pragma once

#include <functional>
#include <string>

#include "input/key_string.h"
#include "input/mouse_actions.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "player/player.h"
#include "player/seams.h"

namespace kx::input {

class InputCommands : public player::InputActions {
 public:
  // Reads settings, the left-handed option and random numbers from `player`.
  InputCommands(player::Player& player, platform::Input& input, platform::Clipboard& clipboard, platform::Clock& clock,
                platform::System* system);

  // Connects to the player: SetInputActions and the command tags.
  void Attach(player::Player& player);

  // player::InputActions
  void TypeKeyString(const std::string& keys, int keyIntervalMs) override;
  void SendEnterMessage() override;
  void PerformMouseAction(const std::string& tag, int& x, int& y) override;

  KeyStringEngine& Keys() { return keys_; }
  MouseActions& Mouse() { return mouse_; }

  // Sets a user variable ("吸出し" into $name$). Without it such a text goes
  // to the clipboard.
  void SetVariableSetter(std::function<void(const std::string& name, const std::string& value)> setter) {
    mouse_.setVariable = std::move(setter);
  }

 private:
  KeyStringEngine keys_;
  MouseActions mouse_;
};

}  // namespace kx::input
