// The compositor's top-level windows through the foreign-toplevel protocol
// (zwlr_foreign_toplevel_manager_v1): the list, titles, app ids as class
// names, activation, close, maximise and minimise. Places, sizes, process
// ids and moves come from sway's IPC when the compositor is sway
// ($SWAYSOCK); elsewhere they are unknown and a move does nothing.
// Private to platform/wayland.
#pragma once

#include <memory>
#include <string>

#include "platform/wayland/wl_conn.h"
#include "platform/windows.h"

namespace kx::wayland {

class WaylandWindows : public platform::Windows {
 public:
  explicit WaylandWindows(Conn& conn);
  ~WaylandWindows() override;

  // Whether places and moves are served (sway's IPC answers).
  bool HasGeometry() const;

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
  bool SetForeground(platform::WindowHandle w) override;
  void BringToTop(platform::WindowHandle w) override;
  bool HasForegroundLock() override;
  bool AttachInput(platform::WindowHandle from, platform::WindowHandle to, bool attach) override;
  int ForegroundLockTimeout() override;
  void SetForegroundLockTimeout(int ms) override;
  void Show(platform::WindowHandle w, platform::ShowCommand command) override;
  void Move(platform::WindowHandle w, const platform::WindowRect& rect) override;
  void RestoreCommand(platform::WindowHandle w) override;
  void Close(platform::WindowHandle w) override;
  void Quit(platform::WindowHandle w) override;
  bool Responds(platform::WindowHandle w, int timeoutMs) override;
  platform::WindowHandle OwnMainWindow() override;
  // A window of this process shown by the compositor itself (not
  // Xwayland): the main window, or another of the program's own windows,
  // which the compositor does not tell apart.
  bool IsOwnMainWindow(platform::WindowHandle w) override;
  platform::WindowHandle OwnAppWindow() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::wayland
