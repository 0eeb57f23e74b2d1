// Another program's controls and menus: the child controls of a top-level
// window, read and driven directly instead of through the mouse and the
// keyboard, and the window's menu commands.
//
// Texts cross this interface as CP932 bytes. A control's class name is the
// Win32 class a macro author knows ("Edit", "Button", "ComboBox", ...); an
// implementation maps its own kinds of controls onto those names. A handle
// of 0 is "no control"; operations on a control that no longer exists do
// nothing and answer false or an empty value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/windows.h"

namespace kx::platform {

using ControlHandle = uint64_t;

// What the enumeration reads of one control.
struct ControlInfo {
  ControlHandle handle = 0;
  std::string className;  // CP932
  std::string text;       // CP932, the window text (WM_GETTEXT)
  int checked = 0;        // BM_GETCHECK: 0 unticked, 1 ticked, 2 indeterminate
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> items;  // combo and list box entries
  int selected = -1;               // the selected entry, -1 none
  std::vector<std::string> tabs;   // tab captions
  int selectedTab = -1;
  bool hasDate = false;  // a date picker: `date` holds its value
  WallTime date;
  int id = 0;  // GetDlgCtrlID
};

// One entry of a window's menu: a command (id >= 0) or a submenu (id -1).
struct MenuEntry {
  std::string caption;  // CP932
  int id = -1;
  std::vector<MenuEntry> children;
};

class Controls {
 public:
  virtual ~Controls() = default;

  // Every descendant control of the top-level window `top`, in the
  // platform's enumeration order (EnumChildWindows).
  virtual std::vector<ControlInfo> Enumerate(WindowHandle top) = 0;
  // Live reads of one control.
  virtual std::string Text(ControlHandle c) = 0;
  virtual int Checked(ControlHandle c) = 0;
  virtual bool IsEnabled(ControlHandle c) = 0;

  // WM_SETTEXT.
  virtual bool SetText(ControlHandle c, const std::string& text) = 0;
  // WM_SETFOCUS.
  virtual void Focus(ControlHandle c) = 0;
  // WM_LBUTTONDOWN and WM_LBUTTONUP posted to the control; the caller holds
  // the button in between for the click length.
  virtual void ButtonDown(ControlHandle c) = 0;
  virtual void ButtonUp(ControlHandle c) = 0;
  // BM_SETCHECK.
  virtual void SetChecked(ControlHandle c, int state) = 0;
  // EnableWindow.
  virtual void Enable(ControlHandle c, bool enable) = 0;
  // Selects entry `index` of a combo or list box (CB_SETCURSEL); with
  // `notify` the owner hears of it (CBN_SELCHANGE to the top-level window).
  virtual bool SelectItem(ControlHandle c, int index, bool notify) = 0;
  // CB_SETEDITSEL: the text selection of a combo box's edit field.
  virtual void SetEditSelection(ControlHandle c, int start, int end) = 0;
  // TCM_SETCURSEL followed by the TCN_SELCHANGE notification.
  virtual bool SelectTab(ControlHandle c, int index) = 0;
  // DTM_SETSYSTEMTIME followed by the DTN_DATETIMECHANGE notification.
  virtual bool SetDate(ControlHandle c, const WallTime& t) = 0;
  // WM_VSCROLL / WM_HSCROLL with SB_THUMBPOSITION.
  virtual void Scroll(ControlHandle c, bool vertical, int position) = 0;
  // WM_MOUSEWHEEL of `notches` (positive turns up).
  virtual void Wheel(ControlHandle c, int notches) = 0;
  // The input method of the control's window.
  virtual void SetImeOpen(ControlHandle c, bool open) = 0;

  // The menu of the top-level window, by position, up to three levels.
  virtual std::vector<MenuEntry> Menu(WindowHandle top) = 0;
  // WM_COMMAND with the command id; false when the window has no such command.
  virtual bool PostCommand(WindowHandle top, int id) = 0;
};

}  // namespace kx::platform
