// The real desktop on an X display: the loop, input, clipboard, windows and
// screen of one X connection (docs/x11-desktop.md). The only header of the X11 backend that code outside
// platform/x11 includes; it names no X types.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/hotkeys.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace kx::x11 {

class X11Desktop {
 public:
  // Opens `display` (empty: $DISPLAY). Null with a message naming what is
  // missing (the display, the XTEST extension) when it cannot be used.
  static std::unique_ptr<X11Desktop> Open(const std::string& display, std::string& error);
  ~X11Desktop();

  platform::Clock& Clock();
  platform::Input& Input();
  platform::Clipboard& Clipboard();
  // Pastes at the caret from `clipboard` instead of this connection's: a
  // main window that sets the clipboard on its own connection cannot answer
  // our request while it waits for the paste.
  void UseClipboard(platform::Clipboard& clipboard);
  // Without a window manager the windows are the root's mapped children and
  // the window-manager requests fall back to plain X requests.
  platform::Windows& Windows();
  platform::Screen& Screen();
  // Global button, wheel and key-down events (the RECORD extension; Start
  // says when the server lacks it).
  platform::Hooks& Hooks();
  // System-wide hotkeys (passive key grabs on the root window).
  platform::Hotkeys& Hotkeys();
  bool HasWindowManager();

  // Milliseconds waited after a spare keycode is remapped (default 10).
  void SetSettleMs(int ms);

  struct Impl;

 private:
  explicit X11Desktop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::x11
