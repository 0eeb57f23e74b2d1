// The simulated desktop: pointer, keyboard and clipboard that record every
// synthetic event to the trace.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/sim/trace.h"
#include "platform/vk_keysyms.h"

namespace kx::sim {

// A window that answers WindowFromPoint: its screen rectangle (right and
// bottom exclusive) and its text. The first window that holds a point is
// the one under it.
struct SimPointWindow {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string text;  // CP932
};

struct SimConfig {
  int screenWidth = 1920;
  int screenHeight = 1080;
  platform::Point cursor{0, 0};
  bool hasClipboard = false;
  std::string clipboard;  // CP932
  std::string user = "user";
  std::string computer = "kestrix-sim";
  int doubleClickTime = 500;
  std::vector<SimPointWindow> pointWindows;  // none: no window under any point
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
  platform::Point ScreenToClientAt(int x, int y) override;
  void SendMessageToFocus(uint32_t msg, uint32_t wparam, uint32_t lparam) override;
  void PasteAtCaret() override;
  bool WindowTextAt(int x, int y, std::string& cp932) override;

  // Clipboard
  bool GetText(std::string& cp932) override;
  void SetText(const std::string& cp932) override;
  // Traced as {"op":"clipboard","image":[width,height]}.
  bool SetImage(const platform::BgrImage& picture) override;

  const SimConfig& Config() const { return config_; }
  bool KeyDown(int vk) const;
  bool ImeOpen() const { return imeOpen_; }
  // Adds a window on top of the others.
  void AddPointWindow(SimPointWindow w) { config_.pointWindows.insert(config_.pointWindows.begin(), std::move(w)); }
  // Lets another model of the desktop's windows answer which window is under
  // a point, in place of pointWindows.
  void SetWindowLookup(std::function<std::optional<SimPointWindow>(int x, int y)> lookup) {
    windowLookup_ = std::move(lookup);
  }

 private:
  std::optional<SimPointWindow> WindowAt(int x, int y) const;

  SimConfig config_;
  Trace& trace_;
  platform::Point cursor_;
  std::map<int, bool> down_;
  std::map<int, bool> toggled_;
  bool imeOpen_ = false;
  std::function<std::optional<SimPointWindow>(int x, int y)> windowLookup_;
};

// The simulated keyboard layout (Japanese 106/109, platform/vk_keysyms.h):
// VkKeyScanA and MapVirtualKeyA answers (docs/simulated-keyboard.md).
using platform::Jp106MapVirtualKey;
using platform::Jp106VkKeyScan;

}  // namespace kx::sim
