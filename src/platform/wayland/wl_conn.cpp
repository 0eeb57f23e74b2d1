#include "platform/wayland/wl_conn.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx::wayland {

namespace {

// The versions this backend is written against; the bound version is the
// smaller of this and the compositor's.
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kShmVersion = 1;
constexpr uint32_t kOutputVersion = 4;
constexpr uint32_t kKeyboardManagerVersion = 1;
constexpr uint32_t kPointerManagerVersion = 2;
constexpr uint32_t kScreencopyVersion = 3;
constexpr uint32_t kDataControlVersion = 2;

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted,
        uint32_t* bound = nullptr) {
  const uint32_t version = std::min(offered, wanted);
  if (bound) *bound = version;
  return static_cast<T*>(wl_registry_bind(registry, name, interface, version));
}

void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                int32_t) {
  auto* o = static_cast<Output*>(data);
  o->x = x;
  o->y = y;
}
void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* o = static_cast<Output*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->width = width;
    o->height = height;
  }
}
void OnDone(void*, wl_output*) {}
void OnScale(void* data, wl_output*, int32_t factor) {
  static_cast<Output*>(data)->scale = factor;
}
void OnName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = name ? name : "";
}
void OnDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone, OnScale, OnName, OnDescription};

void ReleaseOutput(wl_output* output) {
  if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(output);
  else
    wl_output_destroy(output);
}

void OnSyncDone(void* data, wl_callback*, uint32_t) {
  *static_cast<bool*>(data) = true;
}
const wl_callback_listener kSyncListener = {OnSyncDone};

}  // namespace

std::unique_ptr<Conn> Conn::Open(const std::string& name, std::string& error) {
  const char* env = std::getenv("WAYLAND_DISPLAY");
  const std::string target = !name.empty() ? name : env && *env ? env : "";
  if (target.empty()) {
    error = "no Wayland display (WAYLAND_DISPLAY is not set)";
    return nullptr;
  }
  wl_display* display = wl_display_connect(target.c_str());
  if (!display) {
    error = "cannot connect to the Wayland display " + target + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<Conn> conn(new Conn());
  conn->display_ = display;
  conn->registry_ = wl_display_get_registry(display);
  static const wl_registry_listener listener = {&Conn::OnGlobal, &Conn::OnGlobalRemove};
  wl_registry_add_listener(conn->registry_, &listener, conn.get());
  // The globals, then the first events of the bound ones (the outputs'
  // modes and names).
  if (!conn->Roundtrip(5000) || !conn->Roundtrip(5000)) {
    error = "the Wayland display " + target + " does not answer";
    return nullptr;
  }
  return conn;
}

Conn::~Conn() {
  for (auto& o : outputs_) ReleaseOutput(o->output);
  if (dataControlManager_) zwlr_data_control_manager_v1_destroy(dataControlManager_);
  if (screencopyManager_) zwlr_screencopy_manager_v1_destroy(screencopyManager_);
  if (pointerManager_) zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
  if (keyboardManager_) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager_);
  if (shm_) wl_shm_destroy(shm_);
  if (seat_) {
    if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION)
      wl_seat_release(seat_);
    else
      wl_seat_destroy(seat_);
  }
  if (registry_) wl_registry_destroy(registry_);
  if (display_) {
    wl_display_flush(display_);
    wl_display_disconnect(display_);
  }
}

void Conn::OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* c = static_cast<Conn*>(data);
  const std::string_view i(interface);
  if (i == wl_seat_interface.name && !c->seat_) {
    c->seat_ = Bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion);
  } else if (i == wl_shm_interface.name && !c->shm_) {
    c->shm_ = Bind<wl_shm>(registry, name, &wl_shm_interface, version, kShmVersion);
  } else if (i == wl_output_interface.name) {
    auto o = std::make_unique<Output>();
    o->global = name;
    o->output = Bind<wl_output>(registry, name, &wl_output_interface, version, kOutputVersion);
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    c->outputs_.push_back(std::move(o));
  } else if (i == zwp_virtual_keyboard_manager_v1_interface.name && !c->keyboardManager_) {
    c->keyboardManager_ = Bind<zwp_virtual_keyboard_manager_v1>(
        registry, name, &zwp_virtual_keyboard_manager_v1_interface, version, kKeyboardManagerVersion);
  } else if (i == zwlr_virtual_pointer_manager_v1_interface.name && !c->pointerManager_) {
    c->pointerManager_ =
        Bind<zwlr_virtual_pointer_manager_v1>(registry, name, &zwlr_virtual_pointer_manager_v1_interface, version,
                                              kPointerManagerVersion, &c->pointerManagerVersion_);
  } else if (i == zwlr_foreign_toplevel_manager_v1_interface.name && !c->toplevelGlobal_) {
    c->toplevelGlobal_ = name;
  } else if (i == zwlr_screencopy_manager_v1_interface.name && !c->screencopyManager_) {
    c->screencopyManager_ = Bind<zwlr_screencopy_manager_v1>(registry, name, &zwlr_screencopy_manager_v1_interface,
                                                             version, kScreencopyVersion);
  } else if (i == zwlr_data_control_manager_v1_interface.name && !c->dataControlManager_) {
    c->dataControlManager_ = Bind<zwlr_data_control_manager_v1>(registry, name, &zwlr_data_control_manager_v1_interface,
                                                                version, kDataControlVersion);
  }
}

void Conn::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* c = static_cast<Conn*>(data);
  for (auto it = c->outputs_.begin(); it != c->outputs_.end(); ++it) {
    if ((*it)->global != name) continue;
    ReleaseOutput((*it)->output);
    c->outputs_.erase(it);
    return;
  }
}

void Conn::LayoutExtent(int& x, int& y, int& width, int& height) const {
  x = y = width = height = 0;
  bool first = true;
  int right = 0, bottom = 0;
  for (const auto& o : outputs_) {
    const int w = o->width / std::max(1, o->scale), h = o->height / std::max(1, o->scale);
    if (first) {
      x = o->x, y = o->y, right = o->x + w, bottom = o->y + h;
      first = false;
    } else {
      x = std::min(x, o->x), y = std::min(y, o->y);
      right = std::max(right, o->x + w), bottom = std::max(bottom, o->y + h);
    }
  }
  width = right - x;
  height = bottom - y;
}

std::vector<std::string> Conn::Missing() const {
  std::vector<std::string> out;
  if (!seat_) out.push_back(wl_seat_interface.name);
  if (!shm_) out.push_back(wl_shm_interface.name);
  if (outputs_.empty()) out.push_back(wl_output_interface.name);
  if (!keyboardManager_) out.push_back(zwp_virtual_keyboard_manager_v1_interface.name);
  if (!pointerManager_) out.push_back(zwlr_virtual_pointer_manager_v1_interface.name);
  if (!toplevelGlobal_) out.push_back(zwlr_foreign_toplevel_manager_v1_interface.name);
  if (!screencopyManager_) out.push_back(zwlr_screencopy_manager_v1_interface.name);
  if (!dataControlManager_) out.push_back(zwlr_data_control_manager_v1_interface.name);
  return out;
}

void Conn::Flush() {
  if (!Broken()) wl_display_flush(display_);
}

void Conn::DispatchPending() {
  if (Broken()) return;
  while (wl_display_prepare_read(display_) != 0)
    if (wl_display_dispatch_pending(display_) < 0) return;
  wl_display_flush(display_);
  pollfd p{Fd(), POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
    wl_display_read_events(display_);
  else
    wl_display_cancel_read(display_);
  wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
}

bool Conn::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const int64_t end = MonotonicMs() + timeoutMs;
  for (;;) {
    if (Broken()) return done();
    while (wl_display_prepare_read(display_) != 0)
      if (wl_display_dispatch_pending(display_) < 0) return done();
    if (done()) {
      wl_display_cancel_read(display_);
      return true;
    }
    wl_display_flush(display_);
    const int64_t left = end - MonotonicMs();
    if (left <= 0) {
      wl_display_cancel_read(display_);
      return false;
    }
    pollfd p{Fd(), POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    if (r > 0 && (p.revents & POLLIN)) {
      if (wl_display_read_events(display_) < 0) return done();
    } else {
      wl_display_cancel_read(display_);
      if (r > 0 && (p.revents & (POLLERR | POLLHUP))) return done();
    }
    wl_display_dispatch_pending(display_);
  }
}

bool Conn::Roundtrip(int timeoutMs) {
  if (Broken()) return false;
  bool done = false;
  wl_callback* cb = wl_display_sync(display_);
  wl_callback_add_listener(cb, &kSyncListener, &done);
  const bool ok = WaitFor([&] { return done; }, timeoutMs);
  wl_callback_destroy(cb);
  return ok;
}

int64_t Conn::MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace kx::wayland
