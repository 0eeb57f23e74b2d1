#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace kx::x11 {
namespace {

constexpr size_t kMaxModes = 101;

// The screen configuration of the root window, released at the end.
struct Config {
  XRRScreenConfiguration* c;
  explicit Config(::Display* dpy) : c(XRRGetScreenInfo(dpy, DefaultRootWindow(dpy))) {}
  ~Config() {
    if (c) XRRFreeScreenConfigInfo(c);
  }
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;
};

}  // namespace

std::unique_ptr<X11Display> X11Display::Open(const std::string& display, std::string& error) {
  ::Display* dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!dpy) {
    error = "cannot open display " + (display.empty() ? std::string("$DISPLAY") : display);
    return nullptr;
  }
  int event = 0, err = 0;
  if (!XRRQueryExtension(dpy, &event, &err)) {
    XCloseDisplay(dpy);
    error = "the display has no RandR extension";
    return nullptr;
  }
  return std::unique_ptr<X11Display>(new X11Display(dpy));
}

X11Display::X11Display(::Display* dpy) : dpy_(dpy) {}

X11Display::~X11Display() {
  XCloseDisplay(dpy_);
}

int X11Display::BitsPerPixel() const {
  const int depth = DefaultDepth(dpy_, DefaultScreen(dpy_));
  int bpp = depth, n = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(dpy_, &n)) {
    for (int i = 0; i < n; ++i)
      if (f[i].depth == depth) bpp = f[i].bits_per_pixel;
    XFree(f);
  }
  return bpp;
}

std::vector<platform::DisplayMode> X11Display::Modes(std::string& error) {
  std::vector<platform::DisplayMode> out;
  Config config(dpy_);
  if (!config.c) {
    error = "RandR gives no screen configuration";
    return out;
  }
  const int bpp = BitsPerPixel();
  int sizes = 0;
  XRRScreenSize* size = XRRConfigSizes(config.c, &sizes);
  for (int i = 0; i < sizes && out.size() < kMaxModes; ++i) {
    int rates = 0;
    short* rate = XRRConfigRates(config.c, i, &rates);
    if (rates == 0) out.push_back({size[i].width, size[i].height, bpp, 0});
    for (int r = 0; r < rates && out.size() < kMaxModes; ++r)
      out.push_back({size[i].width, size[i].height, bpp, rate[r]});
  }
  return out;
}

platform::DisplayMode X11Display::Current() {
  Config config(dpy_);
  const int screen = DefaultScreen(dpy_);
  platform::DisplayMode m{DisplayWidth(dpy_, screen), DisplayHeight(dpy_, screen), BitsPerPixel(), 0};
  if (!config.c) return m;
  Rotation rotation = 0;
  const SizeID id = XRRConfigCurrentConfiguration(config.c, &rotation);
  int sizes = 0;
  XRRScreenSize* size = XRRConfigSizes(config.c, &sizes);
  if (id < sizes) {
    m.width = size[id].width;
    m.height = size[id].height;
  }
  m.refresh = XRRConfigCurrentRate(config.c);
  return m;
}

platform::ModeChange X11Display::SetMode(const platform::DisplayMode& mode, std::string& error) {
  Config config(dpy_);
  if (!config.c) {
    error = "RandR gives no screen configuration";
    return platform::ModeChange::Failed;
  }
  if (mode.depth != BitsPerPixel()) {
    error = "X does not change the colour depth";
    return platform::ModeChange::Failed;
  }
  int sizes = 0;
  XRRScreenSize* size = XRRConfigSizes(config.c, &sizes);
  for (int i = 0; i < sizes; ++i) {
    if (size[i].width != mode.width || size[i].height != mode.height) continue;
    Rotation rotation = 0;
    XRRConfigCurrentConfiguration(config.c, &rotation);
    const Status s = XRRSetScreenConfigAndRate(dpy_, config.c, DefaultRootWindow(dpy_), i, rotation,
                                               static_cast<short>(mode.refresh), CurrentTime);
    XSync(dpy_, False);
    if (s == RRSetConfigSuccess) return platform::ModeChange::Changed;
    error = "the X server refused the mode (RandR status " + std::to_string(s) + ")";
    return platform::ModeChange::Failed;
  }
  error = "the display has no mode of that size";
  return platform::ModeChange::Failed;
}

}  // namespace kx::x11
