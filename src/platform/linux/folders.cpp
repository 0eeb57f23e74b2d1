#include "platform/linux/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace kx::platform::linux_os {

namespace {

// The variable's value when it is an absolute path, else empty.
std::filesystem::path AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? std::filesystem::path(v) : std::filesystem::path();
}

}  // namespace

std::filesystem::path HomeFolder() {
  if (std::filesystem::path home = AbsoluteEnv("HOME"); !home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  int rc = 0;
  while ((rc = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (rc != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return {};
  return found->pw_dir;
}

std::filesystem::path RuntimeFolder() {
  std::error_code ec;
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && v[0] == '/' && std::filesystem::is_directory(v, ec))
    return v;
  const char* t = std::getenv("TMPDIR");
  const std::filesystem::path folder =
      std::filesystem::path(t && t[0] == '/' ? t : "/tmp") / ("kestrix-" + std::to_string(::geteuid()));
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077))
    return {};
  return folder;
}

std::filesystem::path XdgFolder(const char* variable, const char* underHome) {
  if (std::filesystem::path v = AbsoluteEnv(variable); !v.empty()) return v;
  std::filesystem::path home = HomeFolder();
  return home.empty() ? home : home / underHome;
}

std::filesystem::path BaseFolder() {
  if (std::filesystem::path k = AbsoluteEnv("KESTRIX_HOME"); !k.empty()) return k;
  std::filesystem::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
  return data.empty() ? data : data / "Kestrix";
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
  if (base.empty()) return {};
  std::filesystem::path own = base / "Program";
  std::error_code ec;
  std::filesystem::create_directories(own, ec);
  return own;
}

std::filesystem::path UserProgramFolder() {
  return UserProgramFolder(ProgramFolder(), BaseFolder());
}

}  // namespace kx::platform::linux_os
