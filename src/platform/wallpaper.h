// The desktop's wallpaper: a picture file shown centred, tiled or stretched
// over the screen, or none.
#pragma once

#include <string>

namespace kx::platform {

enum class WallpaperPlacement { Centre, Tile, Stretch };

class Wallpaper {
 public:
  virtual ~Wallpaper() = default;
  // Shows the picture `path` (CP932) with `placement`; an empty path takes
  // the wallpaper away. False with `error` when the desktop refused.
  virtual bool Set(const std::string& path, WallpaperPlacement placement, std::string& error) = 0;
};

}  // namespace kx::platform
