// The simulated wallpaper: nothing is shown; each change is written to the
// trace.
//
// Trace op "wallpaper": {"path": "...", "placement": "centre" | "tile" |
// "stretch"}; an empty path takes the wallpaper away.
#pragma once

#include "platform/wallpaper.h"

namespace kx::sim {

class Trace;

class SimWallpaper : public platform::Wallpaper {
 public:
  explicit SimWallpaper(Trace& trace) : trace_(trace) {}
  bool Set(const std::string& path, platform::WallpaperPlacement placement, std::string& error) override;

 private:
  Trace& trace_;
};

}  // namespace kx::sim
