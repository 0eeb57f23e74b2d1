// The keyboard, mouse and clipboard of a platform that has none the engine
// may drive (a window system other than X11, no display). Every event goes
// nowhere and the clipboard is always empty; the platform set reports the
// capability as unavailable, and the steps that need it say so in the log
// instead of pretending to act.
#pragma once

#include "platform/clipboard.h"
#include "platform/input.h"

namespace kx::platform {

class UnavailableInput : public Input {
 public:
  void KeyEvent(int, int, uint32_t) override {}
  int16_t KeyState(int) override { return 0; }
  int16_t VkKeyScan(unsigned char) override { return -1; }
  unsigned MapVirtualKey(unsigned, unsigned) override { return 0; }
  void PostChar(const std::string&) override {}
  bool SetImeOpen(bool) override { return false; }
  void SetCursorPos(int, int) override {}
  Point CursorPos() override { return {}; }
  void MouseEvent(uint32_t, int, int, int) override {}
  int DoubleClickTime() override { return 500; }
  Point ScreenToClientAt(int x, int y) override { return {x, y}; }
  void SendMessageToFocus(uint32_t, uint32_t, uint32_t) override {}
  void PasteAtCaret() override {}
  bool WindowTextAt(int, int, std::string&) override { return false; }
};

class UnavailableClipboard : public Clipboard {
 public:
  bool GetText(std::string&) override { return false; }
  void SetText(const std::string&) override {}
};

}  // namespace kx::platform
