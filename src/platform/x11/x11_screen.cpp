#include "platform/x11/x11_screen.h"

#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace kx::x11 {

struct X11Screen::Shm {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  int width = 0, height = 0;
};

X11Screen::X11Screen(Conn& conn) : conn_(conn) {
  shmRefused_ = !XShmQueryExtension(conn_.dpy());
}

X11Screen::~X11Screen() { ReleaseShm(); }

void X11Screen::ReleaseShm() {
  if (!seg_) return;
  XShmDetach(conn_.dpy(), &seg_->info);
  XSync(conn_.dpy(), False);
  XDestroyImage(seg_->image);
  shmdt(seg_->info.shmaddr);
  delete seg_;
  seg_ = nullptr;
  shm_ = false;
}

bool X11Screen::EnsureShm(int width, int height) {
  if (shmRefused_) return false;
  if (seg_ && seg_->width >= width && seg_->height >= height) return true;
  ReleaseShm();
  Display* d = conn_.dpy();
  const int screen = DefaultScreen(d);
  auto* s = new Shm();
  s->image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                             nullptr, &s->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!s->image) {
    delete s;
    shmRefused_ = true;
    return false;
  }
  s->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(s->image->bytes_per_line) * static_cast<size_t>(height),
                         IPC_CREAT | 0600);
  if (s->info.shmid < 0) {
    XDestroyImage(s->image);
    delete s;
    shmRefused_ = true;
    return false;
  }
  s->info.shmaddr = s->image->data = static_cast<char*>(shmat(s->info.shmid, nullptr, 0));
  s->info.readOnly = False;
  bool attached = false;
  // A server that cannot reach our memory (remote, another container) refuses here.
  const bool ok = conn_.Trapped([&] { attached = XShmAttach(d, &s->info) != 0; }) && attached;
  shmctl(s->info.shmid, IPC_RMID, nullptr);  // freed once both sides detach
  if (!ok) {
    s->image->data = nullptr;
    XDestroyImage(s->image);
    shmdt(s->info.shmaddr);
    delete s;
    shmRefused_ = true;
    return false;
  }
  s->width = width;
  s->height = height;
  seg_ = s;
  shm_ = true;
  return true;
}

namespace {

// Converts an image of the usual 24/32-bit TrueColor layouts to BGR.
void ToBgr(XImage* img, int width, int height, BgrImage& out) {
  out.width = width;
  out.height = height;
  out.bgr.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint8_t* dst = out.bgr.data();
  const bool fast = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                    img->blue_mask == 0xFF && img->byte_order == LSBFirst;
  for (int y = 0; y < height; ++y) {
    if (fast) {
      const auto* src = reinterpret_cast<const uint8_t*>(img->data + static_cast<ptrdiff_t>(y) * img->bytes_per_line);
      for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    } else {
      for (int x = 0; x < width; ++x, dst += 3) {
        const unsigned long p = XGetPixel(img, x, y);
        auto channel = [p](unsigned long mask) -> uint8_t {
          if (!mask) return 0;
          int shift = 0;
          while (!((mask >> shift) & 1)) ++shift;
          const unsigned long v = (p & mask) >> shift, max = mask >> shift;
          return static_cast<uint8_t>(v * 255 / max);
        };
        dst[0] = channel(img->blue_mask);
        dst[1] = channel(img->green_mask);
        dst[2] = channel(img->red_mask);
      }
    }
  }
}

}  // namespace

bool X11Screen::Capture(int x, int y, int width, int height, BgrImage& out) {
  const int sw = conn_.ScreenWidth(), sh = conn_.ScreenHeight();
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = std::min(x + width, sw), bottom = std::min(y + height, sh);
  if (right <= left || bottom <= top) return false;
  const int w = right - left, h = bottom - top;
  Display* d = conn_.dpy();
  if (EnsureShm(w, h)) {
    // The segment may be larger than the rectangle: the server writes the
    // rows of a w-wide image, packed with its own padding.
    XImage view = *seg_->image;
    view.width = w;
    view.height = h;
    view.bytes_per_line = (w * view.bits_per_pixel + view.bitmap_pad - 1) / view.bitmap_pad * (view.bitmap_pad / 8);
    if (XShmGetImage(d, conn_.root(), &view, left, top, AllPlanes)) {
      ToBgr(&view, w, h, out);
      return true;
    }
  }
  XImage* img = nullptr;
  conn_.Trapped([&] {
    img = XGetImage(d, conn_.root(), left, top, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  });
  if (!img) return false;
  ToBgr(img, w, h, out);
  XDestroyImage(img);
  return true;
}

long X11Screen::Pixel(int x, int y) {
  BgrImage one;
  if (!Capture(x, y, 1, 1, one)) return -1;
  return static_cast<long>(one.bgr[0]) << 16 | static_cast<long>(one.bgr[1]) << 8 | one.bgr[2];
}

}  // namespace kx::x11
