#include "platform/wayland/wl_windows.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "text/cp932.h"

// Stacking: Wayland tells no Z order. TopLevelWindows puts the activated
// window first, then the others from the most recently activated one down,
// then those never activated, newest first (a new window opens on top).
//
// Places, sizes and process ids come from sway's IPC ($SWAYSOCK): the tree's
// views are paired with our toplevels by app id and title, both sides in the
// order the windows were created (the windows open when we bind the list
// are announced newest first, later ones as they open). A view's rectangle
// is its container's outer one (borders and title bar included), in the
// compositor's layout (the primary screen's logical units while that output
// sits at 0,0, as it does alone). Moves make the window floating (a tiled
// window has no place of its own) and place its outer rectangle.
//
// Show: hiding minimises (a hidden window would leave the list). sway
// leaves the protocol's maximise and minimise requests aside, so under sway
// minimising moves the window to the scratchpad (it counts as minimised
// there) and restoring brings it back tiled or at its floating place (a
// window someone else hid comes back where sway shows it), and maximising
// makes it fullscreen: a fullscreen window counts as maximised everywhere.
// Elsewhere the protocol's requests are sent. Show waits up to kShowWaitMs
// for the compositor to report the new state.
//
// Quit ends the owning program with SIGTERM when sway names its process (as
// a quit message ends a program without asking what to save) and no other
// window shares the app id and title, else it asks the window to close like
// Close: a pairing by order alone is not sure enough to end a program on.
// Responds can only ask the compositor: no protocol lets another client
// ping a window, so a hung program that the compositor still lists counts
// as answering.
//
// BringToTop activates the window: the only way to raise a window here.

namespace kx::wayland {

using platform::WindowHandle;
using platform::WindowRect;
using Json = nlohmann::json;

namespace {

// sway's IPC message types.
constexpr uint32_t kIpcRunCommand = 0;
constexpr uint32_t kIpcGetTree = 4;
constexpr uint32_t kIpcGetVersion = 7;
constexpr int kIpcTimeoutMs = 2000;
constexpr int kActivateWaitMs = 1000;
constexpr int kShowWaitMs = 500;
constexpr int kMoveAttempts = 4;
constexpr int kMoveSettleMs = 250;

// Writes or reads all of `size` bytes within the deadline.
bool IoAll(int fd, void* data, size_t size, bool writing, int64_t deadline) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const int64_t left = deadline - Conn::MonotonicMs();
    if (left <= 0) return false;
    pollfd pfd{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    const int r = poll(&pfd, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = writing ? send(fd, p, size, MSG_NOSIGNAL) : recv(fd, p, size, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One request to sway's IPC socket ("i3-ipc", length, type, payload; the
// reply has the same header); nullopt when there is no sway or it does not
// answer in time.
std::optional<std::string> SwayRequest(uint32_t type, const std::string& payload) {
  const char* path = std::getenv("SWAYSOCK");
  if (!path || !*path) return std::nullopt;
  sockaddr_un addr{};
  if (std::strlen(path) >= sizeof(addr.sun_path)) return std::nullopt;
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    const int64_t deadline = Conn::MonotonicMs() + kIpcTimeoutMs;
    std::string msg = "i3-ipc";
    const uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
    msg.append(reinterpret_cast<const char*>(header), sizeof(header));
    msg += payload;
    char reply[14];
    if (IoAll(fd, msg.data(), msg.size(), true, deadline) && IoAll(fd, reply, sizeof(reply), false, deadline) &&
        std::memcmp(reply, "i3-ipc", 6) == 0) {
      uint32_t size = 0;
      std::memcpy(&size, reply + 6, sizeof(size));
      std::string body(size, '\0');
      if (IoAll(fd, body.data(), body.size(), false, deadline)) out = std::move(body);
    }
  }
  close(fd);
  return out;
}

// A window in sway's tree.
struct SwayView {
  int64_t id = 0;
  std::string appId, title;
  WindowRect rect;
  int pid = 0;
  bool floating = false;
  bool fullscreen = false;
  bool hidden = false;    // in the scratchpad, not shown
  bool xwayland = false;  // an X program: its process id is the one it claims
};

void CollectViews(const Json& node, std::vector<SwayView>& out, bool scratchpad = false) {
  if (node.value("type", "") == "workspace" && node.value("name", "") == "__i3_scratch") scratchpad = true;
  // Views are the nodes that carry a process id.
  if (node.contains("pid") && node["pid"].is_number_integer()) {
    SwayView v;
    v.id = node.value("id", int64_t{0});
    if (node.contains("app_id") && node["app_id"].is_string()) {
      v.appId = node["app_id"].get<std::string>();
    } else if (node.contains("window_properties") && node["window_properties"].is_object()) {
      v.appId = node["window_properties"].value("class", "");
    }
    if (node.contains("name") && node["name"].is_string()) v.title = node["name"].get<std::string>();
    v.pid = node["pid"].get<int>();
    v.xwayland = node.value("shell", "") == "xwayland";
    v.floating = node.value("type", "") == "floating_con";
    v.fullscreen = node.contains("fullscreen_mode") && node["fullscreen_mode"].is_number_integer() &&
                   node["fullscreen_mode"].get<int>() != 0;
    v.hidden = scratchpad;
    if (node.contains("rect") && node["rect"].is_object()) {
      const Json& r = node["rect"];
      v.rect = {r.value("x", 0), r.value("y", 0), r.value("width", 0), r.value("height", 0)};
    }
    // A title bar drawn above the container (deco_rect, relative to the
    // container's parent) belongs to the window's outer rectangle.
    if (node.contains("deco_rect") && node["deco_rect"].is_object()) {
      const int decoHeight = node["deco_rect"].value("height", 0);
      if (decoHeight > 0 && v.rect.height > 0) {
        v.rect.top -= decoHeight;
        v.rect.height += decoHeight;
      }
    }
    out.push_back(std::move(v));
  }
  for (const char* key : {"nodes", "floating_nodes"})
    if (node.contains(key) && node[key].is_array())
      for (const Json& child : node[key]) CollectViews(child, out, scratchpad);
}

}  // namespace

struct WaylandWindows::Impl {
  struct Top {
    WaylandWindows::Impl* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    WindowHandle id = 0;
    // Where the window comes in the order of creation (its pairing with
    // sway's views).
    int64_t created = 0;
    // The state as of the last done event, and what has come since.
    std::string title, appId, pendingTitle, pendingAppId;
    bool maximized = false, minimized = false, activated = false, fullscreen = false;
    bool pendingMaximized = false, pendingMinimized = false, pendingActivated = false, pendingFullscreen = false;
    // Set when we put it in sway's scratchpad (someone else may put it
    // there too): tiled again when shown if it was tiled, else put back at
    // its place.
    bool tiledBeforeHiding = false;
    std::optional<WindowRect> rectBeforeHiding;
    // The floating place before we made it fullscreen.
    std::optional<WindowRect> rectBeforeFullscreen;
    bool ready = false;        // a first done event has come
    uint64_t activatedAt = 0;  // activation sequence number (0: never)
  };

  explicit Impl(Conn& c) : conn(c) {}

  Conn& conn;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  std::vector<std::unique_ptr<Top>> tops;  // in the order they were announced
  WindowHandle nextId = 1;
  uint64_t activationSeq = 0;
  // While the list is being bound: the windows announced then are the ones
  // already open, newest first.
  bool binding = false;

  // The manager is bound here and listened to from the moment it is bound:
  // the windows open at that moment are announced once, right then.
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    static const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};
    auto* self = static_cast<Impl*>(data);
    if (self->manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0) return;
    self->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
        std::min<uint32_t>(version, static_cast<uint32_t>(zwlr_foreign_toplevel_manager_v1_interface.version))));
    zwlr_foreign_toplevel_manager_v1_add_listener(self->manager, &kManagerListener, self);
  }
  static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
  static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle);
  static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*);
  static void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    static_cast<Top*>(data)->pendingTitle = title ? title : "";
  }
  static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<Top*>(data)->pendingAppId = appId ? appId : "";
  }
  static void OnOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void OnOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* t = static_cast<Top*>(data);
    t->pendingMaximized = t->pendingMinimized = t->pendingActivated = t->pendingFullscreen = false;
    const auto* s = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
      if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) t->pendingMaximized = true;
      if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) t->pendingMinimized = true;
      if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->pendingActivated = true;
      if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) t->pendingFullscreen = true;
    }
  }
  static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* t = static_cast<Top*>(data);
    t->title = t->pendingTitle;
    t->appId = t->pendingAppId;
    t->maximized = t->pendingMaximized;
    t->minimized = t->pendingMinimized;
    t->fullscreen = t->pendingFullscreen;
    if (t->pendingActivated && !t->activated) t->activatedAt = ++t->owner->activationSeq;
    t->activated = t->pendingActivated;
    t->ready = true;
  }
  static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* t = static_cast<Top*>(data);
    Impl* self = t->owner;
    zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
    std::erase_if(self->tops, [t](const std::unique_ptr<Top>& p) { return p.get() == t; });
  }
  static void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

  Top* Get(WindowHandle w) {
    if (!w) return nullptr;
    conn.DispatchPending();
    for (auto& t : tops)
      if (t->id == w && t->ready) return t.get();
    return nullptr;
  }

  // The listed windows, from the top.
  std::vector<Top*> Stacked() {
    conn.DispatchPending();
    std::vector<Top*> out;
    for (auto& t : tops)
      if (t->ready) out.push_back(t.get());
    std::stable_sort(out.begin(), out.end(), [](const Top* a, const Top* b) {
      if (a->activated != b->activated) return a->activated;
      if (a->activatedAt != b->activatedAt) return a->activatedAt > b->activatedAt;
      return a->id > b->id;
    });
    return out;
  }

  // The sway view of each toplevel (same app id and title, paired in the
  // order of creation on both sides); nullopt without sway. `unique` (may be
  // null) tells whether no other window or view has the app id and title.
  std::optional<SwayView> View(const Top* top, bool* unique = nullptr) {
    if (unique) *unique = false;
    const auto reply = SwayRequest(kIpcGetTree, "");
    if (!reply) return std::nullopt;
    const Json tree = Json::parse(*reply, nullptr, false);
    if (tree.is_discarded()) return std::nullopt;
    std::vector<SwayView> views;
    CollectViews(tree, views);
    std::sort(views.begin(), views.end(), [](const SwayView& a, const SwayView& b) { return a.id < b.id; });
    std::vector<const Top*> created;
    for (const auto& t : tops)
      if (t->ready) created.push_back(t.get());
    std::sort(created.begin(), created.end(), [](const Top* a, const Top* b) { return a->created < b->created; });
    auto alike = [top](const std::string& appId, const std::string& title) {
      return appId == top->appId && title == top->title;
    };
    if (unique)
      *unique =
          std::count_if(views.begin(), views.end(), [&](const SwayView& v) { return alike(v.appId, v.title); }) == 1 &&
          std::count_if(created.begin(), created.end(), [&](const Top* t) { return alike(t->appId, t->title); }) == 1;
    std::vector<bool> used(views.size(), false);
    for (const Top* t : created) {
      for (size_t i = 0; i < views.size(); ++i) {
        if (used[i] || views[i].appId != t->appId || views[i].title != t->title) continue;
        used[i] = true;
        if (t == top) return views[i];
        break;
      }
      if (t == top) return std::nullopt;
    }
    return std::nullopt;
  }

  // Runs sway commands on the view's container; true when all succeeded.
  static bool SwayCommand(int64_t conId, const std::string& commands) {
    const auto reply = SwayRequest(kIpcRunCommand, "[con_id=" + std::to_string(conId) + "] " + commands);
    if (!reply) return false;
    const Json results = Json::parse(*reply, nullptr, false);
    if (!results.is_array()) return false;
    for (const Json& r : results)
      if (!r.is_object() || !r.value("success", false)) return false;
    return true;
  }

  bool Minimized(const Top* t) {
    if (t->minimized) return true;
    const auto view = View(t);
    return view && view->hidden;
  }

  // Runs `before` and places the floating window's outer rectangle.
  // sway gives a floating window the size of each picture the program
  // draws, and a program still answering an earlier size (the tile it had,
  // the screen it filled) undoes the place a moment later: the place is
  // watched for a little while and asked for again when it drifts.
  void Place(WindowHandle w, int64_t conId, const std::string& before, const WindowRect& rect) {
    const std::string place = "resize set " + std::to_string(std::max(1, rect.width)) + " " +
                              std::to_string(std::max(1, rect.height)) + ", move absolute position " +
                              std::to_string(rect.left) + " " + std::to_string(rect.top);
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
      if (!SwayCommand(conId, attempt == 0 && !before.empty() ? before + ", " + place : place)) return;
      // Done once the place has held for kMoveSettleMs; asked again when it
      // is not taken within that time or drifts away.
      const int64_t asked = Conn::MonotonicMs();
      int64_t placedAt = -1;
      for (;;) {
        conn.WaitFor([] { return false; }, kMoveSettleMs / 10);
        const Top* t = Get(w);
        const auto view = t ? View(t) : std::nullopt;
        if (!view) return;
        const int64_t now = Conn::MonotonicMs();
        if (view->rect == rect) {
          if (placedAt < 0) placedAt = now;
          if (now - placedAt >= kMoveSettleMs) return;
        } else if (placedAt >= 0 || now - asked >= kMoveSettleMs) {
          break;
        }
      }
    }
  }

  bool WaitState(WindowHandle w, const std::function<bool(const Top&)>& done, int timeoutMs) {
    return conn.WaitFor(
        [&] {
          for (auto& t : tops)
            if (t->id == w) return done(*t);
          return false;
        },
        timeoutMs);
  }

  void Activate(Top* t) {
    if (!conn.seat()) return;
    zwlr_foreign_toplevel_handle_v1_activate(t->handle, conn.seat());
    conn.Flush();
  }
};

void WaylandWindows::Impl::OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                      zwlr_foreign_toplevel_handle_v1* handle) {
  static const zwlr_foreign_toplevel_handle_v1_listener kListener = {OnTitle, OnAppId, OnOutputEnter, OnOutputLeave,
                                                                     OnState, OnDone,  OnClosed,      OnParent};
  auto* self = static_cast<Impl*>(data);
  auto t = std::make_unique<Top>();
  t->owner = self;
  t->handle = handle;
  t->id = self->nextId++;
  const auto id = static_cast<int64_t>(t->id);
  t->created = self->binding ? -id : id;
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kListener, t.get());
  self->tops.push_back(std::move(t));
}

void WaylandWindows::Impl::OnFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
  auto* self = static_cast<Impl*>(data);
  if (self->manager == manager) {
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    self->manager = nullptr;
  }
}

WaylandWindows::WaylandWindows(Conn& conn) : impl_(std::make_unique<Impl>(conn)) {
  if (!conn.offersToplevels() || conn.Broken()) return;
  static const wl_registry_listener kRegistryListener = {&Impl::OnGlobal, &Impl::OnGlobalRemove};
  wl_registry* registry = wl_display_get_registry(conn.display());
  wl_registry_add_listener(registry, &kRegistryListener, impl_.get());
  // The globals, then the windows open now with their titles and states.
  impl_->binding = true;
  conn.Roundtrip();
  conn.Roundtrip();
  impl_->binding = false;
  wl_registry_destroy(registry);
}

WaylandWindows::~WaylandWindows() {
  for (auto& t : impl_->tops) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
  impl_->tops.clear();
  if (impl_->manager) {
    zwlr_foreign_toplevel_manager_v1_stop(impl_->manager);
    zwlr_foreign_toplevel_manager_v1_destroy(impl_->manager);
  }
  impl_->conn.Flush();
}

bool WaylandWindows::HasGeometry() const {
  return SwayRequest(kIpcGetVersion, "").has_value();
}

std::vector<WindowHandle> WaylandWindows::TopLevelWindows() {
  std::vector<WindowHandle> out;
  for (const auto* t : impl_->Stacked()) out.push_back(t->id);
  return out;
}

bool WaylandWindows::Exists(WindowHandle w) {
  return impl_->Get(w) != nullptr;
}

std::string WaylandWindows::Title(WindowHandle w) {
  const auto* t = impl_->Get(w);
  return t ? text::ToCp932(t->title) : std::string();
}

std::string WaylandWindows::ClassName(WindowHandle w) {
  const auto* t = impl_->Get(w);
  return t ? text::ToCp932(t->appId) : std::string();
}

bool WaylandWindows::IsVisible(WindowHandle w) {
  const auto* t = impl_->Get(w);
  return t && !impl_->Minimized(t);
}

bool WaylandWindows::IsMinimized(WindowHandle w) {
  const auto* t = impl_->Get(w);
  return t && impl_->Minimized(t);
}

bool WaylandWindows::IsMaximized(WindowHandle w) {
  const auto* t = impl_->Get(w);
  return t && (t->maximized || t->fullscreen);
}

WindowRect WaylandWindows::Rect(WindowHandle w) {
  const auto* t = impl_->Get(w);
  if (!t) return {};
  const auto view = impl_->View(t);
  return view ? view->rect : WindowRect{};
}

int WaylandWindows::ProcessId(WindowHandle w) {
  const auto* t = impl_->Get(w);
  if (!t) return 0;
  const auto view = impl_->View(t);
  return view ? view->pid : 0;
}

WindowHandle WaylandWindows::Find(const std::optional<std::string>& className,
                                  const std::optional<std::string>& title) {
  for (const auto* t : impl_->Stacked()) {
    if (className && text::ToCp932(t->appId) != *className) continue;
    if (title && text::ToCp932(t->title) != *title) continue;
    return t->id;
  }
  return 0;
}

WindowHandle WaylandWindows::Foreground() {
  const auto stacked = impl_->Stacked();
  return !stacked.empty() && stacked.front()->activated ? stacked.front()->id : 0;
}

bool WaylandWindows::SetForeground(WindowHandle w) {
  auto* t = impl_->Get(w);
  if (!t || !impl_->conn.seat()) return false;
  impl_->Activate(t);
  // The compositor answers with the activated state when it agrees.
  return impl_->WaitState(
      w, [](const Impl::Top& top) { return top.activated; }, kActivateWaitMs);
}

void WaylandWindows::BringToTop(WindowHandle w) {
  if (auto* t = impl_->Get(w)) impl_->Activate(t);
}

bool WaylandWindows::HasForegroundLock() {
  return false;
}

bool WaylandWindows::AttachInput(WindowHandle, WindowHandle, bool) {
  return false;
}

int WaylandWindows::ForegroundLockTimeout() {
  return 0;
}

void WaylandWindows::SetForegroundLockTimeout(int) {}

void WaylandWindows::Show(WindowHandle w, platform::ShowCommand command) {
  auto* t = impl_->Get(w);
  if (!t) return;
  const bool minimise =
      command == platform::kSwHide || command == platform::kSwShowMinimized || command == platform::kSwMinimize;
  const bool maximise = command == platform::kSwShowMaximized;
  const bool restore = command == platform::kSwShowNormal || command == platform::kSwRestore;
  std::function<bool(const Impl::Top&)> shown;
  if (const auto view = impl_->View(t)) {
    // sway leaves maximise and minimise requests aside: its scratchpad
    // hides, fullscreen fills the screen.
    std::string commands;
    std::optional<WindowRect> placeAt;  // a floating place to put back
    auto add = [&commands](const char* c) { commands += commands.empty() ? c : std::string(", ") + c; };
    if (minimise) {
      if (!view->hidden) {
        t->tiledBeforeHiding = !view->floating;
        t->rectBeforeHiding = view->rect;
        add("move scratchpad");
      }
    } else {
      if (view->hidden) {
        // Back as it was when we hid it; hidden by someone else, it stays
        // where sway shows it.
        add("scratchpad show");
        if (t->rectBeforeHiding && t->tiledBeforeHiding) add("floating disable");
        if (t->rectBeforeHiding && !t->tiledBeforeHiding && !maximise) placeAt = t->rectBeforeHiding;
        t->rectBeforeHiding.reset();
        t->tiledBeforeHiding = false;
      }
      if (maximise && !view->fullscreen) {
        add("fullscreen enable");
        t->rectBeforeFullscreen.reset();
        if (view->floating && !view->hidden) t->rectBeforeFullscreen = view->rect;
      }
      if (restore && view->fullscreen) {
        add("fullscreen disable");
        if (view->floating && t->rectBeforeFullscreen) placeAt = t->rectBeforeFullscreen;
        t->rectBeforeFullscreen.reset();
      }
      if (maximise || restore) add("focus");
    }
    if (placeAt)
      impl_->Place(w, view->id, commands, *placeAt);
    else if (!commands.empty())
      Impl::SwayCommand(view->id, commands);
    if (maximise) shown = [](const Impl::Top& top) { return top.fullscreen; };
    if (restore) shown = [](const Impl::Top& top) { return !top.fullscreen && top.activated; };
  } else if (minimise) {
    zwlr_foreign_toplevel_handle_v1_set_minimized(t->handle);
    shown = [](const Impl::Top& top) { return top.minimized; };
  } else {
    if (t->minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(t->handle);
    if (maximise) zwlr_foreign_toplevel_handle_v1_set_maximized(t->handle);
    if (restore && t->maximized) zwlr_foreign_toplevel_handle_v1_unset_maximized(t->handle);
    if (restore && t->fullscreen &&
        zwlr_foreign_toplevel_handle_v1_get_version(t->handle) >=
            ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_UNSET_FULLSCREEN_SINCE_VERSION)
      zwlr_foreign_toplevel_handle_v1_unset_fullscreen(t->handle);
    if (maximise || restore) impl_->Activate(t);
    if (maximise) shown = [](const Impl::Top& top) { return top.maximized && !top.minimized; };
    if (restore) shown = [](const Impl::Top& top) { return !top.maximized && !top.fullscreen && !top.minimized; };
  }
  impl_->conn.Flush();
  // The compositor tells the new state on its own time; wait a little so
  // that the next question sees it.
  if (shown) impl_->WaitState(w, shown, kShowWaitMs);
}

void WaylandWindows::Move(WindowHandle w, const WindowRect& rect) {
  const auto* t = impl_->Get(w);
  if (!t) return;
  auto view = impl_->View(t);
  if (!view) return;
  impl_->Place(w, view->id, "floating enable, focus", rect);
}

void WaylandWindows::RestoreCommand(WindowHandle w) {
  Show(w, platform::kSwRestore);
}

void WaylandWindows::Close(WindowHandle w) {
  auto* t = impl_->Get(w);
  if (!t) return;
  zwlr_foreign_toplevel_handle_v1_close(t->handle);
  impl_->conn.Flush();
}

void WaylandWindows::Quit(WindowHandle w) {
  const auto* t = impl_->Get(w);
  if (!t) return;
  bool unique = false;
  const auto view = impl_->View(t, &unique);
  // An X program's process id is what the program says of itself (it may
  // run on another machine): such a window is asked to close instead.
  const int pid = view && unique && !view->xwayland ? view->pid : 0;
  if (pid > 0 && pid != getpid()) {
    kill(pid, SIGTERM);
    return;
  }
  Close(w);
}

bool WaylandWindows::Responds(WindowHandle w, int timeoutMs) {
  return Exists(w) && impl_->conn.Roundtrip(std::max(timeoutMs, 1));
}

bool WaylandWindows::IsOwnMainWindow(WindowHandle w) {
  const auto* t = impl_->Get(w);
  if (!t) return false;
  bool unique = false;
  const auto view = impl_->View(t, &unique);
  return view && unique && !view->xwayland && view->pid == getpid();
}

WindowHandle WaylandWindows::OwnMainWindow() {
  return 0;
}

WindowHandle WaylandWindows::OwnAppWindow() {
  return 0;
}

}  // namespace kx::wayland
