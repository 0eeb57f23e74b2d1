#include "platform/x11/x11_desktop.h"

#include <X11/extensions/XTest.h>

#include "platform/poll_clock.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_conn.h"
#include "platform/x11/x11_hooks.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/x11_windows.h"

namespace kx::x11 {

struct X11Desktop::Impl {
  std::unique_ptr<Conn> conn;
  platform::PollClock clock;
  std::unique_ptr<X11Clipboard> clipboard;
  std::unique_ptr<X11Input> input;
  std::unique_ptr<X11Windows> windows;
  std::unique_ptr<X11Screen> screen;
  std::unique_ptr<X11Hooks> hooks;
  std::unique_ptr<X11Hotkeys> hotkeys;
};

std::unique_ptr<X11Desktop> X11Desktop::Open(const std::string& display, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->conn = Conn::Open(display, error);
  if (!impl->conn) return nullptr;
  int event = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(impl->conn->dpy(), &event, &err, &major, &minor)) {
    error = "the X server refuses the XTEST extension (synthetic input)";
    return nullptr;
  }
  Conn* conn = impl->conn.get();
  impl->clipboard = std::make_unique<X11Clipboard>(*conn);
  impl->input = std::make_unique<X11Input>(*conn, impl->clipboard.get());
  impl->windows = std::make_unique<X11Windows>(*conn);
  impl->screen = std::make_unique<X11Screen>(*conn, impl->windows.get());
  impl->hooks = std::make_unique<X11Hooks>(*conn, impl->clock);
  impl->hotkeys = std::make_unique<X11Hotkeys>(*conn, impl->clock);
  X11Hooks* hooks = impl->hooks.get();
  // The recorded input has a connection of its own, read at every turn.
  impl->clock.Watch(conn->Fd(), [conn, hooks] {
    conn->DispatchPending();
    hooks->Service();
  });
  return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(impl)));
}

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Desktop::~X11Desktop() {
  // The clipboard outlives the program through a clipboard manager; the
  // hand-over serves requests, so it comes while every part is alive.
  impl_->clipboard->HandToManager(3000);
  // The keymap goes back once the focus client has read what was typed.
  impl_->input->RestoreKeymap(true);
  // The pieces go before the connection they use.
  impl_->hotkeys.reset();
  impl_->hooks.reset();
  impl_->screen.reset();
  impl_->windows.reset();
  impl_->input.reset();
  impl_->clipboard.reset();
}

platform::Clock& X11Desktop::Clock() {
  return impl_->clock;
}
platform::Input& X11Desktop::Input() {
  return *impl_->input;
}
platform::Clipboard& X11Desktop::Clipboard() {
  return *impl_->clipboard;
}
void X11Desktop::UseClipboard(platform::Clipboard& clipboard) {
  impl_->input->UseClipboard(&clipboard);
}
platform::Windows& X11Desktop::Windows() {
  return *impl_->windows;
}
platform::Screen& X11Desktop::Screen() {
  return *impl_->screen;
}
platform::Hooks& X11Desktop::Hooks() {
  return *impl_->hooks;
}
platform::Hotkeys& X11Desktop::Hotkeys() {
  return *impl_->hotkeys;
}
bool X11Desktop::HasWindowManager() {
  return impl_->conn->HasWindowManager();
}
void X11Desktop::SetSettleMs(int ms) {
  impl_->input->SetSettleMs(ms);
}

}  // namespace kx::x11
