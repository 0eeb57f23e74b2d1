#include "apps/engine.h"

namespace kx::apps {

Engine::Engine(document::MacroDocument& doc, const PlatformSet& platform, player::Host& host,
               player::Logger& logger)
    : platform_(platform), player_(doc, *platform.clock, *platform.input, host, logger) {
  // Subsystems connect to the player here.
}

Engine::~Engine() = default;

}  // namespace kx::apps
