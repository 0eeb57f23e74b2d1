// "起　動" starts a program, "開　く" opens a file or folder with its
// application, "Uninst" runs the uninstall or modify command a program
// registered under the registry's uninstall key.
//
// "起　動" parameter: command line, window letter ("r" normal, "n"
// minimised, "x" maximised, "e" one call only), working folder, then for
// another account user, password (the string cipher's text) and optionally
// domain. One field is a bare command line. With a letter, the plain call
// (the command line run directly) and the shell call (the text as one file,
// started or opened) are tried in an order set by the working folder: with
// one the shell call comes first, in that folder; without one the plain
// call comes first. Playback is paused and the start/stop hotkey suspended
// while the calls run. The window letter is applied to the started
// program's first window when it appears within kWindowWaitMs; "r" leaves
// the window as the program shows it. Nothing is reported: a program that
// cannot be started leaves no trace, nor does an account that is refused
// or a password that cannot be decrypted.
//
// "開　く" parameter: path, parameters, window letter. "!ERROR_CODE!" becomes
// "SUCCESS_HIRAKU", "ERROR_HIRAKU_EXECUTE", or "ERROR_HIRAKU_EXISTS" when
// the path names nothing (a URL, "scheme://...", counts as existing).
//
// "Uninst" parameter: display name, operation ("削除", "変更" or
// "変更と削除"), and optionally user and password.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/windows.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::system {

// The registry key programs register their uninstall commands under
// (HKEY_LOCAL_MACHINE).
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The folder part of a path or command line (CP932): everything before its
// last "/" or "\"; a root keeps its separator ("/prog" gives "/",
// "C:\prog" gives "C:\"); "" without a separator.
std::string FolderPart(const std::string& path);

// An entry of the uninstall key as the option dialog lists it.
struct UninstallEntry {
  std::string key;        // the subkey's name
  std::string name;       // "DisplayName"
  std::string uninstall;  // "UninstallString"
  std::string modify;     // "ModifyPath"
  bool noModify = false;  // "NoModify" is 1
  bool noRemove = false;  // "NoRemove" is 1
  // "[削除]", "[変更]", "[変更][削除]" or "[変更と削除]" (CP932).
  std::string Kind() const;
};

// Every subkey with a display name and at least one of the two commands,
// sorted by display name.
std::vector<UninstallEntry> ReadUninstallEntries(platform::Registry& registry);

// The command an "Uninst" step runs for `name` and `operation` ("" when the
// name is not registered or its command is empty). The first subkey, in
// listing order, whose display name equals `name` exactly is used.
std::string UninstallCommand(platform::Registry& registry, const std::string& name, const std::string& operation);

struct LaunchPlatform {
  platform::Process* process = nullptr;  // null: the steps are not bound
  platform::Windows* windows = nullptr;  // null: window letters are not applied
  platform::Registry* registry = nullptr;
  platform::System* system = nullptr;  // the current account's domain
};

class LaunchCommands {
 public:
  // How long a started program's first window is waited for.
  static constexpr int kWindowWaitMs = 5000;

  LaunchCommands(player::Player& player, player::Variables& vars, LaunchPlatform platform);
  ~LaunchCommands();
  LaunchCommands(const LaunchCommands&) = delete;
  LaunchCommands& operator=(const LaunchCommands&) = delete;

  void Attach(player::Player& player);
  void RunLaunchStep(const std::string& param);
  void RunOpenStep(const std::string& param);
  void RunUninstallStep(const std::string& param);

 private:
  // The plain call: true when started.
  bool Plain(const std::string& commandLine, int show);
  // The shell call: true when started or opened.
  bool Shell(const std::string& file, const std::string& folder, int show);
  // The one-field launch on `text` (expanded).
  void LaunchWhole(const std::string& text);
  // Starts `commandLine` under another account (password as stored).
  void RunAs(const std::string& user, const std::string& cipherPassword, const std::string& domain,
             const std::string& commandLine, const std::string& folder, int show);
  // Applies `show` to the first window of the started program when one
  // appears in time.
  void WatchFirstWindow(const platform::Started& started, int show);
  void PollWindows();

  player::Player& player_;
  player::Variables& vars_;
  LaunchPlatform platform_;
  struct Watch {
    int pid;
    int show;
    int64_t until;
  };
  std::vector<Watch> watches_;
  std::unique_ptr<platform::Timer> watchTimer_;
};

}  // namespace kx::system
