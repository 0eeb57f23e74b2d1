#include "platform/x11/x11_conn.h"

#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <time.h>

#include <algorithm>

namespace kx::x11 {
namespace {

// X errors are answers here (a window that vanished), never fatal: the
// handler notes the error for Trapped and playback goes on.
int g_errors = 0;
int OnXError(Display*, XErrorEvent*) {
  ++g_errors;
  return 0;
}

}  // namespace

int64_t Conn::MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::unique_ptr<Conn> Conn::Open(const std::string& name, std::string& error) {
  Display* dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!dpy) {
    const char* env = name.empty() ? getenv("DISPLAY") : name.c_str();
    error = (env && *env) ? std::string("cannot open the X display ") + env
                          : std::string("no X display (DISPLAY is not set)");
    return nullptr;
  }
  XSetErrorHandler(OnXError);
  std::unique_ptr<Conn> c(new Conn());
  c->dpy_ = dpy;
  c->root_ = DefaultRootWindow(dpy);
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  c->helper_ =
      XCreateWindow(dpy, c->root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attrs);
  XStoreName(dpy, c->helper_, "kestrix-x11");
  // Ping answers come back to the root window; a new screen size (a display
  // mode changed) comes as the root's own configure notice.
  XSelectInput(dpy, c->root_, SubstructureNotifyMask | StructureNotifyMask);
  auto a = [dpy](const char* n) { return XInternAtom(dpy, n, False); };
  Atoms& t = c->atoms_;
  t.clipboard = a("CLIPBOARD");
  t.targets = a("TARGETS");
  t.utf8String = a("UTF8_STRING");
  t.text = a("TEXT");
  t.incr = a("INCR");
  t.kxSelection = a("KESTRIX_SELECTION");
  t.netClientList = a("_NET_CLIENT_LIST");
  t.netClientListStacking = a("_NET_CLIENT_LIST_STACKING");
  t.netWmName = a("_NET_WM_NAME");
  t.netActiveWindow = a("_NET_ACTIVE_WINDOW");
  t.netCloseWindow = a("_NET_CLOSE_WINDOW");
  t.netWmState = a("_NET_WM_STATE");
  t.netWmStateHidden = a("_NET_WM_STATE_HIDDEN");
  t.netWmStateMaxVert = a("_NET_WM_STATE_MAXIMIZED_VERT");
  t.netWmStateMaxHorz = a("_NET_WM_STATE_MAXIMIZED_HORZ");
  t.netWmPid = a("_NET_WM_PID");
  t.netWmPing = a("_NET_WM_PING");
  t.netFrameExtents = a("_NET_FRAME_EXTENTS");
  t.netMoveResizeWindow = a("_NET_MOVERESIZE_WINDOW");
  t.netSupportingWmCheck = a("_NET_SUPPORTING_WM_CHECK");
  t.wmState = a("WM_STATE");
  t.wmProtocols = a("WM_PROTOCOLS");
  t.wmDeleteWindow = a("WM_DELETE_WINDOW");
  t.wmChangeState = a("WM_CHANGE_STATE");
  t.xsettingsS0 = a("_XSETTINGS_S0");
  t.xsettingsSettings = a("_XSETTINGS_SETTINGS");
  XFlush(dpy);
  return c;
}

Conn::~Conn() {
  if (helper_) XDestroyWindow(dpy_, helper_);
  XCloseDisplay(dpy_);
}

void Conn::DispatchPending() {
  while (XPending(dpy_) > 0) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    // Keeps the screen size Xlib answers with that of the screen now.
    if (ev.type == ConfigureNotify && ev.xconfigure.window == root_) XRRUpdateConfiguration(&ev);
    for (auto& h : handlers_)
      if (h(ev)) break;
  }
}

bool Conn::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const int64_t end = MonotonicMs() + timeoutMs;
  XFlush(dpy_);
  for (;;) {
    DispatchPending();
    if (done()) return true;
    const int64_t left = end - MonotonicMs();
    if (left <= 0) return false;
    // `done` may have read events in with a reply: the socket says nothing of those.
    if (XQLength(dpy_) > 0) continue;
    pollfd p{Fd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

bool Conn::SendPing(Window w, long stamp) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = atoms_.wmProtocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(atoms_.netWmPing);
  ev.xclient.data.l[1] = stamp;
  ev.xclient.data.l[2] = static_cast<long>(w);
  bool sent = false;
  Trapped([&] { sent = XSendEvent(dpy_, w, False, NoEventMask, &ev) != 0; });
  XFlush(dpy_);
  return sent;
}

bool Conn::Trapped(const std::function<void()>& fn) {
  XSync(dpy_, False);
  const int before = g_errors;
  fn();
  XSync(dpy_, False);
  return g_errors == before;
}

std::optional<std::vector<unsigned long>> Conn::Cardinals(Window w, Atom prop, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, w, prop, 0, 1 << 20, False, type, &actual, &format, &n, &after, &data) != Success)
    return std::nullopt;
  std::optional<std::vector<unsigned long>> out;
  if (data && actual == type && format == 32) {
    auto* v = reinterpret_cast<unsigned long*>(data);  // format 32 is delivered as longs
    out.emplace(v, v + n);
  }
  if (data) XFree(data);
  return out;
}

std::optional<std::string> Conn::Bytes(Window w, Atom prop, Atom type, size_t maxBytes, Atom* actual) {
  Atom got = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // One unit more than asked for: bytes left over tell a longer property.
  const long units = static_cast<long>(std::min<size_t>(maxBytes, kMaxPropertyBytes) / 4 + 1);
  if (XGetWindowProperty(dpy_, w, prop, 0, units, False, type, &got, &format, &n, &after, &data) != Success)
    return std::nullopt;
  std::optional<std::string> out;
  if (data && (type == AnyPropertyType || got == type) && format == 8 && after == 0 && n <= maxBytes)
    out.emplace(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  if (actual) *actual = got;
  return out;
}

bool Conn::HasWindowManager() {
  auto check = Cardinals(root_, atoms_.netSupportingWmCheck, XA_WINDOW);
  if (!check || check->empty()) return false;
  // The check window must exist and name itself.
  Window w = (*check)[0];
  auto self = Cardinals(w, atoms_.netSupportingWmCheck, XA_WINDOW);
  return self && !self->empty() && (*self)[0] == w;
}

void Conn::SendRootMessage(Window w, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy_);
}

Window Conn::ClientOf(Window w) {
  // Breadth first: a frame holds the client a level or two down.
  std::vector<Window> level{w};
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window c : level) {
      Atom actual = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      const bool has = XGetWindowProperty(dpy_, c, atoms_.wmState, 0, 0, False, AnyPropertyType, &actual, &format, &n,
                                          &after, &data) == Success &&
                       actual != None;
      if (data) XFree(data);
      if (has) return c;
      Window r = 0, parent = 0, *kids = nullptr;
      unsigned nkids = 0;
      if (XQueryTree(dpy_, c, &r, &parent, &kids, &nkids) && kids) {
        next.insert(next.end(), kids, kids + nkids);
        XFree(kids);
      }
    }
    level = std::move(next);
  }
  return 0;
}

Window Conn::ClientAt(int x, int y, Window* deepest) {
  Window top = 0, child = 0;
  int cx = 0, cy = 0;
  if (!XTranslateCoordinates(dpy_, root_, root_, x, y, &cx, &cy, &top) || !top) {
    if (deepest) *deepest = 0;
    return 0;
  }
  if (deepest) {
    Window at = top;
    int ax = cx, ay = cy;
    for (int guard = 0; guard < 32; ++guard) {
      Window src = at;
      if (!XTranslateCoordinates(dpy_, root_, src, x, y, &ax, &ay, &child) || !child) break;
      at = child;
    }
    *deepest = at;
  }
  Window client = ClientOf(top);
  return client ? client : top;
}

std::string Conn::TitleUtf8(Window w) {
  if (auto s = Bytes(w, atoms_.netWmName, atoms_.utf8String)) return *s;
  XTextProperty tp{};
  std::string out;
  if (XGetWMName(dpy_, w, &tp) && tp.value) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(dpy_, &tp, &list, &count) >= Success && list) {
      if (count > 0 && list[0]) out = list[0];
      XFreeStringList(list);
    }
    XFree(tp.value);
  }
  return out;
}

}  // namespace kx::x11
