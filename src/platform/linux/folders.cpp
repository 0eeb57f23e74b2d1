#include "platform/linux/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace kx::platform::linux_os {

std::filesystem::path BaseFolder() {
  if (const char* k = std::getenv("KESTRIX_HOME"); k && *k) return k;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "Kestrix";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share" / "Kestrix";
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace kx::platform::linux_os
