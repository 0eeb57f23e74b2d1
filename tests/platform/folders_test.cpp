#include "platform/linux/folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/registry_file.h"
#include "platform/linux/webdriver_browser.h"

namespace kx::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// The user's files of the program folder stay beside a program the user may
// write to, and move to the base folder for an installed one.
TEST(UserProgramFolderTest, InstalledProgramsKeepUserFilesInTheBaseFolder) {
  const fs::path dir = fs::temp_directory_path() / ("kx_folders_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "build");
  const fs::path base = dir / "base";

  EXPECT_EQ(UserProgramFolder(dir / "build", base), dir / "build");
  EXPECT_FALSE(fs::exists(base / "Program"));
  EXPECT_EQ(UserProgramFolder("/usr/lib/kestrix", base), base / "Program");
  EXPECT_TRUE(fs::is_directory(base / "Program"));
  EXPECT_EQ(UserProgramFolder("/usr/lib/../lib/kestrix", base), base / "Program");
  // A folder nobody may write to (no such folder).
  EXPECT_EQ(UserProgramFolder(dir / "gone", base), base / "Program");
  fs::remove_all(dir);
}

// Sets environment variables for one test and puts them back after it.
class EnvGuard {
 public:
  explicit EnvGuard(std::vector<const char*> names) : names_(std::move(names)) {
    for (const char* n : names_) {
      const char* v = std::getenv(n);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~EnvGuard() {
    for (size_t i = 0; i < names_.size(); ++i) Set(names_[i], saved_[i]);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

 private:
  std::vector<const char*> names_;
  std::vector<std::optional<std::string>> saved_;
};

// The folders chosen from the environment: XDG values count only when
// absolute, a missing, empty or relative HOME gives way to the password
// database's home folder, and nothing falls back to a shared folder.
TEST(FoldersFromEnvironment, OnlyAbsoluteValuesCount) {
  EnvGuard guard({"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "KESTRIX_HOME"});
  fs::path pwHome;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') pwHome = pw->pw_dir;
  using Env = std::optional<std::string>;
  const Env unset;
  struct Case {
    Env home, data, config, kestrix;
    fs::path dataHome, configHome, base;  // "~" stands for the password database's home
  };
  const Case cases[] = {
      {"/h", unset, unset, unset, "/h/.local/share", "/h/.config", "/h/.local/share/Kestrix"},
      {"/h", "/d", "/c", unset, "/d", "/c", "/d/Kestrix"},
      {"/h", "d", "c", unset, "/h/.local/share", "/h/.config", "/h/.local/share/Kestrix"},
      {"/h", "", "", "k", "/h/.local/share", "/h/.config", "/h/.local/share/Kestrix"},
      {"/h", unset, unset, "/k", "/h/.local/share", "/h/.config", "/k"},
      {unset, unset, unset, unset, "~/.local/share", "~/.config", "~/.local/share/Kestrix"},
      {"", "d", "c", unset, "~/.local/share", "~/.config", "~/.local/share/Kestrix"},
      {"h", unset, unset, unset, "~/.local/share", "~/.config", "~/.local/share/Kestrix"},
      {unset, "/d", "/c", unset, "/d", "/c", "/d/Kestrix"},
  };
  auto resolve = [&pwHome](const fs::path& p) -> fs::path {
    const std::string s = p.string();
    if (s.rfind("~/", 0) != 0) return p;
    return pwHome.empty() ? fs::path() : pwHome / s.substr(2);
  };
  for (const Case& c : cases) {
    EnvGuard::Set("HOME", c.home);
    EnvGuard::Set("XDG_DATA_HOME", c.data);
    EnvGuard::Set("XDG_CONFIG_HOME", c.config);
    EnvGuard::Set("KESTRIX_HOME", c.kestrix);
    SCOPED_TRACE("HOME=" + c.home.value_or("(unset)") + " XDG_DATA_HOME=" + c.data.value_or("(unset)") +
                 " KESTRIX_HOME=" + c.kestrix.value_or("(unset)"));
    const fs::path data = resolve(c.dataHome), config = resolve(c.configHome);
    EXPECT_EQ(HomeFolder(), c.home && c.home->rfind('/', 0) == 0 ? fs::path(*c.home) : pwHome);
    EXPECT_EQ(XdgFolder("XDG_DATA_HOME", ".local/share"), data);
    EXPECT_EQ(BaseFolder(), resolve(c.base));
    EXPECT_EQ(DefaultRegistryFile(), config.empty() ? config : config / "kestrix" / "registry.reg");
    EXPECT_EQ(DefaultBrowserProfile(), data.empty() ? data : data / "kestrix" / "browser-profile");
  }
  // Without a base folder the user's files have nowhere to go.
  EXPECT_EQ(UserProgramFolder("/usr/lib/kestrix", fs::path()), fs::path());
}

// Sockets and locks go where no other user can write: the session's
// runtime folder, else a folder of this user alone in the temp folder; a
// folder there that others may write into, or a link, is not used.
TEST(FoldersFromEnvironment, RuntimeFolderIsPrivate) {
  EnvGuard guard({"XDG_RUNTIME_DIR", "TMPDIR"});
  const fs::path tmp = fs::temp_directory_path() / ("kx_runtime_" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp / "run");
  const fs::path own = tmp / ("kestrix-" + std::to_string(::geteuid()));
  EnvGuard::Set("XDG_RUNTIME_DIR", (tmp / "run").string());
  EXPECT_EQ(RuntimeFolder(), tmp / "run");
  EnvGuard::Set("XDG_RUNTIME_DIR", "run");  // relative: not taken
  EnvGuard::Set("TMPDIR", tmp.string());
  EXPECT_EQ(RuntimeFolder(), own);
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::permissions(own, fs::perms::all);
  EXPECT_EQ(RuntimeFolder(), fs::path());
  fs::remove(own);
  fs::create_directory_symlink(tmp / "run", own);
  EXPECT_EQ(RuntimeFolder(), fs::path());
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace kx::platform::linux_os
