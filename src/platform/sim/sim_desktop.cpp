#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cctype>

#include "text/cp932.h"

namespace kx::sim {

SimDesktop::SimDesktop(SimConfig config, Trace& trace)
    : config_(std::move(config)), trace_(trace), cursor_(config_.cursor) {}

void SimDesktop::KeyEvent(int vk, int scan, uint32_t flags) {
  const bool up = (flags & platform::kKeyUp) != 0;
  trace_.Emit("key", {{"vk", vk}, {"up", up}, {"ext", (flags & platform::kKeyExtended) != 0}, {"scan", scan}});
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

int16_t SimDesktop::VkKeyScan(unsigned char ch) {
  return Jp106VkKeyScan(ch);
}

unsigned SimDesktop::MapVirtualKey(unsigned code, unsigned mapType) {
  return Jp106MapVirtualKey(code, mapType);
}

void SimDesktop::PostChar(const std::string& cp932Char) {
  trace_.Emit("char", {{"text", text::ToUtf8(cp932Char)}});
}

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

std::optional<SimPointWindow> SimDesktop::WindowAt(int x, int y) const {
  if (windowLookup_) return windowLookup_(x, y);
  for (const SimPointWindow& w : config_.pointWindows)
    if (x >= w.left && x < w.right && y >= w.top && y < w.bottom) return w;
  return std::nullopt;
}

platform::Point SimDesktop::ScreenToClientAt(int x, int y) {
  const std::optional<SimPointWindow> w = WindowAt(x, y);
  if (!w) return {x, y};
  return {x - w->left, y - w->top};
}

void SimDesktop::SendMessageToFocus(uint32_t msg, uint32_t wparam, uint32_t lparam) {
  trace_.Emit("message", {{"msg", msg}, {"wparam", wparam}, {"lparam", lparam}});
}

void SimDesktop::PasteAtCaret() {
  trace_.Emit("message", {{"msg", platform::kWmPaste}, {"wparam", 0}, {"lparam", 0}});
}

bool SimDesktop::WindowTextAt(int x, int y, std::string& cp932) {
  const std::optional<SimPointWindow> w = WindowAt(x, y);
  if (!w) return false;
  // WM_GETTEXT into a 512-byte buffer: at most 511 bytes, never half a
  // double-byte character.
  size_t n = 0;
  while (n < w->text.size()) {
    size_t step = text::IsLeadByte(static_cast<unsigned char>(w->text[n])) && n + 1 < w->text.size() ? 2 : 1;
    if (n + step > 511) break;
    n += step;
  }
  cp932 = w->text.substr(0, n);
  return true;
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

bool SimDesktop::SetImage(const platform::BgrImage& picture) {
  trace_.Emit("clipboard", {{"image", {picture.width, picture.height}}});
  return true;
}

// --- the Japanese 106/109 layout ------------------------------------------
//
// docs/simulated-keyboard.md describes the layout. The keyboard is in its
// roman (non-kana) mode: half-width katakana and other bytes that no key
// produces answer -1.

int16_t Jp106VkKeyScan(unsigned char ch) {
  auto k = [](int vk, int shift) { return static_cast<int16_t>((shift << 8) | vk); };
  if (ch >= 'a' && ch <= 'z') return k(std::toupper(ch), 0);
  if (ch >= 'A' && ch <= 'Z') return k(ch, 1);
  if (ch >= '0' && ch <= '9') return k(ch, 0);
  switch (ch) {
    case '!':
      return k('1', 1);
    case '"':
      return k('2', 1);
    case '#':
      return k('3', 1);
    case '$':
      return k('4', 1);
    case '%':
      return k('5', 1);
    case '&':
      return k('6', 1);
    case '\'':
      return k('7', 1);
    case '(':
      return k('8', 1);
    case ')':
      return k('9', 1);
    case '-':
      return k(0xBD, 0);
    case '=':
      return k(0xBD, 1);
    case '^':
      return k(0xDE, 0);
    case '~':
      return k(0xDE, 1);
    case '\\':
      return k(0xDC, 0);  // the yen key; the ro key (0xE2) gives it too
    case '|':
      return k(0xDC, 1);
    case '@':
      return k(0xC0, 0);
    case '`':
      return k(0xC0, 1);
    case '[':
      return k(0xDB, 0);
    case '{':
      return k(0xDB, 1);
    case ';':
      return k(0xBB, 0);
    case '+':
      return k(0xBB, 1);
    case ':':
      return k(0xBA, 0);
    case '*':
      return k(0xBA, 1);
    case ']':
      return k(0xDD, 0);
    case '}':
      return k(0xDD, 1);
    case ',':
      return k(0xBC, 0);
    case '<':
      return k(0xBC, 1);
    case '.':
      return k(0xBE, 0);
    case '>':
      return k(0xBE, 1);
    case '/':
      return k(0xBF, 0);
    case '?':
      return k(0xBF, 1);
    case '_':
      return k(0xE2, 1);
    case ' ':
      return k(0x20, 0);
    case '\b':
      return k(0x08, 0);
    case '\t':
      return k(0x09, 0);
    case '\r':
      return k(0x0D, 0);
    case '\n':
      return k(0x0D, 2);  // Ctrl+Enter
    case 0x1B:
      return k(0x1B, 0);
    case 0x7F:
      return k(0x08, 2);  // Ctrl+Backspace
    default:
      return -1;
  }
}

namespace {

struct ScanRow {
  unsigned vk, scan;
};

// Virtual key -> scan code (set 1, without the E0 prefix of extended keys).
constexpr ScanRow kScanRows[] = {
    {0x03, 0x46}, {0x08, 0x0E}, {0x09, 0x0F}, {0x0C, 0x4C}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38},
    {0x13, 0x45}, {0x14, 0x3A}, {0x15, 0x70}, {0x19, 0x29}, {0x1B, 0x01}, {0x1C, 0x79}, {0x1D, 0x7B}, {0x20, 0x39},
    {0x21, 0x49}, {0x22, 0x51}, {0x23, 0x4F}, {0x24, 0x47}, {0x25, 0x4B}, {0x26, 0x48}, {0x27, 0x4D}, {0x28, 0x50},
    {0x2C, 0x54}, {0x2D, 0x52}, {0x2E, 0x53}, {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05},
    {0x35, 0x06}, {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A}, {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E},
    {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22}, {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25},
    {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18}, {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F},
    {0x54, 0x14}, {0x55, 0x16}, {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C}, {0x5B, 0x5B},
    {0x5C, 0x5C}, {0x5D, 0x5D}, {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C},
    {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53},
    {0x6F, 0x35}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40}, {0x76, 0x41},
    {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58}, {0x7C, 0x64}, {0x7D, 0x65}, {0x7E, 0x66},
    {0x7F, 0x67}, {0x80, 0x68}, {0x81, 0x69}, {0x82, 0x6A}, {0x83, 0x6B}, {0x84, 0x6C}, {0x85, 0x6D}, {0x86, 0x6E},
    {0x87, 0x76}, {0x90, 0x45}, {0x91, 0x46}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x1D}, {0xA4, 0x38},
    {0xA5, 0x38}, {0xBA, 0x28}, {0xBB, 0x27}, {0xBC, 0x33}, {0xBD, 0x0C}, {0xBE, 0x34}, {0xBF, 0x35}, {0xC0, 0x1A},
    {0xDB, 0x1B}, {0xDC, 0x7D}, {0xDD, 0x2B}, {0xDE, 0x0D}, {0xE2, 0x73}, {0xF0, 0x3A}, {0xF2, 0x70}, {0xF3, 0x29},
    {0xF4, 0x29},
};

// Scan codes shared by several virtual keys: the key that a scan code maps
// back to (the keypad's navigation keys, the left modifiers, the JP keys).
constexpr ScanRow kScanPreferred[] = {
    {0x10, 0x2A}, {0x10, 0x36}, {0x11, 0x1D}, {0x12, 0x38}, {0x90, 0x45}, {0x91, 0x46}, {0xF0, 0x3A}, {0xF2, 0x70},
    {0xF3, 0x29}, {0x24, 0x47}, {0x26, 0x48}, {0x21, 0x49}, {0x25, 0x4B}, {0x0C, 0x4C}, {0x27, 0x4D}, {0x23, 0x4F},
    {0x28, 0x50}, {0x22, 0x51}, {0x2D, 0x52}, {0x2E, 0x53}, {0x6A, 0x37}, {0xBF, 0x35}, {0x0D, 0x1C},
};

unsigned ScanToVk(unsigned scan) {
  for (const ScanRow& r : kScanPreferred)
    if (r.scan == scan) return r.vk;
  for (const ScanRow& r : kScanRows)
    if (r.scan == scan) return r.vk;
  return 0;
}

}  // namespace

unsigned Jp106MapVirtualKey(unsigned code, unsigned mapType) {
  switch (mapType) {
    case 0:
      for (const ScanRow& r : kScanRows)
        if (r.vk == code) return r.scan;
      return 0;
    case 1:
      return ScanToVk(code);
    case 2: {
      if (code >= 0x60 && code <= 0x69) return '0' + (code - 0x60);
      switch (code) {
        case 0x6A:
          return '*';
        case 0x6B:
          return '+';
        case 0x6D:
          return '-';
        case 0x6E:
          return '.';
        case 0x6F:
          return '/';
        case 0xE2:
          return '\\';  // the ro key
        default:
          break;
      }
      if (code >= 'A' && code <= 'Z') return code;  // letters answer in upper case
      for (unsigned ch = 1; ch < 0x80; ++ch)
        if (ch != '\n' && static_cast<uint16_t>(Jp106VkKeyScan(static_cast<unsigned char>(ch))) == code) return ch;
      return 0;
    }
    case 3:
      switch (code) {
        case 0x2A:
          return 0xA0;
        case 0x36:
          return 0xA1;
        case 0x1D:
          return 0xA2;
        case 0x38:
          return 0xA4;
        default:
          return ScanToVk(code);
      }
    default:
      return 0;
  }
}

}  // namespace kx::sim
