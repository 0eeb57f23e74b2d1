// The desktop's top-level windows: enumeration, lookup, foreground, show,
// move, close and quit.
//
// Titles and class names cross this interface as CP932 bytes; an
// implementation converts from the native encoding. Window-message meanings
// keep their Win32 names and numbers (show commands). A handle of 0 is "no
// window"; operations on a handle that no longer exists do nothing and
// answer false or an empty value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::platform {

using WindowHandle = uint64_t;

struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

// ShowWindow commands.
enum ShowCommand : int {
  kSwHide = 0,
  kSwShowNormal = 1,
  kSwShowMinimized = 2,
  kSwShowMaximized = 3,
  kSwShow = 5,
  kSwMinimize = 6,
  kSwRestore = 9,
};

class Windows {
 public:
  virtual ~Windows() = default;

  // Every top-level window, in Z order from the top.
  virtual std::vector<WindowHandle> TopLevelWindows() = 0;
  virtual bool Exists(WindowHandle w) = 0;
  // The full title and class name (CP932); callers cut them to their buffer sizes.
  virtual std::string Title(WindowHandle w) = 0;
  virtual std::string ClassName(WindowHandle w) = 0;
  virtual bool IsVisible(WindowHandle w) = 0;
  virtual bool IsMinimized(WindowHandle w) = 0;
  virtual bool IsMaximized(WindowHandle w) = 0;
  // Screen rectangle of the window (its restored place when minimised is
  // not promised; callers read the placement flags first).
  virtual WindowRect Rect(WindowHandle w) = 0;
  virtual int ProcessId(WindowHandle w) = 0;

  // FindWindow: the topmost window whose class and title equal the given
  // texts exactly; an absent text matches anything. 0 when none.
  virtual WindowHandle Find(const std::optional<std::string>& className, const std::optional<std::string>& title) = 0;

  virtual WindowHandle Foreground() = 0;
  // SetForegroundWindow; true when the request was accepted.
  virtual bool SetForeground(WindowHandle w) = 0;
  // BringWindowToTop: top of the Z order, without activation.
  virtual void BringToTop(WindowHandle w) = 0;
  // The foreground lock: whether the platform refuses foreground changes
  // from background programs, joining the input of two windows' threads,
  // and the lock's time-out.
  virtual bool HasForegroundLock() = 0;
  virtual bool AttachInput(WindowHandle from, WindowHandle to, bool attach) = 0;
  virtual int ForegroundLockTimeout() = 0;
  virtual void SetForegroundLockTimeout(int ms) = 0;

  virtual void Show(WindowHandle w, ShowCommand command) = 0;
  // SetWindowPos to the top of the Z order with SWP_SHOWWINDOW.
  virtual void Move(WindowHandle w, const WindowRect& rect) = 0;
  // WM_SYSCOMMAND SC_RESTORE.
  virtual void RestoreCommand(WindowHandle w) = 0;
  // WM_SYSCOMMAND SC_CLOSE: asks the window to close. Never blocks.
  virtual void Close(WindowHandle w) = 0;
  // WM_QUIT to the window's thread: ends the program that owns it.
  virtual void Quit(WindowHandle w) = 0;
  // The hang probe: true when the window answers within `timeoutMs`.
  virtual bool Responds(WindowHandle w, int timeoutMs) = 0;

  // This program's own main window and (hidden) application window; 0 when
  // the program has none.
  virtual WindowHandle OwnMainWindow() = 0;
  virtual WindowHandle OwnAppWindow() = 0;
  // Whether `w` is this program's main window; a desktop that cannot name
  // it by handle (another connection of the program shows it) tells it here.
  virtual bool IsOwnMainWindow(WindowHandle w) { return w != 0 && w == OwnMainWindow(); }
  // Names the window class of one of this program's own windows, so that
  // other programs (and the program itself) find it by that name; false
  // where the desktop cannot.
  virtual bool SetOwnWindowClass(WindowHandle /*w*/, const std::string& /*className*/) { return false; }
};

}  // namespace kx::platform
