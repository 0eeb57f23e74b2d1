// Synthetic keyboard and mouse input, in the vocabulary of virtual-key codes,
// keybd_event / mouse_event flags and screen pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::platform {

// keybd_event flags.
inline constexpr uint32_t kKeyExtended = 0x0001;
inline constexpr uint32_t kKeyUp = 0x0002;

// mouse_event flags.
inline constexpr uint32_t kMouseLeftDown = 0x0002;
inline constexpr uint32_t kMouseLeftUp = 0x0004;
inline constexpr uint32_t kMouseRightDown = 0x0008;
inline constexpr uint32_t kMouseRightUp = 0x0010;
inline constexpr uint32_t kMouseMiddleDown = 0x0020;
inline constexpr uint32_t kMouseMiddleUp = 0x0040;
inline constexpr uint32_t kMouseXDown = 0x0080;
inline constexpr uint32_t kMouseXUp = 0x0100;
inline constexpr uint32_t kMouseWheel = 0x0800;

// Virtual keys used by the engine itself.
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;
inline constexpr int kVkMenu = 0x12;

struct Point {
  int x = 0;
  int y = 0;
};

class Input {
 public:
  virtual ~Input() = default;

  // keybd_event(vk, scan, flags).
  virtual void KeyEvent(int vk, int scan, uint32_t flags) = 0;
  // GetKeyState: bit 0x8000 down, bit 0x0001 toggled (lock keys).
  virtual int16_t KeyState(int vk) = 0;
  // VkKeyScanA: low byte the virtual key, high byte the shift state
  // (1 Shift, 2 Ctrl, 4 Alt); -1 when the layout cannot produce the character.
  virtual int16_t VkKeyScan(unsigned char ch) = 0;
  // MapVirtualKeyA(code, mapType).
  virtual unsigned MapVirtualKey(unsigned code, unsigned mapType) = 0;
  // Delivers one character (CP932, one or two bytes) to the focused control
  // as a character message, without key events.
  virtual void PostChar(const std::string& cp932Char) = 0;
  // A hint before a key string is typed: its text (CP932). A desktop that
  // must prepare keys for characters its layout lacks may prepare several
  // at once. Nothing by default.
  virtual void AnnounceText(std::string_view /*cp932*/) {}
  // Opens or closes the input method of the focused window; false when the
  // desktop has none.
  virtual bool SetImeOpen(bool open) = 0;

  // SetCursorPos / GetCursorPos.
  virtual void SetCursorPos(int x, int y) = 0;
  virtual Point CursorPos() = 0;
  // mouse_event(flags, dx, dy, data).
  virtual void MouseEvent(uint32_t flags, int dx, int dy, int data) = 0;
  // GetDoubleClickTime, milliseconds.
  virtual int DoubleClickTime() = 0;
  // The screen point converted to the client coordinates of the window under
  // it (WindowFromPoint + ScreenToClient); the point itself when none.
  virtual Point ScreenToClientAt(int x, int y) = 0;

  // SendMessageA(msg, wParam, lParam) to the control that has the keyboard
  // focus in the foreground window (used for the Enter key-down message).
  virtual void SendMessageToFocus(uint32_t msg, uint32_t wparam, uint32_t lparam) = 0;
  // WM_PASTE to the window under the caret of the focused control.
  virtual void PasteAtCaret() = 0;
  // WindowFromPoint + WM_GETTEXT: the title or text of the window under the
  // screen point (CP932, at most 511 bytes); false when there is no window.
  virtual bool WindowTextAt(int x, int y, std::string& cp932) = 0;
};

// Window messages the engine sends.
inline constexpr uint32_t kWmKeyDown = 0x0100;
inline constexpr uint32_t kWmPaste = 0x0302;

}  // namespace kx::platform
