// The wallpaper and the display modes on a real X display (Xvfb with
// openbox, which draws no desktop over the root window): the steps are
// played by kestrix-play and the root window is captured afterwards. And
// the clipboard against programs that answer or ask badly.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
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

#include "platform/x11/x11_clipboard.h"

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

// The clipboard of a connection of this process, against another program:
// a forked child with a connection of its own, running while the clipboard
// waits or serves here.

// Runs `body` in a child process, whose exit code is what it returns.
pid_t Fork(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// Dispatches the connection's events until the child ends (its exit code)
// or `ms` pass (-1, the child killed).
int ServeUntilExit(x11::Conn& conn, pid_t pid, int ms) {
  int status = 0;
  bool ended = false;
  auto exited = [&] { return ended || (ended = waitpid(pid, &status, WNOHANG) == pid); };
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); !conn.WaitFor(exited, 20);) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How a clipboard owner answers every request.
struct Answers {
  bool incr = true;  // false: the whole text in the property at once
  int pieces = 4;    // pieces of 'A's before the empty one
  size_t pieceBytes = 64 << 10;
  int pieceDelayMs = 0;
  int badFormat = 0;     // the second piece in this format
  bool badType = false;  // the second piece of type INTEGER
  bool badEnd = false;   // the empty piece of type INTEGER
};

int OwnClipboard(const Answers& o, int ready) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom incr = XInternAtom(d, "INCR", False);
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
  XSync(d, False);
  if (write(ready, "r", 1) != 1) return 2;
  const std::string piece(o.pieceBytes, 'A');
  auto put = [&](Window req, Atom prop, Atom type, int format, const void* data, size_t n) {
    XChangeProperty(d, req, prop, type, format, PropModeReplace, static_cast<const unsigned char*>(data),
                    static_cast<int>(n));
  };
  Window req = None;
  Atom prop = None, type = None;
  int sent = 0;
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent& r = ev.xselectionrequest;
      req = r.requestor;
      prop = r.property;
      type = r.target;
      sent = 0;
      if (o.incr) {
        XSelectInput(d, req, PropertyChangeMask);
        const long size = 1000;
        put(req, prop, incr, 32, &size, 1);
      } else {
        put(req, prop, type, 8, piece.data(), piece.size());
      }
      XEvent n{};
      n.xselection.type = SelectionNotify;
      n.xselection.requestor = req;
      n.xselection.selection = r.selection;
      n.xselection.target = r.target;
      n.xselection.property = prop;
      n.xselection.time = r.time;
      XSendEvent(d, req, False, NoEventMask, &n);
    } else if (ev.type == PropertyNotify && ev.xproperty.window == req && ev.xproperty.atom == prop &&
               ev.xproperty.state == PropertyDelete && sent <= o.pieces) {
      if (o.pieceDelayMs) usleep(static_cast<useconds_t>(o.pieceDelayMs) * 1000);
      const short shorts[4] = {1, 2, 3, 4};
      const long longs[4] = {1, 2, 3, 4};
      if (sent == o.pieces)
        put(req, prop, o.badEnd ? XA_INTEGER : type, 8, "", 0);
      else if (sent == 1 && o.badFormat)
        put(req, prop, type, o.badFormat, o.badFormat == 16 ? static_cast<const void*>(shorts) : longs, 4);
      else
        put(req, prop, sent == 1 && o.badType ? XA_INTEGER : type, 8, piece.data(), piece.size());
      ++sent;
    }
    XFlush(d);
  }
}

TEST(DesktopX11, ClipboardReadsEndWithinTheirBoundsAndFailOnBadPieces) {
  struct Case {
    std::string name;
    Answers owner;
    size_t readBytes;
    int readMs;
    size_t text;  // the 'A's read; 0: the read fails
    int withinMs;
  } cases[] = {
      {"four pieces, then the empty one", {}, 1 << 20, 4000, 4 * (64 << 10), 3000},
      {"pieces past the byte bound", {.pieces = 1000}, 1 << 20, 8000, 0, 4000},
      {"slow pieces past the time bound",
       {.pieces = 400, .pieceBytes = 16, .pieceDelayMs = 20},
       1 << 20,
       1000,
       0,
       3000},
      {"a piece of format 32", {.badFormat = 32}, 1 << 20, 4000, 0, 3000},
      {"a piece of format 16", {.badFormat = 16}, 1 << 20, 4000, 0, 3000},
      {"a piece of another type", {.badType = true}, 1 << 20, 4000, 0, 3000},
      {"an empty piece of another type", {.badEnd = true}, 1 << 20, 4000, 0, 3000},
      {"a whole property at the byte bound", {.incr = false, .pieceBytes = 1 << 20}, 1 << 20, 4000, 1 << 20, 3000},
      {"a whole property past the byte bound", {.incr = false, .pieceBytes = (1 << 20) + 1}, 1 << 20, 4000, 0, 3000},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t owner = Fork([&] { return OwnClipboard(c.owner, fds[1]); });
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    const bool ready = poll(&p, 1, 5000) == 1 && read(fds[0], &byte, 1) == 1;
    close(fds[0]);
    std::string error;
    auto conn = x11::Conn::Open("", error);
    ASSERT_TRUE(conn) << error;
    x11::ClipboardLimits limits;
    limits.readBytes = c.readBytes;
    limits.readMs = c.readMs;
    x11::X11Clipboard clip(*conn, limits);
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    const bool read = ready && clip.GetText(got);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    EXPECT_TRUE(ready) << c.name;
    EXPECT_EQ(read, c.text > 0) << c.name;
    EXPECT_TRUE(!read || got == std::string(c.text, 'A')) << c.name << ": " << got.size() << " bytes";
    EXPECT_LT(ms, c.withinMs) << c.name;
    if (c.owner.pieceDelayMs) {
      EXPECT_GE(ms, c.readMs - 20) << c.name;  // the pieces came in time, the whole did not (clocks in ms)
    }
  }
}

// Asks for the clipboard into a property of the root window and takes every
// piece; 0 when it got `expect` bytes.
int PasteIntoRoot(size_t expect) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const Window root = DefaultRootWindow(d);
  const Atom prop = XInternAtom(d, "KX_TEST_PASTE", False), incr = XInternAtom(d, "INCR", False);
  XSelectInput(d, root, PropertyChangeMask);
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), prop, root,
                    CurrentTime);
  size_t got = 0;
  for (bool pieces = false;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != PropertyNotify || ev.xproperty.atom != prop || ev.xproperty.state != PropertyNewValue) continue;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, root, prop, 0, 1 << 24, True, AnyPropertyType, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    XFlush(d);
    if (type == incr) {
      pieces = true;
      continue;
    }
    got += n;
    if (!pieces || n == 0) return got == expect ? 0 : 1;
  }
}

TEST(DesktopX11, ClipboardServedIntoTheRootWindowLeavesOurEventMaskOnIt) {
  std::string error;
  auto conn = x11::Conn::Open("", error);
  ASSERT_TRUE(conn) << error;
  x11::X11Clipboard clip(*conn);
  XWindowAttributes before{};
  ASSERT_TRUE(XGetWindowAttributes(conn->dpy(), conn->root(), &before));
  ASSERT_TRUE(before.your_event_mask & SubstructureNotifyMask);        // the window manager's pings come there
  const std::string text(3 * x11::X11Clipboard::kIncrPiece + 5, 'x');  // served in pieces
  clip.SetText(text);
  const pid_t requestor = Fork([&] { return PasteIntoRoot(text.size()); });
  EXPECT_EQ(ServeUntilExit(*conn, requestor, 10000), 0);
  XWindowAttributes after{};
  ASSERT_TRUE(XGetWindowAttributes(conn->dpy(), conn->root(), &after));
  EXPECT_EQ(after.your_event_mask, before.your_event_mask);
}

long ResidentBytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Asks for the clipboard `perWindow` times (into as many properties) on each
// of `windows` windows of its own and writes, for every window, the answers
// that named a property.
int RequestMany(int windows, int perWindow, int out) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  std::vector<Window> ws;
  for (int i = 0; i < windows; ++i) {
    ws.push_back(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0));
    for (int j = 0; j < perWindow; ++j)
      XConvertSelection(d, clipboard, utf8, XInternAtom(d, ("KX_TEST_P" + std::to_string(j)).c_str(), False), ws.back(),
                        CurrentTime);
  }
  std::vector<int> accepted(static_cast<size_t>(windows), 0);
  for (int answers = 0; answers < windows * perWindow;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != SelectionNotify) continue;
    ++answers;
    const auto w = std::find(ws.begin(), ws.end(), ev.xselection.requestor);
    if (w != ws.end() && ev.xselection.property != None) ++accepted[static_cast<size_t>(w - ws.begin())];
  }
  const ssize_t bytes = static_cast<ssize_t>(accepted.size() * sizeof(int));
  return write(out, accepted.data(), static_cast<size_t>(bytes)) == bytes ? 0 : 1;
}

TEST(DesktopX11, ClipboardHoldsALargeTextOnceAndBoundsItsOpenTransfers) {
  std::string error;
  auto conn = x11::Conn::Open("", error);
  ASSERT_TRUE(conn) << error;
  x11::X11Clipboard clip(*conn);
  const size_t size = 4 << 20;
  clip.SetText(std::string(size, 'y'));
  const long before = ResidentBytes();
  // 10 windows asking 5 times each, none taking a piece.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t requestor = Fork([&] { return RequestMany(10, 5, fds[1]); });
  close(fds[1]);
  EXPECT_EQ(ServeUntilExit(*conn, requestor, 10000), 0);
  std::vector<int> accepted(10, -1);
  EXPECT_EQ(read(fds[0], accepted.data(), accepted.size() * sizeof(int)),
            static_cast<ssize_t>(accepted.size() * sizeof(int)));
  close(fds[0]);
  EXPECT_LT(ResidentBytes() - before, static_cast<long>(size)) << "the text is not copied per request";
  // Served in order: the first windows fill the bound, each up to its own.
  const int perWindow = static_cast<int>(x11::ClipboardLimits::kTransfersPerWindow);
  const int all = static_cast<int>(x11::ClipboardLimits::kTransfers);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(accepted[static_cast<size_t>(i)], std::clamp(all - i * perWindow, 0, perWindow)) << "window " << i;
}

}  // namespace
}  // namespace kx::testing
