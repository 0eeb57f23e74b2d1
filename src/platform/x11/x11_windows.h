// The desktop's top-level windows through EWMH and ICCCM. Private to
// platform/x11.
//
// The windows are the window manager's client list in stacking order
// (_NET_CLIENT_LIST_STACKING); without a window manager, the mapped children
// of the root window. The title is _NET_WM_NAME, else WM_NAME; the class
// name is the class part of WM_CLASS. A window's rectangle is its frame's
// (the client's area grown by _NET_FRAME_EXTENTS). Activation, closing and
// the window states go through the window manager's messages; quitting ends
// the window's X client (XKillClient). The hang probe sends _NET_WM_PING to
// windows that support it and counts every other window as answering.
#pragma once

#include "platform/windows.h"
#include "platform/x11/x11_conn.h"

namespace kx::x11 {

class X11Windows : public platform::Windows {
 public:
  explicit X11Windows(Conn& conn);

  std::vector<platform::WindowHandle> TopLevelWindows() override;
  bool Exists(platform::WindowHandle w) override;
  std::string Title(platform::WindowHandle w) override;
  std::string ClassName(platform::WindowHandle w) override;
  bool IsVisible(platform::WindowHandle w) override;
  bool IsMinimized(platform::WindowHandle w) override;
  bool IsMaximized(platform::WindowHandle w) override;
  platform::WindowRect Rect(platform::WindowHandle w) override;
  int ProcessId(platform::WindowHandle w) override;
  platform::WindowHandle Find(const std::optional<std::string>& className,
                              const std::optional<std::string>& title) override;
  platform::WindowHandle Foreground() override;
  // The top-level window holding the keyboard focus; 0 for none.
  platform::WindowHandle FocusHolder();
  bool SetForeground(platform::WindowHandle w) override;
  void BringToTop(platform::WindowHandle w) override;
  bool HasForegroundLock() override { return false; }
  bool AttachInput(platform::WindowHandle, platform::WindowHandle, bool) override { return true; }
  int ForegroundLockTimeout() override { return lockTimeout_; }
  void SetForegroundLockTimeout(int ms) override { lockTimeout_ = ms; }
  void Show(platform::WindowHandle w, platform::ShowCommand command) override;
  void Move(platform::WindowHandle w, const platform::WindowRect& rect) override;
  void RestoreCommand(platform::WindowHandle w) override;
  void Close(platform::WindowHandle w) override;
  void Quit(platform::WindowHandle w) override;
  bool Responds(platform::WindowHandle w, int timeoutMs) override;
  platform::WindowHandle OwnMainWindow() override { return 0; }
  platform::WindowHandle OwnAppWindow() override { return 0; }
  // A window of this process with the main window's class.
  bool IsOwnMainWindow(platform::WindowHandle w) override;
  bool SetOwnWindowClass(platform::WindowHandle w, const std::string& className) override;

 private:
  std::vector<Atom> States(Window w);
  bool HasState(Window w, Atom state);
  void SetState(Window w, bool add, Atom a1, Atom a2 = 0);
  bool Supports(Window w, Atom protocol);
  long WmState(Window w);
  void Restore(Window w);
  void Activate(Window w);

  Conn& conn_;
  int lockTimeout_ = 0;
  // The last ping answer: the window that answered and the time it echoed.
  Window pongWindow_ = 0;
  long pongTime_ = 0;
  long pingTime_ = 1;
};

}  // namespace kx::x11
