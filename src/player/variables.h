// User variables and the expansion of system tokens and variables in step
// texts. All texts are CP932.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/macro_file.h"
#include "platform/clipboard.h"
#include "platform/system.h"
#include "player/seams.h"

namespace kx::player {

class Player;

// One user variable. An undefined variable keeps its place in the list with
// an empty name and an empty value and never matches again.
struct UserVariable {
  std::string name;
  std::string value;
};

// The field splitter: `text` cut at every `delim` (stepping over double-byte
// characters), empty fields kept. An empty text gives one empty field.
std::vector<std::string> TDiv(std::string_view text, char delim);

// The longest text a replacement may make. Variables that hold each other
// many times over multiply a short text at every round; past this bound
// ReplaceAllNoCase throws TextTooLong and leaves the text as it was.
inline constexpr size_t kMaxExpandedBytes = size_t{64} << 20;
struct TextTooLong : std::length_error {
  TextTooLong() : std::length_error("variables: the expanded text would pass 64 MiB") {}
};

// Case-insensitive (ASCII letters only, byte-safe) replacement of every
// occurrence of `token`; the replacement text is not scanned again.
// Returns true when something was replaced.
bool ReplaceAllNoCase(std::string& text, std::string_view token, std::string_view replacement);
// Case-insensitive, byte-safe containment.
bool ContainsNoCase(std::string_view text, std::string_view token);

// The ordered list of user variables, kept for the life of the program.
class Variables {
 public:
  explicit Variables(platform::Clipboard* clipboard = nullptr) : clipboard_(clipboard) {}

  const std::vector<UserVariable>& List() const { return list_; }

  // Defines or replaces `name`; the value "!NULL!" undefines it. An empty
  // name does nothing. Answers true when the name was already in the list.
  bool SetVariable(const std::string& name, const std::string& value);
  // True when an entry carries `name` (after resolving an indirect name once).
  bool IsDefined(const std::string& name) const;
  // The variable pass: "!COMMA!", "!CLIP!", then up to two rounds over the list.
  std::string ExpandVariables(const std::string& text) const;
  // The field that names the variable an action writes to.
  std::string ExpandDestination(const std::string& field) const;
  // Splits at `delim` and expands: n = -1 every field by ExpandVariables,
  // n = -2 no field, n >= 0 field n by ExpandDestination and the others by
  // ExpandVariables.
  std::vector<std::string> SplitAndExpand(const std::string& text, char delim, int n) const;
  // The "定　義" action: "name,value", "!CLIP!,text" or "f,file".
  void DefineStep(const std::string& param);
  // Defines the "name,value" lines of a file (a path in step form); a missing
  // file defines nothing.
  void DefineFromFile(const std::string& path);

  // Called after each change of the list (name and value as given; the value
  // "!NULL!" for an undefine).
  std::function<void(const std::string& name, const std::string& value)> onSet;

 private:
  // "!COMMA!" and "!CLIP!"; true when the text changed.
  bool ReplaceCommaAndClip(std::string& text) const;
  // Destination rule: the first variable whose name occurs, once.
  std::string ResolveOnce(const std::string& text) const;
  void ApplyDefinition(const std::string& first, const std::string& second);

  platform::Clipboard* clipboard_;
  std::vector<UserVariable> list_;
};

// Defines one "%NAME%" variable per entry of the process environment (entries
// split at their first "="; entries with an empty name are skipped).
void DefineEnvironmentVariables(Variables& vars, platform::System& system);

// True when the variable pass is skipped at parse time for this tag (the
// action expands its own parts) or this condition code.
bool ExemptTag(std::string_view tag6);
bool ExemptCode(char code);

enum class ExpandMode { Parameter, Condition };

// The parse-time expansion of step parameters and condition parameters.
class TextExpander : public Expander {
 public:
  // `system` may be null: every system token then expands to nothing.
  TextExpander(Variables& vars, platform::System* system, const document::MacroDocument& doc)
      : vars_(vars), system_(system), doc_(doc) {}

  // `tag` matters in parameter mode, `code` in condition mode.
  std::string ExpandStep(const std::string& text, ExpandMode mode, std::string_view tag, char code);

  std::string ExpandParam(const std::string& param, const std::string& tag) override {
    return ExpandStep(param, ExpandMode::Parameter, tag, '0');
  }
  std::string ExpandCondition(const std::string& condParam, char code) override {
    return ExpandStep(condParam, ExpandMode::Condition, {}, code);
  }

 private:
  std::string Folder(platform::SpecialFolder f);
  Variables& vars_;
  platform::System* system_;
  const document::MacroDocument& doc_;
};

// Registers the "定　義" action with the player.
void RegisterVariableCommands(Player& player, Variables& vars);

}  // namespace kx::player
