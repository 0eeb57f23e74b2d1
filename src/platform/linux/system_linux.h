// The System interface on Linux.
//
// Special folders:
//   Desktop          XDG_DESKTOP_DIR of the XDG user directories
//                    ($XDG_CONFIG_HOME/user-dirs.dirs), else $HOME/Desktop
//   Documents        XDG_DOCUMENTS_DIR, else $HOME/Documents
//   AppData          $XDG_DATA_HOME, else $HOME/.local/share
//   PublicDocuments  XDG_PUBLICSHARE_DIR, else $HOME/Public (the folder the
//                    desktop offers for sharing with other users)
//   Temp             $TMPDIR, else /tmp
// Names: the computer name is the host name up to its first "."; the user
// name comes from the password database (then $USER, $LOGNAME); the domain is
// the NIS domain name, empty when none is set.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/system.h"

namespace kx::platform::linux_os {

class LinuxSystem : public platform::System {
 public:
  std::string SpecialFolderPath(SpecialFolder folder) override;
  std::string ComputerName() override;
  std::string UserName() override;
  std::string DomainName() override;
  std::vector<std::string> Environment() override;
  std::string ProgramFolder() override;
};

// Reads one entry (e.g. "XDG_DESKTOP_DIR") of a user-dirs.dirs file; "$HOME"
// at the start of a value is replaced by `home`. Native (UTF-8) paths.
std::optional<std::filesystem::path> ReadUserDir(const std::filesystem::path& dirsFile, const std::string& key,
                                                 const std::filesystem::path& home);

}  // namespace kx::platform::linux_os
