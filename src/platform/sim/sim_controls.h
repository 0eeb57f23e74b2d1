// The child controls and menus of the simulated windows, and the control
// operations on them (each written to the trace).
//
// Scenario keys of a window (all optional):
//   "controls": [ {"class": "Edit", "text": "...", "checked": false,
//                  "enabled": true, "visible": true, "id": 1001,
//                  "items": ["a", "b"], "selected": 0,
//                  "tabs": ["General", "View"], "tab": 0,
//                  "date": "YYYY-MM-DDTHH:MM:SS",
//                  "children": [ {control}, ... ]}, ... ]
//       in enumeration order; "children" are enumerated right after their
//       parent (depth first). A control with "checked" toggles when clicked
//       (an automatic check box).
//   "menu": [ {"caption": "File", "items": [ {"caption": "Open", "id": 101} ]} ]
//       entries with "items" are submenus (id -1), the others commands.
//
// Trace: {"op":"control","action":..,"window":title,"class":..,"id":..}
// with "text" (settext), "state" (check), "enabled" (enable), "index" and
// "notify" (select), "start"/"end" (editsel), "index" (tab), "date" (date),
// "vertical"/"position" (scroll), "notches" (wheel), "open" (ime); focus,
// down and up carry nothing more. A menu command is {"op":"control",
// "action":"command","window":title,"command":id}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/controls.h"

namespace kx::sim {

class SimWindows;
class Trace;

// A control of the scenario (texts CP932) with its state.
struct SimControl {
  platform::ControlInfo info;
  bool checkable = false;  // toggles when clicked
  bool down = false;       // the left button is held on it
};

// Readers of the scenario keys; throw std::runtime_error. Handles are given
// when the window opens.
std::vector<SimControl> ParseSimControls(const nlohmann::json& j);
std::vector<platform::MenuEntry> ParseSimMenu(const nlohmann::json& j);

class SimControls : public platform::Controls {
 public:
  SimControls(SimWindows& windows, Trace& trace) : windows_(windows), trace_(trace) {}

  std::vector<platform::ControlInfo> Enumerate(platform::WindowHandle top) override;
  std::string Text(platform::ControlHandle c) override;
  int Checked(platform::ControlHandle c) override;
  bool IsEnabled(platform::ControlHandle c) override;
  bool SetText(platform::ControlHandle c, const std::string& text) override;
  void Focus(platform::ControlHandle c) override;
  void ButtonDown(platform::ControlHandle c) override;
  void ButtonUp(platform::ControlHandle c) override;
  void SetChecked(platform::ControlHandle c, int state) override;
  void Enable(platform::ControlHandle c, bool enable) override;
  bool SelectItem(platform::ControlHandle c, int index, bool notify) override;
  void SetEditSelection(platform::ControlHandle c, int start, int end) override;
  bool SelectTab(platform::ControlHandle c, int index) override;
  bool SetDate(platform::ControlHandle c, const platform::WallTime& t) override;
  void Scroll(platform::ControlHandle c, bool vertical, int position) override;
  void Wheel(platform::ControlHandle c, int notches) override;
  void SetImeOpen(platform::ControlHandle c, bool open) override;
  std::vector<platform::MenuEntry> Menu(platform::WindowHandle top) override;
  bool PostCommand(platform::WindowHandle top, int id) override;

 private:
  SimControl* Get(platform::ControlHandle c, platform::WindowHandle* owner = nullptr);
  void Emit(platform::ControlHandle c, const char* action, nlohmann::json fields = nlohmann::json::object());

  SimWindows& windows_;
  Trace& trace_;
};

}  // namespace kx::sim
