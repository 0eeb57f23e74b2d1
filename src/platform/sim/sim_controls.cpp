/*
 * Reads a window's controls and menu from scenario JSON and applies control operations to that
 * parsed state. Nested controls are flattened depth first into one list per window, which
 * SimWindows holds. Every operation finds a control by searching those lists by handle, changes
 * its state, and writes a "control" trace record naming the owning window's title, class and id.
 * Menu commands are traced and checked against the parsed menu tree.
 */
#include "platform/sim/sim_controls.h"

#include <cstdio>
#include <stdexcept>

#include "platform/sim/json_values.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::sim {

using platform::ControlHandle;
using platform::WindowHandle;

namespace {

// Appends the control before its children, so the list is in depth-first order; top-level controls
// enter at depth 1, so nesting past 32 levels is refused.
void ParseControlInto(const nlohmann::json& j, std::vector<SimControl>& out, int depth) {
  if (!j.is_object()) throw std::runtime_error("a scenario control must be an object");
  if (depth > 32) throw std::runtime_error("scenario controls nest at most 32 deep");
  SimControl c;
  platform::ControlInfo& i = c.info;
  try {
    i.className = text::ToCp932(j.value("class", std::string()));
    i.text = text::ToCp932(j.value("text", std::string()));
    if (j.contains("checked")) {
      c.checkable = true;
      const auto& v = j["checked"];
      // A boolean becomes 0 or 1; otherwise an integer from 0 to 2 is accepted as is.
      i.checked = v.is_boolean() ? (v.get<bool>() ? 1 : 0) : static_cast<int>(ScenarioInt(v, "control checked", 0, 2));
    }
    i.enabled = j.value("enabled", true);
    i.visible = j.value("visible", true);
    if (j.contains("id")) i.id = static_cast<int>(ScenarioInt(j["id"], "control id", 0, 65535));
    if (j.contains("items"))
      for (const auto& s : j["items"]) i.items.push_back(text::ToCp932(s.get<std::string>()));
    if (j.contains("tabs"))
      for (const auto& s : j["tabs"]) i.tabs.push_back(text::ToCp932(s.get<std::string>()));
    if (j.contains("selected"))
      i.selected = static_cast<int>(ScenarioInt(j["selected"], "control selected", -1, 1 << 20));
    if (j.contains("tab")) i.selectedTab = static_cast<int>(ScenarioInt(j["tab"], "control tab", -1, 1 << 20));
    // A date must parse as an ISO local time; hasDate marks the control as one whose date SetDate
    // may change.
    if (j.contains("date")) {
      if (!j["date"].is_string() || !ParseIsoLocal(j["date"].get<std::string>(), i.date))
        throw std::runtime_error("a scenario control's \"date\" must be \"YYYY-MM-DDTHH:MM:SS\"");
      i.hasDate = true;
    }
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("a scenario control has a value of the wrong type: ") + e.what());
  }
  out.push_back(std::move(c));
  // Children are read after the try block, so their own errors pass through unwrapped from the
  // recursive call.
  if (j.contains("children")) {
    if (!j["children"].is_array()) throw std::runtime_error("a scenario control's \"children\" must be a list");
    for (const auto& k : j["children"]) ParseControlInto(k, out, depth + 1);
  }
}

platform::MenuEntry ParseMenuEntry(const nlohmann::json& j, int depth) {
  if (!j.is_object()) throw std::runtime_error("a scenario menu entry must be an object");
  platform::MenuEntry e;
  try {
    e.caption = text::ToCp932(j.value("caption", std::string()));
    if (j.contains("items")) {
      // Top-level entries are depth 1, so an entry with items is refused at depth 3, allowing at
      // most three levels.
      if (depth >= 3) throw std::runtime_error("a scenario menu has at most three levels");
      if (!j["items"].is_array()) throw std::runtime_error("a scenario menu's \"items\" must be a list");
      for (const auto& k : j["items"]) e.children.push_back(ParseMenuEntry(k, depth + 1));
    } else {
      // A command without "id" gets id 0.
      e.id = static_cast<int>(ScenarioInt(j.value("id", nlohmann::json(0)), "menu id", 0, 65535));
    }
  } catch (const nlohmann::json::exception& ex) {
    throw std::runtime_error(std::string("a scenario menu entry has a value of the wrong type: ") + ex.what());
  }
  return e;
}

// Searches depth first and matches only leaf entries, so a submenu's id never counts as a command;
// the first match supplies the caption.
bool HasCommand(const std::vector<platform::MenuEntry>& menu, int id, std::string& caption) {
  for (const platform::MenuEntry& e : menu) {
    if (e.id == id && e.children.empty()) {
      caption = e.caption;
      return true;
    }
    if (HasCommand(e.children, id, caption)) return true;
  }
  return false;
}

}  // namespace

std::vector<SimControl> ParseSimControls(const nlohmann::json& j) {
  if (!j.is_array()) throw std::runtime_error("a scenario window's \"controls\" must be a list");
  std::vector<SimControl> out;
  for (const auto& c : j) ParseControlInto(c, out, 1);
  return out;
}

std::vector<platform::MenuEntry> ParseSimMenu(const nlohmann::json& j) {
  if (!j.is_array()) throw std::runtime_error("a scenario window's \"menu\" must be a list");
  std::vector<platform::MenuEntry> out;
  for (const auto& e : j) out.push_back(ParseMenuEntry(e, 1));
  return out;
}

// Linear search over every control of every top-level window; handle 0 is never a control, and
// owner is set only on a match.
SimControl* SimControls::Get(ControlHandle c, WindowHandle* owner) {
  if (c == 0) return nullptr;
  for (WindowHandle w : windows_.TopLevelWindows()) {
    std::vector<SimControl>* list = windows_.ControlsOf(w);
    if (!list) continue;
    for (SimControl& x : *list) {
      if (x.info.handle != c) continue;
      if (owner) *owner = w;
      return &x;
    }
  }
  return nullptr;
}

// Unknown handles produce no trace record; the common fields are added to the action-specific
// ones.
void SimControls::Emit(ControlHandle c, const char* action, nlohmann::json fields) {
  WindowHandle w = 0;
  const SimControl* x = Get(c, &w);
  if (!x) return;
  fields["action"] = action;
  fields["window"] = text::ToUtf8(windows_.Title(w));
  fields["class"] = text::ToUtf8(x->info.className);
  fields["id"] = x->info.id;
  trace_.Emit("control", std::move(fields));
}

std::vector<platform::ControlInfo> SimControls::Enumerate(WindowHandle top) {
  std::vector<platform::ControlInfo> out;
  if (std::vector<SimControl>* list = windows_.ControlsOf(top))
    for (const SimControl& c : *list) out.push_back(c.info);
  return out;
}

std::string SimControls::Text(ControlHandle c) {
  const SimControl* x = Get(c);
  return x ? x->info.text : std::string();
}

int SimControls::Checked(ControlHandle c) {
  const SimControl* x = Get(c);
  return x ? x->info.checked : 0;
}

bool SimControls::IsEnabled(ControlHandle c) {
  const SimControl* x = Get(c);
  return x && x->info.enabled;
}

// The text is stored as CP932 and converted to UTF-8 only for the trace.
bool SimControls::SetText(ControlHandle c, const std::string& text) {
  SimControl* x = Get(c);
  if (!x) return false;
  x->info.text = text;
  Emit(c, "settext", {{"text", text::ToUtf8(text)}});
  return true;
}

void SimControls::Focus(ControlHandle c) {
  Emit(c, "focus");
}

void SimControls::ButtonDown(ControlHandle c) {
  SimControl* x = Get(c);
  if (!x) return;
  x->down = true;
  Emit(c, "down");
}

void SimControls::ButtonUp(ControlHandle c) {
  SimControl* x = Get(c);
  if (!x) return;
  // A click: down and up on the same enabled control.
  if (x->down && x->checkable && x->info.enabled) x->info.checked = x->info.checked >= 1 ? 0 : 1;
  x->down = false;
  Emit(c, "up");
}

void SimControls::SetChecked(ControlHandle c, int state) {
  SimControl* x = Get(c);
  if (!x) return;
  x->info.checked = state;
  Emit(c, "check", {{"state", state}});
}

void SimControls::Enable(ControlHandle c, bool enable) {
  SimControl* x = Get(c);
  if (!x) return;
  x->info.enabled = enable;
  Emit(c, "enable", {{"enabled", enable}});
}

bool SimControls::SelectItem(ControlHandle c, int index, bool notify) {
  SimControl* x = Get(c);
  // An out-of-range index changes nothing and returns false; a selection also replaces the
  // control's text with the chosen item.
  if (!x || index < 0 || index >= static_cast<int>(x->info.items.size())) return false;
  x->info.selected = index;
  x->info.text = x->info.items[static_cast<size_t>(index)];
  Emit(c, "select", {{"index", index}, {"item", text::ToUtf8(x->info.text)}, {"notify", notify}});
  return true;
}

// Selection, scroll, wheel and IME calls change no stored state; they are only traced.
void SimControls::SetEditSelection(ControlHandle c, int start, int end) {
  Emit(c, "editsel", {{"start", start}, {"end", end}});
}

bool SimControls::SelectTab(ControlHandle c, int index) {
  SimControl* x = Get(c);
  if (!x || index < 0 || index >= static_cast<int>(x->info.tabs.size())) return false;
  x->info.selectedTab = index;
  Emit(c, "tab", {{"index", index}, {"caption", text::ToUtf8(x->info.tabs[static_cast<size_t>(index)])}});
  return true;
}

bool SimControls::SetDate(ControlHandle c, const platform::WallTime& t) {
  SimControl* x = Get(c);
  // Only controls given a "date" in the scenario accept a new date.
  if (!x || !x->info.hasDate) return false;
  x->info.date = t;
  char buf[32];
  // The trace date uses the same YYYY-MM-DDTHH:MM:SS form as the scenario.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  Emit(c, "date", {{"date", buf}});
  return true;
}

void SimControls::Scroll(ControlHandle c, bool vertical, int position) {
  Emit(c, "scroll", {{"vertical", vertical}, {"position", position}});
}

void SimControls::Wheel(ControlHandle c, int notches) {
  Emit(c, "wheel", {{"notches", notches}});
}

void SimControls::SetImeOpen(ControlHandle c, bool open) {
  Emit(c, "ime", {{"open", open}});
}

// Returns a copy, so callers cannot change the window's menu.
std::vector<platform::MenuEntry> SimControls::Menu(WindowHandle top) {
  std::vector<platform::MenuEntry>* m = windows_.MenuOf(top);
  return m ? *m : std::vector<platform::MenuEntry>();
}

bool SimControls::PostCommand(WindowHandle top, int id) {
  std::vector<platform::MenuEntry>* m = windows_.MenuOf(top);
  if (!m) return false;
  // The message is posted whether or not the menu holds the command, as
  // WM_COMMAND would be; the trace names the entry when there is one.
  std::string caption;
  // The trace is written even when the id is unknown; the return value tells whether a leaf entry
  // had it.
  const bool known = HasCommand(*m, id, caption);
  nlohmann::json f = {{"action", "command"}, {"window", text::ToUtf8(windows_.Title(top))}, {"command", id}};
  if (known) f["caption"] = text::ToUtf8(caption);
  trace_.Emit("control", std::move(f));
  return known;
}

}  // namespace kx::sim
