#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cctype>

#include "text/cp932.h"

namespace kx::sim {

SimDesktop::SimDesktop(SimConfig config, Trace& trace)
    : config_(std::move(config)), trace_(trace), cursor_(config_.cursor) {}

void SimDesktop::KeyEvent(int vk, int scan, uint32_t flags) {
  (void)scan;
  const bool up = (flags & platform::kKeyUp) != 0;
  trace_.Emit("key", {{"vk", vk}, {"up", up}, {"ext", (flags & platform::kKeyExtended) != 0}});
  if (!up && !down_[vk]) toggled_[vk] = !toggled_[vk];
  down_[vk] = !up;
}

bool SimDesktop::KeyDown(int vk) const {
  auto it = down_.find(vk);
  return it != down_.end() && it->second;
}

int16_t SimDesktop::KeyState(int vk) {
  int16_t s = 0;
  if (KeyDown(vk)) s = static_cast<int16_t>(s | static_cast<int16_t>(0x8000));
  auto it = toggled_.find(vk);
  if (it != toggled_.end() && it->second) s = static_cast<int16_t>(s | 1);
  return s;
}

int16_t SimDesktop::VkKeyScan(unsigned char ch) { return Jp106VkKeyScan(ch); }

unsigned SimDesktop::MapVirtualKey(unsigned code, unsigned mapType) { return Jp106MapVirtualKey(code, mapType); }

void SimDesktop::PostChar(const std::string& cp932Char) { trace_.Emit("char", {{"text", text::ToUtf8(cp932Char)}}); }

bool SimDesktop::SetImeOpen(bool open) {
  imeOpen_ = open;
  trace_.Emit("ime", {{"open", open}});
  return true;
}

void SimDesktop::SetCursorPos(int x, int y) {
  x = std::max(0, std::min(x, config_.screenWidth - 1));
  y = std::max(0, std::min(y, config_.screenHeight - 1));
  cursor_ = {x, y};
  trace_.Emit("cursor", {{"x", x}, {"y", y}});
}

void SimDesktop::MouseEvent(uint32_t flags, int dx, int dy, int data) {
  trace_.Emit("mouse", {{"flags", flags}, {"data", data}, {"dx", dx}, {"dy", dy}});
}

bool SimDesktop::GetText(std::string& cp932) {
  if (!config_.hasClipboard) return false;
  cp932 = config_.clipboard;
  return true;
}

void SimDesktop::SetText(const std::string& cp932) {
  config_.hasClipboard = true;
  config_.clipboard = cp932;
  trace_.Emit("clipboard", {{"text", text::ToUtf8(cp932)}});
}

// --- the Japanese 106/109 layout ------------------------------------------

int16_t Jp106VkKeyScan(unsigned char ch) {
  auto k = [](int vk, int shift) { return static_cast<int16_t>((shift << 8) | vk); };
  if (ch >= 'a' && ch <= 'z') return k(std::toupper(ch), 0);
  if (ch >= 'A' && ch <= 'Z') return k(ch, 1);
  if (ch >= '0' && ch <= '9') return k(ch, 0);
  switch (ch) {
    case '!': return k('1', 1);
    case '"': return k('2', 1);
    case '#': return k('3', 1);
    case '$': return k('4', 1);
    case '%': return k('5', 1);
    case '&': return k('6', 1);
    case '\'': return k('7', 1);
    case '(': return k('8', 1);
    case ')': return k('9', 1);
    case '-': return k(0xBD, 0);
    case '=': return k(0xBD, 1);
    case '^': return k(0xDE, 0);
    case '~': return k(0xDE, 1);
    case '\\': return k(0xDC, 0);
    case '|': return k(0xDC, 1);
    case '@': return k(0xC0, 0);
    case '`': return k(0xC0, 1);
    case '[': return k(0xDB, 0);
    case '{': return k(0xDB, 1);
    case ';': return k(0xBB, 0);
    case '+': return k(0xBB, 1);
    case ':': return k(0xBA, 0);
    case '*': return k(0xBA, 1);
    case ']': return k(0xDD, 0);
    case '}': return k(0xDD, 1);
    case ',': return k(0xBC, 0);
    case '<': return k(0xBC, 1);
    case '.': return k(0xBE, 0);
    case '>': return k(0xBE, 1);
    case '/': return k(0xBF, 0);
    case '?': return k(0xBF, 1);
    case '_': return k(0xE2, 1);
    case ' ': return k(0x20, 0);
    case '\r': return k(0x0D, 0);
    case '\n': return k(0x0D, 2);
    case '\t': return k(0x09, 0);
    case '\b': return k(0x08, 0);
    case 0x1B: return k(0x1B, 0);
    default: return -1;
  }
}

unsigned Jp106MapVirtualKey(unsigned code, unsigned mapType) {
  // Scan codes of set 1 for the virtual keys of the layout.
  struct Row {
    unsigned vk, scan;
  };
  static const Row kRows[] = {
      {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38}, {0x13, 0x45},
      {0x14, 0x3A}, {0x15, 0x70}, {0x19, 0x29}, {0x1B, 0x01}, {0x1C, 0x79}, {0x1D, 0x7B}, {0x20, 0x39},
      {0x21, 0x49}, {0x22, 0x51}, {0x23, 0x4F}, {0x24, 0x47}, {0x25, 0x4B}, {0x26, 0x48}, {0x27, 0x4D},
      {0x28, 0x50}, {0x2C, 0x37}, {0x2D, 0x52}, {0x2E, 0x53}, {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03},
      {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A},
      {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22},
      {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31},
      {0x4F, 0x18}, {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16},
      {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C}, {0x5B, 0x5B}, {0x5C, 0x5C},
      {0x5D, 0x5D}, {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C},
      {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A},
      {0x6E, 0x53}, {0x6F, 0x35}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F},
      {0x75, 0x40}, {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
      {0x90, 0x45}, {0x91, 0x46}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x1D}, {0xA4, 0x38},
      {0xA5, 0x38}, {0xBA, 0x28}, {0xBB, 0x27}, {0xBC, 0x33}, {0xBD, 0x0C}, {0xBE, 0x34}, {0xBF, 0x35},
      {0xC0, 0x1A}, {0xDB, 0x1B}, {0xDC, 0x7D}, {0xDD, 0x2B}, {0xDE, 0x0D}, {0xE2, 0x73}, {0xF0, 0x3A},
      {0xF2, 0x70}, {0xF3, 0x29}, {0xF4, 0x29},
  };
  for (const Row& r : kRows) {
    if (mapType == 0 && r.vk == code) return r.scan;
    if (mapType == 1 && r.scan == code) return r.vk;
  }
  return 0;
}

}  // namespace kx::sim
