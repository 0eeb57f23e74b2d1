// The navigator part of platform::Browser on Linux: kestrix-navigator, the
// program of ours (src/apps/navigator) that lies in the program folder and
// shows a page in a window of class "TfrmVeZev" whose caption is the page's
// title, "," and the URL shown.
//
// It is started as the "ＵＲＬ" step says: the command line is the
// navigator's path in double quotes, a space, the URL in double quotes, a
// space and the option ("0", or "new" for a new window), run as a plain
// call with the show command "normal"; nobody waits for it. A navigator
// already running on the display takes the URL of a later start (the later
// process then ends at once), so "0" shows the page in the window that is
// open, and "new" opens another window of that navigator.
#pragma once

#include <filesystem>
#include <string>

#include "platform/process.h"

namespace kx::platform::linux_os {

// The navigator's file name in the program folder.
inline constexpr char kNavigatorProgram[] = "kestrix-navigator";

class NavigatorCompanion {
 public:
  // Starts programs through `process`; the navigator is looked for in
  // `folder` (the program folder, platform/linux/folders.h, by default).
  explicit NavigatorCompanion(platform::Process& process);
  NavigatorCompanion(platform::Process& process, std::filesystem::path folder);

  // The navigator's path.
  const std::filesystem::path& Path() const { return path_; }

  // True when the navigator is in the program folder (a file this user may
  // run).
  bool NavigatorPresent() const;

  // Starts the navigator on `url` with `option`, both CP932 like all engine
  // text, and does not wait. False when it is missing or could not be
  // started.
  bool StartNavigator(const std::string& url, const std::string& option);

  // The command line StartNavigator runs (CP932): the path and the URL in
  // double quotes, escaped so that the line splits back into exactly them,
  // and the option, in quotes too unless it is one plain word.
  std::string CommandLine(const std::string& url, const std::string& option) const;

 private:
  platform::Process& process_;
  std::filesystem::path path_;
};

}  // namespace kx::platform::linux_os
