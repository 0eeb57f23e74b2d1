// The simulated desktop: pointer, keyboard and clipboard that record every
// synthetic event to the trace.
#pragma once

#include <map>
#include <string>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/sim/trace.h"

namespace kx::sim {

struct SimConfig {
  int screenWidth = 1920;
  int screenHeight = 1080;
  platform::Point cursor{0, 0};
  bool hasClipboard = false;
  std::string clipboard;   // CP932
  std::string user = "user";
  std::string computer = "kestrix-sim";
  int doubleClickTime = 500;
};

class SimDesktop : public platform::Input, public platform::Clipboard {
 public:
  SimDesktop(SimConfig config, Trace& trace);

  // Input
  void KeyEvent(int vk, int scan, uint32_t flags) override;
  int16_t KeyState(int vk) override;
  int16_t VkKeyScan(unsigned char ch) override;
  unsigned MapVirtualKey(unsigned code, unsigned mapType) override;
  void PostChar(const std::string& cp932Char) override;
  bool SetImeOpen(bool open) override;
  void SetCursorPos(int x, int y) override;
  platform::Point CursorPos() override { return cursor_; }
  void MouseEvent(uint32_t flags, int dx, int dy, int data) override;
  int DoubleClickTime() override { return config_.doubleClickTime; }
  platform::Point ScreenToClientAt(int x, int y) override { return {x, y}; }

  // Clipboard
  bool GetText(std::string& cp932) override;
  void SetText(const std::string& cp932) override;

  const SimConfig& Config() const { return config_; }
  bool KeyDown(int vk) const;
  bool ImeOpen() const { return imeOpen_; }

 private:
  SimConfig config_;
  Trace& trace_;
  platform::Point cursor_;
  std::map<int, bool> down_;
  std::map<int, bool> toggled_;
  bool imeOpen_ = false;
};

// The simulated keyboard layout (Japanese 106/109): VkKeyScanA and
// MapVirtualKeyA answers.
int16_t Jp106VkKeyScan(unsigned char ch);
unsigned Jp106MapVirtualKey(unsigned code, unsigned mapType);

}  // namespace kx::sim
