// Pictures in memory.
//
// BgrImage: 8-bit blue, green, red per pixel, rows top to bottom without
// padding. Captures, clipboard pictures and written files use it.
//
// ScreenFrame: a capture in the layout the screen keeps it in, so taking it
// costs no conversion: 3 bytes a pixel (blue, green, red) or 4 (blue, green,
// red and an unused byte), rows `stride` bytes apart. Its pixels may belong
// to the screen's capture buffers; they stay as they are while any copy of
// the frame is held. Callers convert only the part they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kx::platform {

struct BgrImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;  // width * height * 3 bytes

  bool Empty() const { return width <= 0 || height <= 0; }
  void Resize(int w, int h) {
    width = w;
    height = h;
    bgr.assign(static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0) * 3, 0);
  }
  uint8_t* Row(int y) { return bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3; }
  const uint8_t* Row(int y) const { return bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3; }
};

struct ScreenFrame {
  int width = 0;
  int height = 0;
  int pixelBytes = 3;  // 3 or 4
  size_t stride = 0;
  const uint8_t* data = nullptr;
  std::shared_ptr<const void> owner;  // keeps `data` alive

  bool Empty() const { return width <= 0 || height <= 0 || !data; }
  const uint8_t* Row(int y) const { return data + static_cast<size_t>(y) * stride; }

  // A frame that takes over a BGR picture without copying it.
  static ScreenFrame Of(BgrImage&& picture) {
    auto held = std::make_shared<BgrImage>(std::move(picture));
    ScreenFrame f;
    f.width = held->width;
    f.height = held->height;
    f.stride = static_cast<size_t>(held->width) * 3;
    f.data = held->bgr.data();
    f.owner = std::move(held);
    return f;
  }

  // The rectangle (x, y, w, h), which must lie inside the frame, as BGR.
  void ToBgr(int x, int y, int w, int h, BgrImage& out) const {
    out.width = w;
    out.height = h;
    out.bgr.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (int r = 0; r < h; ++r) {
      const uint8_t* src = Row(y + r) + static_cast<size_t>(x) * static_cast<size_t>(pixelBytes);
      uint8_t* dst = out.Row(r);
      if (pixelBytes == 3) {
        std::memcpy(dst, src, static_cast<size_t>(w) * 3);
        continue;
      }
      for (int c = 0; c < w; ++c, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
  }

  // Whether both frames show the same pixels (the unused byte aside).
  bool SamePixels(const ScreenFrame& other) const {
    if (width != other.width || height != other.height) return false;
    if (Empty()) return other.Empty();
    for (int r = 0; r < height; ++r) {
      const uint8_t* a = Row(r);
      const uint8_t* b = other.Row(r);
      if (pixelBytes == other.pixelBytes && pixelBytes == 3) {
        if (std::memcmp(a, b, static_cast<size_t>(width) * 3) != 0) return false;
        continue;
      }
      for (int c = 0; c < width; ++c, a += pixelBytes, b += other.pixelBytes)
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return false;
    }
    return true;
  }
};

}  // namespace kx::platform
