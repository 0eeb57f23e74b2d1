// Screen capture into memory as BGR bytes: through MIT-SHM when the server
// grants shared memory, else through XGetImage. Private to platform/x11.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/x11/x11_conn.h"

namespace kx::x11 {

struct BgrImage {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;  // rows top to bottom, 3 bytes a pixel
};

class X11Screen {
 public:
  explicit X11Screen(Conn& conn);
  ~X11Screen();

  // The rectangle, clipped to the screen; false when nothing of it is on the screen.
  bool Capture(int x, int y, int width, int height, BgrImage& out);
  // One pixel as 0xBBGGRR (the COLORREF layout); -1 off the screen.
  long Pixel(int x, int y);
  // Whether captures use shared memory.
  bool UsesShm() const { return shm_; }

 private:
  bool EnsureShm(int width, int height);
  void ReleaseShm();

  Conn& conn_;
  bool shm_ = false;
  bool shmRefused_ = false;
  struct Shm;
  Shm* seg_ = nullptr;
};

}  // namespace kx::x11
