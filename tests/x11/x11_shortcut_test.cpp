// A shortcut to a macro, launched as a desktop launches it: the entry opens
// the macro with the main window, which plays it at once (start-on-launch)
// and closes at the end (close-at-end).
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/linux/desktop_entry.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

namespace fs = std::filesystem;

// A child of this process named `comm` (the program's name as the kernel
// keeps it), or -1.
pid_t ChildNamed(const std::string& comm) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (line.substr(open + 1, close - open - 1) != comm) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid())
      return static_cast<pid_t>(std::stoi(name));
  }
  return -1;
}

// Programs the launcher leaves behind become this process's children, so
// that their end can be waited for.
struct Subreaper {
  Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// Sets an environment variable for the test's time.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(const char* n, const std::string& value) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
    setenv(n, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(X11Shortcut, TheEntryOpensTheMacroWhichPlaysAndCloses) {
  const char* gio = "/usr/bin/gio";
  ASSERT_TRUE(fs::exists(gio)) << "gio is missing (libglib2.0-bin, scripts/setup.sh)";
  TempDir dir;
  Probe probe({"--title", "Shortcut Probe", "--geometry", "300x200+420+260"});
  ASSERT_FALSE(probe.Ready().is_null());

  // The macro as the recommended settings leave it, in a folder whose name
  // needs quoting in the entry.
  const fs::path folder = dir.path / "my macros $x";
  fs::create_directories(folder);
  const fs::path macro = folder / "朝の作業.ksx";
  document::MacroContent c;
  c.settings.startOnLaunch = c.settings.closeAtEnd = c.settings.startInTray = true;
  document::StepValues v;
  v.x = probe.X() + 40;
  v.y = probe.Y() + 30;
  v.tag = text::ToCp932("左ｸﾘｯｸ");
  c.List(document::ListKind::Begin) = {document::ComposeStep(v, document::ListKind::Begin)};
  ASSERT_TRUE(document::SaveMacroFile(macro, c, false));

  platform::linux_os::EntryWriteResult entry;
  {
    ScopedEnv data("XDG_DATA_HOME", (dir.path / "data").string());
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path / "menus").string());
    entry = platform::linux_os::WriteMacroEntry({"朝の作業.ksxへのｼｮｰﾄｶｯﾄ", KX_KESTRIX_BIN, macro},
                                                platform::linux_os::EntryPlace::ProgramMenu);
  }
  ASSERT_TRUE(entry.ok) << entry.error;

  // gio hands its environment on: the program's folders and registry store
  // live in the test's folder.
  Subreaper reaper;
  const pid_t launcher =
      Spawn({gio, "launch", entry.file.string()}, nullptr,
            {"KESTRIX_HOME=" + (dir.path / "home").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  ASSERT_EQ(WaitFor(launcher, 20000), 0);
  pid_t gui = -1;
  for (int i = 0; i < 500 && gui < 0; ++i) {
    gui = ChildNamed(fs::path(KX_KESTRIX_BIN).filename().string());
    if (gui < 0) usleep(20000);
  }
  ASSERT_GT(gui, 0) << "the program did not start";

  const Json click = probe.Next("click", 30000);
  ASSERT_FALSE(click.is_null()) << probe.Seen();
  EXPECT_EQ(click["button"], 1);
  EXPECT_EQ(click["x"], 40);
  EXPECT_EQ(click["y"], 30);
  EXPECT_EQ(WaitFor(gui, 30000), 0) << "the program did not close after playing";
}

}  // namespace
}  // namespace kx::x11test
