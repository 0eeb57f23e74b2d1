// Synthetic input on an X display through XTest, translated from the
// virtual-key and mouse_event vocabulary. Private to platform/x11.
//
// Keys: a virtual key names a keysym; the keysym is pressed on the keycode
// that carries it in the live keymap. A keysym the keymap lacks (Japanese
// text, half-width katakana, "①") is put on a spare keycode before the
// press: a keycode without symbols, else one with only multimedia symbols
// (given back at the end). A spare keycode keeps its symbol and the one
// unused for the longest time takes the next new symbol, so text that
// repeats characters remaps little; every remap makes every client reload
// its keymap. A remap is
// followed by a round trip to the server and a short settle delay (10 ms; at
// 0 ms clients read some presses with no symbol), two remaps are at least
// 30 ms apart (a client that takes in one change while the next arrives may
// miss the next), and a keycode is remapped only when its last press is 50 ms
// old: a client that is behind reads a
// press with the map of the moment it reads it, so a keycode must not change
// under presses it has not read yet. The spare keycodes are emptied again
// when the desktop is closed.
//
// The input method: X has no common way to open or close the input method
// of another program, so SetImeOpen does nothing and answers false.
#pragma once

#include <map>
#include <vector>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/x11/x11_conn.h"

namespace kx::x11 {

// The keysym a virtual key names; NoSymbol for none.
KeySym KeysymOfVk(int vk, bool extended = false);

class X11Input : public platform::Input {
 public:
  X11Input(Conn& conn, platform::Clipboard* clipboard);
  // The clipboard the paste at the caret reads (the program's own, when a
  // window of the program owns the selection on another connection).
  void UseClipboard(platform::Clipboard* clipboard) { clipboard_ = clipboard; }
  ~X11Input() override;
  // Gives the multimedia keys used as spares their own symbols back, once
  // the focus client has read the presses made with ours (keycodes that had
  // no symbols keep the characters). `mayDispatch`: the other pieces of
  // the connection are still alive, so the focus client can be pinged (their
  // event handlers run meanwhile); else the wait is by time alone. The
  // destructor calls it without.
  void RestoreKeymap(bool mayDispatch);

  void KeyEvent(int vk, int scan, uint32_t flags) override;
  int16_t KeyState(int vk) override;
  int16_t VkKeyScan(unsigned char ch) override;
  unsigned MapVirtualKey(unsigned code, unsigned mapType) override;
  void PostChar(const std::string& cp932Char) override;
  // Notes the characters the layout lacks, in order: when one of them needs
  // a spare keycode, the next ones are mapped with it in one change.
  void AnnounceText(std::string_view cp932) override;
  bool SetImeOpen(bool open) override;
  void SetCursorPos(int x, int y) override;
  platform::Point CursorPos() override;
  void MouseEvent(uint32_t flags, int dx, int dy, int data) override;
  int DoubleClickTime() override;
  platform::Point ScreenToClientAt(int x, int y) override;
  void SendMessageToFocus(uint32_t msg, uint32_t wparam, uint32_t lparam) override;
  void PasteAtCaret() override;
  bool WindowTextAt(int x, int y, std::string& cp932) override;

  // Types one character given as a Unicode code point.
  void TypeCodePoint(uint32_t cp);
  // Milliseconds waited after a spare keycode is remapped.
  void SetSettleMs(int ms) { settleMs_ = ms; }

 private:
  void LoadKeymap();
  void EnsureKeymap();
  KeySym SymAt(int keycode, int index) const;
  // The keycode and shift level (0 or 1) that give `sym`; keycode 0 when none.
  std::pair<int, int> FindSym(KeySym sym);
  int VkOfKeycode(int keycode, bool leftRight);
  int KeycodeOfVk(int vk, bool extended);
  // A keycode that gives `sym`: from the keymap, else a spare one mapped now.
  int KeycodeFor(KeySym sym, int* level);
  // Maps `sym` and the announced symbols after it onto spare keycodes of
  // one run of adjacent spares, in a single keymap change; the keycode of
  // `sym`, or 0 when no run can take it.
  int MapBatch(KeySym sym);
  // Waits until the client that has the keyboard focus has read every event
  // sent so far: it is sent _NET_WM_PING and its answer comes after the
  // events before it. False when it does not answer pings (or not within
  // `timeoutMs`); the caller then falls back on time alone.
  bool FocusCaughtUp(int timeoutMs);
  // Before keycodes pressed since the last barrier change their symbols.
  void AwaitReaders(int64_t lastPressMs);
  // Before every keymap change: Xlib loses the note of a change that
  // arrives while it is fetching the previous one (it fetches at the first
  // press after a change), so the focus client has read everything up to
  // now before the next change comes; without pings, remaps keep
  // kRemapGapMs apart.
  void BeforeRemap();
  void PressRelease(int keycode, bool shift);

  Conn& conn_;
  platform::Clipboard* clipboard_;
  int minKeycode_ = 8, maxKeycode_ = 255, perKeycode_ = 0;
  std::vector<KeySym> map_;
  bool stale_ = true;
  bool japanese_ = false;                         // the keymap is a Japanese one (punctuation by place)
  int xkbEvent_ = -1;                             // the keyboard extension's event code
  std::vector<int> spare_;                        // keycodes without symbols at start
  std::map<KeySym, int> spareOf_;                 // symbol -> spare keycode holding it
  std::map<int, KeySym> spareHolds_;              // spare keycode -> its symbol
  std::map<int, std::vector<KeySym>> originals_;  // symbols of multimedia keycodes taken as spare
  int settleMs_ = 10;
  int64_t lastRemap_ = 0;
  // The ping stamps of FocusCaughtUp and the last answer seen.
  long pingStamp_ = 0;
  long pongStamp_ = 0;
  // The latest press that a barrier has seen read.
  int64_t caughtUpAt_ = 0;
  // A focus client that left a ping unanswered (hung) is not asked again.
  bool pingsUnanswered_ = false;
  std::map<int, int64_t> lastPress_;  // spare keycode -> time of its last mapping or press
  std::map<int, bool> toggled_;
  std::vector<KeySym> upcoming_;  // announced symbols without a key, in order
  size_t upcomingPos_ = 0;        // the next one not typed yet
  int wheelRest_ = 0, hwheelRest_ = 0;
};

}  // namespace kx::x11
