// The Wayland connection shared by the pieces of the wlroots backend: the
// display, the globals they bind, the outputs, and the dispatch of events
// from the loop. Private to platform/wayland.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wayland/virtual-keyboard-unstable-v1-client-protocol.h"
#include "wayland/wlr-data-control-unstable-v1-client-protocol.h"
#include "wayland/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wayland/wlr-screencopy-unstable-v1-client-protocol.h"
#include "wayland/wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace kx::wayland {

// One wl_output as the compositor describes it.
struct Output {
  wl_output* output = nullptr;
  uint32_t global = 0;
  int x = 0, y = 0;           // place in the compositor's layout (geometry)
  int width = 0, height = 0;  // the current mode, in pixels
  int scale = 1;
  std::string name;  // "HEADLESS-1", "DP-1" (wl_output 4), else empty
};

class Conn {
 public:
  // Connects to `name` (empty: $WAYLAND_DISPLAY) and binds the globals.
  // Null with a message when there is no compositor to connect to.
  static std::unique_ptr<Conn> Open(const std::string& name, std::string& error);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  wl_display* display() const { return display_; }
  int Fd() const { return wl_display_get_fd(display_); }
  // Null where the compositor does not offer the global.
  wl_seat* seat() const { return seat_; }
  wl_shm* shm() const { return shm_; }
  zwp_virtual_keyboard_manager_v1* keyboardManager() const { return keyboardManager_; }
  zwlr_virtual_pointer_manager_v1* pointerManager() const { return pointerManager_; }
  // The toplevel list is bound by its reader (wl_windows), which must
  // listen from the moment it binds: the windows open at that moment are
  // announced once, right then.
  bool offersToplevels() const { return toplevelGlobal_ != 0; }
  zwlr_screencopy_manager_v1* screencopyManager() const { return screencopyManager_; }
  zwlr_data_control_manager_v1* dataControlManager() const { return dataControlManager_; }
  // Bound versions (0 when not bound).
  uint32_t pointerManagerVersion() const { return pointerManagerVersion_; }

  // Every output, in the order the compositor announced them; the first is
  // the primary screen.
  const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
  const Output* Primary() const { return outputs_.empty() ? nullptr : outputs_.front().get(); }
  // The union of the outputs' rectangles (the layout's extent).
  void LayoutExtent(int& x, int& y, int& width, int& height) const;

  // The interfaces of the globals the backend asks for that the compositor
  // does not offer.
  std::vector<std::string> Missing() const;

  // Reads and dispatches every event readable now, and flushes requests.
  void DispatchPending();
  // Dispatches events until `done` holds or `timeoutMs` passes; true when done.
  bool WaitFor(const std::function<bool()>& done, int timeoutMs);
  // Waits until the compositor has handled every request sent so far (and
  // every event it sent before has been dispatched); false on time-out or a
  // broken connection.
  bool Roundtrip(int timeoutMs = 2000);
  void Flush();
  // The connection failed (the compositor went away or reported a protocol
  // error); every later request does nothing.
  bool Broken() const { return wl_display_get_error(display_) != 0; }

  static int64_t MonotonicMs();

 private:
  Conn() = default;
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, uint32_t name);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
  zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
  uint32_t toplevelGlobal_ = 0;
  zwlr_screencopy_manager_v1* screencopyManager_ = nullptr;
  zwlr_data_control_manager_v1* dataControlManager_ = nullptr;
  uint32_t pointerManagerVersion_ = 0;
  std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace kx::wayland
