#include "platform/wayland/wl_screen.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

// The screen is the primary output in its logical units (the mode divided
// by the output's scale), the units of the pointer and of sway's window
// places. Captures ask the compositor for the logical region of the
// rectangle (without the pointer drawn in) into a shared-memory buffer of a
// format we can read (XRGB/ARGB, XBGR/ABGR), and wait up to kCaptureWaitMs
// for it; the buffer comes in the output's pixels and is sampled down to
// the logical size. The pointer's shape is not served: Wayland gives no
// client the pointer image of another program's surface.
//
// A window's capture is the screen area of its rectangle (when the windows
// piece knows it), so what covers the window is in the picture.

namespace kx::wayland {

using platform::BgrImage;

namespace {

constexpr int kCaptureWaitMs = 2000;

bool Readable(uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XBGR8888 ||
         format == WL_SHM_FORMAT_ABGR8888;
}

// One capture in flight.
struct Frame {
  Conn* conn = nullptr;
  zwlr_screencopy_frame_v1* frame = nullptr;
  // The buffer the compositor asks for.
  bool offered = false;
  uint32_t format = 0, width = 0, height = 0, stride = 0;
  bool copying = false;
  bool yInvert = false;
  bool ready = false, failed = false;
  // The shared memory.
  wl_buffer* buffer = nullptr;
  void* pixels = MAP_FAILED;
  size_t size = 0;

  ~Frame() {
    if (frame) zwlr_screencopy_frame_v1_destroy(frame);
    if (buffer) wl_buffer_destroy(buffer);
    if (pixels != MAP_FAILED) munmap(pixels, size);
  }

  // Makes the buffer and asks for the copy.
  void Copy() {
    if (copying) return;
    copying = true;
    // The sizes come from the compositor: a buffer we could not map or
    // address is refused.
    if (!offered || !conn->shm() || width == 0 || height == 0 || stride < uint64_t{width} * 4 ||
        uint64_t{stride} * height > INT32_MAX) {
      failed = true;
      return;
    }
    size = static_cast<size_t>(stride) * height;
    const int fd = memfd_create("kx-screencopy", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      if (fd >= 0) close(fd);
      failed = true;
      return;
    }
    pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
      close(fd);
      failed = true;
      return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(conn->shm(), fd, static_cast<int32_t>(size));
    buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                       static_cast<int32_t>(stride), format);
    wl_shm_pool_destroy(pool);
    close(fd);
    zwlr_screencopy_frame_v1_copy(frame, buffer);
    conn->Flush();
  }

  static void OnBuffer(void* data, zwlr_screencopy_frame_v1* f, uint32_t format, uint32_t width, uint32_t height,
                       uint32_t stride) {
    auto* self = static_cast<Frame*>(data);
    if (!self->offered && Readable(format)) {
      self->offered = true;
      self->format = format;
      self->width = width;
      self->height = height;
      self->stride = stride;
    }
    // Before version 3 the buffer events end with this one.
    if (zwlr_screencopy_frame_v1_get_version(f) < 3) self->Copy();
  }
  static void OnFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    static_cast<Frame*>(data)->yInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
  }
  static void OnReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    static_cast<Frame*>(data)->ready = true;
  }
  static void OnFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; }
  static void OnDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void OnDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
  static void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->Copy(); }

  // The pixel at (x, y) of the buffer as blue, green, red.
  void Bgr(int x, int y, uint8_t* dst) const {
    const int row = yInvert ? static_cast<int>(height) - 1 - y : y;
    const auto* p =
        static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * stride + static_cast<size_t>(x) * 4;
    // Little-endian words: XRGB is stored B, G, R, X; XBGR is R, G, B, X.
    const bool rgbOrder = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
    dst[0] = rgbOrder ? p[2] : p[0];
    dst[1] = p[1];
    dst[2] = rgbOrder ? p[0] : p[2];
  }
};

const zwlr_screencopy_frame_v1_listener kFrameListener = {Frame::OnBuffer,    Frame::OnFlags,  Frame::OnReady,
                                                          Frame::OnFailed,    Frame::OnDamage, Frame::OnDmabuf,
                                                          Frame::OnBufferDone};

}  // namespace

struct WaylandScreen::Impl {
  Conn& conn;
  platform::Windows* windows;

  // Reads the on-screen rectangle (logical, inside the output) into `out`
  // at (dx, dy).
  bool Read(int x, int y, int width, int height, BgrImage& out, int dx, int dy) {
    const Output* o = conn.Primary();
    if (!o || !conn.screencopyManager() || conn.Broken()) return false;
    Frame f;
    f.conn = &conn;
    f.frame =
        zwlr_screencopy_manager_v1_capture_output_region(conn.screencopyManager(), 0, o->output, x, y, width, height);
    zwlr_screencopy_frame_v1_add_listener(f.frame, &kFrameListener, &f);
    conn.Flush();
    if (!conn.WaitFor([&] { return f.ready || f.failed; }, kCaptureWaitMs) || !f.ready) return false;
    // The buffer holds the region in the output's pixels (scale times the
    // logical size): each logical pixel takes the buffer pixel at its
    // top-left corner.
    for (int row = 0; row < height; ++row) {
      const auto sy = static_cast<int>(int64_t{row} * f.height / height);
      uint8_t* dst = out.Row(dy + row) + static_cast<size_t>(dx) * 3;
      for (int col = 0; col < width; ++col, dst += 3) f.Bgr(static_cast<int>(int64_t{col} * f.width / width), sy, dst);
    }
    return true;
  }

  // The primary output's logical size; false without an output.
  bool Size(int& width, int& height) {
    conn.DispatchPending();
    const Output* o = conn.Primary();
    if (!o) return false;
    const int scale = std::max(1, o->scale);
    width = o->width / scale;
    height = o->height / scale;
    return true;
  }
};

WaylandScreen::WaylandScreen(Conn& conn, platform::Windows* windows)
    : impl_(std::make_unique<Impl>(Impl{conn, windows})) {}

WaylandScreen::~WaylandScreen() = default;

int WaylandScreen::Width() {
  int width = 0, height = 0;
  impl_->Size(width, height);
  return width;
}

int WaylandScreen::Height() {
  int width = 0, height = 0;
  impl_->Size(width, height);
  return height;
}

bool WaylandScreen::CaptureRect(int x, int y, int width, int height, BgrImage& out) {
  int screenWidth = 0, screenHeight = 0;
  if (width <= 0 || height <= 0 || !impl_->Size(screenWidth, screenHeight)) {
    out = BgrImage{};
    return false;
  }
  // Pixels outside the screen stay black.
  out.Resize(width, height);
  const int left = std::max(x, 0), top = std::max(y, 0);
  const auto right = static_cast<int>(std::min<int64_t>(int64_t{x} + width, screenWidth));
  const auto bottom = static_cast<int>(std::min<int64_t>(int64_t{y} + height, screenHeight));
  if (right <= left || bottom <= top) return true;
  if (!impl_->Read(left, top, right - left, bottom - top, out, left - x, top - y)) {
    out = BgrImage{};
    return false;
  }
  return true;
}

bool WaylandScreen::CaptureWindow(platform::WindowHandle w, BgrImage& out) {
  platform::Windows* windows = impl_->windows;
  if (!windows || !windows->Exists(w) || windows->IsMinimized(w)) {
    out = BgrImage{};
    return false;
  }
  const platform::WindowRect r = windows->Rect(w);
  if (r.width <= 0 || r.height <= 0) {
    out = BgrImage{};
    return false;
  }
  return CaptureRect(r.left, r.top, r.width, r.height, out);
}

long WaylandScreen::Pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return -1;
  BgrImage one;
  one.Resize(1, 1);
  if (!impl_->Read(x, y, 1, 1, one, 0, 0)) return -1;
  return static_cast<long>(one.bgr[0]) << 16 | static_cast<long>(one.bgr[1]) << 8 | one.bgr[2];
}

bool WaylandScreen::Cursor(platform::CursorImage&) {
  return false;
}

}  // namespace kx::wayland
