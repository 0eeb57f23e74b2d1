// The controls and menus of other programs through the accessibility bus
// (AT-SPI, libatspi), which GTK, Qt, LibreOffice and the browsers serve.
//
// A top-level window of the window manager is matched to its accessible
// frame by process id and title (the frame of that process whose name is
// the title; the process's only frame when the title matches none). Its
// controls are the frame's descendants, depth first.
//
// A control's class name is its role mapped to the Win32 class a macro
// author knows (RoleClassName); roles without one keep the AT-SPI role name
// ("filler", "panel"). Text goes through EditableText and Text, clicks and
// ticks through Action ("click", else "activate", "toggle", "press", else the
// first action), entries and tabs through Selection, scroll positions
// through Value, the focus through Component. A menu command's id is a
// stable number from the item's position: 10000 a + 100 b + c, a, b and c
// being the 1-based positions on the first, second and third level (0 for a
// level it does not reach; positions past 99 get no id).
//
// What the bus cannot do does nothing: enabling or disabling another
// program's control, its input method, the wheel, and dates of controls
// that are no text field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/windows.h"

namespace kx::platform::linux_os {

// The Win32 class of an AT-SPI role name ("push button" -> "Button"); the
// role name itself when there is none.
std::string RoleClassName(const std::string& roleName);

class AtspiControls : public platform::Controls {
 public:
  // `windows` gives the process and title of a top-level window.
  explicit AtspiControls(platform::Windows& windows);
  ~AtspiControls() override;
  AtspiControls(const AtspiControls&) = delete;
  AtspiControls& operator=(const AtspiControls&) = delete;

  // Whether the accessibility bus answers; `error` says why not.
  static bool Probe(std::string& error);

  std::vector<platform::ControlInfo> Enumerate(platform::WindowHandle top) override;
  std::string Text(platform::ControlHandle c) override;
  int Checked(platform::ControlHandle c) override;
  bool IsEnabled(platform::ControlHandle c) override;
  bool SetText(platform::ControlHandle c, const std::string& text) override;
  void Focus(platform::ControlHandle c) override;
  void ButtonDown(platform::ControlHandle c) override;
  void ButtonUp(platform::ControlHandle c) override;
  void SetChecked(platform::ControlHandle c, int state) override;
  void Enable(platform::ControlHandle, bool) override {}
  bool SelectItem(platform::ControlHandle c, int index, bool notify) override;
  void SetEditSelection(platform::ControlHandle c, int start, int end) override;
  bool SelectTab(platform::ControlHandle c, int index) override;
  bool SetDate(platform::ControlHandle c, const platform::WallTime& t) override;
  void Scroll(platform::ControlHandle c, bool vertical, int position) override;
  void Wheel(platform::ControlHandle, int) override {}
  void SetImeOpen(platform::ControlHandle, bool) override {}
  std::vector<platform::MenuEntry> Menu(platform::WindowHandle top) override;
  bool PostCommand(platform::WindowHandle top, int id) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace kx::platform::linux_os
