// The screen of an X display. Private to platform/x11.
//
// Captures read the root window through MIT-SHM when the server grants
// shared memory (one segment, kept), else through XGetImage. Frames of a
// 32-bit BGRX screen are handed out in segments of their own, reused once
// no frame holds them, so a frame costs the server's copy and nothing else. A window's
// capture is the screen area of its outer rectangle: X keeps no picture of
// a covered window without a compositing manager, so what covers the window
// is in the picture, and a minimised window cannot be captured. The pointer
// shape comes from XFIXES.
#pragma once

#include <cstddef>  // before platform/image.h, which uses size_t
#include <cstdint>
#include <memory>
#include <vector>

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
  bool CaptureFrame(int x, int y, int width, int height, platform::ScreenFrame& out) override;
  bool CaptureWindow(platform::WindowHandle w, platform::BgrImage& out) override;
  long Pixel(int x, int y) override;
  bool Cursor(platform::CursorImage& out) override;
  // Moves on whenever the server reports drawing on the screen (DAMAGE);
  // 0 when the server has no DAMAGE extension.
  uint64_t ContentVersion() override;

  // Whether captures use shared memory.
  bool UsesShm() const { return seg_ != nullptr; }

 private:
  struct Shm;
  Shm* NewShm(int width, int height);  // null when the server refuses shared memory
  bool EnsureShm(int width, int height);
  void ReleaseShm();
  // A frame segment of the whole screen that no frame holds; null when
  // shared memory is refused or too many frames are held.
  std::shared_ptr<Shm> FreeFrameSegment();
  void DetachFrameSegments();
  // Reads the on-screen rectangle into `out` at (dx, dy).
  bool Read(int x, int y, int width, int height, platform::BgrImage& out, int dx, int dy);

  Conn& conn_;
  platform::Windows* windows_;
  bool shmRefused_ = false;
  Shm* seg_ = nullptr;
  std::vector<std::shared_ptr<Shm>> frameSegments_;
  unsigned long damage_ = 0;  // the DAMAGE object on the root window
  int damageEventBase_ = 0;
  uint64_t version_ = 1;
};

}  // namespace kx::x11
