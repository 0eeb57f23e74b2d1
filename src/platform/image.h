// A picture in memory: 8-bit blue, green, red per pixel, rows top to bottom
// without padding. Captures, clipboard pictures and written files use it.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace kx::platform
