#include "platform/vk_keysyms.h"

#include <cctype>

namespace kx::platform {
namespace {

struct VkSym {
  int vk;
  uint32_t sym;
};

// Virtual keys that are not letters or digits, by keysym. The first row of
// a virtual key is the one pressed; later rows only name keys (scan -> vk).
constexpr VkSym kVkSyms[] = {
    {0x03, 0xff6b},  // Break
    {0x08, 0xff08},  // BackSpace
    {0x09, 0xff09},  // Tab
    {0x0C, 0xff0b},  // Clear
    {0x0D, 0xff0d},  // Return
    {0x10, 0xffe1},  // Shift_L
    {0x11, 0xffe3},  // Control_L
    {0x12, 0xffe9},  // Alt_L
    {0x13, 0xff13},  // Pause
    {0x14, 0xffe5},  // Caps_Lock
    {0x19, 0xff2a},  // Zenkaku_Hankaku
    {0x1B, 0xff1b},  // Escape
    {0x1C, 0xff23},  // Henkan_Mode
    {0x1D, 0xff22},  // Muhenkan
    {0x20, 0x0020},  // space
    {0x21, 0xff55},  // Prior
    {0x22, 0xff56},  // Next
    {0x23, 0xff57},  // End
    {0x24, 0xff50},  // Home
    {0x25, 0xff51},  // Left
    {0x26, 0xff52},  // Up
    {0x27, 0xff53},  // Right
    {0x28, 0xff54},  // Down
    {0x29, 0xff60},  // Select
    {0x2A, 0xff61},  // Print
    {0x2B, 0xff62},  // Execute
    {0x2C, 0xff61},  // Print
    {0x2D, 0xff63},  // Insert
    {0x2E, 0xffff},  // Delete
    {0x2F, 0xff6a},  // Help
    {0x5B, 0xffeb},  // Super_L
    {0x5C, 0xffec},  // Super_R
    {0x5D, 0xff67},  // Menu
    {0x60, 0xffb0},  // KP_0
    {0x61, 0xffb1},  // KP_1
    {0x62, 0xffb2},  // KP_2
    {0x63, 0xffb3},  // KP_3
    {0x64, 0xffb4},  // KP_4
    {0x65, 0xffb5},  // KP_5
    {0x66, 0xffb6},  // KP_6
    {0x67, 0xffb7},  // KP_7
    {0x68, 0xffb8},  // KP_8
    {0x69, 0xffb9},  // KP_9
    {0x6A, 0xffaa},  // KP_Multiply
    {0x6B, 0xffab},  // KP_Add
    {0x6C, 0xffac},  // KP_Separator
    {0x6D, 0xffad},  // KP_Subtract
    {0x6E, 0xffae},  // KP_Decimal
    {0x6F, 0xffaf},  // KP_Divide
    {0x90, 0xff7f},  // Num_Lock
    {0x91, 0xff14},  // Scroll_Lock
    {0xA0, 0xffe1},  // Shift_L
    {0xA1, 0xffe2},  // Shift_R
    {0xA2, 0xffe3},  // Control_L
    {0xA3, 0xffe4},  // Control_R
    {0xA4, 0xffe9},  // Alt_L
    {0xA5, 0xffea},  // Alt_R
    {0xBA, 0x003b},  // semicolon
    {0xBB, 0x003d},  // equal
    {0xBC, 0x002c},  // comma
    {0xBD, 0x002d},  // minus
    {0xBE, 0x002e},  // period
    {0xBF, 0x002f},  // slash
    {0xC0, 0x0060},  // grave
    {0xDB, 0x005b},  // bracketleft
    {0xDC, 0x005c},  // backslash
    {0xDD, 0x005d},  // bracketright
    {0xDE, 0x0027},  // apostrophe
    {0xE2, 0x003c},  // less
    {0xF0, 0xff30},  // Eisu_toggle
    {0xF2, 0xff27},  // Hiragana_Katakana
    {0xF3, 0xff2a},  // Zenkaku_Hankaku
    {0xF4, 0xff2a},  // Zenkaku_Hankaku
    // Keys of a Japanese keymap, by their unshifted symbols.
    {0xBA, 0x003a},  // colon
    {0xBB, 0x003b},  // semicolon
    {0xC0, 0x0040},  // at
    {0xDE, 0x005e},  // asciicircum
    {0xE2, 0x005c},  // backslash
    {0xDC, 0x00a5},  // yen
    {0x12, 0xffe7},  // Meta_L
    {0x12, 0xfe03},  // ISO_Level3_Shift
    {0x0D, 0xff8d},  // KP_Enter
    {0x2E, 0xff9f},  // KP_Delete
    {0x2D, 0xff9e},  // KP_Insert
    {0x24, 0xff95},  // KP_Home
    {0x23, 0xff9c},  // KP_End
    {0x21, 0xff9a},  // KP_Prior
    {0x22, 0xff9b},  // KP_Next
    {0x25, 0xff96},  // KP_Left
    {0x26, 0xff97},  // KP_Up
    {0x27, 0xff98},  // KP_Right
    {0x28, 0xff99},  // KP_Down
};

// Keysym ranges the functions below spell out.
constexpr uint32_t kSymA = 0x41, kSymZ = 0x5a, kSymLowerA = 0x61, kSymLowerZ = 0x7a;
constexpr uint32_t kSym0 = 0x30, kSym9 = 0x39;
constexpr uint32_t kSymF1 = 0xffbe, kSymF24 = 0xffd5;
constexpr uint32_t kSymKpEnter = 0xff8d;
constexpr uint32_t kSymShiftL = 0xffe1, kSymShiftR = 0xffe2, kSymControlL = 0xffe3, kSymControlR = 0xffe4;
constexpr uint32_t kSymMetaL = 0xffe7, kSymAltL = 0xffe9, kSymAltR = 0xffea, kSymLevel3Shift = 0xfe03;

// Linux input keycodes (X keycode - 8) above 0x58 and their set-1 scan codes.
struct CodeScan {
  int code;
  unsigned scan;
};
constexpr CodeScan kHighCodes[] = {
    {85, 0x29},  {89, 0x73},  {92, 0x79},  {93, 0x70},  {94, 0x7B},  {96, 0x1C},  {97, 0x1D},  {98, 0x35},
    {99, 0x54},  {100, 0x38}, {102, 0x47}, {103, 0x48}, {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F},
    {108, 0x50}, {109, 0x51}, {110, 0x52}, {111, 0x53}, {119, 0x45}, {124, 0x7D}, {125, 0x5B}, {126, 0x5C},
    {127, 0x5D}, {183, 0x64}, {184, 0x65}, {185, 0x66}, {186, 0x67}, {187, 0x68}, {188, 0x69}, {189, 0x6A},
    {190, 0x6B}, {191, 0x6C}, {192, 0x6D}, {193, 0x6E}, {194, 0x76},
};

}  // namespace

uint32_t KeysymOfVk(int vk, bool extended) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<uint32_t>(std::tolower(vk));
  if (vk >= '0' && vk <= '9') return static_cast<uint32_t>(vk);
  if (vk >= 0x70 && vk <= 0x87) return kSymF1 + static_cast<uint32_t>(vk - 0x70);
  if (extended) {
    switch (vk) {
      case 0x0D:
        return kSymKpEnter;
      case 0x10:
        return kSymShiftR;
      case 0x11:
        return kSymControlR;
      case 0x12:
        return kSymAltR;
      default:
        break;
    }
  }
  for (const VkSym& r : kVkSyms)
    if (r.vk == vk) return r.sym;
  return 0;
}

int VkOfKeysym(uint32_t sym, bool leftRight) {
  if (sym >= kSymLowerA && sym <= kSymLowerZ) return static_cast<int>(sym - kSymLowerA + 'A');
  if (sym >= kSymA && sym <= kSymZ) return static_cast<int>(sym);
  if (sym >= kSym0 && sym <= kSym9) return static_cast<int>(sym);
  if (sym >= kSymF1 && sym <= kSymF24) return static_cast<int>(0x70 + (sym - kSymF1));
  if (!leftRight) {
    switch (sym) {
      case kSymShiftL:
      case kSymShiftR:
        return 0x10;
      case kSymControlL:
      case kSymControlR:
        return 0x11;
      case kSymAltL:
      case kSymAltR:
      case kSymMetaL:
      case kSymLevel3Shift:
        return 0x12;
      default:
        break;
    }
  }
  for (const VkSym& r : kVkSyms)
    if (r.sym == sym && !(r.vk >= 0x10 && r.vk <= 0x12)) return r.vk;
  return 0;
}

unsigned ScanOfKeycode(int keycode) {
  const int code = keycode - 8;
  if (code > 0 && code <= 0x58) return static_cast<unsigned>(code);
  for (const CodeScan& c : kHighCodes)
    if (c.code == code) return c.scan;
  return 0;
}

int KeycodeOfScan(unsigned scan, bool extended) {
  if (scan == 0) return 0;
  if (extended)
    for (const CodeScan& c : kHighCodes)
      if (c.scan == scan && c.code >= 96 && c.code <= 119) return c.code + 8;
  if (scan <= 0x58) return static_cast<int>(scan) + 8;
  for (const CodeScan& c : kHighCodes)
    if (c.scan == scan) return c.code + 8;
  return 0;
}

// --- the Japanese 106/109 layout ------------------------------------------
//
// docs/simulated-keyboard.md describes the layout (the simulated desktop's
// keyboard; the wlroots desktop's keymap is built from it). The keyboard is in its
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

}  // namespace kx::platform
