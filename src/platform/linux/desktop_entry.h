// Shortcuts to macro files as freedesktop desktop entries (".desktop"
// files), the form desktops and menus on Linux read.
//
// An entry opens its macro with the Kestrix program:
//
//   [Desktop Entry]
//   Version=1.0
//   Type=Application
//   Name=report.ksxへのｼｮｰﾄｶｯﾄ
//   Comment=report
//   Exec="/opt/kestrix/bin/kestrix" "/home/me/My macros/report.ksx"
//   Path=/home/me/My macros
//   Icon=kestrix
//   Terminal=false
//   Categories=X-Kestrix;
//
// Exec arguments are quoted as desktop entries require: an argument with a
// reserved character (space, tab, line break, " ' \ > < ~ | & ; $ * ? # ( )
// or `) goes in double quotes, inside which " ` $ and \ get a backslash;
// "%" is doubled everywhere (it starts a field code). The whole value is
// then escaped as every string value is (\\ \n \t \r, and \s for a space at
// either end), so a literal backslash in a quoted argument is written as
// four backslashes and a literal "$" as \\$.
//
// The places, with the XDG base folders ($XDG_DATA_HOME, else
// ~/.local/share; $XDG_CONFIG_HOME, else ~/.config; relative values are
// ignored as the base directory rules say):
//
//   ProgramMenu   DATA/applications/kestrix/, shown in a "Kestrix" submenu
//                 of the applications menu: the entries carry the category
//                 X-Kestrix, which CONFIG/menus/applications-merged/
//                 kestrix.menu gathers into the submenu named by
//                 DATA/desktop-directories/kestrix.directory
//   Desktop       the desktop folder: XDG_DESKTOP_DIR of
//                 CONFIG/user-dirs.dirs, else ~/Desktop; the entry is made
//                 executable, as desktops require before they launch it
//   Applications  DATA/applications/, in the menu's Utility category
//   Autostart     CONFIG/autostart/, started when the session starts
//
// The file name is the entry's name + ".desktop", made safe for one folder:
// "/" and control characters become "_", a leading "." becomes "_" (no
// hidden file, no "." or ".."), and the name is cut at a character boundary
// to fit the 255-byte limit of a file name. The Name line keeps the name as
// given. An existing entry of that name is replaced; missing folders are
// created. Files are replaced atomically.
//
// Texts and paths are UTF-8 (native), as desktop entries are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kx::platform::linux_os {

enum class EntryPlace { ProgramMenu, Desktop, Applications, Autostart };

struct MacroEntry {
  std::string name;               // the item's name, also its file name
  std::filesystem::path program;  // the Kestrix program
  std::filesystem::path macro;    // the macro file it opens
  std::string icon = "kestrix";   // an icon name of the icon theme, or a path
};

// The category that puts an entry into the "Kestrix" submenu.
inline constexpr std::string_view kMenuCategory = "X-Kestrix";

// One Exec argument, quoted when it must be and with "%" doubled (before
// the string escapes of EscapeValue).
std::string QuoteExecArgument(std::string_view arg);
// A string value as written after "Key=".
std::string EscapeValue(std::string_view value);
// The Exec line's value as written in the file.
std::string ComposeExec(const std::vector<std::string>& argv);

// The file's text. Empty when something cannot be written in a desktop
// entry (an empty name; a path that is not UTF-8 or holds a control
// character other than tab and line breaks).
std::string ComposeDesktopEntry(const MacroEntry& entry, EntryPlace place);
// The submenu's merged menu file and its directory entry.
std::string ComposeMenuFile();
std::string ComposeDirectoryEntry();

// The safe file name for an entry's name (with ".desktop").
std::string EntryFileName(std::string_view name);
// The folder of each place, from the environment; empty when the home
// folder is unknown.
std::filesystem::path EntryFolder(EntryPlace place);
// The folder of the submenu's entries (EntryFolder(ProgramMenu)).
std::filesystem::path ProgramMenuFolder();

struct EntryWriteResult {
  bool ok = false;
  std::filesystem::path file;  // the entry written (or the one that failed)
  std::string error;           // why not, UTF-8: the file and the reason
};

// Writes the entry to its place (and, for ProgramMenu, the menu and
// directory files first).
EntryWriteResult WriteMacroEntry(const MacroEntry& entry, EntryPlace place);

}  // namespace kx::platform::linux_os
