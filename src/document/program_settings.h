// The program's own settings: the registry values under
// HKEY_CURRENT_USER "Software\Kestrix" (one key per section), the recent
// files under "Software\Dorvane\Kestrix\History", and the INI file
// "Common/Kestrix.ini" of the base folder. Read at start-up, written back
// when the main window closes. Missing or unreadable values give their
// defaults; errors are not reported.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "document/commands.h"

namespace kx::platform {
class Registry;
}

namespace kx::document {

inline constexpr size_t kMaxHistory = 32;

struct ProgramSettings {
  // "Form"
  bool hasPosition = false;  // "Left"/"Top" present; otherwise the window is centred
  int left = 0, top = 0;
  bool hasSize = false;  // "Width" present; otherwise the window fits its menu bar
  int width = 391, height = 302;
  bool operaMode = true;                   // "btnOpera": the OPERA mode toolbar button is down
  bool clickOnPointerDoubleClick = false;  // "AutoPush"
  bool makeBackup = false;                 // "Backup"
  bool beepOnInsert = false;               // "Wav"
  bool singleInstance = false;             // "Single"
  bool loadFileAtStart = false;            // "ReadFile"
  std::string startFileName;               // "ReadFileName" (CP932)
  bool debugMode = false;                  // "Debug"
  int recentInFileMenu = 3;                // "His1"
  int recentInTrayMenu = 3;                // "His2"
  bool saveBeforePlay = false;             // "AutoSave"
  bool alwaysStartInTray = false;          // "TuneTray"
  bool leftHanded = false;                 // "Lefthand"
  // "TrayLunch"
  bool trayLauncherOn = false;        // "OnOff"
  std::string trayLauncherHotkey;     // "TrayLaunchPopupHotkey"
  bool trayLauncherHotkeyOn = false;  // "TrayLaunchPopupEnabled"
  // "ShortCutKey" "mnu[i]"
  std::array<std::string, kShortcutCount> shortcuts;
  // "frmEdit": the step editor's position
  bool editorHasPosition = false;
  int editorLeft = 0, editorTop = 0;
  // "frmCPU": the CPU monitor's position
  int cpuMonitorLeft = 0, cpuMonitorTop = 0;
  // "Koki"
  std::string pointerWindowWait = "1";     // "Caption"
  bool pointerWindowAutoInterval = false;  // "Auto"
  // "frmRStop": the recorder's settings dialog and its recording panel
  bool recorderHasPosition = false;  // "Left"/"Top" present; otherwise the panel sits in the work area's corner
  int recorderLeft = 0, recorderTop = 0;
  int recorderFixedSeconds = 1;        // "speKankaku": the fixed wait
  bool recorderAutoInterval = true;    // "radAuto"
  bool recorderFixedInterval = false;  // "radKotei"
  bool recordAll = true;               // "radAll"
  bool recordMouseOnly = false;        // "radMouse"
  bool recordKeysOnly = false;         // "radKey"
  int recorderTipNo = 0;               // "PointStrNo": the tip shown at the next opening
  bool recorderSkipDialog = false;     // "chkNoShow": start without the dialog
  bool recorderExtended = false;       // "chkKakutyo": kept, not used by recording
  // The toolbar layout ("Software\Dorvane\Kestrix\tb" "State"), bytes in
  // the window toolkit's own format.
  std::string toolbarState;
  // The recent files, most recent first (CP932 paths).
  std::vector<std::string> history;

  // Kestrix.ini (CP932 folder texts end with "/")
  std::string imageFolder;                       // "Form" "DirData"
  std::string macroFolder;                       // "Kestrix" "DirDiz"
  std::string resultsFolder;                     // "Kestrix" "DirKestrix"
  std::string resultsFileName = "kxresult.csv";  // "Kestrix" "FNameKestrix"
  std::string timeoutPictureFolder;              // "Kestrix" "DirLogPicture"
  int timeoutAsValue = 0;                        // "Kestrix" "TimeoutVal"
};

// One registry value of the settings: its section (a key under
// "Software\Kestrix"), its name and the field it fills.
struct SettingKey {
  const char* section;
  const char* name;
  std::variant<bool ProgramSettings::*, int ProgramSettings::*, std::string ProgramSettings::*> field;
  // Integers read back are clamped to [min, max] when max > min.
  int min = 0, max = 0;
};
// Every registry value read at start-up and written back at the end, in
// order. (The shortcut texts, the recent files and the toolbar layout have
// keys of their own; see ReadSettings.)
const std::vector<SettingKey>& SettingKeys();

// Defaults that depend on the folders: "DirData" = base + "Data/",
// "DirLogPicture" = base + "Log/", "DirDiz" and "DirKestrix" = home +
// "kestrix/" (the counterpart of a top-level folder of the system drive).
ProgramSettings DefaultSettings(const std::filesystem::path& base, const std::filesystem::path& home);

// Reads the registry (may be null: defaults) and the INI file (absent:
// defaults) over `s`.
void ReadSettings(platform::Registry* reg, const std::filesystem::path& ini, ProgramSettings& s);
// Writes them back; `programFolder` goes to "DirExe".
void WriteSettings(platform::Registry* reg, const std::filesystem::path& ini, const ProgramSettings& s,
                   const std::filesystem::path& programFolder);

// Creates the folders the INI names (errors ignored).
void CreateSettingFolders(const ProgramSettings& s);

// Adds `path` at the front of the recent files (moving it when present),
// keeping at most kMaxHistory entries.
void AddToHistory(std::vector<std::string>& history, const std::string& path);

// The caption of entry `i` of a recent-file menu that shows `shown` entries:
// "&" + number + " ", padded on the left to the width of the largest
// number + 2, then the path.
std::string HistoryCaption(int i, int shown, const std::string& path);

}  // namespace kx::document
