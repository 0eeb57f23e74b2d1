#include "platform/linux/system_linux.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/linux/folders.h"
#include "text/cp932.h"

extern char** environ;

namespace kx::platform::linux_os {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Native path -> CP932 text without a trailing separator ("/" stays "/").
std::string FolderText(const std::filesystem::path& p) {
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return text::ToCp932(s);
}

std::string UserDir(const char* key, const char* fallback) {
  std::filesystem::path home = HomeFolder();
  const std::filesystem::path config = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (!config.empty())
    if (auto p = ReadUserDir(config / "user-dirs.dirs", key, home)) return FolderText(*p);
  if (home.empty()) return {};
  return FolderText(home / fallback);
}

}  // namespace

std::optional<std::filesystem::path> ReadUserDir(const std::filesystem::path& dirsFile, const std::string& key,
                                                 const std::filesystem::path& home) {
  std::ifstream f(dirsFile, std::ios::binary);
  if (!f) return std::nullopt;
  std::optional<std::filesystem::path> found;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    size_t eq = line.find('=', b);
    if (eq == std::string::npos) continue;
    std::string name = line.substr(b, eq - b);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name != key) continue;
    std::string raw = line.substr(eq + 1);
    size_t s = raw.find_first_not_of(" \t");
    raw = s == std::string::npos ? std::string() : raw.substr(s);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.pop_back();
    // The value is written in double quotes with shell escapes.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
    std::string value;
    bool homeRef = false;
    if (raw.rfind("$HOME", 0) == 0 && (raw.size() == 5 || raw[5] == '/')) {
      homeRef = true;
      raw = raw.substr(5);
    }
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
    if (homeRef) {
      if (home.empty()) continue;
      value = home.string() + value;
    } else if (value.empty() || value.front() != '/') {
      continue;  // only absolute paths and $HOME-relative ones are valid
    }
    found = std::filesystem::path(value);  // the last entry of the key wins
  }
  return found;
}

std::string LinuxSystem::SpecialFolderPath(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::Desktop:
      return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case SpecialFolder::Documents:
      return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case SpecialFolder::PublicDocuments:
      return UserDir("XDG_PUBLICSHARE_DIR", "Public");
    case SpecialFolder::AppData: {
      std::filesystem::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
      return data.empty() ? std::string() : FolderText(data);
    }
    case SpecialFolder::Temp: {
      std::string tmp = Env("TMPDIR");
      return FolderText(tmp.empty() ? std::string("/tmp") : tmp);
    }
  }
  return {};
}

std::string LinuxSystem::ComputerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  if (size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  return text::ToCp932(name);
}

std::string LinuxSystem::UserName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return text::ToCp932(pw->pw_name);
  std::string u = Env("USER");
  if (u.empty()) u = Env("LOGNAME");
  return text::ToCp932(u);
}

std::string LinuxSystem::DomainName() {
  char buf[256] = {};
  if (getdomainname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  if (name == "(none)") return {};
  return text::ToCp932(name);
}

std::vector<std::string> LinuxSystem::Environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.push_back(text::ToCp932(*e));
  return out;
}

std::string LinuxSystem::ProgramFolder() {
  return FolderText(linux_os::UserProgramFolder());
}

}  // namespace kx::platform::linux_os
