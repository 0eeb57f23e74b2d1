// The wallpaper and the display modes on a real X display (Xvfb with
// openbox, which draws no desktop over the root window): the steps are
// played by kestrix-play and the root window is captured afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "apps/play_runner.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "platform/x11/x11_display.h"
#include "player/sim_rig.h"

// Last: Xlib's macros (None, Status, ...) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kx::testing {
namespace {

void Play(const std::string& tag, const std::string& param) {
  TempDir dir;
  document::MacroDocument doc;
  doc.content.List(document::ListKind::Begin).push_back(Step(0, 0, 0, tag, param));
  const auto macro = dir.path / "m.ksx";
  ASSERT_TRUE(doc.Save(macro, false));
  std::ostringstream out, err;
  EXPECT_EQ(apps::RunPlay({"--log-dir", dir.path.string(), macro.string()}, out, err), 0) << err.str();
}

// The root window as 0xRRGGBB pixels at the given points.
std::vector<unsigned long> RootPixels(const std::vector<std::pair<int, int>>& points) {
  ::Display* dpy = XOpenDisplay(nullptr);
  std::vector<unsigned long> out;
  if (!dpy) return out;
  const int screen = DefaultScreen(dpy);
  XImage* image = XGetImage(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(DisplayWidth(dpy, screen)),
                            static_cast<unsigned>(DisplayHeight(dpy, screen)), AllPlanes, ZPixmap);
  for (auto [x, y] : points) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  XCloseDisplay(dpy);
  return out;
}

bool RootPixmapPublished() {
  ::Display* dpy = XOpenDisplay(nullptr);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_XROOTPMAP_ID", False), 0, 1, False, XA_PIXMAP,
                     &type, &format, &n, &after, &data);
  if (data) XFree(data);
  XCloseDisplay(dpy);
  return type == XA_PIXMAP && n == 1;
}

TEST(DesktopX11, WallpaperShowsOnTheRootWindow) {
  unsetenv("XDG_CURRENT_DESKTOP");
  TempDir dir;
  // 100 x 50: the left half red, the right half blue.
  cv::Mat pic(50, 100, CV_8UC3, cv::Scalar(255, 0, 0));
  pic(cv::Rect(0, 0, 50, 50)).setTo(cv::Scalar(0, 0, 255));
  const std::string file = (dir.path / "pic.png").string();
  ASSERT_TRUE(cv::imwrite(file, pic));
  ::Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
  XCloseDisplay(dpy);
  const unsigned long red = 0xFF0000, blue = 0x0000FF, black = 0;
  struct Case {
    std::string param;
    std::vector<std::pair<int, int>> points;
    std::vector<unsigned long> colours;
  } cases[] = {
      {file + ",並べて表示", {{10, 10}, {60, 10}, {110, 60}, {160, 60}}, {red, blue, red, blue}},
      {file + ",中央に表示", {{w / 2 - 25, h / 2}, {w / 2 + 25, h / 2}, {10, 10}}, {red, blue, black}},
      {file + ",拡大して表示", {{10, 10}, {w - 10, h - 10}, {w / 4, h / 2}}, {red, blue, red}},
      {",並べて表示", {{10, 10}, {w - 10, h - 10}}, {black, black}},
  };
  for (const Case& c : cases) {
    Play("壁　紙", c.param);
    EXPECT_EQ(RootPixels(c.points), c.colours) << c.param;
    EXPECT_EQ(RootPixmapPublished(), !c.param.starts_with(",")) << c.param;
  }
}

TEST(DesktopX11, DisplayModesOfRandR) {
  std::string error;
  auto display = x11::X11Display::Open("", error);
  ASSERT_TRUE(display) << error;
  const std::vector<platform::DisplayMode> modes = display->Modes(error);
  ASSERT_FALSE(modes.empty()) << error;
  const platform::DisplayMode current = display->Current();
  EXPECT_NE(std::find(modes.begin(), modes.end(), current), modes.end());
  EXPECT_EQ(current.depth, 32);
  EXPECT_EQ(display->SetMode(current, error), platform::ModeChange::Changed) << error;
  platform::DisplayMode other = current;
  other.width += 1;
  EXPECT_EQ(display->SetMode(other, error), platform::ModeChange::Failed);
}

}  // namespace
}  // namespace kx::testing
