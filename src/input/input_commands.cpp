/*
 * Adapts the key-string engine and the mouse actions to the player. The constructor hands both
 * engines lambdas that read the settings, the left-handed option and random numbers from the
 * player at every call, so later changes to them take effect at once and the player must outlive
 * this object. Attach registers the object as the player's input actions and binds four step
 * commands. The InputActions overrides only forward to keys_ or mouse_.
 */
#include "input/input_commands.h"

#include "text/cp932.h"

namespace kx::input {

InputCommands::InputCommands(player::Player& player, platform::Input& input, platform::Clipboard& clipboard,
                             platform::Clock& clock, platform::System* system)
    : keys_(
          input, clipboard, clock, [&player]() -> const document::MacroSettings& { return player.Settings(); }, system),
      mouse_(
          input, clipboard, clock, [&player]() -> const document::MacroSettings& { return player.Settings(); },
          [&player] { return player.Options().leftHanded; }, [&player](int n) { return player.Random(n); }) {}

void InputCommands::Attach(player::Player& player) {
  player.SetInputActions(this);
  // "相　対" is a command tag, so the tick does not make a mouse action for
  // it: its command makes the relative move, with Param as the action.
  player.Bind(document::CommandId::Relative, [this](player::StepContext& c) {
    mouse_.PerformMouseAction(c.step.tag, c.step.x, c.step.y, c.step.param);
  });
  // Wheel passes X, Y and Param to WheelAction, while the two text steps use only Param.
  player.Bind(document::CommandId::Wheel,
              [this](player::StepContext& c) { mouse_.WheelAction(c.step.x, c.step.y, c.step.param); });
  player.Bind(document::CommandId::PasteText, [this](player::StepContext& c) { keys_.PasteStep(c.step.param); });
  player.Bind(document::CommandId::GrabText,
              [this](player::StepContext& c) { mouse_.TakeTextUnderCursor(c.step.param); });
}

void InputCommands::TypeKeyString(const std::string& keys, int keyIntervalMs) {
  keys_.SendKeyString(keys, keyIntervalMs);
}

void InputCommands::SendEnterMessage() {
  keys_.SendEnterMessage();
}

void InputCommands::PerformMouseAction(const std::string& tag, int& x, int& y) {
  mouse_.PerformMouseAction(tag, x, y);
}

}  // namespace kx::input
