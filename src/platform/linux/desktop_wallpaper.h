// The wallpaper of a desktop program, in its own settings: GNOME, MATE and
// Cinnamon read theirs from GSettings, Xfce's desktop from xfconf (asked
// over the session bus). Each desktop shows the change at once.
#pragma once

#include <optional>
#include <string>

#include "platform/wallpaper.h"

namespace kx::platform::linux_os {

enum class DesktopKind { Gnome, Mate, Cinnamon, Xfce };

// The desktop of $XDG_CURRENT_DESKTOP whose settings hold the wallpaper;
// nothing for another desktop or none.
std::optional<DesktopKind> WallpaperDesktop(const std::string& currentDesktop);
const char* DesktopName(DesktopKind kind);

class DesktopWallpaper : public platform::Wallpaper {
 public:
  explicit DesktopWallpaper(DesktopKind kind) : kind_(kind) {}
  bool Set(const std::string& path, platform::WallpaperPlacement placement, std::string& error) override;

 private:
  bool SetGSettings(const std::string& path, platform::WallpaperPlacement placement, std::string& error);
  bool SetXfconf(const std::string& path, platform::WallpaperPlacement placement, std::string& error);
  DesktopKind kind_;
};

}  // namespace kx::platform::linux_os
