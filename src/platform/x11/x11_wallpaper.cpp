#include "platform/x11/x11_wallpaper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "platform/picture_reader.h"
#include "text/cp932.h"

namespace kx::x11 {
namespace {

// The pixmap a root property names, 0 when none.
Pixmap RootPixmap(::Display* dpy, Window root, Atom prop) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Pixmap p = 0;
  if (XGetWindowProperty(dpy, root, prop, 0, 1, False, XA_PIXMAP, &type, &format, &n, &after, &data) == Success &&
      type == XA_PIXMAP && format == 32 && n == 1)
    p = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return p;
}

// Frees the background another wallpaper setter left behind: the
// resources of its closed connection, held for the pixmap.
void FreeOldBackground(::Display* dpy, Window root, Atom xroot, Atom esetroot) {
  const Pixmap old = RootPixmap(dpy, root, esetroot);
  if (old && old == RootPixmap(dpy, root, xroot)) {
    XErrorHandler before = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    XKillClient(dpy, old);
    XSync(dpy, False);
    XSetErrorHandler(before);
  }
}

// The picture laid out over a screen of `w` x `h` (BGR, black around it).
cv::Mat Layout(const cv::Mat& picture, platform::WallpaperPlacement placement, int w, int h) {
  cv::Mat canvas(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
  if (placement == platform::WallpaperPlacement::Stretch) {
    cv::resize(picture, canvas, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    return canvas;
  }
  if (placement == platform::WallpaperPlacement::Tile) {
    for (int y = 0; y < h; y += picture.rows)
      for (int x = 0; x < w; x += picture.cols) {
        const cv::Rect part(0, 0, std::min(picture.cols, w - x), std::min(picture.rows, h - y));
        picture(part).copyTo(canvas(cv::Rect(x, y, part.width, part.height)));
      }
    return canvas;
  }
  // Centred, cut at the screen's edges.
  const int left = (w - picture.cols) / 2, top = (h - picture.rows) / 2;
  const cv::Rect dst = cv::Rect(left, top, picture.cols, picture.rows) & cv::Rect(0, 0, w, h);
  picture(cv::Rect(dst.x - left, dst.y - top, dst.width, dst.height)).copyTo(canvas(dst));
  return canvas;
}

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

bool X11Wallpaper::Set(const std::string& path, platform::WallpaperPlacement placement, std::string& error) {
  cv::Mat picture;
  if (!path.empty()) {
    picture = platform::ReadPictureFile(text::ToUtf8(path), cv::IMREAD_COLOR);
    if (picture.empty()) {
      error = "not a picture: " + text::ToUtf8(path);
      return false;
    }
  }
  ::Display* dpy = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
  if (!dpy) {
    error = "cannot open the display";
    return false;
  }
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  const Atom xroot = XInternAtom(dpy, "_XROOTPMAP_ID", False);
  const Atom esetroot = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
  FreeOldBackground(dpy, root, xroot, esetroot);
  if (picture.empty()) {
    XDeleteProperty(dpy, root, xroot);
    XDeleteProperty(dpy, root, esetroot);
    XSetWindowBackground(dpy, root, BlackPixel(dpy, screen));
    XClearWindow(dpy, root);
    XCloseDisplay(dpy);
    return true;
  }
  Visual* visual = DefaultVisual(dpy, screen);
  const int depth = DefaultDepth(dpy, screen);
  if (visual->c_class != TrueColor || depth < 15) {
    XCloseDisplay(dpy);
    error = "the display has no true-colour visual";
    return false;
  }
  const int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
  const cv::Mat canvas = Layout(picture, placement, w, h);
  XImage* image = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, 0);
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h)));
  const int rs = Shift(visual->red_mask), gs = Shift(visual->green_mask), bs = Shift(visual->blue_mask);
  // An 8-bit channel scaled to the mask's width (narrower or, on a deep
  // visual, wider).
  auto scale = [](unsigned char v, unsigned long mask) {
    const int bits = __builtin_popcountl(mask);
    return bits <= 8 ? static_cast<unsigned long>(v) >> (8 - bits) : static_cast<unsigned long>(v) << (bits - 8);
  };
  for (int y = 0; y < h; ++y) {
    const cv::Vec3b* row = canvas.ptr<cv::Vec3b>(y);
    for (int x = 0; x < w; ++x) {
      const cv::Vec3b p = row[x];
      const unsigned long pixel = (scale(p[2], visual->red_mask) << rs) | (scale(p[1], visual->green_mask) << gs) |
                                  (scale(p[0], visual->blue_mask) << bs);
      XPutPixel(image, x, y, pixel);
    }
  }
  const Pixmap pixmap =
      XCreatePixmap(dpy, root, static_cast<unsigned>(w), static_cast<unsigned>(h), static_cast<unsigned>(depth));
  XPutImage(dpy, pixmap, DefaultGC(dpy, screen), image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XDestroyImage(image);
  const unsigned long id = pixmap;
  for (Atom prop : {xroot, esetroot})
    XChangeProperty(dpy, root, prop, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
  XSetWindowBackgroundPixmap(dpy, root, pixmap);
  XClearWindow(dpy, root);
  XSetCloseDownMode(dpy, RetainPermanent);
  XCloseDisplay(dpy);
  return true;
}

}  // namespace kx::x11
