// System-wide hotkeys: key combinations that reach this program whichever
// program has the focus. Each is registered under a small numeric id; a
// press is reported by that id from the loop of the thread that registered
// it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kx::platform {

// A key combination: a virtual-key code and the modifiers that must be
// held with it (Caps Lock, Num Lock and Scroll Lock never matter).
struct KeyCombo {
  int vk = 0;
  bool shift = false, ctrl = false, alt = false;
  bool operator==(const KeyCombo&) const = default;
};

// The standard text of a key combination ("Ctrl+Shift+F5"), as menu
// shortcuts and hotkeys are stored: modifiers "Shift+", "Ctrl+" and "Alt+"
// in any order and case, then one key: a letter, a digit, F1-F24, a named
// key ("Ins", "Del", "Home", "End", "PgUp", "PgDn"/"PgDown", "Left", "Up",
// "Right", "Down", "Esc", "Tab", "Space", "Enter"/"Return",
// "BkSp"/"Backspace", "Pause", "Print") or a keypad key ("Num 5", "Num+5",
// "Num *"). Nothing for an empty text, a text without a key, or anything
// else (punctuation keys differ from one layout to another and are not
// taken).
std::optional<KeyCombo> ParseShortcutText(std::string_view text);
// The text of a combination in that form ("Shift+Ctrl+F5").
std::string ShortcutText(const KeyCombo& key);

class Hotkeys {
 public:
  using Sink = std::function<void(int id)>;
  virtual ~Hotkeys() = default;

  // Where presses go (one sink for every id).
  virtual void SetSink(Sink sink) = 0;
  // Registers `key` under `id`, in place of what the id had. False when the
  // key cannot be had (another program or another id holds it, or no key of
  // the keyboard makes it); Error() says why, and the id is then unregistered.
  virtual bool Register(int id, const KeyCombo& key) = 0;
  // Harmless for an id that is not registered.
  virtual void Unregister(int id) = 0;
  virtual const std::string& Error() const = 0;
};

}  // namespace kx::platform
