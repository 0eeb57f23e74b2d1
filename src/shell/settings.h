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
#include <vector>

#include "document/commands.h"

namespace kx::platform {
class Registry;
}

namespace kx::shell {

using document::kShortcutCount;
inline constexpr size_t kMaxHistory = 32;

struct AppSettings {
  // "Form"
  bool hasPosition = false;  // "Left"/"Top" present; otherwise the window is centred
  int left = 0, top = 0;
  int width = 391, height = 302;
  bool btnOpera = true;
  bool autoPush = false;
  bool backup = false;
  bool wav = false;
  bool single = false;
  bool readFile = false;
  std::string readFileName;  // CP932
  bool debug = false;
  int his1 = 3, his2 = 3;
  bool autoSave = false;
  bool tuneTray = false;
  bool lefthand = false;
  // "TrayLunch"
  bool trayLaunchOn = false;
  std::string trayLaunchHotkey;
  bool trayLaunchHotkeyOn = false;
  // "ShortCutKey" "mnu[i]"
  std::array<std::string, kShortcutCount> shortcuts;
  // "Koki"
  std::string kokiCaption = "1";
  bool kokiAuto = false;
  // The toolbar layout ("Software\Dorvane\Kestrix\tb" "State"), bytes in
  // the window toolkit's own format.
  std::string toolbarState;
  // The recent files, most recent first (CP932 paths).
  std::vector<std::string> history;

  // Kestrix.ini (CP932 folder texts end with "/")
  std::string dirData, dirDiz, dirKestrix, fnameKestrix = "kxresult.csv", dirLogPicture;
  int timeoutVal = 0;
};

// Defaults that depend on the folders: "DirData" = base + "Data/",
// "DirLogPicture" = base + "Log/", "DirDiz" and "DirKestrix" = home +
// "kestrix/" (the counterpart of a top-level folder of the system drive).
AppSettings DefaultSettings(const std::filesystem::path& base, const std::filesystem::path& home);

// Reads the registry (may be null: defaults) and the INI file (absent:
// defaults) over `s`.
void ReadSettings(platform::Registry* reg, const std::filesystem::path& ini, AppSettings& s);
// Writes them back; `programFolder` goes to "DirExe".
void WriteSettings(platform::Registry* reg, const std::filesystem::path& ini, const AppSettings& s,
                   const std::filesystem::path& programFolder);

// Creates the folders the INI names (errors ignored).
void CreateSettingFolders(const AppSettings& s);

// Adds `path` at the front of the recent files (moving it when present),
// keeping at most kMaxHistory entries.
void AddToHistory(std::vector<std::string>& history, const std::string& path);

// The caption of entry `i` of a recent-file menu that shows `shown` entries:
// "&" + number + " ", padded on the left to the width of the largest
// number + 2, then the path.
std::string HistoryCaption(int i, int shown, const std::string& path);

}  // namespace kx::shell
