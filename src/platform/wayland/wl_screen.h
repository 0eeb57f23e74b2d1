// The screen of a wlroots compositor through screencopy
// (zwlr_screencopy_manager_v1) into shared memory, converted to the BGR
// pictures the matcher reads. The screen is the primary output. Private to
// platform/wayland.
#pragma once

#include <memory>

#include "platform/screen.h"
#include "platform/wayland/wl_conn.h"
#include "platform/windows.h"

namespace kx::wayland {

class WaylandScreen : public platform::Screen {
 public:
  // `windows` (may be null) gives the places of windows for CaptureWindow.
  WaylandScreen(Conn& conn, platform::Windows* windows);
  ~WaylandScreen() override;

  int Width() override;
  int Height() override;
  bool CaptureRect(int x, int y, int width, int height, platform::BgrImage& out) override;
  bool CaptureWindow(platform::WindowHandle w, platform::BgrImage& out) override;
  long Pixel(int x, int y) override;
  bool Cursor(platform::CursorImage& out) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::wayland
