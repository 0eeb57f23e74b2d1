// The key-string language and the typing engine.
//
// A key string is CP932 text typed item by item: plain characters, the
// modifier prefixes "+" (Shift), "^" (Ctrl), "%" (Alt) and "`" (Windows key)
// that hold their key over the one item that follows, parenthesised groups,
// "~" (Enter) and brace groups such as {ENTER}, {TAB 3} or {CLIP}. The engine
// synthesises the key events through platform::Input and keeps no state
// between calls.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "document/macro_file.h"
#include "document/step_record.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/system.h"
#include "player/player_state.h"

namespace kx::input {

struct KeyName {
  const char* name;
  int vk;
};

// The names a brace group may carry, in search order (69 entries).
extern const std::array<KeyName, 69> KeyNameTable;

// The virtual key of a brace name: KeyNameTable searched from the first entry,
// names compared without regard to case, the first match wins; -1 when absent.
int LookupKeyName(std::string_view name);

// The most presses one brace group makes. A larger repeat count presses the
// key this many times.
inline constexpr int kMaxRepeatCount = 10000;

// A brace group's repeat count: an optionally signed decimal number with
// optional blanks around it. Anything else counts as 0; values above
// kMaxRepeatCount count as kMaxRepeatCount, negative ones as 0.
int ParseRepeatCount(std::string_view text);

// The comma rewrite: when the text holds a comma, every "{,}" becomes ","
// and then every "," becomes "{,}".
std::string RewriteCommas(std::string_view text);

// Where the engine reads the macro's settings (key interval, key press
// length, paste method) each time it needs them.
using SettingsSource = std::function<const document::MacroSettings&()>;

class KeyStringEngine {
 public:
  // `system` gives the computer name for {NAME}; without one {NAME} puts
  // an empty text on the clipboard.
  KeyStringEngine(platform::Input& input, platform::Clipboard& clipboard, platform::Clock& clock,
                  SettingsSource settings, platform::System* system = nullptr);

  // Types the whole text; sleeps itemDelayMs after every top-level item (the
  // last one included) when it is not 0.
  void SendKeyString(std::string_view text, int itemDelayMs);
  // Types the item that starts at `pos`; returns the position after it.
  size_t SendKeyItem(std::string_view text, size_t pos);
  // Types the brace group whose name starts at `pos` (just after "{");
  // returns the position after the group.
  size_t SendBraceGroup(std::string_view text, size_t pos);

  // Puts the text on the clipboard and, unless onlyToClipboard, pastes it
  // with the macro's paste method. Clipboard and typing errors are swallowed.
  void PasteText(const std::string& text, int keyDelayMs, bool onlyToClipboard);
  // Pastes with a paste message at the caret of the focused control.
  void PasteViaApi();
  // The "{ENTER!}" parameter: WM_KEYDOWN with Enter to the focused control.
  void SendEnterMessage();

  // The "文字列" step.
  void PasteStep(const std::string& param);
  // Types a step's parameter after its action: nothing for an empty
  // parameter or a tag that does not type it; in the Repeat list with
  // RepeatKeys "R" it is typed repetitionIndex + 1 times.
  void TypeStepParam(const player::CurrentStep& step, document::ListKind list, int repetitionIndex);

 private:
  void TypeChar(unsigned char c);
  void PressKey(int vk, unsigned scan, uint32_t downFlags, uint32_t upFlags, int holdMs);
  bool RunKeyword(std::string_view name);
  int HoldMs() const;
  bool ReadClipboard(std::string& text);
  void WriteClipboard(const std::string& text);

  platform::Input& input_;
  platform::Clipboard& clipboard_;
  platform::Clock& clock_;
  SettingsSource settings_;
  platform::System* system_;
  // Depth of "{CLIP}" expansions in progress: the clipboard text is typed
  // as a key string, and a "{CLIP}" inside it is not expanded again.
  int clipDepth_ = 0;
};

// True for bytes that stand for a character of their own (ASCII printable
// characters and half-width katakana); a layout that cannot produce one has
// it delivered as a character message.
constexpr bool IsPrintableSingleByte(unsigned char c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF);
}

}  // namespace kx::input
