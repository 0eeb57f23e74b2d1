// "壁　紙": the parameter is a picture path and a placement, split at "," and
// each expanded:
// "並べて表示" tiles the picture, "拡大して表示" stretches it over the
// screen, anything else centres it. An empty path or one that names no
// file takes the wallpaper away. The placement is also kept in the
// registry store, as the desktop settings "TileWallpaper" and
// "WallpaperStyle" under HKEY_CURRENT_USER "Control Panel\desktop".
#pragma once

#include <string>

#include "platform/registry.h"
#include "platform/wallpaper.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::system {

inline constexpr char kDesktopKey[] = "Control Panel\\desktop";

class WallpaperCommand {
 public:
  // Either may be null: the platform lacks it.
  WallpaperCommand(player::Player& player, player::Variables& vars, platform::Wallpaper* wallpaper,
                   platform::Registry* registry)
      : player_(player), vars_(vars), wallpaper_(wallpaper), registry_(registry) {}

  void Attach(player::Player& player);
  void RunWallpaperStep(const std::string& param);

 private:
  player::Player& player_;
  player::Variables& vars_;
  platform::Wallpaper* wallpaper_;
  platform::Registry* registry_;
};

}  // namespace kx::system
