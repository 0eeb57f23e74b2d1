// The alert message on a real X display: kestrix-play and the main window
// start kestrix-alert when a macro with the alert on plays; its window of
// class "TfrmKestrixAlertMsg" stands at the chosen place of the work area,
// above the others without taking the keyboard, and is closed when playback
// ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/x11/x11_desktop.h"
#include "x11_harness.h"

// Last: Xlib's macros (None, Above, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kx::x11test {
namespace {

// A macro with the alert on and one step that waits `seconds`.
std::filesystem::path AlertMacro(const TempDir& dir, const std::string& name, int position, int seconds) {
  document::MacroContent c;
  c.settings.alertOn = true;
  c.settings.alertPosition = position;
  c.settings.alertOnTop = true;
  c.settings.alertText = text::ToCp932("マクロを再生中です");
  document::StepValues v;
  v.wait = seconds;
  v.tag = text::ToCp932("ｷｰOnly");
  c.List(document::ListKind::Begin).push_back(document::ComposeStep(v, document::ListKind::Begin));
  const auto path = dir.path / name;
  document::SaveMacroFile(path, c, false);
  return path;
}

// Properties read with a connection of the test's own.
struct XProps {
  Display* dpy = XOpenDisplay(nullptr);
  ~XProps() {
    if (dpy) XCloseDisplay(dpy);
  }
  std::vector<unsigned long> Get(Window w, const char* name, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 64, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        data) {
      auto* v = reinterpret_cast<unsigned long*>(data);
      out.assign(v, v + n);
      XFree(data);
    }
    return out;
  }
  platform::WindowRect WorkArea() {
    auto a = Get(DefaultRootWindow(dpy), "_NET_WORKAREA", XA_CARDINAL);
    if (a.size() < 4) return {0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
    return {static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
  }
  bool OnTop(Window w) {
    const Atom above = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    auto s = Get(w, "_NET_WM_STATE", XA_ATOM);
    return std::find(s.begin(), s.end(), above) != s.end();
  }
};

// Waits for the alert window and for it to stand still at its place.
platform::WindowHandle WaitForAlert(x11::X11Desktop& desk) {
  platform::Windows& windows = desk.Windows();
  platform::WindowHandle w = 0;
  for (int i = 0; i < 300 && !w; ++i) {
    w = windows.Find(std::string("TfrmKestrixAlertMsg"), std::nullopt);
    if (!w) desk.Clock().Sleep(50);
  }
  if (w) desk.Clock().Sleep(1200);  // framed and placed
  return w;
}

bool GoneWithin(x11::X11Desktop& desk, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (!desk.Windows().Find(std::string("TfrmKestrixAlertMsg"), std::nullopt)) return true;
    desk.Clock().Sleep(50);
  }
  return false;
}

TEST(X11Alert, KestrixPlayShowsTheAlertInTheBottomRightCornerAndClosesItAtTheEnd) {
  TempDir dir;
  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  XProps x;
  ASSERT_NE(x.dpy, nullptr);
  const pid_t play = StartPlay(dir, AlertMacro(dir, "alert.ksx", 4, 4));
  const platform::WindowHandle w = WaitForAlert(*desk);
  ASSERT_NE(w, 0u) << "no window of class TfrmKestrixAlertMsg";
  EXPECT_EQ(text::ToUtf8(desk->Windows().Title(w)), "Kestrix");
  const platform::WindowRect area = x.WorkArea();
  // The alert places itself again while the window manager frames it; on a
  // busy machine that takes a moment.
  platform::WindowRect r = desk->Windows().Rect(w);  // with the frame
  for (int i = 0; i < 60 && (r.left + r.width != area.left + area.width || r.top + r.height != area.top + area.height);
       ++i) {
    desk->Clock().Sleep(50);
    r = desk->Windows().Rect(w);
  }
  EXPECT_EQ(r.left + r.width, area.left + area.width);
  EXPECT_EQ(r.top + r.height, area.top + area.height);
  EXPECT_TRUE(x.OnTop(w));
  EXPECT_NE(desk->Windows().Foreground(), w);
  EXPECT_EQ(WaitFor(play, 30000), 0);
  EXPECT_TRUE(GoneWithin(*desk, 5000)) << "the alert is still open";
}

TEST(X11Alert, MainWindowShowsTheAlertInTheTopLeftCornerAndClosesItAtTheEnd) {
  TempDir dir;
  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  XProps x;
  ASSERT_NE(x.dpy, nullptr);
  // "-t": play at once and close at the end.
  const pid_t gui =
      Spawn({KX_KESTRIX_BIN, "-t", AlertMacro(dir, "gui-alert.ksx", 1, 4).string()}, nullptr,
            {"KESTRIX_HOME=" + (dir.path / "home").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  const platform::WindowHandle w = WaitForAlert(*desk);
  ASSERT_NE(w, 0u) << "no window of class TfrmKestrixAlertMsg";
  const platform::WindowRect area = x.WorkArea();
  const platform::WindowRect r = desk->Windows().Rect(w);
  EXPECT_EQ(r.left, area.left);
  EXPECT_EQ(r.top, area.top);
  EXPECT_EQ(WaitFor(gui, 60000), 0);
  EXPECT_TRUE(GoneWithin(*desk, 5000)) << "the alert is still open";
}

}  // namespace
}  // namespace kx::x11test
