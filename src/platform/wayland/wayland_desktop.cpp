#include "platform/wayland/wayland_desktop.h"

#include <cstdio>
#include <cstdlib>

#include "platform/poll_clock.h"
#include "platform/wayland/wl_clipboard.h"
#include "platform/wayland/wl_conn.h"
#include "platform/wayland/wl_input.h"
#include "platform/wayland/wl_screen.h"
#include "platform/wayland/wl_windows.h"

namespace kx::wayland {

struct WaylandDesktop::Impl {
  std::unique_ptr<Conn> conn;
  platform::PollClock clock;
  std::string display;
  std::string compositor;
  std::unique_ptr<WaylandWindows> windows;
  std::unique_ptr<WaylandScreen> screen;
  std::unique_ptr<WaylandClipboard> clipboard;
  std::unique_ptr<WaylandInput> input;
  std::string windowsMissing, screenMissing, clipboardMissing;
};

namespace {

std::string Lacks(const char* interface, const char* what) {
  return std::string("the compositor offers no ") + what + " (" + interface + ")";
}

std::string DisplayNameOf(const std::string& display) {
  const char* env = std::getenv("WAYLAND_DISPLAY");
  return !display.empty() ? display : env ? env : "";
}

// What the compositor lacks for synthetic input ("" when nothing).
std::string InputLacks(const Conn& conn, const std::string& display) {
  std::string lacking;
  if (!conn.seat()) lacking = "a seat (wl_seat)";
  if (!conn.Primary()) lacking = "an output (wl_output)";
  if (!conn.keyboardManager()) lacking = "virtual keyboard (zwp_virtual_keyboard_manager_v1)";
  if (!conn.pointerManager())
    lacking += std::string(lacking.empty() ? "" : " nor ") + "virtual pointer (zwlr_virtual_pointer_manager_v1)";
  if (lacking.empty()) return {};
  return "the Wayland compositor of " + display + " offers no " + lacking +
         ": synthetic input needs a wlroots compositor (sway, Hyprland, river, labwc, ...)";
}

}  // namespace

bool WaylandDesktop::Probe(const std::string& display, std::string& error) {
  std::unique_ptr<Conn> conn = Conn::Open(display, error);
  if (!conn) return false;
  error = InputLacks(*conn, DisplayNameOf(display));
  return error.empty();
}

std::unique_ptr<WaylandDesktop> WaylandDesktop::Open(const std::string& display, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->conn = Conn::Open(display, error);
  if (!impl->conn) return nullptr;
  Conn& conn = *impl->conn;
  impl->display = DisplayNameOf(display);
  error = InputLacks(conn, impl->display);
  if (!error.empty()) return nullptr;
  const char* swaysock = std::getenv("SWAYSOCK");
  impl->compositor = swaysock && *swaysock ? "sway" : "a wlroots compositor";

  if (conn.offersToplevels()) {
    impl->windows = std::make_unique<WaylandWindows>(conn);
  } else {
    impl->windowsMissing = Lacks("zwlr_foreign_toplevel_manager_v1", "list of other programs' windows");
  }
  if (conn.screencopyManager() && conn.shm()) {
    impl->screen = std::make_unique<WaylandScreen>(conn, impl->windows.get());
  } else {
    impl->screenMissing = Lacks("zwlr_screencopy_manager_v1", "screen capture");
  }
  if (conn.dataControlManager()) {
    impl->clipboard = std::make_unique<WaylandClipboard>(conn);
  } else {
    impl->clipboardMissing = Lacks("zwlr_data_control_manager_v1", "clipboard access for programs without a window");
  }
  impl->input = std::make_unique<WaylandInput>(conn, impl->windows.get());
  Conn* c = impl->conn.get();
  const std::string name = impl->display;
  impl->clock.Watch(c->Fd(), [c, name, told = false]() mutable {
    c->DispatchPending();
    if (c->Broken() && !told) {
      told = true;
      std::fprintf(stderr,
                   "kestrix: the connection to the Wayland display %s is lost: input, windows, the screen "
                   "and the clipboard do nothing from now on\n",
                   name.c_str());
    }
  });
  return std::unique_ptr<WaylandDesktop>(new WaylandDesktop(std::move(impl)));
}

WaylandDesktop::WaylandDesktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandDesktop::~WaylandDesktop() {
  // What was typed reaches the compositor before the keyboard goes.
  impl_->conn->Roundtrip(1000);
  // The pieces go before the connection they use.
  impl_->input.reset();
  impl_->clipboard.reset();
  impl_->screen.reset();
  impl_->windows.reset();
}

const std::string& WaylandDesktop::DisplayName() const {
  return impl_->display;
}
const std::string& WaylandDesktop::CompositorName() const {
  return impl_->compositor;
}
platform::Clock& WaylandDesktop::Clock() {
  return impl_->clock;
}
void WaylandDesktop::Pump() {
  impl_->conn->DispatchPending();
}
void WaylandDesktop::Flush() {
  impl_->input->Flush();
}
platform::Input& WaylandDesktop::Input() {
  return *impl_->input;
}
platform::Windows* WaylandDesktop::Windows() {
  return impl_->windows.get();
}
platform::Screen* WaylandDesktop::Screen() {
  return impl_->screen.get();
}
platform::Clipboard* WaylandDesktop::Clipboard() {
  return impl_->clipboard.get();
}
const std::string& WaylandDesktop::WindowsMissing() const {
  return impl_->windowsMissing;
}
const std::string& WaylandDesktop::ScreenMissing() const {
  return impl_->screenMissing;
}
const std::string& WaylandDesktop::ClipboardMissing() const {
  return impl_->clipboardMissing;
}
bool WaylandDesktop::HasWindowGeometry() const {
  return impl_->windows && impl_->windows->HasGeometry();
}

}  // namespace kx::wayland
