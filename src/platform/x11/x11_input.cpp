#include "platform/x11/x11_input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include "platform/vk_keysyms.h"
#include "text/cp932.h"

namespace kx::x11 {
namespace {

using platform::KeycodeOfScan;
using platform::ScanOfKeycode;

// The keysym a virtual key names, NoSymbol for none; the virtual key of a keysym.
KeySym SymOfVk(int vk, bool extended) {
  return platform::KeysymOfVk(vk, extended);
}
int VkOfSym(KeySym sym, bool leftRight) {
  return platform::VkOfKeysym(static_cast<uint32_t>(sym), leftRight);
}

// The punctuation keys, whose virtual keys name a place on the keyboard
// rather than a symbol.
bool IsPunctuationVk(int vk) {
  return (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDE) || vk == 0xE2;
}

constexpr int kReuseGapMs = 50;
constexpr int kRestoreGapMs = 2000;
// How long a ping barrier waits for the focus client's answer. A client
// that redraws a long text on every key can be seconds behind the typing
// and still answer; one that does not answer in this time counts as hung,
// and later barriers go by time alone.
constexpr int kPingWaitMs = 10000;
constexpr int kRemapGapMs = 30;

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// The code points of a UTF-8 text.
std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

KeySym SymOfCodePoint(uint32_t cp) {
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  switch (cp) {
    case '\b':
      return XK_BackSpace;
    case '\t':
      return XK_Tab;
    case '\r':
    case '\n':
      return XK_Return;
    case 0x1B:
      return XK_Escape;
    case 0x7F:
      return XK_Delete;
    default:
      break;
  }
  return 0x01000000 | cp;
}

}  // namespace

KeySym KeysymOfVk(int vk, bool extended) {
  return SymOfVk(vk, extended);
}

X11Input::X11Input(Conn& conn, platform::Clipboard* clipboard) : conn_(conn), clipboard_(clipboard) {
  XDisplayKeycodes(conn_.dpy(), &minKeycode_, &maxKeycode_);
  LoadKeymap();
  // Spare keycodes: first those without symbols, then those that carry only
  // multimedia symbols (XF86 keysyms; their symbols come back at the end),
  // never a modifier. From the top: the bottom ones are more likely to
  // gain a key with a layout change.
  std::vector<bool> modifier(static_cast<size_t>(maxKeycode_) + 1, false);
  if (XModifierKeymap* mods = XGetModifierMapping(conn_.dpy())) {
    for (int i = 0; i < 8 * mods->max_keypermod; ++i)
      if (mods->modifiermap[i] && mods->modifiermap[i] <= maxKeycode_) modifier[mods->modifiermap[i]] = true;
    XFreeModifiermap(mods);
  }
  std::vector<int> media;
  for (int kc = maxKeycode_; kc >= minKeycode_; --kc) {
    bool empty = true, onlyMedia = true;
    // A keycode an earlier run gave a character: one Unicode symbol on both
    // levels and nothing else (no layout makes such a key).
    const KeySym first = SymAt(kc, 0);
    bool earlier = perKeycode_ >= 2 && first >= 0x01000100 && first <= 0x0110FFFF;
    for (int i = 0; i < perKeycode_; ++i) {
      const KeySym sym = SymAt(kc, i);
      empty = empty && sym == NoSymbol;
      onlyMedia = onlyMedia && (sym == NoSymbol || (sym >= 0x1008FF00 && sym <= 0x1008FFFF));
      earlier = earlier && (i < 2 ? sym == first : sym == NoSymbol);
    }
    if (modifier[static_cast<size_t>(kc)]) continue;
    if (empty) {
      spare_.push_back(kc);
    } else if (earlier) {
      spare_.push_back(kc);
      spareHolds_[kc] = first;
      spareOf_[first] = kc;
    } else if (onlyMedia) {
      media.push_back(kc);
      std::vector<KeySym>& keep = originals_[kc];
      for (int i = 0; i < perKeycode_; ++i) keep.push_back(SymAt(kc, i));
    }
  }
  spare_.insert(spare_.end(), media.begin(), media.end());
  // Keymap changes by other programs (setxkbmap, a layout switch) come as
  // keyboard-extension notices; without asking for them none arrives.
  int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (XkbQueryExtension(conn_.dpy(), &xkbOpcode, &xkbEvent_, &xkbError, &xkbMajor, &xkbMinor)) {
    const unsigned long mask = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    XkbSelectEvents(conn_.dpy(), XkbUseCoreKbd, mask, mask);
  } else {
    xkbEvent_ = -1;
  }
  conn_.AddHandler([this](XEvent& ev) {
    if (ev.type == xkbEvent_) {
      const int kind = reinterpret_cast<XkbAnyEvent*>(&ev)->xkb_type;
      if (kind == XkbMapNotify || kind == XkbNewKeyboardNotify) stale_ = true;
      return false;
    }
    // Answers to our pings (others' answers go on to their handlers).
    if (ev.type == ClientMessage && ev.xclient.message_type == conn_.atoms().wmProtocols &&
        static_cast<Atom>(ev.xclient.data.l[0]) == conn_.atoms().netWmPing &&
        (ev.xclient.data.l[1] & ~0xFFFFL) == kInputPingStamps) {
      pongStamp_ = ev.xclient.data.l[1];
      return true;
    }
    if (ev.type == MappingNotify) {
      XRefreshKeyboardMapping(&ev.xmapping);
      if (ev.xmapping.request == MappingKeyboard) stale_ = true;
    }
    return false;
  });
}

X11Input::~X11Input() {
  RestoreKeymap(false);
}

void X11Input::RestoreKeymap(bool mayDispatch) {
  // Keycodes that had no symbols keep the characters they were given: a
  // client still reading the presses finds them there, and the next run
  // finds the characters already on keys. Multimedia keys get their own
  // symbols back.
  bool media = false;
  for (const auto& [kc, sym] : spareHolds_) media = media || originals_.count(kc) > 0;
  if (!media) return;
  // Let the last presses be read before their symbols go. A client reads
  // its events when it gets to them: one busy drawing (or on a loaded
  // machine) can be seconds of typing behind, and every press it reads
  // after the restore has no symbol. The symbols stay until the focus
  // client has answered a ping and the last press is kRestoreGapMs old.
  XSync(conn_.dpy(), False);
  int64_t last = 0;
  for (const auto& [kc, at] : lastPress_) last = std::max(last, at);
  // Both: an answer alone has been seen to come before the last presses
  // were read (a loaded server with several desktops).
  if (mayDispatch) FocusCaughtUp(kPingWaitMs);
  const int64_t wait = std::max<int64_t>(kReuseGapMs, kRestoreGapMs - (Conn::MonotonicMs() - last));
  SleepMs(static_cast<int>(wait));
  for (const auto& [kc, sym] : spareHolds_) {
    auto original = originals_.find(kc);
    if (original != originals_.end()) XChangeKeyboardMapping(conn_.dpy(), kc, perKeycode_, original->second.data(), 1);
  }
  XSync(conn_.dpy(), False);
  spareHolds_.clear();
  spareOf_.clear();
  stale_ = true;
}

bool X11Input::FocusCaughtUp(int timeoutMs) {
  if (pingsUnanswered_) return false;
  Display* d = conn_.dpy();
  const Atoms& a = conn_.atoms();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // The focus may be a child of the client's window: the window that says
  // it answers pings, from the focus up.
  Window w = focus;
  while (w && w != PointerRoot && w != conn_.root()) {
    Atom* protocols = nullptr;
    int n = 0;
    bool pings = false;
    conn_.Trapped([&] {
      if (XGetWMProtocols(d, w, &protocols, &n) && protocols) {
        pings = std::find(protocols, protocols + n, a.netWmPing) != protocols + n;
        XFree(protocols);
      }
    });
    if (pings) break;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    bool ok = false;
    conn_.Trapped([&] { ok = XQueryTree(d, w, &root, &parent, &kids, &count) != 0; });
    if (kids) XFree(kids);
    w = ok ? parent : 0;
  }
  if (!w || w == PointerRoot || w == conn_.root()) return false;
  const long stamp = kInputPingStamps | ((++pingStamp_) & 0xFFFF);
  if (!conn_.SendPing(w, stamp)) return false;
  const int64_t asked = Conn::MonotonicMs();
  if (!conn_.WaitFor([&] { return pongStamp_ == stamp; }, std::max(timeoutMs, 1))) {
    pingsUnanswered_ = true;
    return false;
  }
  caughtUpAt_ = asked;
  return true;
}

void X11Input::BeforeRemap() {
  if (lastRemap_ > 0 && caughtUpAt_ <= lastRemap_) {
    XSync(conn_.dpy(), False);
    if (FocusCaughtUp(kPingWaitMs)) return;
  }
  const int64_t since = Conn::MonotonicMs() - lastRemap_;
  if (since < kRemapGapMs) SleepMs(static_cast<int>(kRemapGapMs - since));
}

void X11Input::AwaitReaders(int64_t lastPressMs) {
  // A barrier after that press has already seen it read.
  if (caughtUpAt_ > lastPressMs) return;
  XSync(conn_.dpy(), False);
  if (FocusCaughtUp(kPingWaitMs)) return;
  const int64_t since = Conn::MonotonicMs() - lastPressMs;
  if (since < kReuseGapMs) SleepMs(static_cast<int>(kReuseGapMs - since));
}

void X11Input::LoadKeymap() {
  const int count = maxKeycode_ - minKeycode_ + 1;
  KeySym* syms = XGetKeyboardMapping(conn_.dpy(), static_cast<KeyCode>(minKeycode_), count, &perKeycode_);
  map_.assign(syms, syms + static_cast<size_t>(count) * static_cast<size_t>(perKeycode_));
  XFree(syms);
  stale_ = false;
  // A Japanese keymap has ":" unshifted where a US one has the apostrophe.
  japanese_ = SymAt(KeycodeOfScan(0x28), 0) == XK_colon;
}

void X11Input::EnsureKeymap() {
  conn_.DispatchPending();
  if (stale_) LoadKeymap();
}

KeySym X11Input::SymAt(int keycode, int index) const {
  if (keycode < minKeycode_ || keycode > maxKeycode_ || index >= perKeycode_) return NoSymbol;
  return map_[static_cast<size_t>(keycode - minKeycode_) * static_cast<size_t>(perKeycode_) +
              static_cast<size_t>(index)];
}

std::pair<int, int> X11Input::FindSym(KeySym sym) {
  for (int level = 0; level < 2; ++level)
    for (int kc = minKeycode_; kc <= maxKeycode_; ++kc) {
      KeySym s = SymAt(kc, level);
      // A keycode with one symbol gives its upper case with Shift.
      if (level == 1 && s == NoSymbol) {
        KeySym lower = 0, upper = 0;
        XConvertCase(SymAt(kc, 0), &lower, &upper);
        if (lower != upper && upper == sym) return {kc, 1};
      }
      if (s == sym) return {kc, level};
    }
  return {0, 0};
}

int X11Input::VkOfKeycode(int keycode, bool leftRight) {
  KeySym base = SymAt(keycode, 0);
  if (base == NoSymbol) return 0;
  if (japanese_) {
    // On a Japanese keymap the punctuation keys are named by their place on
    // the JIS keyboard (":" is 0xBA, ";" 0xBB, "^" 0xDE), as there.
    const int vk = static_cast<int>(platform::Jp106MapVirtualKey(ScanOfKeycode(keycode), 1));
    if (IsPunctuationVk(vk)) return vk;
  }
  if (int vk = VkOfSym(base, leftRight)) return vk;
  return 0;
}

int X11Input::KeycodeOfVk(int vk, bool extended) {
  if (japanese_ && IsPunctuationVk(vk)) {
    const unsigned scan = platform::Jp106MapVirtualKey(static_cast<unsigned>(vk), 0);
    const int kc = scan ? KeycodeOfScan(scan) : 0;
    if (kc && SymAt(kc, 0) != NoSymbol) return kc;
  }
  const KeySym sym = SymOfVk(vk, extended);
  if (sym == NoSymbol) return 0;
  // The key whose unshifted symbol it is, else any key that gives it.
  for (int kc = minKeycode_; kc <= maxKeycode_; ++kc)
    if (SymAt(kc, 0) == sym) return kc;
  return FindSym(sym).first;
}

int X11Input::KeycodeFor(KeySym sym, int* level) {
  *level = 0;
  // Where the typing is in the announced text.
  for (size_t i = upcomingPos_; i < upcoming_.size() && i < upcomingPos_ + 64; ++i)
    if (upcoming_[i] == sym) {
      upcomingPos_ = i + 1;
      break;
    }
  auto [kc, lv] = FindSym(sym);
  if (kc) {
    *level = lv;
    return kc;
  }
  auto held = spareOf_.find(sym);
  if (held != spareOf_.end()) return held->second;
  if (spare_.empty()) return 0;
  if (upcomingPos_ < upcoming_.size())
    if (const int batched = MapBatch(sym)) return batched;
  // The spare keycode unused for the longest time; unused ones first.
  int spare = 0;
  int64_t oldest = INT64_MAX;
  for (int candidate : spare_) {
    auto used = lastPress_.find(candidate);
    const int64_t at = used == lastPress_.end() ? -1 : used->second;
    if (at < oldest) {
      oldest = at;
      spare = candidate;
      if (at < 0) break;
    }
  }
  auto old = spareHolds_.find(spare);
  if (old != spareHolds_.end()) {
    spareOf_.erase(old->second);
    // A client may read a press only after it has taken in a later map. A
    // keycode is given a new symbol only when its last press is
    // kReuseGapMs old, so that press is read with the symbol it was made with.
    AwaitReaders(lastPress_[spare]);
  }
  // The symbol on both shift levels of the first group only: the server
  // gives such a key a standard type, so clients need nothing but the new
  // symbols to read it.
  std::vector<KeySym> syms(static_cast<size_t>(std::max(perKeycode_, 2)), NoSymbol);
  syms[0] = syms[1] = sym;
  // Remaps keep apart: a client still fetching the previous change may
  // lose the note of a new one that arrives meanwhile (Xlib's XKB
  // bookkeeping), and then read the new keycode with no symbol.
  BeforeRemap();
  XChangeKeyboardMapping(conn_.dpy(), spare, perKeycode_, syms.data(), 1);
  spareHolds_[spare] = sym;
  spareOf_[sym] = spare;
  lastPress_[spare] = Conn::MonotonicMs();
  // Settle: the round trip makes the server hold the new map, and the delay
  // lets clients take it in before the press comes (without it, clients
  // under load read some presses of fresh keycodes with no symbol).
  XSync(conn_.dpy(), False);
  if (settleMs_ > 0) SleepMs(settleMs_);
  lastRemap_ = Conn::MonotonicMs();
  for (int i = 0; i < perKeycode_; ++i)
    map_[static_cast<size_t>(spare - minKeycode_) * static_cast<size_t>(perKeycode_) + static_cast<size_t>(i)] =
        syms[static_cast<size_t>(i)];
  return spare;
}

int X11Input::MapBatch(KeySym sym) {
  // The symbols of the batch: this one and the next announced ones without
  // a key, each once.
  std::vector<KeySym> batch{sym};
  for (size_t i = upcomingPos_; i < upcoming_.size() && batch.size() < 64; ++i) {
    const KeySym s = upcoming_[i];
    if (spareOf_.count(s) || std::find(batch.begin(), batch.end(), s) != batch.end()) continue;
    batch.push_back(s);
  }
  // Symbols held now that the coming text still needs are kept.
  std::set<int> keep;
  for (size_t i = upcomingPos_; i < upcoming_.size() && i < upcomingPos_ + 256; ++i) {
    auto h = spareOf_.find(upcoming_[i]);
    if (h != spareOf_.end()) keep.insert(h->second);
  }
  // The longest run of adjacent spare keycodes: one change covers it
  // without touching any real key.
  std::vector<int> sorted = spare_;
  std::sort(sorted.begin(), sorted.end());
  size_t bestFrom = 0, bestLen = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[j - 1] + 1) ++j;
    if (j - i > bestLen) {
      bestFrom = i;
      bestLen = j - i;
    }
    i = j;
  }
  std::vector<int> free;
  for (size_t i = bestFrom; i < bestFrom + bestLen; ++i)
    if (!keep.count(sorted[i])) free.push_back(sorted[i]);
  if (free.size() < 2) return 0;
  // The keycodes unused for the longest time take the batch.
  std::stable_sort(free.begin(), free.end(), [this](int a, int b) {
    auto pa = lastPress_.find(a), pb = lastPress_.find(b);
    return (pa == lastPress_.end() ? -1 : pa->second) < (pb == lastPress_.end() ? -1 : pb->second);
  });
  if (batch.size() > free.size()) batch.resize(free.size());
  free.resize(batch.size());
  const int lo = *std::min_element(free.begin(), free.end());
  const int hi = *std::max_element(free.begin(), free.end());

  // Each keycode's last press must be read with the symbol it was made with
  // before the keycode changes, and remaps keep apart (see KeycodeFor).
  int64_t lastUse = 0;
  for (int kc : free) {
    auto used = lastPress_.find(kc);
    if (used != lastPress_.end()) lastUse = std::max(lastUse, used->second);
  }
  if (lastUse > 0) AwaitReaders(lastUse);
  BeforeRemap();

  const size_t per = static_cast<size_t>(perKeycode_);
  std::vector<KeySym> syms(static_cast<size_t>(hi - lo + 1) * per, NoSymbol);
  for (int kc = lo; kc <= hi; ++kc)
    for (size_t i = 0; i < per; ++i)
      syms[static_cast<size_t>(kc - lo) * per + i] = map_[static_cast<size_t>(kc - minKeycode_) * per + i];
  const int64_t now = Conn::MonotonicMs();
  for (size_t b = 0; b < batch.size(); ++b) {
    const int kc = free[b];
    auto old = spareHolds_.find(kc);
    if (old != spareHolds_.end()) spareOf_.erase(old->second);
    for (size_t i = 0; i < per; ++i) syms[static_cast<size_t>(kc - lo) * per + i] = i < 2 ? batch[b] : NoSymbol;
    spareHolds_[kc] = batch[b];
    spareOf_[batch[b]] = kc;
    lastPress_[kc] = now;
  }
  XChangeKeyboardMapping(conn_.dpy(), lo, perKeycode_, syms.data(), hi - lo + 1);
  XSync(conn_.dpy(), False);
  if (settleMs_ > 0) SleepMs(settleMs_);
  lastRemap_ = Conn::MonotonicMs();
  for (int kc = lo; kc <= hi; ++kc)
    for (size_t i = 0; i < per; ++i)
      map_[static_cast<size_t>(kc - minKeycode_) * per + i] = syms[static_cast<size_t>(kc - lo) * per + i];
  return free[0];
}

void X11Input::AnnounceText(std::string_view cp932) {
  EnsureKeymap();
  upcoming_.clear();
  upcomingPos_ = 0;
  for (uint32_t cp : CodePoints(text::ToUtf8(cp932))) {
    if (cp < 0x20 || cp == 0x7F) continue;
    const KeySym sym = SymOfCodePoint(cp);
    if (sym == NoSymbol) continue;
    const int kc = FindSym(sym).first;
    if (kc == 0 || spareHolds_.count(kc)) upcoming_.push_back(sym);
  }
}

void X11Input::PressRelease(int keycode, bool shift) {
  Display* d = conn_.dpy();
  const int shiftKc = shift ? KeycodeOfVk(0x10, false) : 0;
  if (shiftKc) XTestFakeKeyEvent(d, static_cast<unsigned>(shiftKc), True, CurrentTime);
  XTestFakeKeyEvent(d, static_cast<unsigned>(keycode), True, CurrentTime);
  XTestFakeKeyEvent(d, static_cast<unsigned>(keycode), False, CurrentTime);
  if (spareHolds_.count(keycode)) lastPress_[keycode] = Conn::MonotonicMs();
  if (shiftKc) XTestFakeKeyEvent(d, static_cast<unsigned>(shiftKc), False, CurrentTime);
  XFlush(d);
}

void X11Input::KeyEvent(int vk, int scan, uint32_t flags) {
  EnsureKeymap();
  const bool up = (flags & platform::kKeyUp) != 0;
  const bool extended = (flags & platform::kKeyExtended) != 0;
  int kc = vk ? KeycodeOfVk(vk, extended) : 0;
  if (!kc && vk == 0) kc = KeycodeOfScan(static_cast<unsigned>(scan));
  if (!kc) {
    const KeySym sym = SymOfVk(vk, extended);
    if (sym == NoSymbol) return;  // a virtual key with no X counterpart
    int level = 0;
    kc = KeycodeFor(sym, &level);
    if (!kc) return;
  }
  if (!up && !(KeyState(vk) & 0x8000)) toggled_[vk] = !toggled_[vk];
  if (spareHolds_.count(kc)) lastPress_[kc] = Conn::MonotonicMs();
  XTestFakeKeyEvent(conn_.dpy(), static_cast<unsigned>(kc), up ? False : True, CurrentTime);
  if (up && !extended && (vk == 0x10 || vk == 0x11 || vk == 0x12)) {
    // Shift, Ctrl or Alt let go without a side lets go of the right-hand
    // key too, if it is held (a stop releases every modifier it pressed).
    const int right = KeycodeOfVk(vk, true);
    if (right && right != kc) {
      char keys[32] = {};
      XQueryKeymap(conn_.dpy(), keys);
      if (keys[right / 8] & (1 << (right % 8)))
        XTestFakeKeyEvent(conn_.dpy(), static_cast<unsigned>(right), False, CurrentTime);
    }
  }
  XFlush(conn_.dpy());
}

int16_t X11Input::KeyState(int vk) {
  EnsureKeymap();
  int16_t state = 0;
  const int kc = KeycodeOfVk(vk, false);
  if (kc) {
    char keys[32] = {};
    XQueryKeymap(conn_.dpy(), keys);
    if (keys[kc / 8] & (1 << (kc % 8))) state = static_cast<int16_t>(0x8000);
  }
  const char* indicator = vk == 0x14 ? "Caps Lock" : vk == 0x90 ? "Num Lock" : vk == 0x91 ? "Scroll Lock" : nullptr;
  if (indicator) {
    Bool on = False;
    if (XkbGetNamedIndicator(conn_.dpy(), XInternAtom(conn_.dpy(), indicator, False), nullptr, &on, nullptr, nullptr)) {
      if (on) state = static_cast<int16_t>(state | 1);
      return state;
    }
  }
  auto it = toggled_.find(vk);
  if (it != toggled_.end() && it->second) state = static_cast<int16_t>(state | 1);
  return state;
}

int16_t X11Input::VkKeyScan(unsigned char ch) {
  EnsureKeymap();
  auto k = [](int vk, int shift) { return static_cast<int16_t>((shift << 8) | vk); };
  switch (ch) {
    case '\b':
      return k(0x08, 0);
    case '\t':
      return k(0x09, 0);
    case '\r':
      return k(0x0D, 0);
    case '\n':
      return k(0x0D, 2);
    case 0x1B:
      return k(0x1B, 0);
    case 0x7F:
      return k(0x08, 2);
    default:
      break;
  }
  if (ch >= 1 && ch <= 0x1A) return k('A' + ch - 1, 2);  // Ctrl + letter
  if (ch < 0x20 || ch > 0x7E) return -1;
  auto [kc, level] = FindSym(ch);
  if (!kc) return -1;
  int vk = VkOfKeycode(kc, false);
  if (!vk) {
    // The key's own symbol names no virtual key: name it by the symbol.
    vk = VkOfSym(ch, false);
    if (!vk || KeycodeOfVk(vk, false) != kc) return -1;
  }
  return k(vk, level);
}

unsigned X11Input::MapVirtualKey(unsigned code, unsigned mapType) {
  EnsureKeymap();
  switch (mapType) {
    case 0: {
      const int kc = KeycodeOfVk(static_cast<int>(code), false);
      return kc ? ScanOfKeycode(kc) : 0;
    }
    case 1:
    case 3: {
      const int kc = KeycodeOfScan(code);
      return kc ? static_cast<unsigned>(VkOfKeycode(kc, mapType == 3)) : 0;
    }
    case 2: {
      KeySym sym = SymOfVk(static_cast<int>(code), false);
      if (japanese_ && IsPunctuationVk(static_cast<int>(code)))
        if (const int kc = KeycodeOfVk(static_cast<int>(code), false)) sym = SymAt(kc, 0);
      if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<unsigned>('0' + (sym - XK_KP_0));
      switch (sym) {
        case XK_KP_Multiply:
          return '*';
        case XK_KP_Add:
          return '+';
        case XK_KP_Subtract:
          return '-';
        case XK_KP_Decimal:
          return '.';
        case XK_KP_Divide:
          return '/';
        default:
          break;
      }
      const int kc = KeycodeOfVk(static_cast<int>(code), false);
      const KeySym base = kc ? SymAt(kc, 0) : NoSymbol;
      if (base >= XK_a && base <= XK_z) return static_cast<unsigned>(base - XK_a + 'A');
      if (base >= 0x20 && base <= 0x7E) return static_cast<unsigned>(base);
      if (code == 0x08 || code == 0x09 || code == 0x0D || code == 0x1B) return code;
      return 0;
    }
    default:
      return 0;
  }
}

void X11Input::TypeCodePoint(uint32_t cp) {
  EnsureKeymap();
  int level = 0;
  const int kc = KeycodeFor(SymOfCodePoint(cp), &level);
  if (kc) PressRelease(kc, level == 1);
}

void X11Input::PostChar(const std::string& cp932Char) {
  for (uint32_t cp : CodePoints(text::ToUtf8(cp932Char))) TypeCodePoint(cp);
}

bool X11Input::SetImeOpen(bool) {
  return false;
}

void X11Input::SetCursorPos(int x, int y) {
  x = std::clamp(x, 0, conn_.ScreenWidth() - 1);
  y = std::clamp(y, 0, conn_.ScreenHeight() - 1);
  XTestFakeMotionEvent(conn_.dpy(), -1, x, y, CurrentTime);
  XSync(conn_.dpy(), False);
}

platform::Point X11Input::CursorPos() {
  Window r = 0, c = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(conn_.dpy(), conn_.root(), &r, &c, &rx, &ry, &wx, &wy, &mask);
  return {rx, ry};
}

void X11Input::MouseEvent(uint32_t flags, int dx, int dy, int data) {
  Display* d = conn_.dpy();
  if (flags & 0x0001) {  // MOUSEEVENTF_MOVE
    if (flags & 0x8000)  // absolute, 0..65535 across the screen
      XTestFakeMotionEvent(d, -1, static_cast<int>(static_cast<int64_t>(dx) * conn_.ScreenWidth() / 65536),
                           static_cast<int>(static_cast<int64_t>(dy) * conn_.ScreenHeight() / 65536), CurrentTime);
    else
      XTestFakeRelativeMotionEvent(d, dx, dy, CurrentTime);
  }
  auto button = [d](unsigned b, bool down) { XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime); };
  if (flags & platform::kMouseLeftDown) button(1, true);
  if (flags & platform::kMouseLeftUp) button(1, false);
  if (flags & platform::kMouseRightDown) button(3, true);
  if (flags & platform::kMouseRightUp) button(3, false);
  if (flags & platform::kMouseMiddleDown) button(2, true);
  if (flags & platform::kMouseMiddleUp) button(2, false);
  // XBUTTON1 and XBUTTON2 are buttons 8 and 9.
  const unsigned xb = (data & 2) ? 9 : 8;
  if (flags & platform::kMouseXDown) button(xb, true);
  if (flags & platform::kMouseXUp) button(xb, false);
  // The amount travels as the 16-bit signed delta of a wheel message, so a
  // huge one is no endless run of notches.
  const int delta = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(data) & 0xFFFFu));
  auto wheel = [&](int& rest, unsigned positive, unsigned negative) {
    rest += delta;
    while (rest >= 120 || rest <= -120) {
      const unsigned b = rest > 0 ? positive : negative;
      button(b, true);
      button(b, false);
      rest += rest > 0 ? -120 : 120;
    }
  };
  if (flags & platform::kMouseWheel) wheel(wheelRest_, 4, 5);  // away from the user: up
  if (flags & 0x01000) wheel(hwheelRest_, 7, 6);               // MOUSEEVENTF_HWHEEL, positive: right
  XFlush(d);
}

int X11Input::DoubleClickTime() {
  // The desktop's setting (XSETTINGS Net/DoubleClickTime), else 500 ms.
  const Atoms& a = conn_.atoms();
  Window owner = XGetSelectionOwner(conn_.dpy(), a.xsettingsS0);
  if (!owner) return 500;
  auto data = conn_.Bytes(owner, a.xsettingsSettings, a.xsettingsSettings);
  if (!data || data->size() < 12) return 500;
  const std::string& s = *data;
  const bool msb = s[0] == 1;
  auto u16 = [&](size_t p) -> uint32_t {
    const auto b0 = static_cast<unsigned char>(s[p]), b1 = static_cast<unsigned char>(s[p + 1]);
    return msb ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  auto u32 = [&](size_t p) -> uint32_t { return msb ? (u16(p) << 16 | u16(p + 2)) : (u16(p + 2) << 16 | u16(p)); };
  const uint32_t n = u32(8);
  size_t p = 12;
  auto pad4 = [](size_t v) { return (v + 3) & ~size_t{3}; };
  for (uint32_t i = 0; i < n && p + 8 <= s.size(); ++i) {
    const int type = static_cast<unsigned char>(s[p]);
    const size_t nameLen = u16(p + 2);
    if (p + 4 + nameLen > s.size()) break;
    const std::string name = s.substr(p + 4, nameLen);
    p = p + 4 + pad4(nameLen) + 4;
    if (type == 0) {
      if (p + 4 > s.size()) break;
      const auto v = static_cast<int32_t>(u32(p));
      if (name == "Net/DoubleClickTime" && v > 0) return v;
      p += 4;
    } else if (type == 1) {
      if (p + 4 > s.size()) break;
      p += 4 + pad4(u32(p));
    } else if (type == 2) {
      p += 8;
    } else {
      break;
    }
  }
  return 500;
}

platform::Point X11Input::ScreenToClientAt(int x, int y) {
  Window deepest = 0;
  conn_.ClientAt(x, y, &deepest);
  if (!deepest) return {x, y};
  int cx = x, cy = y;
  Window child = 0;
  XTranslateCoordinates(conn_.dpy(), conn_.root(), deepest, x, y, &cx, &cy, &child);
  return {cx, cy};
}

void X11Input::SendMessageToFocus(uint32_t msg, uint32_t wparam, uint32_t) {
  // Only the key-down message is sent: as a synthetic key press and release
  // to the window with the input focus.
  if (msg != platform::kWmKeyDown) return;
  EnsureKeymap();
  const int kc = KeycodeOfVk(static_cast<int>(wparam), false);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(conn_.dpy(), &focus, &revert);
  if (!kc || focus == None || focus == PointerRoot) return;
  XEvent ev{};
  ev.xkey.display = conn_.dpy();
  ev.xkey.window = focus;
  ev.xkey.root = conn_.root();
  ev.xkey.same_screen = True;
  ev.xkey.keycode = static_cast<unsigned>(kc);
  ev.xkey.time = CurrentTime;
  ev.type = KeyPress;
  XSendEvent(conn_.dpy(), focus, True, KeyPressMask, &ev);
  ev.type = KeyRelease;
  XSendEvent(conn_.dpy(), focus, True, KeyReleaseMask, &ev);
  XFlush(conn_.dpy());
}

void X11Input::PasteAtCaret() {
  // X has no paste message: the clipboard's text is typed at the caret.
  std::string cp932;
  if (!clipboard_ || !clipboard_->GetText(cp932)) return;
  for (uint32_t cp : CodePoints(text::ToUtf8(cp932))) TypeCodePoint(cp);
}

bool X11Input::WindowTextAt(int x, int y, std::string& cp932) {
  const Window w = conn_.ClientAt(x, y);
  if (!w) return false;
  const std::string t = text::ToCp932(conn_.TitleUtf8(w));
  size_t n = 0;
  while (n < t.size()) {
    size_t step = text::IsLeadByte(static_cast<unsigned char>(t[n])) && n + 1 < t.size() ? 2 : 1;
    if (n + step > 511) break;
    n += step;
  }
  cp932 = t.substr(0, n);
  return true;
}

}  // namespace kx::x11
