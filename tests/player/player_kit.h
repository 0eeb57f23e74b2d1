// The player with the parts of its own layer wired as the engine wires
// them: variables and text expansion, jumps and links, the definition step.
// Tests of the layers above add their own subsystems to it.
#pragma once

#include "document/macro_file.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/system.h"
#include "player/flow.h"
#include "player/host.h"
#include "player/log.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::testing {

class PlayerKit {
 public:
  PlayerKit(document::MacroDocument& doc, platform::Clock& clock, platform::Input& input,
            platform::Clipboard* clipboard, platform::System* system, player::Host& host, player::Logger& logger)
      : player_(doc, clock, input, host, logger),
        variables_(clipboard),
        expander_(variables_, system, doc),
        flow_(player_, system) {
    player_.SetExpander(&expander_);
    player_.SetFlowControl(&flow_);
    player::RegisterVariableCommands(player_, variables_);
  }

  player::Player& Player() { return player_; }
  player::Variables& Variables() { return variables_; }
  player::TextExpander& Expander() { return expander_; }
  player::Flow& Flow() { return flow_; }

 private:
  player::Player player_;
  player::Variables variables_;
  player::TextExpander expander_;
  player::Flow flow_;
};

}  // namespace kx::testing
