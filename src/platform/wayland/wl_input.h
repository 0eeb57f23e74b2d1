// Synthetic input on a wlroots compositor: a virtual keyboard
// (zwp_virtual_keyboard_v1) that uploads its own keymap and a virtual
// pointer (zwlr_virtual_pointer_v1). Private to platform/wayland.
//
// Keys: the keyboard's keymap is ours, so nobody else's keys are remapped.
// It holds the keys of the Japanese 106/109 layout for the virtual keys,
// and a block of spare keycodes that take any character a text needs
// (Japanese, half-width katakana, "①"); a new keymap is uploaded when the
// coming characters need spares, several characters at once.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/wayland/wl_conn.h"
#include "platform/windows.h"

namespace kx::wayland {

class WaylandInput : public platform::Input {
 public:
  // `windows` (may be null) answers the window under a point.
  WaylandInput(Conn& conn, platform::Windows* windows);
  ~WaylandInput() override;

  void KeyEvent(int vk, int scan, uint32_t flags) override;
  int16_t KeyState(int vk) override;
  int16_t VkKeyScan(unsigned char ch) override;
  unsigned MapVirtualKey(unsigned code, unsigned mapType) override;
  void PostChar(const std::string& cp932Char) override;
  void AnnounceText(std::string_view cp932) override;
  bool SetImeOpen(bool open) override;
  void SetCursorPos(int x, int y) override;
  platform::Point CursorPos() override;
  void MouseEvent(uint32_t flags, int dx, int dy, int data) override;
  int DoubleClickTime() override;
  platform::Point ScreenToClientAt(int x, int y) override;
  void SendMessageToFocus(uint32_t msg, uint32_t wparam, uint32_t lparam) override;
  void PasteAtCaret() override;
  bool WindowTextAt(int x, int y, std::string& cp932) override;

  // Types one character given as a Unicode code point.
  void TypeCodePoint(uint32_t cp);
  // Sends the queued key events now. Key events leave in batches, and the
  // loop sends what is queued at every turn; a caller that waits for a
  // program to read the keys without turning the loop flushes first.
  void Flush();

 private:
  friend class WaylandInputTest;
  // How many keymaps have been uploaded.
  int KeymapUploads() const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::wayland
