#include <string>

#include "platform/hotkeys.h"
#include "text/case.h"

namespace kx::platform {
namespace {

struct Named {
  const char* name;  // lower case
  int vk;
};
constexpr Named kNamed[] = {
    {"bksp", 0x08},   {"backspace", 0x08}, {"tab", 0x09},      {"enter", 0x0D}, {"return", 0x0D},
    {"esc", 0x1B},    {"escape", 0x1B},    {"space", 0x20},    {"pgup", 0x21},  {"pageup", 0x21},
    {"pgdn", 0x22},   {"pgdown", 0x22},    {"pagedown", 0x22}, {"end", 0x23},   {"home", 0x24},
    {"left", 0x25},   {"up", 0x26},        {"right", 0x27},    {"down", 0x28},  {"ins", 0x2D},
    {"insert", 0x2D}, {"del", 0x2E},       {"delete", 0x2E},   {"pause", 0x13}, {"print", 0x2C},
};

// A keypad key after "Num " or "Num+": a digit or an operator.
int KeypadVk(std::string_view k) {
  if (k.size() != 1) return 0;
  const char c = k[0];
  if (c >= '0' && c <= '9') return 0x60 + (c - '0');
  switch (c) {
    case '*':
      return 0x6A;
    case '+':
      return 0x6B;
    case '-':
      return 0x6D;
    case '.':
      return 0x6E;
    case '/':
      return 0x6F;
    default:
      return 0;
  }
}

int KeyVk(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return c;
    if (c >= '0' && c <= '9') return c;
    return 0;
  }
  const std::string lower = text::LowerCaseAscii(std::string(key));
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
    int n = 0;
    for (size_t i = 1; i < lower.size(); ++i) {
      if (lower[i] < '0' || lower[i] > '9') return 0;
      n = n * 10 + (lower[i] - '0');
    }
    return n >= 1 && n <= 24 ? 0x70 + n - 1 : 0;
  }
  for (const Named& n : kNamed)
    if (lower == n.name) return n.vk;
  if (lower.rfind("num ", 0) == 0 || lower.rfind("num+", 0) == 0) return KeypadVk(std::string_view(lower).substr(4));
  return 0;
}

}  // namespace

std::optional<KeyCombo> ParseShortcutText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  KeyCombo combo;
  for (;;) {
    // The key itself may be "+" only on the keypad ("Num+" followed by
    // "+"), which the key parser takes whole.
    const std::string lower = text::LowerCaseAscii(std::string(text));
    bool* flag = nullptr;
    size_t len = 0;
    if (lower.rfind("shift+", 0) == 0) {
      flag = &combo.shift;
      len = 6;
    } else if (lower.rfind("ctrl+", 0) == 0) {
      flag = &combo.ctrl;
      len = 5;
    } else if (lower.rfind("alt+", 0) == 0) {
      flag = &combo.alt;
      len = 4;
    }
    if (!flag || text.size() == len) break;
    if (*flag) return std::nullopt;  // a modifier named twice
    *flag = true;
    text.remove_prefix(len);
  }
  combo.vk = KeyVk(text);
  if (combo.vk == 0) return std::nullopt;
  return combo;
}

std::string ShortcutText(const KeyCombo& key) {
  std::string s;
  if (key.shift) s += "Shift+";
  if (key.ctrl) s += "Ctrl+";
  if (key.alt) s += "Alt+";
  const int vk = key.vk;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return s + static_cast<char>(vk);
  if (vk >= 0x70 && vk <= 0x87) return s + "F" + std::to_string(vk - 0x70 + 1);
  if (vk >= 0x60 && vk <= 0x69) return s + "Num " + static_cast<char>('0' + vk - 0x60);
  for (const auto& [vkOf, name] : {std::pair{0x6A, "Num *"},
                                   {0x6B, "Num +"},
                                   {0x6D, "Num -"},
                                   {0x6E, "Num ."},
                                   {0x6F, "Num /"},
                                   {0x08, "BkSp"},
                                   {0x09, "Tab"},
                                   {0x0D, "Enter"},
                                   {0x1B, "Esc"},
                                   {0x20, "Space"},
                                   {0x21, "PgUp"},
                                   {0x22, "PgDn"},
                                   {0x23, "End"},
                                   {0x24, "Home"},
                                   {0x25, "Left"},
                                   {0x26, "Up"},
                                   {0x27, "Right"},
                                   {0x28, "Down"},
                                   {0x2D, "Ins"},
                                   {0x2E, "Del"},
                                   {0x13, "Pause"},
                                   {0x2C, "Print"}})
    if (vk == vkOf) return s + name;
  return s + "#" + std::to_string(vk);
}

}  // namespace kx::platform
