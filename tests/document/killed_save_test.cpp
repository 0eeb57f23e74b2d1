// Saves killed at random moments: a child process saves a new version of a
// macro file, an INI file or the registry store over the old one and is
// killed (SIGKILL) after a random delay. Whatever the moment, the file must
// be the old version or the new one, never a mix, and the macro's backup is
// either absent or the old version.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "document/macro_file.h"
#include "io/ini_file.h"
#include "platform/linux/registry_file.h"
#include "text/cp932.h"

namespace kx::testing {
namespace {

namespace fs = std::filesystem;
using document::ListKind;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void Put(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "kx_killed_XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One kind of file: how the new version is saved over the old one.
struct Kind {
  const char* name;
  const char* file;
  std::function<void(const fs::path& target, bool newVersion)> save;
};

document::MacroContent Macro(char letter) {
  document::MacroContent c;
  for (int i = 0; i < 400; ++i)
    c.List(ListKind::Repeat).push_back(KS("0003,0120,0450,ｷｰOnly,") + std::string(180, letter) + std::to_string(i));
  return c;
}

void SaveIni(const fs::path& target, bool newVersion) {
  io::IniFile ini(target);
  for (int i = 0; i < 1200; ++i)
    ini.WriteString("Section" + std::to_string(i % 40), "Key" + std::to_string(i),
                    std::string(60, newVersion ? 'n' : 'o'));
  ini.UpdateFile();
}

void SaveRegistry(const fs::path& target, bool newVersion) {
  platform::linux_os::RegistryFile reg(target);
  reg.BeginUpdate();
  for (int i = 0; i < 600; ++i)
    reg.WriteValue(platform::RegRoot::CurrentUser, "Software\\Kestrix\\Key" + std::to_string(i % 50),
                   "Value" + std::to_string(i), platform::RegValue::String(std::string(60, newVersion ? 'n' : 'o')));
  reg.EndUpdate();
}

const Kind kKinds[] = {
    {"macro", "m.ksx",
     [](const fs::path& t, bool n) { document::SaveMacroFile(t, Macro(n ? 'n' : 'o'), /*backup=*/n); }},
    {"INI file", "settings.ini", SaveIni},
    {"registry store", "registry.reg", SaveRegistry},
};

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs the new save in a child; kills it after `delayUs` (or lets it end
// when the delay is negative). Returns the microseconds the child ran.
int64_t SaveInChild(const Kind& k, const fs::path& target, int64_t delayUs) {
  const int64_t start = NowUs();
  const pid_t pid = ::fork();
  if (pid == 0) {
    k.save(target, true);
    ::_exit(0);
  }
  if (pid < 0) return -1;
  if (delayUs >= 0) {
    timespec ts{static_cast<time_t>(delayUs / 1000000), static_cast<long>(delayUs % 1000000) * 1000};
    ::nanosleep(&ts, nullptr);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return NowUs() - start;
}

TEST(KilledSave, FileIsAlwaysTheOldOrTheNewVersion) {
  for (const Kind& k : kKinds) {
    TempDir dir;
    const fs::path target = dir.path() / k.file;
    const fs::path backup = dir.path() / "m.bak";
    // The two versions, as the savers write them.
    k.save(target, false);
    const std::string oldBytes = Slurp(target);
    std::error_code ec;
    fs::remove(backup, ec);
    // A whole save, timed: the kills fall anywhere from before the start
    // to after the end of one.
    int64_t full = SaveInChild(k, target, -1);
    const std::string newBytes = Slurp(target);
    ASSERT_NE(oldBytes, newBytes) << k.name;
    ASSERT_GT(full, 0) << k.name;
    full = std::max<int64_t>(full, SaveInChild(k, target, -1));

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int64_t> when(0, full + full / 5);
    int sawOld = 0, sawNew = 0;
    for (int i = 0; i < 1000; ++i) {
      Put(target, oldBytes);
      fs::remove(backup, ec);
      SaveInChild(k, target, when(rng));
      const std::string now = Slurp(target);
      const bool isOld = now == oldBytes, isNew = now == newBytes;
      ASSERT_TRUE(isOld || isNew) << k.name << ": a mix after kill " << i << " (" << now.size() << " bytes)";
      sawOld += isOld;
      sawNew += isNew;
      if (fs::exists(backup)) {
        ASSERT_EQ(Slurp(backup), oldBytes) << k.name << ": the backup after kill " << i;
      }
      if (isNew && k.file == std::string("m.ksx")) {
        ASSERT_TRUE(fs::exists(backup)) << "the new macro replaced the old one without its backup";
      }
      // Temporary files of killed saves are removed here, as a user would
      // find and delete them; they never stand in for the file.
      for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == ".tmp") fs::remove(e.path(), ec);
    }
    // The delays reached both sides of the rename.
    EXPECT_GT(sawOld, 0) << k.name;
    EXPECT_GT(sawNew, 0) << k.name;
    std::printf("%s: %d old, %d new after 1000 kills (a save takes %lld us)\n", k.name, sawOld, sawNew,
                static_cast<long long>(full));
  }
}

}  // namespace
}  // namespace kx::testing
