// The wallpaper of a desktop without a desktop program: the root window's
// background, a pixmap of the screen's size with the picture centred,
// tiled or stretched. The pixmap outlives this program (its connection
// closes with RetainPermanent) and is published in the root window
// properties _XROOTPMAP_ID and ESETROOT_PMAP_ID, which compositors and
// terminals read for the desktop's background; the pixmap published before
// by such a program is freed.
#pragma once

#include <string>

#include "platform/wallpaper.h"

namespace kx::x11 {

class X11Wallpaper : public platform::Wallpaper {
 public:
  // `display` empty: $DISPLAY.
  explicit X11Wallpaper(std::string display = {}) : display_(std::move(display)) {}
  bool Set(const std::string& path, platform::WallpaperPlacement placement, std::string& error) override;

 private:
  std::string display_;
};

}  // namespace kx::x11
