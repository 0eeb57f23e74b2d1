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

std::filesystem::path UserProgramFolder(const std::filesystem::path& program, const std::filesystem::path& base) {
  const std::string p = program.lexically_normal().string();
  const bool system = p == "/usr" || p.rfind("/usr/", 0) == 0;
  if (!system && ::access(program.c_str(), W_OK) == 0) return program;
  std::filesystem::path own = base / "Program";
  std::error_code ec;
  std::filesystem::create_directories(own, ec);
  return own;
}

std::filesystem::path UserProgramFolder() {
  return UserProgramFolder(ProgramFolder(), BaseFolder());
}

}  // namespace kx::platform::linux_os
