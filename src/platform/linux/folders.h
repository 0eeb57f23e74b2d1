// Where Kestrix keeps its shared data on Linux.
#pragma once

#include <filesystem>

namespace kx::platform::linux_os {

// The user's home folder: $HOME when it is an absolute path, else the home
// folder of the user's entry in the password database; empty when neither
// gives an absolute path.
std::filesystem::path HomeFolder();

// A base folder of the desktop's layout: $`variable` when it holds an
// absolute path (a relative one is invalid and ignored), else `underHome` in
// the home folder; empty without a home folder.
std::filesystem::path XdgFolder(const char* variable, const char* underHome);

// The base folder: $KESTRIX_HOME when it is an absolute path, else
// $XDG_DATA_HOME/Kestrix, else ~/.local/share/Kestrix; empty when there is no
// home folder (callers then fail rather than use a shared folder). It holds
// "Common", "Log" and "Data".
std::filesystem::path BaseFolder();

// A folder for this user's sockets and locks that no other user can write
// into: $XDG_RUNTIME_DIR when it is an absolute path to a folder, else
// "kestrix-UID" in $TMPDIR (else /tmp), made with mode 0700 and used only
// while it is a folder (not a link) of this user that nobody else may
// write into; empty when it is not.
std::filesystem::path RuntimeFolder();

// The folder of the running program: the companion programs it starts are
// there too.
std::filesystem::path ProgramFolder();

// Where the files a user keeps beside the program live ("Launch.txt",
// "Template.ksx", "Interface.ini", and what "!SELF!" names): the program
// folder when this user may write into it and it is not a system folder
// under /usr (a package's, owned by the package manager even for root), else
// "Program" in the base folder, made when missing; empty when that is needed
// and there is no base folder.
std::filesystem::path UserProgramFolder();
std::filesystem::path UserProgramFolder(const std::filesystem::path& program, const std::filesystem::path& base);

}  // namespace kx::platform::linux_os
