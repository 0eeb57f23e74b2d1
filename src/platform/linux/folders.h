// Where Kestrix keeps its shared data on Linux.
#pragma once

#include <filesystem>

namespace kx::platform::linux_os {

// The base folder: $KESTRIX_HOME when set, else $XDG_DATA_HOME/Kestrix,
// else ~/.local/share/Kestrix. It holds "Common", "Log" and "Data".
std::filesystem::path BaseFolder();

// The folder of the running program.
std::filesystem::path ProgramFolder();

}  // namespace kx::platform::linux_os
