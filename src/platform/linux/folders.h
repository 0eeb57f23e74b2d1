// Where Kestrix keeps its shared data on Linux.
#pragma once

#include <filesystem>

namespace kx::platform::linux_os {

// The base folder: $KESTRIX_HOME when set, else $XDG_DATA_HOME/Kestrix,
// else ~/.local/share/Kestrix. It holds "Common", "Log" and "Data".
std::filesystem::path BaseFolder();

// The folder of the running program: the companion programs it starts are
// there too.
std::filesystem::path ProgramFolder();

// Where the files a user keeps beside the program live ("Launch.txt",
// "Template.ksx", "Interface.ini", and what "!SELF!" names): the program
// folder when this user may write into it and it is not a system folder
// under /usr (a package's, owned by the package manager even for root), else
// "Program" in the base folder, made when missing.
std::filesystem::path UserProgramFolder();
std::filesystem::path UserProgramFolder(const std::filesystem::path& program, const std::filesystem::path& base);

}  // namespace kx::platform::linux_os
