/*
 * Simulates the keyboard, the mouse cursor, point-to-window lookup and the clipboard from the
 * scenario configuration, keeping key and clipboard state in memory and writing actions to the
 * trace. Key events update the down and toggle maps that KeyState reads back. Window lookups use a
 * supplied callback when one is set, and otherwise the configured rectangles.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cctype>

#include "text/cp932.h"

namespace kx::sim {

SimDesktop::SimDesktop(SimConfig config, Trace& trace)
    : config_(std::move(config)), trace_(trace), cursor_(config_.cursor) {}

void SimDesktop::KeyEvent(int vk, int scan, uint32_t flags) {
  const bool up = (flags & platform::kKeyUp) != 0;
  if (trace_.Listening())
    trace_.Emit("key", {{"vk", vk}, {"up", up}, {"ext", (flags & platform::kKeyExtended) != 0}, {"scan", scan}});
  // The toggle flips only on a press of a key that is not already down, so auto-repeated presses
  // leave it unchanged.
  if (!up && !down_[vk]) toggled_[vk] = !toggled_[vk];
  down_[vk] = !up;
}

bool SimDesktop::KeyDown(int vk) const {
  auto it = down_.find(vk);
  return it != down_.end() && it->second;
}

int16_t SimDesktop::KeyState(int vk) {
  int16_t s = 0;
  // The high bit marks down and the low bit marks toggled, the layout of GetKeyState.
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
  if (trace_.Listening()) trace_.Emit("char", {{"text", text::ToUtf8(cp932Char)}});
}

bool SimDesktop::SetImeOpen(bool open) {
  imeOpen_ = open;
  trace_.Emit("ime", {{"open", open}});
  return true;
}

void SimDesktop::SetCursorPos(int x, int y) {
  // Clamped to the screen: with a width of 1024, x = 2000 becomes 1023 and x = -5 becomes 0.
  x = std::max(0, std::min(x, config_.screenWidth - 1));
  y = std::max(0, std::min(y, config_.screenHeight - 1));
  cursor_ = {x, y};
  if (trace_.Listening()) trace_.Emit("cursor", {{"x", x}, {"y", y}});
}

void SimDesktop::MouseEvent(uint32_t flags, int dx, int dy, int data) {
  if (trace_.Listening()) trace_.Emit("mouse", {{"flags", flags}, {"data", data}, {"dx", dx}, {"dy", dy}});
}

std::optional<SimPointWindow> SimDesktop::WindowAt(int x, int y) const {
  if (windowLookup_) return windowLookup_(x, y);
  // Rectangles are half-open, and the first listed one containing the point wins.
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
    // A lead byte counts as two bytes unless it is the last byte; with a lead byte at offset 510
    // the copy stops at 510 rather than splitting the pair.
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
  // Setting text makes the clipboard non-empty, so later GetText calls return it.
  config_.hasClipboard = true;
  config_.clipboard = cp932;
  trace_.Emit("clipboard", {{"text", text::ToUtf8(cp932)}});
}

bool SimDesktop::SetImage(const platform::BgrImage& picture) {
  // Only the picture's size is traced; the image is not stored, so GetText is unaffected.
  trace_.Emit("clipboard", {{"image", {picture.width, picture.height}}});
  return true;
}

}  // namespace kx::sim
