// The X connection shared by the pieces of the X11 backend: the display, the
// atoms they use, a hidden helper window, and the dispatch of incoming events
// to the pieces that asked for them. Private to platform/x11.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::x11 {

struct Atoms {
  Atom clipboard, targets, utf8String, text, incr, kxSelection, netClientList, netClientListStacking, netWmName,
      netActiveWindow, netCloseWindow, netWmState, netWmStateHidden, netWmStateMaxVert, netWmStateMaxHorz, netWmPid,
      netWmPing, netFrameExtents, netMoveResizeWindow, netSupportingWmCheck, wmState, wmProtocols, wmDeleteWindow,
      wmChangeState, xsettingsS0, xsettingsSettings;
};

// The _NET_WM_PING stamps of the input's barriers (x11_input.cpp): their
// answers belong to the input, whatever window they come from.
inline constexpr long kInputPingStamps = 0x4B580000;

class Conn {
 public:
  // Null when the display cannot be opened (`name` empty: $DISPLAY).
  static std::unique_ptr<Conn> Open(const std::string& name, std::string& error);
  ~Conn();

  Display* dpy() const { return dpy_; }
  Window root() const { return root_; }
  Window helper() const { return helper_; }
  const Atoms& atoms() const { return atoms_; }
  int Fd() const { return ConnectionNumber(dpy_); }

  // A handler sees every event; it answers true when it consumed it.
  void AddHandler(std::function<bool(XEvent&)> handler) { handlers_.push_back(std::move(handler)); }
  // Dispatches every event already received or readable now.
  void DispatchPending();
  // Dispatches events until `done` holds or `timeoutMs` passes; true when done.
  bool WaitFor(const std::function<bool()>& done, int timeoutMs);

  // Runs `fn` with X errors trapped; true when no error was raised.
  bool Trapped(const std::function<void()>& fn);

  // Window properties.
  std::optional<std::vector<unsigned long>> Cardinals(Window w, Atom prop, Atom type);
  // An 8-bit property read whole: nullopt when it is missing, of another
  // format, of another type than `type` (unless AnyPropertyType), or longer
  // than `maxBytes`. Its type in `actual` when given.
  static constexpr size_t kMaxPropertyBytes = 64u << 20;
  std::optional<std::string> Bytes(Window w, Atom prop, Atom type, size_t maxBytes = kMaxPropertyBytes,
                                   Atom* actual = nullptr);
  bool HasWindowManager();
  // Sends `w` a _NET_WM_PING with `stamp`; its answer comes to the root
  // window. False when the message could not be sent.
  bool SendPing(Window w, long stamp);
  // Sends an EWMH client message to the root window.
  void SendRootMessage(Window w, Atom type, long l0, long l1 = 0, long l2 = 0, long l3 = 0, long l4 = 0);

  // The client window (the one with WM_STATE) of the top-level window under
  // a screen point, 0 when none; the deepest window under it in `deepest`.
  Window ClientAt(int x, int y, Window* deepest = nullptr);
  // The client window inside `w` (itself, or a descendant with WM_STATE); 0 when none.
  Window ClientOf(Window w);
  // _NET_WM_NAME, else WM_NAME, as UTF-8.
  std::string TitleUtf8(Window w);
  // The screen's size, as of the last notices dispatched.
  int ScreenWidth() const { return DisplayWidth(dpy_, DefaultScreen(dpy_)); }
  int ScreenHeight() const { return DisplayHeight(dpy_, DefaultScreen(dpy_)); }

  static int64_t MonotonicMs();

 private:
  Conn() = default;
  Display* dpy_ = nullptr;
  Window root_ = 0;
  Window helper_ = 0;
  Atoms atoms_{};
  std::vector<std::function<bool(XEvent&)>> handlers_;
};

}  // namespace kx::x11
