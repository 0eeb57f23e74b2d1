#include "platform/wayland/wl_input.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <set>

#include "platform/vk_keysyms.h"
#include "text/cp932.h"

namespace kx::wayland {
namespace {

// Keycodes of the keymap (xkb keycodes: the Linux input code + 8). Spare
// keycodes stay at or below 255: clients that pass keys on to X (Xwayland)
// know no higher ones.
constexpr int kMinKeycode = 9;
constexpr int kMaxKeycode = 255;

// Real modifiers and their bits in the masks of the modifiers request.
constexpr uint32_t kModShift = 1u << 0;
constexpr uint32_t kModLock = 1u << 1;
constexpr uint32_t kModControl = 1u << 2;
constexpr uint32_t kModMod1 = 1u << 3;  // Alt
constexpr uint32_t kModMod2 = 1u << 4;  // Num Lock
constexpr uint32_t kModMod4 = 1u << 6;  // Super

// The modifier a keysym sets while its key is down; the lock it toggles.
uint32_t ModifierOfSym(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
      return kModShift;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
      return kModControl;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
      return kModMod1;
    case XKB_KEY_Super_L:
    case XKB_KEY_Super_R:
      return kModMod4;
    default:
      return 0;
  }
}
uint32_t LockOfSym(xkb_keysym_t sym) {
  return sym == XKB_KEY_Caps_Lock ? kModLock : sym == XKB_KEY_Num_Lock ? kModMod2 : 0;
}

// Virtual keys whose key carries the E0 prefix: their scan codes are shared
// with keypad or other keys.
bool ExtendedVk(int vk) {
  switch (vk) {
    case 0x13:  // Pause
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x2C:  // Print
    case 0x2D:
    case 0x2E:
    case 0x6F:  // keypad /
    case 0xA3:  // right Control
    case 0xA5:  // right Alt
      return true;
    default:
      return false;
  }
}

// The code points of a UTF-8 text.
std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

// The keysym that types a code point (control characters by their keys).
xkb_keysym_t SymOfCodePoint(uint32_t cp) {
  switch (cp) {
    case '\b':
      return XKB_KEY_BackSpace;
    case '\t':
      return XKB_KEY_Tab;
    case '\r':
    case '\n':
      return XKB_KEY_Return;
    case 0x1B:
      return XKB_KEY_Escape;
    case 0x7F:
      return XKB_KEY_Delete;
    default:
      break;
  }
  if (cp < 0x20) return XKB_KEY_NoSymbol;
  return xkb_utf32_to_keysym(cp);
}

uint32_t NowMs() {
  return static_cast<uint32_t>(Conn::MonotonicMs());
}

// Relative moves and wheel turns are cut to this size, far past any screen,
// so that wl_fixed values and positions stay inside an int.
constexpr int kMaxDelta = 1 << 20;

}  // namespace

struct WaylandInput::Impl {
  // One key of the keymap: its symbols on the levels without and with Shift.
  struct Key {
    xkb_keysym_t base = XKB_KEY_NoSymbol;
    xkb_keysym_t shifted = XKB_KEY_NoSymbol;
  };

  Impl(Conn& c, platform::Windows* w) : conn(c), windows(w) {}

  Conn& conn;
  platform::Windows* windows;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;
  bool discreteAxis = false;  // the pointer takes axis_discrete (version 2)

  // The layout's keys by keycode, and the keycode of each virtual key.
  std::map<int, Key> keys;
  std::map<int, int> vkKeycode;
  // Spare keycodes (no key of the layout) and the symbols they hold now.
  std::vector<int> spare;
  std::map<int, xkb_keysym_t> spareHolds;
  std::map<xkb_keysym_t, int> spareOf;
  // When each spare keycode was last given a symbol or pressed (a counter
  // of events: 0 is never), and the ones pressed since the compositor last
  // confirmed it had handled everything sent.
  std::map<int, uint64_t> lastUse;
  uint64_t useClock = 0;
  std::set<int> pressedSinceSync;
  int uploads = 0;

  // What we hold down, our lock state, and GetKeyState's toggle bits.
  std::set<int> down;  // keycodes
  uint32_t locked = 0;
  std::map<int, bool> toggled;

  // Announced characters without a key of the layout, in order.
  std::vector<xkb_keysym_t> upcoming;
  size_t upcomingPos = 0;

  platform::Point cursor;
  int wheelRest = 0, hwheelRest = 0;
  // The pointer buttons we hold down.
  std::set<uint32_t> buttons;

  void BuildLayout();
  std::string KeymapText() const;
  void Upload();
  void Send();
  // Key events queued since the last Send, and how many make a batch.
  int unflushed = 0;
  static constexpr int kFlushEvery = 64;

  // The keycode and level (0, 1 with Shift) of a symbol on the layout's keys.
  std::pair<int, int> FindSym(xkb_keysym_t sym) const;
  // A keycode that gives `sym`: the layout's, else a spare one (uploading a
  // new keymap when needed); 0 when none can.
  int KeycodeFor(xkb_keysym_t sym, int* level);
  int MapSpares(xkb_keysym_t sym);
  void SendKey(int keycode, bool press);
  void SendModifiers();
  void PressRelease(int keycode, bool shift);
  void Chord(int modifierVk, int vk);

  void Motion(double x, double y);
  void Frame() { zwlr_virtual_pointer_v1_frame(pointer); }
};

void WaylandInput::Impl::BuildLayout() {
  // The keys of the virtual keys. The keypad, the lock keys and the
  // left/right modifiers first: scan codes they share with other virtual
  // keys (Clear, Break) stay theirs.
  std::vector<int> order;
  for (int vk = 0x60; vk <= 0x6F; ++vk) order.push_back(vk);
  for (int vk : {0x90, 0x91, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}) order.push_back(vk);
  for (int vk = 1; vk <= 0xFF; ++vk)
    if (std::find(order.begin(), order.end(), vk) == order.end()) order.push_back(vk);
  for (int vk : order) {
    const unsigned scan = platform::Jp106MapVirtualKey(static_cast<unsigned>(vk), 0);
    const int kc = platform::KeycodeOfScan(scan, ExtendedVk(vk));
    if (kc < kMinKeycode || kc > kMaxKeycode) continue;
    // The symbol: the unshifted character for keys that type one (letters
    // in lower case), else the key's own keysym.
    xkb_keysym_t sym = platform::KeysymOfVk(vk);
    if (sym < 0x100) {
      const unsigned ch = platform::Jp106MapVirtualKey(static_cast<unsigned>(vk), 2);
      if (ch >= 0x20 && ch < 0x7F) sym = static_cast<xkb_keysym_t>(std::tolower(static_cast<int>(ch)));
    }
    auto it = keys.find(kc);
    if (it == keys.end()) {
      if (sym == XKB_KEY_NoSymbol) continue;
      keys[kc].base = sym;
      vkKeycode[vk] = kc;
    } else if (sym == XKB_KEY_NoSymbol || it->second.base == sym) {
      vkKeycode[vk] = kc;  // another name of the key (0x10, VK_KANA)
    }
  }
  // The keypad's Enter.
  const int kpEnter = platform::KeycodeOfScan(0x1C, true);
  keys[kpEnter].base = XKB_KEY_KP_Enter;
  // The shifted characters.
  for (unsigned ch = 0x20; ch < 0x7F; ++ch) {
    const int16_t r = platform::Jp106VkKeyScan(static_cast<unsigned char>(ch));
    if (r == -1 || (r >> 8) != 1) continue;
    auto kc = vkKeycode.find(r & 0xFF);
    if (kc != vkKeycode.end()) keys[kc->second].shifted = ch;
  }
  for (int kc = kMinKeycode; kc <= kMaxKeycode; ++kc)
    if (!keys.count(kc)) spare.push_back(kc);
}

std::string WaylandInput::Impl::KeymapText() const {
  auto name = [](xkb_keysym_t sym) {
    char buf[64];
    if (xkb_keysym_get_name(sym, buf, sizeof buf) <= 0) return std::string("NoSymbol");
    return std::string(buf);
  };
  std::string keycodes, symbols;
  std::map<std::string, std::vector<int>> modmap;
  auto addKey = [&](int kc, const std::string& body) {
    const std::string id = "<K" + std::to_string(kc) + ">";
    keycodes += "  " + id + " = " + std::to_string(kc) + ";\n";
    symbols += "  key " + id + " { " + body + " };\n";
  };
  for (const auto& [kc, key] : keys) {
    std::string body;
    if (key.shifted == XKB_KEY_NoSymbol) {
      body = "type = \"ONE_LEVEL\", [ " + name(key.base) + " ]";
    } else {
      const bool alpha = xkb_keysym_to_upper(key.base) == key.shifted && key.base != key.shifted;
      body = std::string("type = \"") + (alpha ? "ALPHABETIC" : "TWO_LEVEL") + "\", [ " + name(key.base) + ", " +
             name(key.shifted) + " ]";
    }
    addKey(kc, body);
    const uint32_t mod = ModifierOfSym(key.base) | LockOfSym(key.base);
    const char* modName = mod == kModShift     ? "Shift"
                          : mod == kModLock    ? "Lock"
                          : mod == kModControl ? "Control"
                          : mod == kModMod1    ? "Mod1"
                          : mod == kModMod2    ? "Mod2"
                          : mod == kModMod4    ? "Mod4"
                                               : nullptr;
    if (modName) modmap[modName].push_back(kc);
  }
  // A character on a spare key is the character asked for: the type takes
  // Caps Lock in (a client applies the lock only to a level it leaves free).
  for (const auto& [kc, sym] : spareHolds) addKey(kc, "type = \"SPARE\", [ " + name(sym) + " ]");
  std::string text = "xkb_keymap {\nxkb_keycodes \"kx\" {\n  minimum = 8;\n  maximum = 255;\n" + keycodes +
                     "  indicator 1 = \"Caps Lock\";\n  indicator 2 = \"Num Lock\";\n};\n";
  text +=
      "xkb_types \"kx\" {\n"
      "  type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
      "  type \"SPARE\" { modifiers = Lock; map[Lock] = Level1; level_name[Level1] = \"Any\"; };\n"
      "  type \"TWO_LEVEL\" { modifiers = Shift; map[Shift] = Level2; level_name[Level1] = \"Base\"; "
      "level_name[Level2] = \"Shift\"; };\n"
      "  type \"ALPHABETIC\" { modifiers = Shift+Lock; map[Shift] = Level2; map[Lock] = Level2; "
      "level_name[Level1] = \"Base\"; level_name[Level2] = \"Caps\"; };\n"
      "};\n"
      "xkb_compat \"kx\" {\n"
      "  interpret Shift_L { action = SetMods(modifiers = Shift); };\n"
      "  interpret Shift_R { action = SetMods(modifiers = Shift); };\n"
      "  interpret Control_L { action = SetMods(modifiers = Control); };\n"
      "  interpret Control_R { action = SetMods(modifiers = Control); };\n"
      "  interpret Alt_L { action = SetMods(modifiers = Mod1); };\n"
      "  interpret Alt_R { action = SetMods(modifiers = Mod1); };\n"
      "  interpret Super_L { action = SetMods(modifiers = Mod4); };\n"
      "  interpret Super_R { action = SetMods(modifiers = Mod4); };\n"
      "  interpret Caps_Lock { action = LockMods(modifiers = Lock); };\n"
      "  interpret Num_Lock { action = LockMods(modifiers = Mod2); };\n"
      "  indicator \"Caps Lock\" { whichModState = locked; modifiers = Lock; };\n"
      "  indicator \"Num Lock\" { whichModState = locked; modifiers = Mod2; };\n"
      "};\n";
  text += "xkb_symbols \"kx\" {\n  name[Group1] = \"Japanese (106/109)\";\n" + symbols;
  for (const auto& [mod, kcs] : modmap) {
    text += "  modifier_map " + mod + " { ";
    for (size_t i = 0; i < kcs.size(); ++i) text += (i ? ", <K" : "<K") + std::to_string(kcs[i]) + ">";
    text += " };\n";
  }
  text += "};\n};\n";
  return text;
}

void WaylandInput::Impl::Upload() {
  if (!keyboard) return;
  const std::string text = KeymapText();
  // The size counts the closing NUL: the compositor reads the map as a string.
  const size_t size = text.size() + 1;
  const int fd = memfd_create("kx-keymap", MFD_CLOEXEC);
  if (fd < 0) return;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, text.c_str() + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == size)
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
  close(fd);
  ++uploads;
  // The compositor starts the new keymap with the held keys' modifiers
  // only: the locks are given again (the first time, the state at all).
  SendModifiers();
  Send();
}

void WaylandInput::Impl::Send() {
  // Every request leaves now; a full socket is waited out (the compositor
  // reads as it goes).
  unflushed = 0;
  if (conn.Broken()) return;
  wl_display* d = conn.display();
  for (int tries = 0; tries < 500; ++tries) {
    if (wl_display_flush(d) >= 0) return;
    if (errno != EAGAIN) return;
    pollfd p{conn.Fd(), POLLOUT, 0};
    poll(&p, 1, 10);
  }
}

std::pair<int, int> WaylandInput::Impl::FindSym(xkb_keysym_t sym) const {
  if (sym == XKB_KEY_NoSymbol) return {0, 0};
  for (const auto& [kc, key] : keys)
    if (key.base == sym) return {kc, 0};
  for (const auto& [kc, key] : keys)
    if (key.shifted == sym) return {kc, 1};
  return {0, 0};
}

int WaylandInput::Impl::KeycodeFor(xkb_keysym_t sym, int* level) {
  *level = 0;
  if (sym == XKB_KEY_NoSymbol) return 0;
  // Where the typing is in the announced text.
  for (size_t i = upcomingPos; i < upcoming.size() && i < upcomingPos + 64; ++i)
    if (upcoming[i] == sym) {
      upcomingPos = i + 1;
      break;
    }
  auto [kc, lv] = FindSym(sym);
  if (kc) {
    *level = lv;
    return kc;
  }
  auto held = spareOf.find(sym);
  if (held != spareOf.end()) return held->second;
  return MapSpares(sym);
}

int WaylandInput::Impl::MapSpares(xkb_keysym_t sym) {
  // The batch: this symbol and the announced ones after it that have no
  // key, each once, with where the text first needs them.
  constexpr size_t kNever = SIZE_MAX;
  std::vector<std::pair<xkb_keysym_t, size_t>> batch{{sym, 0}};
  for (size_t i = upcomingPos; i < upcoming.size() && batch.size() < spare.size(); ++i) {
    const xkb_keysym_t s = upcoming[i];
    if (spareOf.count(s) || std::any_of(batch.begin(), batch.end(), [s](const auto& b) { return b.first == s; }))
      continue;
    batch.emplace_back(s, i);
  }
  // The spares to give them: first those whose symbols the coming text no
  // longer needs (never-used, then the longest unused), then those it
  // needs latest; a spare is not taken for a symbol needed after its own.
  std::map<int, size_t> nextUse;
  for (int kc : spare) nextUse[kc] = kNever;
  for (size_t i = upcoming.size(); i-- > upcomingPos;) {
    auto h = spareOf.find(upcoming[i]);
    if (h != spareOf.end()) nextUse[h->second] = i;
  }
  std::vector<int> free;
  for (int kc : spare)
    if (!down.count(kc)) free.push_back(kc);
  std::stable_sort(free.begin(), free.end(), [&](int a, int b) {
    if (nextUse[a] != nextUse[b]) return nextUse[a] > nextUse[b];
    return lastUse[a] < lastUse[b];
  });
  size_t n = 0;
  while (n < batch.size() && n < free.size() &&
         (n == 0 || nextUse[free[n]] == kNever || nextUse[free[n]] > batch[n].second))
    ++n;
  if (n == 0) return 0;
  batch.resize(n);
  free.resize(n);
  // A client reads a key with the keymap it holds when it reads it, and it
  // gets a new keymap in order with the keys: once the compositor has
  // handled the presses of a keycode, they reach clients ahead of the map
  // that gives the keycode another symbol.
  bool reused = false;
  for (int kc : free) reused = reused || pressedSinceSync.count(kc) > 0;
  if (reused) {
    Send();
    conn.Roundtrip();
    pressedSinceSync.clear();
  }
  for (size_t b = 0; b < batch.size(); ++b) {
    const int kc = free[b];
    auto old = spareHolds.find(kc);
    if (old != spareHolds.end()) spareOf.erase(old->second);
    spareHolds[kc] = batch[b].first;
    spareOf[batch[b].first] = kc;
    lastUse[kc] = ++useClock;
  }
  Upload();
  return free[0];
}

void WaylandInput::Impl::SendKey(int keycode, bool press) {
  if (!keyboard || keycode < kMinKeycode) return;
  zwp_virtual_keyboard_v1_key(keyboard, NowMs(), static_cast<uint32_t>(keycode - 8),
                              press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  if (press)
    down.insert(keycode);
  else
    down.erase(keycode);
  if (spareHolds.count(keycode)) {
    lastUse[keycode] = ++useClock;
    pressedSinceSync.insert(keycode);
  }
  // The compositor takes the modifier state from the modifiers request
  // only, never from the keys: it follows every modifier or lock key.
  auto it = keys.find(keycode);
  const xkb_keysym_t sym = it != keys.end() ? it->second.base : XKB_KEY_NoSymbol;
  const uint32_t lock = LockOfSym(sym);
  if (press && lock) locked ^= lock;
  if (ModifierOfSym(sym) || lock) SendModifiers();
  // Key events leave in batches (the loop sends the rest at its next
  // turn). The compositor passes each batch it reads on to the focused
  // program in one piece; one piece per key would fill that program's
  // socket with small pieces while it is busy, and a wlroots compositor
  // disconnects a program whose socket is full.
  if (++unflushed >= kFlushEvery) Send();
}

void WaylandInput::Impl::SendModifiers() {
  uint32_t depressed = 0;
  for (int kc : down) {
    auto it = keys.find(kc);
    if (it != keys.end()) depressed |= ModifierOfSym(it->second.base);
  }
  zwp_virtual_keyboard_v1_modifiers(keyboard, depressed, 0, locked, 0);
}

void WaylandInput::Impl::PressRelease(int keycode, bool shift) {
  const int shiftKc = vkKeycode.count(0x10) ? vkKeycode[0x10] : 0;
  const bool shiftDown = std::any_of(
      down.begin(), down.end(), [this](int kc) { return keys.count(kc) && ModifierOfSym(keys[kc].base) == kModShift; });
  const bool press = shift && shiftKc && !shiftDown;
  if (press) SendKey(shiftKc, true);
  SendKey(keycode, true);
  SendKey(keycode, false);
  if (press) SendKey(shiftKc, false);
}

void WaylandInput::Impl::Chord(int modifierVk, int vk) {
  auto m = vkKeycode.find(modifierVk);
  auto k = vkKeycode.find(vk);
  if (m == vkKeycode.end() || k == vkKeycode.end()) return;
  SendKey(m->second, true);
  SendKey(k->second, true);
  SendKey(k->second, false);
  SendKey(m->second, false);
}

void WaylandInput::Impl::Motion(double x, double y) {
  const Output* o = conn.Primary();
  if (!pointer || !o) return;
  // Screen coordinates have the primary output at 0,0; the pointer moves
  // over the whole layout, whose extent makes a position one pixel.
  int lx = 0, ly = 0, lw = 0, lh = 0;
  conn.LayoutExtent(lx, ly, lw, lh);
  if (lw <= 0 || lh <= 0) return;
  cursor.x = std::clamp(static_cast<int>(x), lx - o->x, lx - o->x + lw - 1);
  cursor.y = std::clamp(static_cast<int>(y), ly - o->y, ly - o->y + lh - 1);
  zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), static_cast<uint32_t>(cursor.x + o->x - lx),
                                          static_cast<uint32_t>(cursor.y + o->y - ly), static_cast<uint32_t>(lw),
                                          static_cast<uint32_t>(lh));
  Frame();
}

WaylandInput::WaylandInput(Conn& conn, platform::Windows* windows) : impl_(std::make_unique<Impl>(conn, windows)) {
  Impl& m = *impl_;
  m.BuildLayout();
  if (conn.keyboardManager() && conn.seat()) {
    m.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(conn.keyboardManager(), conn.seat());
    // A keyboard takes no key before its first keymap.
    m.Upload();
  }
  if (conn.pointerManager()) {
    // Not bound to an output: sway moved a pointer made with one nowhere
    // (absolute motion mapped to the primary output never reached a
    // client), and this way every output is in reach.
    m.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(conn.pointerManager(), conn.seat());
    m.discreteAxis = m.pointer && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(m.pointer)) >= 2;
  }
  m.Send();
}

WaylandInput::~WaylandInput() {
  Impl& m = *impl_;
  if (m.keyboard) {
    // Nothing stays held down.
    for (int kc : std::vector<int>(m.down.begin(), m.down.end())) m.SendKey(kc, false);
    zwp_virtual_keyboard_v1_destroy(m.keyboard);
  }
  if (m.pointer) {
    for (uint32_t b : m.buttons)
      zwlr_virtual_pointer_v1_button(m.pointer, NowMs(), b, WL_POINTER_BUTTON_STATE_RELEASED);
    if (!m.buttons.empty()) m.Frame();
    zwlr_virtual_pointer_v1_destroy(m.pointer);
  }
  m.Send();
}

void WaylandInput::KeyEvent(int vk, int scan, uint32_t flags) {
  Impl& m = *impl_;
  const bool up = (flags & platform::kKeyUp) != 0;
  const bool extended = (flags & platform::kKeyExtended) != 0;
  int kc = 0;
  if (vk == 0) {
    kc = platform::KeycodeOfScan(static_cast<unsigned>(scan), extended);
    if (!m.keys.count(kc)) kc = 0;
  } else {
    // The extended flag picks the right-hand modifiers and the keypad's Enter.
    int named = vk;
    if (extended) named = vk == 0x10 ? 0xA1 : vk == 0x11 ? 0xA3 : vk == 0x12 ? 0xA5 : vk;
    if (extended && vk == 0x0D) {
      kc = platform::KeycodeOfScan(0x1C, true);
    } else {
      auto it = m.vkKeycode.find(named);
      if (it != m.vkKeycode.end()) kc = it->second;
    }
  }
  if (!kc) {
    // A virtual key the layout has no key for (Clear, Break, F13 ...): its
    // keysym on a spare keycode.
    const uint32_t sym = platform::KeysymOfVk(vk, extended);
    if (sym == 0) return;
    int level = 0;
    kc = m.KeycodeFor(sym, &level);
    if (!kc) return;
  }
  if (!up && !(KeyState(vk) & 0x8000)) m.toggled[vk] = !m.toggled[vk];
  m.SendKey(kc, !up);
  if (up && !extended && (vk == 0x10 || vk == 0x11 || vk == 0x12)) {
    // Shift, Ctrl or Alt let go without a side lets go of the right-hand
    // key too, if it is held (a stop releases every modifier it pressed).
    auto right = m.vkKeycode.find(vk == 0x10 ? 0xA1 : vk == 0x11 ? 0xA3 : 0xA5);
    if (right != m.vkKeycode.end() && right->second != kc && m.down.count(right->second))
      m.SendKey(right->second, false);
  }
}

int WaylandInput::KeymapUploads() const {
  return impl_->uploads;
}

int16_t WaylandInput::KeyState(int vk) {
  Impl& m = *impl_;
  int16_t state = 0;
  // The generic modifiers are down when either side is.
  std::vector<int> names{vk};
  if (vk == 0x10) names = {0x10, 0xA1};
  if (vk == 0x11) names = {0x11, 0xA3};
  if (vk == 0x12) names = {0x12, 0xA5};
  for (int n : names) {
    auto it = m.vkKeycode.find(n);
    if (it != m.vkKeycode.end() && m.down.count(it->second)) state = static_cast<int16_t>(0x8000);
  }
  // The lock keys answer our lock state; other keys toggle on every press.
  if (vk == 0x14 || vk == 0x90) {
    if (m.locked & (vk == 0x14 ? kModLock : kModMod2)) state = static_cast<int16_t>(state | 1);
    return state;
  }
  auto t = m.toggled.find(vk);
  if (t != m.toggled.end() && t->second) state = static_cast<int16_t>(state | 1);
  return state;
}

int16_t WaylandInput::VkKeyScan(unsigned char ch) {
  // The keymap is built from the layout's answers.
  return platform::Jp106VkKeyScan(ch);
}

unsigned WaylandInput::MapVirtualKey(unsigned code, unsigned mapType) {
  return platform::Jp106MapVirtualKey(code, mapType);
}

void WaylandInput::TypeCodePoint(uint32_t cp) {
  Impl& m = *impl_;
  // Characters of the layout go the way VkKeyScan says (the yen key's "\"
  // rather than the ro key's).
  if (cp >= 0x20 && cp < 0x7F) {
    const int16_t r = platform::Jp106VkKeyScan(static_cast<unsigned char>(cp));
    auto kc = r == -1 ? m.vkKeycode.end() : m.vkKeycode.find(r & 0xFF);
    if (kc != m.vkKeycode.end() && (r >> 8) <= 1) {
      // Caps Lock turns the letters: Shift undoes it.
      const bool letter = std::isalpha(static_cast<int>(cp)) != 0;
      const bool shift = ((r >> 8) == 1) != (letter && (m.locked & kModLock));
      m.PressRelease(kc->second, shift);
      return;
    }
  }
  int level = 0;
  const int kc = m.KeycodeFor(SymOfCodePoint(cp), &level);
  if (kc) m.PressRelease(kc, level == 1);
}

void WaylandInput::PostChar(const std::string& cp932Char) {
  for (uint32_t cp : CodePoints(text::ToUtf8(cp932Char))) TypeCodePoint(cp);
}

void WaylandInput::AnnounceText(std::string_view cp932) {
  Impl& m = *impl_;
  m.upcoming.clear();
  m.upcomingPos = 0;
  for (uint32_t cp : CodePoints(text::ToUtf8(cp932))) {
    const xkb_keysym_t sym = SymOfCodePoint(cp);
    if (sym == XKB_KEY_NoSymbol || m.FindSym(sym).first) continue;
    m.upcoming.push_back(sym);
  }
}

bool WaylandInput::SetImeOpen(bool) {
  // Wayland gives no client a way to switch another client's input method.
  return false;
}

void WaylandInput::Flush() {
  impl_->Send();
}

void WaylandInput::SetCursorPos(int x, int y) {
  // Screen coordinates have the primary output at 0,0.
  impl_->Motion(x, y);
  impl_->Send();
}

platform::Point WaylandInput::CursorPos() {
  // Wayland tells no client where the pointer is: the answer is where we
  // last put it (0,0 before the first move); a real mouse moved since then
  // is not seen.
  return impl_->cursor;
}

void WaylandInput::MouseEvent(uint32_t flags, int dx, int dy, int data) {
  Impl& m = *impl_;
  if (!m.pointer) return;
  if (flags & 0x0001) {    // MOUSEEVENTF_MOVE
    if (flags & 0x8000) {  // absolute, 0..65535 across the primary screen
      const Output* o = m.conn.Primary();
      if (o) {
        const int scale = std::max(1, o->scale);
        m.Motion(static_cast<double>(dx) * (o->width / scale) / 65536.0,
                 static_cast<double>(dy) * (o->height / scale) / 65536.0);
      }
    } else {
      // Relative: from wherever the pointer is (the compositor gives a
      // virtual pointer no acceleration); CursorPos follows what we know.
      dx = std::clamp(dx, -kMaxDelta, kMaxDelta);
      dy = std::clamp(dy, -kMaxDelta, kMaxDelta);
      zwlr_virtual_pointer_v1_motion(m.pointer, NowMs(), wl_fixed_from_int(dx), wl_fixed_from_int(dy));
      m.Frame();
      int lx = 0, ly = 0, lw = 0, lh = 0;
      m.conn.LayoutExtent(lx, ly, lw, lh);
      const Output* o = m.conn.Primary();
      if (o && lw > 0 && lh > 0) {
        m.cursor.x = std::clamp(m.cursor.x + dx, lx - o->x, lx - o->x + lw - 1);
        m.cursor.y = std::clamp(m.cursor.y + dy, ly - o->y, ly - o->y + lh - 1);
      }
    }
  }
  auto button = [&m](uint32_t b, bool down) {
    zwlr_virtual_pointer_v1_button(m.pointer, NowMs(), b,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    m.Frame();
    if (down)
      m.buttons.insert(b);
    else
      m.buttons.erase(b);
  };
  if (flags & platform::kMouseLeftDown) button(BTN_LEFT, true);
  if (flags & platform::kMouseLeftUp) button(BTN_LEFT, false);
  if (flags & platform::kMouseRightDown) button(BTN_RIGHT, true);
  if (flags & platform::kMouseRightUp) button(BTN_RIGHT, false);
  if (flags & platform::kMouseMiddleDown) button(BTN_MIDDLE, true);
  if (flags & platform::kMouseMiddleUp) button(BTN_MIDDLE, false);
  // XBUTTON1 (data bit 1) is the side button, XBUTTON2 (bit 2) the extra one.
  const uint32_t xb = (data & 2) ? BTN_EXTRA : BTN_SIDE;
  if (flags & platform::kMouseXDown) button(xb, true);
  if (flags & platform::kMouseXUp) button(xb, false);
  // The wheel: whole notches of 120 (a rest waits for the next event), 15
  // axis units a notch. Positive data turns away from the user (up, which
  // is negative on the vertical axis) or to the right.
  auto wheel = [&m, data](int& rest, wl_pointer_axis axis, int sign) {
    rest += std::clamp(data, -kMaxDelta, kMaxDelta);
    const int notches = rest / 120;
    if (notches == 0) return;
    rest -= notches * 120;
    const int steps = sign * notches;
    zwlr_virtual_pointer_v1_axis_source(m.pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
    if (m.discreteAxis)
      zwlr_virtual_pointer_v1_axis_discrete(m.pointer, NowMs(), axis, wl_fixed_from_int(15 * steps), steps);
    else
      zwlr_virtual_pointer_v1_axis(m.pointer, NowMs(), axis, wl_fixed_from_int(15 * steps));
    m.Frame();
  };
  if (flags & platform::kMouseWheel) wheel(m.wheelRest, WL_POINTER_AXIS_VERTICAL_SCROLL, -1);
  if (flags & 0x01000) wheel(m.hwheelRest, WL_POINTER_AXIS_HORIZONTAL_SCROLL, 1);  // MOUSEEVENTF_HWHEEL
  m.Send();
}

int WaylandInput::DoubleClickTime() {
  // Every client times double clicks by its own setting (GTK's default is
  // 400 ms); there is no desktop-wide value to read.
  return 400;
}

namespace {

// The topmost visible window whose rectangle holds the point; 0 when none.
platform::WindowHandle WindowAt(platform::Windows* windows, int x, int y, platform::WindowRect* rect) {
  if (!windows) return 0;
  for (platform::WindowHandle w : windows->TopLevelWindows()) {
    if (!windows->IsVisible(w) || windows->IsMinimized(w)) continue;
    const platform::WindowRect r = windows->Rect(w);
    if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height) {
      if (rect) *rect = r;
      return w;
    }
  }
  return 0;
}

}  // namespace

platform::Point WaylandInput::ScreenToClientAt(int x, int y) {
  // Window coordinates, not client ones: relative to the window's outer
  // rectangle (borders and title bar included), the only rectangle the
  // windows piece gives.
  platform::WindowRect r;
  if (!WindowAt(impl_->windows, x, y, &r)) return {x, y};
  return {x - r.left, y - r.top};
}

void WaylandInput::SendMessageToFocus(uint32_t msg, uint32_t wparam, uint32_t) {
  // Only the key-down message is sent: as a press and release of the key.
  if (msg != platform::kWmKeyDown) return;
  KeyEvent(static_cast<int>(wparam), 0, 0);
  KeyEvent(static_cast<int>(wparam), 0, platform::kKeyUp);
}

void WaylandInput::PasteAtCaret() {
  // No paste message on Wayland: Ctrl+V to the focused window.
  impl_->Chord(platform::kVkControl, 'V');
}

bool WaylandInput::WindowTextAt(int x, int y, std::string& cp932) {
  const platform::WindowHandle w = WindowAt(impl_->windows, x, y, nullptr);
  if (!w) return false;
  const std::string t = impl_->windows->Title(w);
  size_t n = 0;
  while (n < t.size()) {
    const size_t step = text::IsLeadByte(static_cast<unsigned char>(t[n])) && n + 1 < t.size() ? 2 : 1;
    if (n + step > 511) break;
    n += step;
  }
  cp932 = t.substr(0, n);
  return true;
}

}  // namespace kx::wayland
