#include "platform/sim/sim_wallpaper.h"

#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::sim {

bool SimWallpaper::Set(const std::string& path, platform::WallpaperPlacement placement, std::string&) {
  const char* name = placement == platform::WallpaperPlacement::Tile      ? "tile"
                     : placement == platform::WallpaperPlacement::Stretch ? "stretch"
                                                                          : "centre";
  trace_.Emit("wallpaper", {{"path", text::ToUtf8(path)}, {"placement", name}});
  return true;
}

}  // namespace kx::sim
