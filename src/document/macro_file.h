// The macro file (.ksx / .ksxu): a header line with the per-file settings,
// the three step lists and the repetition count, as CP932 text with CR LF.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "document/step_record.h"

namespace kx::document {

// The per-file settings carried by the header line.
struct MacroSettings {
  int clickLength = 0;     // tenths of a second, 0-9
  int speedPercent = 100;  // 50-300
  int keyPressLength = 0;  // tenths of a second
  bool askCount = false;
  int pasteMethod = 1;  // 0 Shift+Insert, 1 Ctrl+V, 2 direct
  bool tenths = false;  // waits in tenths of a second
  bool randomWait = false;
  int randomWaitMin = 0, randomWaitMax = 0;
  bool randomPos = false;
  int randomXMin = 0, randomXMax = 0, randomYMin = 0, randomYMax = 0;
  bool startInTray = false;
  bool startTimer = false;
  int startHour = 0, startMinute = 0;
  bool stopTimer = false;
  int stopHour = 0, stopMinute = 0;
  bool stopAll = true;        // at the stop time stop everything
  bool stopPlaysEnd = false;  // at the stop time play the End list
  bool startOnLaunch = false;
  bool closeAtEnd = false;
  bool noMinimize = false;
  int keyInterval = 3;          // tenths of a second
  int postStepPause = 10;       // hundredths of a second (speSpeed)
  int moveClickInterval = 50;   // hundredths (speSpeed2)
  int mouseOpInterval = 10;     // hundredths (speSpeed3)
  std::string startStopHotkey;  // shortcut text, e.g. "Ctrl+F5"
  std::string pauseHotkey;
  bool alertOn = false;
  int alertPosition = 0;  // 0 centre, 1-4 corners
  bool alertOnTop = false;
  std::string alertText;  // CP932
  int condPollMs = 10;    // condition polling interval, milliseconds

  bool operator==(const MacroSettings&) const = default;
};

// Start modes that override parts of the header (see ApplySettingsString).
struct ApplyContext {
  bool forceAutoPlay = false;  // started in the mode that forces automatic play
  bool forceAutoExit = false;  // started in the mode that forces automatic exit
};

// What applying the header asks of the main window.
struct ApplyEffects {
  bool reRegisterHotkeys = false;  // the hotkey texts were (re)set or cleared
  bool hideToTray = false;         // start-in-tray was applied as on
};

// "Kestrix_File"
inline constexpr std::string_view kMagic = "Kestrix_File";

std::string BuildSettingsString(const MacroSettings& s);
// Applies the header's settings string (everything after the magic) onto `s`
// in its four guarded groups.
ApplyEffects ApplySettingsString(std::string_view str, MacroSettings& s, const ApplyContext& ctx = {});
// Resets the settings that "New" resets without a template.
void ResetToNewDefaults(MacroSettings& s);

// The content of one macro: the lists hold the step lines byte for byte.
struct MacroContent {
  std::array<std::vector<std::string>, 3> lists;  // indexed by ListKind
  std::string countText = "1";                    // the count box, as typed
  MacroSettings settings;

  std::vector<std::string>& List(ListKind k) { return lists[static_cast<size_t>(k)]; }
  const std::vector<std::string>& List(ListKind k) const { return lists[static_cast<size_t>(k)]; }
  // The count box read as a number (a non-numeric text counts as 1).
  int Count() const;
};

// Reads a macro file. Returns false (and leaves `out` untouched) when the file
// cannot be read or lacks "Repeat", "End", "Count" or the count line.
// `out.settings` must hold the current settings on entry: groups that fail
// keep or reset values as the header rules say.
bool LoadMacroFile(const std::filesystem::path& path, MacroContent& out, const ApplyContext& ctx = {},
                   ApplyEffects* effects = nullptr);

// Parses macro file bytes (the part of LoadMacroFile after reading).
bool ParseMacroText(std::string_view bytes, MacroContent& out, const ApplyContext& ctx = {},
                    ApplyEffects* effects = nullptr);

// The file's bytes for `content` (every line ends with CR LF).
std::string ComposeMacroText(const MacroContent& content);

// Writes the file: optional backup (rename to the name with its last four
// characters replaced by ".bak", never overwriting an existing backup), then
// a temporary file in the same folder renamed over the target, so a failed
// write never leaves a truncated macro. Returns false on failure.
bool SaveMacroFile(const std::filesystem::path& path, const MacroContent& content, bool backup);

// The backup name: the last four characters of the file name replaced by ".bak".
std::filesystem::path BackupPath(const std::filesystem::path& path);

// The document the main window owns: content, file name and modified flag.
class MacroDocument {
 public:
  MacroContent content;
  std::filesystem::path fileName;  // empty = untitled
  bool modified = false;

  // Load / save on the document, clearing the modified flag on success.
  bool Load(const std::filesystem::path& path, const ApplyContext& ctx = {}, ApplyEffects* effects = nullptr);
  bool Save(const std::filesystem::path& path, bool backup);
  // "New": loads `templatePath` when that file exists (the file name stays
  // empty); otherwise clears the lists, sets the count to "1" and resets the
  // settings. Returns false when the template exists but cannot be read.
  // `effects` (may be null) gets what the template's header asks of the
  // window, as for a load.
  bool New(const std::filesystem::path& templatePath, const ApplyContext& ctx = {}, ApplyEffects* effects = nullptr);

  // File name without folder, in CP932, or "無題" when untitled.
  std::string DisplayName() const;
  // "<name> - Kestrix" / "無題 - Kestrix".
  std::string Caption() const;
};

}  // namespace kx::document
