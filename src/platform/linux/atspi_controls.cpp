#include "platform/linux/atspi_controls.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "text/cp932.h"

namespace kx::platform::linux_os {

namespace {

// Calls that fail (a program gone, an interface missing) answer empty values.
struct ErrorSink {
  GError* e = nullptr;
  GError** operator&() { return &e; }
  ~ErrorSink() {
    if (e) g_error_free(e);
  }
  bool failed() const { return e != nullptr; }
};

std::string Take(gchar* s) {
  if (!s) return {};
  std::string out(s);
  g_free(s);
  return out;
}

// A reference owned for the scope.
template <typename T>
struct Ref {
  T* p = nullptr;
  explicit Ref(T* q = nullptr) : p(q) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  explicit operator bool() const { return p != nullptr; }
  T* get() const { return p; }
};

std::string RoleName(AtspiAccessible* a) {
  ErrorSink err;
  return Take(atspi_accessible_get_role_name(a, &err));
}

std::string Name(AtspiAccessible* a) {
  ErrorSink err;
  return Take(atspi_accessible_get_name(a, &err));
}

// Every count and link of the tree comes from the application: a table may
// claim millions of cells, and a list may name itself among its children.
// A node is read up to kMaxChildren children, a window up to kMaxControls
// controls, and a list's entries no deeper than kMaxItemDepth.
constexpr int kMaxChildren = 10000;
constexpr size_t kMaxControls = 20000;
constexpr int kMaxItemDepth = 8;
// Objects held before the handles of ended programs are first looked for.
constexpr size_t kPruneAt = 20000;

int ChildCount(AtspiAccessible* a) {
  ErrorSink err;
  const int n = atspi_accessible_get_child_count(a, &err);
  return err.failed() ? 0 : std::clamp(n, 0, kMaxChildren);
}

AtspiAccessible* Child(AtspiAccessible* a, int i) {
  ErrorSink err;
  return atspi_accessible_get_child_at_index(a, i, &err);
}

bool HasState(AtspiAccessible* a, AtspiStateType s) {
  Ref<AtspiStateSet> set(atspi_accessible_get_state_set(a));
  return set && atspi_state_set_contains(set.get(), s);
}

// The text of a control: the contents of a text field, else its name.
std::string TextOf(AtspiAccessible* a) {
  Ref<AtspiText> t(atspi_accessible_get_text_iface(a));
  Ref<AtspiEditableText> et(atspi_accessible_get_editable_text_iface(a));
  if (t && et) {
    ErrorSink err;
    std::string s = Take(atspi_text_get_text(t.get(), 0, -1, &err));
    if (!err.failed()) return s;
  }
  std::string name = Name(a);
  if (name.empty() && t) {
    ErrorSink err;
    name = Take(atspi_text_get_text(t.get(), 0, -1, &err));
  }
  return name;
}

// Performs the action that clicks the control.
bool Click(AtspiAccessible* a) {
  Ref<AtspiAction> act(atspi_accessible_get_action_iface(a));
  if (!act) return false;
  ErrorSink err;
  const int n = atspi_action_get_n_actions(act.get(), &err);
  if (err.failed() || n < 1) return false;
  int pick = -1;
  for (const char* wanted : {"click", "activate", "toggle", "press"}) {
    for (int i = 0; i < n && pick < 0; ++i) {
      ErrorSink e2;
      if (Take(atspi_action_get_action_name(act.get(), i, &e2)) == wanted) pick = i;
    }
    if (pick >= 0) break;
  }
  if (pick < 0) pick = 0;
  ErrorSink e3;
  return atspi_action_do_action(act.get(), pick, &e3) && !e3.failed();
}

bool IsMenuItem(const std::string& role) {
  return role == "menu item" || role == "check menu item" || role == "radio menu item" || role == "tearoff menu item";
}

}  // namespace

std::string RoleClassName(const std::string& role) {
  static const std::unordered_map<std::string, std::string> kTable = {
      {"entry", "Edit"},
      {"text", "Edit"},
      {"password text", "Edit"},
      {"paragraph", "Edit"},
      {"push button", "Button"},
      {"button", "Button"},
      {"check box", "Button"},
      {"radio button", "Button"},
      {"toggle button", "Button"},
      {"push button menu", "Button"},
      {"combo box", "ComboBox"},
      {"list", "ListBox"},
      {"list box", "ListBox"},
      {"page tab list", "SysTabControl32"},
      {"date editor", "SysDateTimePick32"},
      {"label", "Static"},
      {"static", "Static"},
      {"icon", "Static"},
      {"image", "Static"},
      {"slider", "msctls_trackbar32"},
      {"scroll bar", "ScrollBar"},
      {"spin button", "msctls_updown32"},
      {"progress bar", "msctls_progress32"},
      {"status bar", "msctls_statusbar32"},
      {"tool bar", "ToolbarWindow32"},
      {"tree", "SysTreeView32"},
      {"tree table", "SysTreeView32"},
      {"table", "SysListView32"},
      {"scroll pane", "ScrollBox"},
      {"page tab", "TabPage"},
      {"menu bar", "MenuBar"},
      {"separator", "Static"},
  };
  auto it = kTable.find(role);
  return it == kTable.end() ? role : it->second;
}

struct AtspiControls::Impl {
  platform::Windows& windows;
  // Handles stay the same for an accessible object while it lives: the
  // library gives one object per remote object and we hold a reference.
  std::unordered_map<AtspiAccessible*, ControlHandle> handles;
  std::unordered_map<ControlHandle, AtspiAccessible*> objects;
  ControlHandle next = 0x200000;
  std::unordered_map<ControlHandle, bool> down;
  // Past this many objects held, a new handle first forgets those of ended
  // programs. A pass reads the state of every object, so the mark is then
  // raised to twice what is left: the live controls of a large window are
  // not read all over again for every new handle.
  size_t pruneAt = kPruneAt;

  explicit Impl(platform::Windows& w) : windows(w) {}
  ~Impl() {
    for (auto& [h, a] : objects) g_object_unref(a);
  }

  // Lets the library take in the bus's signals (its caches follow them).
  static void Drain() {
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
  }

  ControlHandle HandleOf(AtspiAccessible* a) {
    auto it = handles.find(a);
    if (it != handles.end()) return it->second;
    if (objects.size() > pruneAt) {
      Prune();
      pruneAt = std::max(kPruneAt, 2 * objects.size());
    }
    const ControlHandle h = next++;
    g_object_ref(a);
    handles[a] = h;
    objects[h] = a;
    return h;
  }
  // Forgets the objects of programs that have ended.
  void Prune() {
    for (auto it = objects.begin(); it != objects.end();) {
      if (HasState(it->second, ATSPI_STATE_DEFUNCT)) {
        handles.erase(it->second);
        g_object_unref(it->second);
        it = objects.erase(it);
      } else {
        ++it;
      }
    }
  }
  AtspiAccessible* Get(ControlHandle c) {
    Drain();
    auto it = objects.find(c);
    return it == objects.end() ? nullptr : it->second;
  }

  // The accessible frame of a top-level window (a new reference), or null.
  AtspiAccessible* Frame(platform::WindowHandle top) {
    Drain();
    if (top == 0 || !windows.Exists(top)) return nullptr;
    const int pid = windows.ProcessId(top);
    const std::string title = text::ToUtf8(windows.Title(top));
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    AtspiAccessible* only = nullptr;
    int frames = 0;
    const int apps = ChildCount(desktop.get());
    for (int i = 0; i < apps; ++i) {
      Ref<AtspiAccessible> app(Child(desktop.get(), i));
      if (!app) continue;
      ErrorSink err;
      const int appPid = static_cast<int>(atspi_accessible_get_process_id(app.get(), &err));
      if (err.failed() || pid <= 0 || appPid != pid) continue;
      const int n = ChildCount(app.get());
      for (int k = 0; k < n; ++k) {
        AtspiAccessible* f = Child(app.get(), k);
        if (!f) continue;
        if (Name(f) == title) {
          if (only) g_object_unref(only);
          return f;
        }
        ++frames;
        if (only) g_object_unref(only);
        only = f;
      }
    }
    if (frames == 1) return only;
    if (only) g_object_unref(only);
    return nullptr;
  }

  void Collect(AtspiAccessible* parent, std::vector<platform::ControlInfo>& out, int depth) {
    if (depth > 64) return;
    const int n = ChildCount(parent);
    for (int i = 0; i < n && out.size() < kMaxControls; ++i) {
      Ref<AtspiAccessible> a(Child(parent, i));
      if (!a) continue;
      const std::string role = RoleName(a.get());
      // Menus are read by Menu(); their items are no controls.
      if (role == "menu bar" || role == "menu" || IsMenuItem(role) || role == "window") continue;
      platform::ControlInfo info;
      info.handle = HandleOf(a.get());
      info.className = text::ToCp932(RoleClassName(role));
      info.text = text::ToCp932(TextOf(a.get()));
      Ref<AtspiStateSet> states(atspi_accessible_get_state_set(a.get()));
      if (states) {
        info.checked = atspi_state_set_contains(states.get(), ATSPI_STATE_INDETERMINATE) ? 2
                       : atspi_state_set_contains(states.get(), ATSPI_STATE_CHECKED) ||
                               atspi_state_set_contains(states.get(), ATSPI_STATE_PRESSED)
                           ? 1
                           : 0;
        info.enabled = atspi_state_set_contains(states.get(), ATSPI_STATE_ENABLED) ||
                       atspi_state_set_contains(states.get(), ATSPI_STATE_SENSITIVE);
        info.visible = atspi_state_set_contains(states.get(), ATSPI_STATE_VISIBLE);
      }
      info.id = i + 1;  // the position among its siblings
      if (role == "combo box" || role == "list" || role == "list box") ReadItems(a.get(), info, 0);
      if (role == "page tab list") ReadTabs(a.get(), info);
      out.push_back(std::move(info));
      if (role == "combo box") continue;  // its popup list is part of it
      Collect(a.get(), out, depth + 1);
    }
  }

  // The entries of a combo or list box: its items, or those of its popup.
  static void ReadItems(AtspiAccessible* a, platform::ControlInfo& info, int depth) {
    if (depth > kMaxItemDepth) return;
    const int n = ChildCount(a);
    for (int i = 0; i < n && info.items.size() < static_cast<size_t>(kMaxChildren); ++i) {
      Ref<AtspiAccessible> c(Child(a, i));
      if (!c) continue;
      const std::string role = RoleName(c.get());
      if (role == "menu" || role == "list" || role == "window") {
        ReadItems(c.get(), info, depth + 1);
        continue;
      }
      if (role != "list item" && !IsMenuItem(role) && role != "table cell") continue;
      if (HasState(c.get(), ATSPI_STATE_SELECTED)) info.selected = static_cast<int>(info.items.size());
      info.items.push_back(text::ToCp932(Name(c.get())));
    }
  }

  static void ReadTabs(AtspiAccessible* a, platform::ControlInfo& info) {
    const int n = ChildCount(a);
    for (int i = 0; i < n; ++i) {
      Ref<AtspiAccessible> c(Child(a, i));
      if (!c) continue;
      if (HasState(c.get(), ATSPI_STATE_SELECTED)) info.selectedTab = static_cast<int>(info.tabs.size());
      info.tabs.push_back(text::ToCp932(Name(c.get())));
    }
  }

  // The first menu bar under `a` (a new reference), or null.
  static AtspiAccessible* MenuBar(AtspiAccessible* a, int depth) {
    if (depth > 8) return nullptr;
    const int n = ChildCount(a);
    for (int i = 0; i < n; ++i) {
      AtspiAccessible* c = Child(a, i);
      if (!c) continue;
      if (RoleName(c) == "menu bar") return c;
      AtspiAccessible* found = MenuBar(c, depth + 1);
      g_object_unref(c);
      if (found) return found;
    }
    return nullptr;
  }

  static void ReadMenu(AtspiAccessible* menu, int level, int base, std::vector<platform::MenuEntry>& out) {
    static const int kScale[] = {10000, 100, 1};
    const int n = ChildCount(menu);
    int position = 0;
    for (int i = 0; i < n; ++i) {
      Ref<AtspiAccessible> c(Child(menu, i));
      if (!c) continue;
      const std::string role = RoleName(c.get());
      if (role != "menu" && !IsMenuItem(role)) continue;
      ++position;
      platform::MenuEntry e;
      e.caption = text::ToCp932(Name(c.get()));
      const int id = position <= 99 ? base + position * kScale[level - 1] : 0;
      if (role == "menu" && level < 3 && position <= 99) {
        e.id = -1;
        ReadMenu(c.get(), level + 1, id, e.children);
      } else {
        e.id = position <= 99 ? id : 0;
      }
      out.push_back(std::move(e));
    }
  }
};

AtspiControls::AtspiControls(platform::Windows& windows) : d_(std::make_unique<Impl>(windows)) {
  atspi_init();
  // A program that hangs costs a few seconds, not the library's default.
  atspi_set_timeout(3000, 15000);
}

AtspiControls::~AtspiControls() = default;

bool AtspiControls::Probe(std::string& error) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    error = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set), so no accessibility bus";
    return false;
  }
  atspi_init();
  atspi_set_timeout(3000, 15000);
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  ErrorSink err;
  if (desktop) atspi_accessible_get_child_count(desktop.get(), &err);
  if (!desktop || err.failed()) {
    error = std::string("the accessibility bus does not answer") + (err.e ? std::string(": ") + err.e->message : "");
    return false;
  }
  return true;
}

std::vector<platform::ControlInfo> AtspiControls::Enumerate(platform::WindowHandle top) {
  std::vector<platform::ControlInfo> out;
  Ref<AtspiAccessible> frame(d_->Frame(top));
  if (frame) d_->Collect(frame.get(), out, 0);
  return out;
}

std::string AtspiControls::Text(ControlHandle c) {
  AtspiAccessible* a = d_->Get(c);
  return a ? text::ToCp932(TextOf(a)) : std::string();
}

int AtspiControls::Checked(ControlHandle c) {
  AtspiAccessible* a = d_->Get(c);
  if (!a) return 0;
  if (HasState(a, ATSPI_STATE_INDETERMINATE)) return 2;
  return HasState(a, ATSPI_STATE_CHECKED) || HasState(a, ATSPI_STATE_PRESSED) ? 1 : 0;
}

bool AtspiControls::IsEnabled(ControlHandle c) {
  AtspiAccessible* a = d_->Get(c);
  return a && (HasState(a, ATSPI_STATE_ENABLED) || HasState(a, ATSPI_STATE_SENSITIVE));
}

bool AtspiControls::SetText(ControlHandle c, const std::string& text) {
  AtspiAccessible* a = d_->Get(c);
  if (!a) return false;
  Ref<AtspiEditableText> et(atspi_accessible_get_editable_text_iface(a));
  if (!et) return false;
  ErrorSink err;
  return atspi_editable_text_set_text_contents(et.get(), text::ToUtf8(text).c_str(), &err) && !err.failed();
}

void AtspiControls::Focus(ControlHandle c) {
  AtspiAccessible* a = d_->Get(c);
  if (!a) return;
  Ref<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  ErrorSink err;
  if (comp) atspi_component_grab_focus(comp.get(), &err);
}

void AtspiControls::ButtonDown(ControlHandle c) {
  if (d_->Get(c)) d_->down[c] = true;
}

void AtspiControls::ButtonUp(ControlHandle c) {
  AtspiAccessible* a = d_->Get(c);
  const bool wasDown = d_->down.erase(c) > 0;
  // Down and up on the control make a click: its click action.
  if (a && wasDown) Click(a);
}

void AtspiControls::SetChecked(ControlHandle c, int state) {
  // The bus has no silent tick: a control whose state differs is clicked.
  AtspiAccessible* a = d_->Get(c);
  if (a && (Checked(c) >= 1) != (state >= 1)) Click(a);
}

bool AtspiControls::SelectItem(ControlHandle c, int index, bool) {
  AtspiAccessible* a = d_->Get(c);
  if (!a || index < 0) return false;
  Ref<AtspiSelection> sel(atspi_accessible_get_selection_iface(a));
  if (sel) {
    ErrorSink err;
    if (atspi_selection_select_child(sel.get(), index, &err) && !err.failed()) return true;
  }
  // A combo box whose popup holds the entries.
  const int n = ChildCount(a);
  for (int i = 0; i < n; ++i) {
    Ref<AtspiAccessible> k(Child(a, i));
    if (!k) continue;
    Ref<AtspiSelection> s2(atspi_accessible_get_selection_iface(k.get()));
    ErrorSink err;
    if (s2 && atspi_selection_select_child(s2.get(), index, &err) && !err.failed()) return true;
  }
  return false;
}

void AtspiControls::SetEditSelection(ControlHandle c, int start, int end) {
  AtspiAccessible* a = d_->Get(c);
  if (!a) return;
  Ref<AtspiText> t(atspi_accessible_get_text_iface(a));
  ErrorSink err;
  if (t) atspi_text_set_selection(t.get(), 0, start, end, &err);
}

bool AtspiControls::SelectTab(ControlHandle c, int index) {
  AtspiAccessible* a = d_->Get(c);
  if (!a || index < 0) return false;
  Ref<AtspiSelection> sel(atspi_accessible_get_selection_iface(a));
  if (!sel) return false;
  ErrorSink err;
  return atspi_selection_select_child(sel.get(), index, &err) && !err.failed();
}

bool AtspiControls::SetDate(ControlHandle c, const platform::WallTime& t) {
  // A date field that is a text field takes the date as text.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", t.year, t.month, t.day);
  return SetText(c, buf);
}

void AtspiControls::Scroll(ControlHandle c, bool, int position) {
  AtspiAccessible* a = d_->Get(c);
  if (!a) return;
  Ref<AtspiValue> v(atspi_accessible_get_value_iface(a));
  ErrorSink err;
  if (v) atspi_value_set_current_value(v.get(), position, &err);
}

std::vector<platform::MenuEntry> AtspiControls::Menu(platform::WindowHandle top) {
  std::vector<platform::MenuEntry> out;
  Ref<AtspiAccessible> frame(d_->Frame(top));
  if (!frame) return out;
  Ref<AtspiAccessible> bar(Impl::MenuBar(frame.get(), 0));
  if (bar) Impl::ReadMenu(bar.get(), 1, 0, out);
  return out;
}

bool AtspiControls::PostCommand(platform::WindowHandle top, int id) {
  if (id < 1) return false;
  Ref<AtspiAccessible> frame(d_->Frame(top));
  if (!frame) return false;
  Ref<AtspiAccessible> bar(Impl::MenuBar(frame.get(), 0));
  if (!bar) return false;
  // The positions back from the id, level by level.
  const int path[] = {id / 10000, (id / 100) % 100, id % 100};
  AtspiAccessible* cur = bar.get();
  g_object_ref(cur);
  for (int level = 0; level < 3 && path[level] > 0; ++level) {
    AtspiAccessible* found = nullptr;
    int position = 0;
    const int n = ChildCount(cur);
    for (int i = 0; i < n && !found; ++i) {
      AtspiAccessible* c = Child(cur, i);
      if (!c) continue;
      const std::string role = RoleName(c);
      if ((role == "menu" || IsMenuItem(role)) && ++position == path[level]) {
        found = c;
      } else {
        g_object_unref(c);
      }
    }
    g_object_unref(cur);
    if (!found) return false;
    cur = found;
  }
  const bool ok = RoleName(cur) != "menu" && Click(cur);
  g_object_unref(cur);
  return ok;
}

}  // namespace kx::platform::linux_os
