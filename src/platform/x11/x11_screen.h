// The screen of an X display. Private to platform/x11.
//
// Captures read the root window through MIT-SHM when the server grants
// shared memory (one segment, kept), else through XGetImage. A window's
// capture is the screen area of its outer rectangle: X keeps no picture of
// a covered window without a compositing manager, so what covers the window
// is in the picture, and a minimised window cannot be captured. The pointer
// shape comes from XFIXES.
#pragma once

#include <cstddef>  // before platform/image.h, which uses size_t
#include <cstdint>

#include "platform/screen.h"
#include "platform/x11/x11_conn.h"

namespace kx::x11 {

class X11Screen : public platform::Screen {
 public:
  // `windows` may be null: window captures then fail.
  X11Screen(Conn& conn, platform::Windows* windows);
  ~X11Screen() override;

  int Width() override { return conn_.ScreenWidth(); }
  int Height() override { return conn_.ScreenHeight(); }
  bool CaptureRect(int x, int y, int width, int height, platform::BgrImage& out) override;
  bool CaptureWindow(platform::WindowHandle w, platform::BgrImage& out) override;
  long Pixel(int x, int y) override;
  bool Cursor(platform::CursorImage& out) override;
  // Moves on whenever the server reports drawing on the screen (DAMAGE);
  // 0 when the server has no DAMAGE extension.
  uint64_t ContentVersion() override;

  // Whether captures use shared memory.
  bool UsesShm() const { return seg_ != nullptr; }

 private:
  bool EnsureShm(int width, int height);
  void ReleaseShm();
  // Reads the on-screen rectangle into `out` at (dx, dy).
  bool Read(int x, int y, int width, int height, platform::BgrImage& out, int dx, int dy);

  Conn& conn_;
  platform::Windows* windows_;
  bool shmRefused_ = false;
  struct Shm;
  Shm* seg_ = nullptr;
  unsigned long damage_ = 0;  // the DAMAGE object on the root window
  int damageEventBase_ = 0;
  uint64_t version_ = 1;
};

}  // namespace kx::x11
