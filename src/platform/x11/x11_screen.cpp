#include "platform/x11/x11_screen.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <opencv2/imgproc.hpp>

namespace kx::x11 {

using platform::BgrImage;

struct X11Screen::Shm {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  int width = 0, height = 0;
};

X11Screen::X11Screen(Conn& conn, platform::Windows* windows) : conn_(conn), windows_(windows) {
  shmRefused_ = !XShmQueryExtension(conn_.dpy());
  // DAMAGE tells when anything on the screen is drawn: each notice moves the
  // content version on, so a search of an unchanged screen need not capture.
  int errorBase = 0;
  if (XDamageQueryExtension(conn_.dpy(), &damageEventBase_, &errorBase)) {
    damage_ = XDamageCreate(conn_.dpy(), conn_.root(), XDamageReportNonEmpty);
    conn_.AddHandler([this](XEvent& ev) {
      if (!damage_ || ev.type != damageEventBase_ + XDamageNotify) return false;
      // Empty the damage so the next drawing sends a new notice.
      XDamageSubtract(conn_.dpy(), damage_, None, None);
      ++version_;
      return true;
    });
  }
}

X11Screen::~X11Screen() {
  if (damage_) XDamageDestroy(conn_.dpy(), damage_);
  damage_ = 0;
  ReleaseShm();
  DetachFrameSegments();
}

uint64_t X11Screen::ContentVersion() {
  if (!damage_) return 0;
  // A round trip brings every notice for drawing done before this call.
  XSync(conn_.dpy(), False);
  conn_.DispatchPending();
  return version_;
}

void X11Screen::ReleaseShm() {
  if (!seg_) return;
  XShmDetach(conn_.dpy(), &seg_->info);
  XSync(conn_.dpy(), False);
  XDestroyImage(seg_->image);
  shmdt(seg_->info.shmaddr);
  delete seg_;
  seg_ = nullptr;
}

X11Screen::Shm* X11Screen::NewShm(int width, int height) {
  Display* d = conn_.dpy();
  const int screen = DefaultScreen(d);
  auto* s = new Shm();
  s->image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                             nullptr, &s->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!s->image) {
    delete s;
    return nullptr;
  }
  s->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(s->image->bytes_per_line) * static_cast<size_t>(height),
                         IPC_CREAT | 0600);
  if (s->info.shmid < 0) {
    XDestroyImage(s->image);
    delete s;
    return nullptr;
  }
  void* mem = shmat(s->info.shmid, nullptr, 0);
  if (mem == reinterpret_cast<void*>(-1)) {  // no room for the segment: captures go without shared memory
    shmctl(s->info.shmid, IPC_RMID, nullptr);
    s->image->data = nullptr;
    XDestroyImage(s->image);
    delete s;
    return nullptr;
  }
  s->info.shmaddr = s->image->data = static_cast<char*>(mem);
  s->info.readOnly = False;
  bool attached = false;
  // A server that cannot reach our memory (remote, another container) refuses here.
  const bool ok = conn_.Trapped([&] { attached = XShmAttach(d, &s->info) != 0; }) && attached;
  shmctl(s->info.shmid, IPC_RMID, nullptr);  // freed once both sides detach
  if (!ok) {
    XDestroyImage(s->image);  // an XShm image does not own its data
    shmdt(s->info.shmaddr);
    delete s;
    return nullptr;
  }
  s->width = width;
  s->height = height;
  return s;
}

bool X11Screen::EnsureShm(int width, int height) {
  if (shmRefused_) return false;
  if (seg_ && seg_->width >= width && seg_->height >= height) return true;
  ReleaseShm();
  // One segment of the whole screen serves every later rectangle.
  seg_ = NewShm(std::max(width, conn_.ScreenWidth()), std::max(height, conn_.ScreenHeight()));
  shmRefused_ = seg_ == nullptr;
  return seg_ != nullptr;
}

std::shared_ptr<X11Screen::Shm> X11Screen::FreeFrameSegment() {
  if (shmRefused_) return nullptr;
  const int width = conn_.ScreenWidth(), height = conn_.ScreenHeight();
  for (auto it = frameSegments_.begin(); it != frameSegments_.end(); ++it) {
    // Only this screen hands segments out, so one it alone holds stays free.
    if (it->use_count() != 1) continue;
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((*it)->width >= width && (*it)->height >= height) return *it;
    XShmDetach(conn_.dpy(), &(*it)->info);  // the screen has grown
    XSync(conn_.dpy(), False);
    frameSegments_.erase(it);
    break;
  }
  // Two for the frames a caller compares, one for the capture in between.
  constexpr size_t kMaxFrameSegments = 3;
  if (frameSegments_.size() >= kMaxFrameSegments) return nullptr;
  Shm* s = NewShm(width, height);
  if (!s) return nullptr;
  // The server's side is detached by the screen (DetachFrameSegments); a
  // frame may outlive the screen and keeps our side mapped.
  std::shared_ptr<Shm> held(s, [](Shm* seg) {
    XDestroyImage(seg->image);
    shmdt(seg->info.shmaddr);
    delete seg;
  });
  frameSegments_.push_back(held);
  return held;
}

void X11Screen::DetachFrameSegments() {
  if (frameSegments_.empty()) return;
  for (const auto& seg : frameSegments_) XShmDetach(conn_.dpy(), &seg->info);
  XSync(conn_.dpy(), False);
  frameSegments_.clear();
}

namespace {

// Copies an image of width x height into `out` at (dx, dy) as BGR.
void ToBgr(XImage* img, int width, int height, BgrImage& out, int dx, int dy) {
  const bool fast = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                    img->blue_mask == 0xFF && img->byte_order == LSBFirst;
  auto channel = [](unsigned long p, unsigned long mask) -> uint8_t {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return static_cast<uint8_t>(((p & mask) >> shift) * 255 / (mask >> shift));
  };
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = out.Row(dy + y) + static_cast<size_t>(dx) * 3;
    if (fast) {
      // OpenCV's vectorised conversion, one row at a time (the rows of
      // `out` may be wider than the rectangle).
      const cv::Mat src(1, width, CV_8UC4, img->data + static_cast<ptrdiff_t>(y) * img->bytes_per_line);
      cv::Mat row(1, width, CV_8UC3, dst);
      cv::cvtColor(src, row, cv::COLOR_BGRA2BGR);
    } else {
      for (int x = 0; x < width; ++x, dst += 3) {
        const unsigned long p = XGetPixel(img, x, y);
        dst[0] = channel(p, img->blue_mask);
        dst[1] = channel(p, img->green_mask);
        dst[2] = channel(p, img->red_mask);
      }
    }
  }
}

}  // namespace

bool X11Screen::Read(int x, int y, int width, int height, BgrImage& out, int dx, int dy) {
  Display* d = conn_.dpy();
  if (EnsureShm(width, height)) {
    // The server writes the rows of a width-wide image, packed with its own padding.
    XImage view = *seg_->image;
    view.width = width;
    view.height = height;
    view.bytes_per_line = (width * view.bits_per_pixel + view.bitmap_pad - 1) / view.bitmap_pad * (view.bitmap_pad / 8);
    if (XShmGetImage(d, conn_.root(), &view, x, y, AllPlanes)) {
      ToBgr(&view, width, height, out, dx, dy);
      return true;
    }
  }
  XImage* img = nullptr;
  conn_.Trapped([&] {
    img = XGetImage(d, conn_.root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                    ZPixmap);
  });
  if (!img) return false;
  ToBgr(img, width, height, out, dx, dy);
  XDestroyImage(img);
  return true;
}

bool X11Screen::CaptureRect(int x, int y, int width, int height, BgrImage& out) {
  if (width <= 0 || height <= 0) {
    out = BgrImage{};
    return false;
  }
  // Pixels outside the screen stay black; a rectangle on the screen is
  // written whole.
  // In 64 bits: a rectangle may lie at the ends of the int range.
  const int64_t xEnd = int64_t{x} + width, yEnd = int64_t{y} + height;
  const bool inside = x >= 0 && y >= 0 && xEnd <= Width() && yEnd <= Height();
  if (inside) {
    out.width = width;
    out.height = height;
    out.bgr.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  } else {
    out.Resize(width, height);
  }
  const int left = std::max(x, 0), top = std::max(y, 0);
  const auto right = static_cast<int>(std::min<int64_t>(xEnd, Width()));
  const auto bottom = static_cast<int>(std::min<int64_t>(yEnd, Height()));
  if (right <= left || bottom <= top) return true;
  if (!Read(left, top, right - left, bottom - top, out, left - x, top - y)) {
    out = BgrImage{};
    return false;
  }
  return true;
}

bool X11Screen::CaptureFrame(int x, int y, int width, int height, platform::ScreenFrame& out) {
  const bool inside =
      width > 0 && height > 0 && x >= 0 && y >= 0 && int64_t{x} + width <= Width() && int64_t{y} + height <= Height();
  std::shared_ptr<Shm> seg = inside ? FreeFrameSegment() : nullptr;
  if (seg) {
    XImage view = *seg->image;
    const bool bgrx = view.bits_per_pixel == 32 && view.red_mask == 0xFF0000 && view.green_mask == 0xFF00 &&
                      view.blue_mask == 0xFF && view.byte_order == LSBFirst;
    view.width = width;
    view.height = height;
    view.bytes_per_line = (width * view.bits_per_pixel + view.bitmap_pad - 1) / view.bitmap_pad * (view.bitmap_pad / 8);
    if (bgrx && XShmGetImage(conn_.dpy(), conn_.root(), &view, x, y, AllPlanes)) {
      out.width = width;
      out.height = height;
      out.pixelBytes = 4;
      out.stride = static_cast<size_t>(view.bytes_per_line);
      out.data = reinterpret_cast<const uint8_t*>(seg->info.shmaddr);
      out.owner = std::move(seg);
      return true;
    }
  }
  // Other layouts, and rectangles partly off the screen, go through BGR.
  return Screen::CaptureFrame(x, y, width, height, out);
}

bool X11Screen::CaptureWindow(platform::WindowHandle w, BgrImage& out) {
  if (!windows_ || !windows_->Exists(w) || windows_->IsMinimized(w)) {
    out = BgrImage{};
    return false;
  }
  const platform::WindowRect r = windows_->Rect(w);
  return CaptureRect(r.left, r.top, r.width, r.height, out);
}

long X11Screen::Pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return -1;
  BgrImage one;
  one.Resize(1, 1);
  if (!Read(x, y, 1, 1, one, 0, 0)) return -1;
  return static_cast<long>(one.bgr[0]) << 16 | static_cast<long>(one.bgr[1]) << 8 | one.bgr[2];
}

bool X11Screen::Cursor(platform::CursorImage& out) {
  int event = 0, error = 0;
  if (!XFixesQueryExtension(conn_.dpy(), &event, &error)) return false;
  XFixesCursorImage* c = XFixesGetCursorImage(conn_.dpy());
  if (!c) return false;
  out.width = c->width;
  out.height = c->height;
  out.hotX = c->xhot;
  out.hotY = c->yhot;
  out.bgra.resize(static_cast<size_t>(c->width) * c->height * 4);
  for (size_t i = 0; i < static_cast<size_t>(c->width) * c->height; ++i) {
    // ARGB with premultiplied colour.
    const unsigned long p = c->pixels[i];
    const unsigned a = (p >> 24) & 0xFF;
    auto un = [a](unsigned v) { return static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, v * 255 / a)); };
    out.bgra[i * 4 + 0] = un(p & 0xFF);
    out.bgra[i * 4 + 1] = un((p >> 8) & 0xFF);
    out.bgra[i * 4 + 2] = un((p >> 16) & 0xFF);
    out.bgra[i * 4 + 3] = static_cast<uint8_t>(a);
  }
  XFree(c);
  return true;
}

}  // namespace kx::x11
