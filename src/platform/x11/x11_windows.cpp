#include "platform/x11/x11_windows.h"

#include <unistd.h>

#include <algorithm>

#include "text/cp932.h"

namespace kx::x11 {

using platform::WindowHandle;

namespace {

struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The window manager's frame around `w` (_NET_FRAME_EXTENTS). Any client
// may set the property: values outside the screen's size are not a frame,
// and the window is taken without one.
Extents FrameExtents(Conn& conn, WindowHandle w) {
  Extents e;
  auto ext = conn.Cardinals(w, conn.atoms().netFrameExtents, XA_CARDINAL);
  if (!ext || ext->size() != 4) return e;
  const unsigned long maxX = static_cast<unsigned long>(std::max(0, conn.ScreenWidth()));
  const unsigned long maxY = static_cast<unsigned long>(std::max(0, conn.ScreenHeight()));
  const auto& v = *ext;
  if (v[0] > maxX || v[1] > maxX || v[2] > maxY || v[3] > maxY) return e;
  e.left = static_cast<int>(v[0]);
  e.right = static_cast<int>(v[1]);
  e.top = static_cast<int>(v[2]);
  e.bottom = static_cast<int>(v[3]);
  return e;
}

}  // namespace

X11Windows::X11Windows(Conn& conn) : conn_(conn) {
  conn_.AddHandler([this](XEvent& ev) {
    if (ev.type == ClientMessage && ev.xclient.message_type == conn_.atoms().wmProtocols &&
        static_cast<Atom>(ev.xclient.data.l[0]) == conn_.atoms().netWmPing && ev.xclient.window == conn_.root() &&
        (ev.xclient.data.l[1] & ~0xFFFFL) != kInputPingStamps) {
      // Only the answer awaited counts: a later one in the same batch (the
      // window manager's own pings) must not hide it.
      if (ev.xclient.data.l[1] == pingTime_) {
        pongTime_ = ev.xclient.data.l[1];
        pongWindow_ = static_cast<Window>(ev.xclient.data.l[2]);
      }
      return true;
    }
    return false;
  });
}

std::vector<WindowHandle> X11Windows::TopLevelWindows() {
  const Atoms& a = conn_.atoms();
  std::vector<WindowHandle> out;
  auto list = conn_.Cardinals(conn_.root(), a.netClientListStacking, XA_WINDOW);
  if (!list) list = conn_.Cardinals(conn_.root(), a.netClientList, XA_WINDOW);
  if (list && conn_.HasWindowManager()) {
    for (auto it = list->rbegin(); it != list->rend(); ++it) out.push_back(*it);  // the list runs bottom to top
    return out;
  }
  // No window manager: the root's mapped children, top first.
  Window r = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(conn_.dpy(), conn_.root(), &r, &parent, &kids, &n) && kids) {
    for (unsigned i = n; i-- > 0;) {
      XWindowAttributes attrs{};
      if (kids[i] == conn_.helper() || !XGetWindowAttributes(conn_.dpy(), kids[i], &attrs)) continue;
      if (attrs.map_state == IsViewable && !attrs.override_redirect) out.push_back(kids[i]);
    }
    XFree(kids);
  }
  return out;
}

bool X11Windows::Exists(WindowHandle w) {
  if (!w) return false;
  // A round trip that fails (status 0) for a window that is gone.
  XWindowAttributes attrs{};
  return XGetWindowAttributes(conn_.dpy(), w, &attrs) != 0;
}

std::string X11Windows::Title(WindowHandle w) {
  // A window that is gone has no properties: the readers answer nothing.
  if (!w) return {};
  return text::ToCp932(conn_.TitleUtf8(w));
}

std::string X11Windows::ClassName(WindowHandle w) {
  if (!w) return {};
  XClassHint hint{};
  std::string out;
  if (XGetClassHint(conn_.dpy(), w, &hint)) {
    if (hint.res_class) out = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return text::ToCp932(out);
}

bool X11Windows::SetOwnWindowClass(WindowHandle w, const std::string& className) {
  if (!w) return false;
  const std::string utf8 = text::ToUtf8(className);
  XClassHint hint{};
  hint.res_name = const_cast<char*>(utf8.c_str());
  hint.res_class = const_cast<char*>(utf8.c_str());
  XSetClassHint(conn_.dpy(), w, &hint);
  XFlush(conn_.dpy());
  return true;
}

long X11Windows::WmState(Window w) {
  auto s = conn_.Cardinals(w, conn_.atoms().wmState, conn_.atoms().wmState);
  return s && !s->empty() ? static_cast<long>((*s)[0]) : -1;
}

std::vector<Atom> X11Windows::States(Window w) {
  std::vector<Atom> out;
  if (auto s = conn_.Cardinals(w, conn_.atoms().netWmState, XA_ATOM))
    for (unsigned long v : *s) out.push_back(static_cast<Atom>(v));
  return out;
}

bool X11Windows::HasState(Window w, Atom state) {
  auto s = States(w);
  return std::find(s.begin(), s.end(), state) != s.end();
}

bool X11Windows::IsVisible(WindowHandle w) {
  if (!Exists(w)) return false;
  // Like a minimised window elsewhere, an iconic one counts as visible.
  const long state = WmState(w);
  if (state == NormalState || state == IconicState) return true;
  XWindowAttributes attrs{};
  return XGetWindowAttributes(conn_.dpy(), w, &attrs) && attrs.map_state == IsViewable;
}

bool X11Windows::IsMinimized(WindowHandle w) {
  if (!Exists(w)) return false;
  return WmState(w) == IconicState || HasState(w, conn_.atoms().netWmStateHidden);
}

bool X11Windows::IsMaximized(WindowHandle w) {
  if (!Exists(w)) return false;
  auto s = States(w);
  const Atoms& a = conn_.atoms();
  return std::find(s.begin(), s.end(), a.netWmStateMaxVert) != s.end() &&
         std::find(s.begin(), s.end(), a.netWmStateMaxHorz) != s.end();
}

platform::WindowRect X11Windows::Rect(WindowHandle w) {
  if (!Exists(w)) return {};
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(conn_.dpy(), w, &attrs)) return {};
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(conn_.dpy(), w, conn_.root(), 0, 0, &x, &y, &child);
  const Extents e = FrameExtents(conn_, w);
  return {x - e.left, y - e.top, attrs.width + e.left + e.right, attrs.height + e.top + e.bottom};
}

bool X11Windows::IsOwnMainWindow(WindowHandle w) {
  return w != 0 && ProcessId(w) == static_cast<int>(::getpid()) && ClassName(w) == "TfrmKestrix";
}

int X11Windows::ProcessId(WindowHandle w) {
  if (!Exists(w)) return 0;
  auto pid = conn_.Cardinals(w, conn_.atoms().netWmPid, XA_CARDINAL);
  return pid && !pid->empty() ? static_cast<int>((*pid)[0]) : 0;
}

WindowHandle X11Windows::Find(const std::optional<std::string>& className, const std::optional<std::string>& title) {
  for (WindowHandle w : TopLevelWindows()) {
    if (className && ClassName(w) != *className) continue;
    if (title && Title(w) != *title) continue;
    return w;
  }
  return 0;
}

WindowHandle X11Windows::Foreground() {
  if (auto active = conn_.Cardinals(conn_.root(), conn_.atoms().netActiveWindow, XA_WINDOW);
      active && !active->empty() && (*active)[0] != 0 && conn_.HasWindowManager())
    return (*active)[0];
  return FocusHolder();
}

WindowHandle X11Windows::FocusHolder() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(conn_.dpy(), &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  // The top-level window that holds the focus.
  for (Window at = focus;;) {
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(conn_.dpy(), at, &r, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == conn_.root() || parent == 0) return conn_.ClientOf(at) ? conn_.ClientOf(at) : at;
    at = parent;
  }
}

void X11Windows::Activate(Window w) {
  if (conn_.HasWindowManager()) {
    // Source 2: a pager, whose requests the window manager follows.
    conn_.SendRootMessage(w, conn_.atoms().netActiveWindow, 2, CurrentTime, 0);
  } else {
    XMapRaised(conn_.dpy(), w);
    conn_.Trapped([&] { XSetInputFocus(conn_.dpy(), w, RevertToParent, CurrentTime); });
  }
  XFlush(conn_.dpy());
}

bool X11Windows::SetForeground(WindowHandle w) {
  if (!Exists(w)) return false;
  Activate(w);
  // The window manager acts on its own time: wait for the change, then
  // briefly for the keyboard focus, which it may set a little later (keys
  // typed next must reach the window). A busy window manager can take
  // longer than a moment; a window that takes no focus costs the short wait.
  // No event tells this connection of another window's focus: it is looked
  // at every 10 ms.
  if (conn_.WaitFor([&] { return Foreground() == w; }, 1000))
    for (int i = 0; i < 20 && !conn_.WaitFor([&] { return FocusHolder() == w; }, 10); ++i) {
    }
  return true;
}

void X11Windows::BringToTop(WindowHandle w) {
  if (!Exists(w)) return;
  XRaiseWindow(conn_.dpy(), w);
  XFlush(conn_.dpy());
}

void X11Windows::SetState(Window w, bool add, Atom a1, Atom a2) {
  // _NET_WM_STATE: 0 remove, 1 add; source 2.
  conn_.SendRootMessage(w, conn_.atoms().netWmState, add ? 1 : 0, static_cast<long>(a1), static_cast<long>(a2), 2);
}

void X11Windows::Restore(Window w) {
  const Atoms& a = conn_.atoms();
  if (IsMinimized(w)) {
    XMapWindow(conn_.dpy(), w);
    Activate(w);
  } else if (IsMaximized(w)) {
    SetState(w, false, a.netWmStateMaxVert, a.netWmStateMaxHorz);
  }
  XFlush(conn_.dpy());
}

void X11Windows::Show(WindowHandle w, platform::ShowCommand command) {
  if (!Exists(w)) return;
  const Atoms& a = conn_.atoms();
  Display* d = conn_.dpy();
  switch (command) {
    case platform::kSwHide:
      XWithdrawWindow(d, w, DefaultScreen(d));
      break;
    case platform::kSwShowMinimized:
    case platform::kSwMinimize:
      XIconifyWindow(d, w, DefaultScreen(d));
      break;
    case platform::kSwShowMaximized:
      XMapWindow(d, w);
      SetState(w, true, a.netWmStateMaxVert, a.netWmStateMaxHorz);
      Activate(w);
      break;
    case platform::kSwShowNormal:
    case platform::kSwRestore:
      XMapWindow(d, w);
      if (IsMaximized(w)) SetState(w, false, a.netWmStateMaxVert, a.netWmStateMaxHorz);
      Activate(w);
      break;
    case platform::kSwShow:
    default:
      XMapWindow(d, w);
      break;
  }
  XFlush(d);
}

void X11Windows::Move(WindowHandle w, const platform::WindowRect& rect) {
  if (!Exists(w)) return;
  const Extents e = FrameExtents(conn_, w);
  // The frame is at most the screen's size: the sums stay in the int range
  // for any rectangle a step gives.
  const long long width = std::max(1LL, static_cast<long long>(rect.width) - e.left - e.right);
  const long long height = std::max(1LL, static_cast<long long>(rect.height) - e.top - e.bottom);
  XMapWindow(conn_.dpy(), w);
  if (conn_.HasWindowManager()) {
    // Gravity NorthWest: x and y place the frame's outer corner; x, y,
    // width and height given (bits 8-11); source 2.
    const long flags = 1 | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12);
    conn_.SendRootMessage(w, conn_.atoms().netMoveResizeWindow, flags, rect.left, rect.top, width, height);
  } else {
    XMoveResizeWindow(conn_.dpy(), w, rect.left, rect.top, static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  XRaiseWindow(conn_.dpy(), w);
  XFlush(conn_.dpy());
}

void X11Windows::RestoreCommand(WindowHandle w) {
  if (Exists(w)) Restore(w);
}

bool X11Windows::Supports(Window w, Atom protocol) {
  Atom* protocols = nullptr;
  int n = 0;
  bool found = false;
  if (XGetWMProtocols(conn_.dpy(), w, &protocols, &n) && protocols) {
    found = std::find(protocols, protocols + n, protocol) != protocols + n;
    XFree(protocols);
  }
  return found;
}

void X11Windows::Close(WindowHandle w) {
  if (!Exists(w)) return;
  const Atoms& a = conn_.atoms();
  if (conn_.HasWindowManager()) {
    conn_.SendRootMessage(w, a.netCloseWindow, CurrentTime, 2);
  } else if (Supports(w, a.wmDeleteWindow)) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = a.wmProtocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(a.wmDeleteWindow);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(conn_.dpy(), w, False, NoEventMask, &ev);
    XFlush(conn_.dpy());
  }
}

void X11Windows::Quit(WindowHandle w) {
  if (!Exists(w)) return;
  conn_.Trapped([&] { XKillClient(conn_.dpy(), w); });
}

bool X11Windows::Responds(WindowHandle w, int timeoutMs) {
  if (!Exists(w)) return false;
  const Atoms& a = conn_.atoms();
  if (!Supports(w, a.netWmPing)) return true;
  const long stamp = ++pingTime_;
  conn_.SendPing(w, stamp);
  return conn_.WaitFor([&] { return pongWindow_ == w && pongTime_ == stamp; }, std::max(timeoutMs, 1));
}

}  // namespace kx::x11
