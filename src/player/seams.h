// The player's connections to the subsystems that carry out steps. Each is
// optional: without one, the player logs the step and passes over its action.
#pragma once

#include <functional>
#include <string>

#include "document/commands.h"
#include "document/step_record.h"
#include "player/player_state.h"

namespace kx::player {

class Player;

// Expansion of variables and system tokens in step texts.
class Expander {
 public:
  virtual ~Expander() = default;
  // Parameter mode: the step's Param for tag `tag`.
  virtual std::string ExpandParam(const std::string& param, const std::string& tag) = 0;
  // Condition mode: the CondParam of condition `code`.
  virtual std::string ExpandCondition(const std::string& condParam, char code) = 0;
  // Playback starts (Start, not PlayFromLine).
  virtual void OnStart() {}
};

// The condition poller.
class ConditionPoller {
 public:
  virtual ~ConditionPoller() = default;
  // The text of a condition code, for the log line that starts the wait.
  virtual std::string ConditionText(char code) = 0;
  // Starts polling the condition of `step` (the player has paused itself).
  virtual void Begin(const CurrentStep& step) = 0;
  // Stops the poller timer and the maximum-wait timer.
  virtual void StopPolling() = 0;
  // The run ends: drop a running measurement, append the results.
  virtual void OnReset() = 0;
  // Playback starts: forget file ages and the button-wait time-out.
  virtual void OnStart() = 0;
};

// Jumps and links.
class FlowControl {
 public:
  virtual ~FlowControl() = default;
  // Playback starts (Start and PlayFromLine): rebuild the label table.
  virtual void OnStart() = 0;
  virtual void Jump(const std::string& param) = 0;
  virtual void Link(document::CommandId link, const std::string& param) = 0;
  virtual void ReturnFromLink() = 0;
};

// Key strings and the mouse.
class InputActions {
 public:
  virtual ~InputActions() = default;
  // Types a step's parameter as a key string.
  virtual void TypeKeyString(const std::string& keys, int keyIntervalMs) = 0;
  // "{ENTER!}": the Enter key-down message to the focused control.
  virtual void SendEnterMessage() = 0;
  // The mouse action of a mouse tag at (x, y); may change x and y.
  virtual void PerformMouseAction(const std::string& tag, int& x, int& y) = 0;
};

// What a command handler gets.
struct StepContext {
  Player& player;
  CurrentStep& step;
  document::ListKind list;  // the list the step belongs to
  bool stepRun;
};

using CommandHandler = std::function<void(StepContext&)>;

}  // namespace kx::player
