// The engine of one main window: the player and every subsystem that carries
// out steps, wired to one set of platform implementations. Both entry points
// (the GUI and kestrix-play) build one.
#pragma once

#include <memory>

#include "document/macro_file.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "player/host.h"
#include "player/log.h"
#include "player/player.h"

namespace kx::apps {

// The platform implementations an engine runs on.
struct PlatformSet {
  platform::Clock* clock = nullptr;
  platform::Input* input = nullptr;
  platform::Clipboard* clipboard = nullptr;
};

class Engine {
 public:
  Engine(document::MacroDocument& doc, const PlatformSet& platform, player::Host& host, player::Logger& logger);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  player::Player& Player() { return player_; }
  const PlatformSet& Platform() const { return platform_; }

 private:
  PlatformSet platform_;
  player::Player player_;
  // Subsystems add their members below, each constructed in engine.cpp.
};

}  // namespace kx::apps
