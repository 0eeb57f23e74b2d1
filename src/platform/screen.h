// The primary screen's pixels.
//
// Coordinates are screen pixels of the primary display, the same ones the
// mouse actions use. Captures come back as BGR pictures in memory; callers
// write files themselves.
//
// An implementation provides:
// - the screen size;
// - a rectangle of the screen as it is shown (windows on top included);
//   pixels of the rectangle that lie outside the screen are black; as a BGR
//   picture, or as a frame in the screen's own layout (the default converts
//   nothing either way: it wraps the BGR picture);
// - the picture a window draws of itself (PrintWindow), at its outer size,
//   whether or not it is covered;
// - one pixel;
// - the pointer's current shape with its hot spot;
// - a content version that helps callers skip work on an unchanged screen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/image.h"
#include "platform/windows.h"

namespace kx::platform {

// The pointer shape: BGRA rows top to bottom (alpha 0 transparent, 255
// opaque) and the hot spot inside it.
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<uint8_t> bgra;
};

class Screen {
 public:
  virtual ~Screen() = default;

  virtual int Width() = 0;
  virtual int Height() = 0;
  // The rectangle (x, y, width, height) in screen pixels. False (and `out`
  // empty) when width or height is not positive or the screen cannot be
  // read.
  virtual bool CaptureRect(int x, int y, int width, int height, BgrImage& out) = 0;
  // The same rectangle as a frame in the screen's own layout. A screen
  // whose pixels are BGRX gives them without converting them.
  virtual bool CaptureFrame(int x, int y, int width, int height, ScreenFrame& out) {
    BgrImage picture;
    const bool ok = CaptureRect(x, y, width, height, picture);
    out = ok ? ScreenFrame::Of(std::move(picture)) : ScreenFrame{};
    return ok;
  }
  // The window's own picture at the size of its outer rectangle. False when
  // the window does not exist or cannot draw itself.
  virtual bool CaptureWindow(WindowHandle w, BgrImage& out) = 0;
  // One pixel as a COLORREF (0x00BBGGRR); -1 outside the screen.
  virtual long Pixel(int x, int y) = 0;
  // The pointer's shape; false when it is not known.
  virtual bool Cursor(CursorImage& out) = 0;
  // A number that changes whenever the screen's content may have changed.
  // 0 means the implementation does not track changes (every capture must
  // then be taken as new).
  virtual uint64_t ContentVersion() { return 0; }
};

}  // namespace kx::platform
