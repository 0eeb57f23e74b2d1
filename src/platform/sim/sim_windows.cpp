#include "platform/sim/sim_windows.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/sim/json_values.h"
#include "platform/sim/sim_clock.h"
#include "text/cp932.h"

namespace kx::sim {

using platform::WindowHandle;

SimWindowSpec ParseSimWindow(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("a scenario window must be an object");
  SimWindowSpec w;
  try {
    w.title = j.value("title", std::string());
    w.className = j.value("class", std::string());
    w.visible = j.value("visible", true);
    w.minimized = j.value("minimized", false);
    w.maximized = j.value("maximized", false);
    w.hung = j.value("hung", false);
    if (j.contains("pid")) w.pid = static_cast<int>(ScenarioInt(j["pid"], "window pid", 0, 4194304));
    w.own = j.value("own", std::string());
    w.image = j.value("image", std::string());
    if (j.contains("controls")) w.controls = ParseSimControls(j["controls"]);
    if (j.contains("menu")) w.menu = ParseSimMenu(j["menu"]);
    if (j.contains("rect")) {
      const auto& r = j["rect"];
      if (!r.is_array() || r.size() != 4)
        throw std::runtime_error("a scenario window's \"rect\" must be [left, top, width, height]");
      w.rect = {ScenarioCoord(r[0], "window left"), ScenarioCoord(r[1], "window top"),
                ScenarioCoord(r[2], "window width"), ScenarioCoord(r[3], "window height")};
    }
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("a scenario window has a value of the wrong type: ") + e.what());
  }
  if (!w.own.empty() && w.own != "main" && w.own != "app")
    throw std::runtime_error("a scenario window's \"own\" must be \"main\" or \"app\"");
  return w;
}

std::vector<SimWindowSpec> ParseSimWindows(const nlohmann::json& j) {
  if (!j.is_array()) throw std::runtime_error("scenario \"windows\" must be a list");
  std::vector<SimWindowSpec> out;
  for (const auto& w : j) out.push_back(ParseSimWindow(w));
  return out;
}

std::vector<SimEvent> ParseSimEvents(const nlohmann::json& j) {
  if (!j.is_array()) throw std::runtime_error("scenario \"events\" must be a list");
  std::vector<SimEvent> out;
  for (const auto& e : j) {
    if (!e.is_object() || !e.contains("at"))
      throw std::runtime_error("a scenario event needs \"at\": a non-negative number of milliseconds");
    SimEvent ev;
    ev.at = ScenarioInt(e["at"], "event time", 0, INT64_MAX / 2);
    try {
      if (e.contains("open")) {
        ev.kind = SimEvent::Open;
        ev.window = ParseSimWindow(e["open"]);
      } else if (e.contains("close")) {
        ev.kind = SimEvent::Close;
        ev.text = e["close"].get<std::string>();
      } else if (e.contains("clipboard")) {
        ev.kind = SimEvent::Clipboard;
        ev.text = e["clipboard"].get<std::string>();
      } else if (e.contains("write")) {
        ev.kind = SimEvent::Write;
        const auto& w = e["write"];
        ev.path = w.at("path").get<std::string>();
        ev.text = w.value("text", std::string());
      } else if (e.contains("screen")) {
        ev.kind = SimEvent::Screen;
        ev.path = e["screen"].get<std::string>();
      } else {
        throw std::runtime_error(
            "a scenario event needs one of \"open\", \"close\", \"clipboard\", \"write\", \"screen\"");
      }
    } catch (const nlohmann::json::exception& ex) {
      throw std::runtime_error(std::string("a scenario event has a value of the wrong type: ") + ex.what());
    }
    out.push_back(std::move(ev));
  }
  return out;
}

SimWindows::SimWindows(const std::vector<SimWindowSpec>& windows, Trace& trace) : trace_(trace) {
  // Opened bottom first so that the list keeps its order.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) Open(*it);
  foreground_ = 0;
  PickForeground();
}

WindowHandle SimWindows::Open(const SimWindowSpec& spec) {
  Win w;
  w.handle = next_++;
  w.title = text::ToCp932(spec.title);
  w.className = text::ToCp932(spec.className);
  w.visible = spec.visible;
  w.minimized = spec.minimized;
  w.maximized = spec.maximized && !spec.minimized;
  w.hung = spec.hung;
  w.rect = spec.rect;
  w.pid = spec.pid != 0 ? spec.pid : nextPid_++;
  w.image = spec.image;
  w.controls = spec.controls;
  for (SimControl& c : w.controls) c.info.handle = next_++;
  w.menu = spec.menu;
  z_.insert(z_.begin(), w.handle);
  wins_[w.handle] = w;
  if (spec.own == "main") ownMain_ = w.handle;
  if (spec.own == "app") ownApp_ = w.handle;
  if (w.visible && !w.minimized) foreground_ = w.handle;
  return w.handle;
}

bool SimWindows::CloseByTitle(const std::string& titleUtf8) {
  const std::string t = text::ToCp932(titleUtf8);
  for (WindowHandle h : z_) {
    if (wins_[h].title == t) {
      Remove(h);
      return true;
    }
  }
  return false;
}

void SimWindows::SetTitle(WindowHandle w, const std::string& titleUtf8) {
  if (Win* win = Get(w)) win->title = text::ToCp932(titleUtf8);
}

std::string SimWindows::ImageOf(WindowHandle w) {
  const Win* win = Get(w);
  return win ? win->image : std::string();
}

std::vector<SimControl>* SimWindows::ControlsOf(WindowHandle w) {
  Win* win = Get(w);
  return win ? &win->controls : nullptr;
}

std::vector<platform::MenuEntry>* SimWindows::MenuOf(WindowHandle w) {
  Win* win = Get(w);
  return win ? &win->menu : nullptr;
}

void SimWindows::SetHung(WindowHandle w, bool hung) {
  if (Win* p = Get(w)) p->hung = hung;
}

SimWindows::Win* SimWindows::Get(WindowHandle w) {
  auto it = wins_.find(w);
  return it == wins_.end() ? nullptr : &it->second;
}

void SimWindows::Emit(const Win& w, const char* action) {
  trace_.Emit("window", {{"action", action}, {"title", text::ToUtf8(w.title)}, {"class", text::ToUtf8(w.className)}});
}

void SimWindows::Raise(WindowHandle w) {
  auto it = std::find(z_.begin(), z_.end(), w);
  if (it == z_.end() || it == z_.begin()) return;
  z_.erase(it);
  z_.insert(z_.begin(), w);
}

void SimWindows::Remove(WindowHandle w) {
  z_.erase(std::remove(z_.begin(), z_.end(), w), z_.end());
  wins_.erase(w);
  if (ownMain_ == w) ownMain_ = 0;
  if (ownApp_ == w) ownApp_ = 0;
  if (foreground_ == w) {
    foreground_ = 0;
    PickForeground();
  }
}

void SimWindows::PickForeground() {
  if (foreground_ != 0) return;
  for (WindowHandle h : z_) {
    const Win& x = wins_[h];
    if (x.visible && !x.minimized) {
      foreground_ = h;
      return;
    }
  }
}

std::vector<WindowHandle> SimWindows::TopLevelWindows() {
  return z_;
}

std::string SimWindows::Title(WindowHandle w) {
  const Win* p = Get(w);
  return p ? p->title : std::string();
}

std::string SimWindows::ClassName(WindowHandle w) {
  const Win* p = Get(w);
  return p ? p->className : std::string();
}

bool SimWindows::IsVisible(WindowHandle w) {
  const Win* p = Get(w);
  return p && p->visible;
}

bool SimWindows::IsMinimized(WindowHandle w) {
  const Win* p = Get(w);
  return p && p->minimized;
}

bool SimWindows::IsMaximized(WindowHandle w) {
  const Win* p = Get(w);
  return p && p->maximized;
}

platform::WindowRect SimWindows::Rect(WindowHandle w) {
  const Win* p = Get(w);
  return p ? p->rect : platform::WindowRect{};
}

int SimWindows::ProcessId(WindowHandle w) {
  const Win* p = Get(w);
  return p ? p->pid : 0;
}

WindowHandle SimWindows::Find(const std::optional<std::string>& className, const std::optional<std::string>& title) {
  for (WindowHandle h : z_) {
    const Win& x = wins_[h];
    if (className && x.className != *className) continue;
    if (title && x.title != *title) continue;
    return h;
  }
  return 0;
}

bool SimWindows::SetForeground(WindowHandle w) {
  Win* p = Get(w);
  if (!p) return false;
  Emit(*p, "activate");
  if (p->hung) return false;  // a hung window does not take the focus
  foreground_ = w;
  Raise(w);
  return true;
}

void SimWindows::BringToTop(WindowHandle w) {
  if (Get(w) && !Get(w)->hung) Raise(w);
}

void SimWindows::Show(WindowHandle w, platform::ShowCommand command) {
  Win* p = Get(w);
  if (!p) return;
  switch (command) {
    case platform::kSwHide:
      Emit(*p, "hide");
      p->visible = false;
      if (foreground_ == w) {
        foreground_ = 0;
        PickForeground();
      }
      return;
    case platform::kSwShow:
      Emit(*p, "show");
      p->visible = true;
      return;
    case platform::kSwShowMinimized:
    case platform::kSwMinimize:
      Emit(*p, "minimize");
      p->visible = true;
      p->minimized = true;
      if (foreground_ == w) {
        foreground_ = 0;
        PickForeground();
      }
      return;
    case platform::kSwShowMaximized:
      Emit(*p, "maximize");
      p->visible = true;
      p->minimized = false;
      p->maximized = true;
      foreground_ = w;
      Raise(w);
      return;
    case platform::kSwShowNormal:
      Emit(*p, "restore");
      p->visible = true;
      p->minimized = false;
      p->maximized = false;
      foreground_ = w;
      Raise(w);
      return;
    case platform::kSwRestore:
      Emit(*p, "restore");
      p->visible = true;
      if (p->minimized)
        p->minimized = false;
      else
        p->maximized = false;
      foreground_ = w;
      Raise(w);
      return;
  }
}

void SimWindows::Move(WindowHandle w, const platform::WindowRect& rect) {
  Win* p = Get(w);
  if (!p) return;
  trace_.Emit("window", {{"action", "move"},
                         {"title", text::ToUtf8(p->title)},
                         {"class", text::ToUtf8(p->className)},
                         {"rect", {rect.left, rect.top, rect.width, rect.height}}});
  p->rect = rect;
  p->visible = true;
  Raise(w);
}

void SimWindows::RestoreCommand(WindowHandle w) {
  Win* p = Get(w);
  if (!p || p->hung) return;
  Emit(*p, "restore");
  p->minimized = false;
}

void SimWindows::Close(WindowHandle w) {
  Win* p = Get(w);
  if (!p) return;
  Emit(*p, "close");
  if (p->hung) return;  // the request waits in the hung program's queue
  Remove(w);
}

void SimWindows::Quit(WindowHandle w) {
  Win* p = Get(w);
  if (!p) return;
  Emit(*p, "quit");
  if (p->hung) return;  // the quit message waits in the hung program's queue
  const int pid = p->pid;
  std::vector<WindowHandle> gone;
  for (WindowHandle h : z_)
    if (wins_[h].pid == pid) gone.push_back(h);
  for (WindowHandle g : gone) Remove(g);
}

bool SimWindows::Responds(WindowHandle w, int) {
  const Win* p = Get(w);
  // SMTO_ABORTIFHUNG: a hung window is given up at once.
  return p && !p->hung;
}

void ScheduleSimEvents(const std::vector<SimEvent>& events, SimClock& clock, SimWindows& windows,
                       platform::Clipboard& clipboard) {
  for (const SimEvent& e : events) {
    clock.At(e.at, [e, &windows, &clipboard] {
      switch (e.kind) {
        case SimEvent::Open:
          windows.Open(e.window);
          break;
        case SimEvent::Close:
          windows.CloseByTitle(e.text);
          break;
        case SimEvent::Clipboard:
          clipboard.SetText(text::ToCp932(e.text));
          break;
        case SimEvent::Write: {
          std::ofstream f(e.path, std::ios::binary | std::ios::trunc);
          const std::string bytes = text::ToCp932(e.text);
          f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
          break;
        }
        case SimEvent::Screen:
          break;  // the simulated screen schedules its own
      }
    });
  }
}

}  // namespace kx::sim
