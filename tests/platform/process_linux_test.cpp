// Programs started for real: the argument probe reports what it received
// and where it ran; run-as starts programs as the test account kxtest
// (scripts/setup.sh creates it, with the password below, when run as root).
#include "platform/linux/process_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/linux/logind_power.h"
#include "text/cp932.h"

namespace kx::platform::linux_os {
namespace {

namespace fs = std::filesystem;

constexpr char kUser[] = "kxtest";
constexpr char kPassword[] = "Kx-test-0417";

struct Folder {
  fs::path path;
  Folder() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("kx-proc-" + std::to_string(rd()));
    fs::create_directories(path / "work dir");
    // The test account writes its reports here too.
    chmod(path.c_str(), 0777);
    chmod((path / "work dir").c_str(), 0777);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The lines of `file` once its writer has finished (empty after 10 s).
std::vector<std::string> WaitForLines(const fs::path& file, const std::string& last) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream f(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    for (const std::string& l : lines)
      if (l.rfind(last, 0) == 0) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

std::string Probe() {
  // Run again as the test account, the test is given a copy it can reach.
  if (const char* copy = std::getenv("KX_PROBE_COPY_DIR")) return (fs::path(copy) / "kx_argv_probe").string();
  return (fs::path(KX_PROBE_DIR) / "kx_argv_probe").string();
}

std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

bool HaveTestAccount() {
  return getpwnam(kUser) != nullptr;
}

// The probe's "fd=" lines past the standard three: what it was given.
std::vector<std::string> InheritedDescriptors(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind("fd=", 0) == 0 && std::atoi(l.c_str() + 3) > 2) out.push_back(l);
  return out;
}

// Environment entries set for a test and put back afterwards.
struct ScopedEnv {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
  }
};

TEST(SecretText, NoCoreFileWhileAnyPasswordIsHeld) {
  const int before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  ASSERT_EQ(before, 1);
  {
    SecretText a(kPassword, sizeof kPassword - 1);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    SecretText b = std::move(a);
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(b.View(), kPassword);
    a.Clear();  // the moved-from one no longer counts
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    b.Clear();
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), before);
    std::string bytes = "secret";
    SecretText c(std::move(bytes));
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  }
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), before);
}

TEST(LinuxProcess, SplitsCommandLinesLikeAShell) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* line;
    std::optional<Words> words;
  } cases[] = {
      {"prog a  b", Words{"prog", "a", "b"}},
      {"'/opt/my prog' \"x y\" z\\ w", Words{"/opt/my prog", "x y", "z w"}},
      {"prog 'a,b' $HOME *", Words{"prog", "a,b", "$HOME", "*"}},    // no variables, no wildcards
      {"prog #1.txt a#b '#'", Words{"prog", "#1.txt", "a#b", "#"}},  // no comments
      {"prog \"\" '' \"a\\\"b\\x\"", Words{"prog", "", "", "a\"b\\x"}},
      {"prog a\\\nb \"c\\\nd\"", Words{"prog", "ab", "cd"}},  // a backslash joins lines
      {"prog 'open", std::nullopt},                           // unclosed quotes: nothing
      {"prog \"open", std::nullopt},
      {"prog end\\", std::nullopt},
      {"   ", Words{}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(LinuxProcess, PlainCallPassesArgumentsWithoutAShell) {
  Folder dir;
  const fs::path out = dir.path / "plain.txt";
  LinuxProcess process;
  const Started s =
      process.StartCommandLine(text::ToCp932(Probe() + " " + Quoted(out) + " 'a b' \"$HOME\" ';' 日本"), kSwShow);
  ASSERT_TRUE(s.ok);
  EXPECT_GT(s.pid, 0);
  const std::vector<std::string> lines = WaitForLines(out, "user=");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"a b", "$HOME", ";", "日本"}));
  EXPECT_EQ(lines[4], "cwd=" + fs::current_path().string());
}

TEST(LinuxProcess, ShellCallStartsCommandLineInWorkingFolder) {
  Folder dir;
  const fs::path work = dir.path / "work dir";
  const fs::path out = dir.path / "shell.txt";
  LinuxProcess process;
  ASSERT_TRUE(process.ShellStart(Probe() + " " + Quoted(out) + " one 'two three'", work.string(), kSwShowNormal).ok);
  const std::vector<std::string> lines = WaitForLines(out, "user=");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two three");
  EXPECT_EQ(lines[2], "cwd=" + work.string());
}

// A URL goes to the application registered for its scheme, also when the
// folder given with it (the URL's own folder part) is no folder; a document
// goes to the application of its type, also when its name looks like a URI
// ("notes:v2.txt" is no URI of a "notes" scheme). (GLib reads the XDG
// folders once, so both are in one test.)
TEST(LinuxProcess, ShellCallHandsUrlsAndDocumentsToTheirApplications) {
  Folder dir;
  const fs::path out = dir.path / "url.txt";
  const fs::path textOut = dir.path / "text.txt";
  fs::create_directories(dir.path / "data" / "applications");
  fs::create_directories(dir.path / "config");
  std::ofstream(dir.path / "data" / "applications" / "kxurlprobe.desktop")
      << "[Desktop Entry]\nType=Application\nName=probe\nNoDisplay=true\nExec=" << Probe() << " " << out.string()
      << " %u\nMimeType=x-scheme-handler/kxurl;\n";
  std::ofstream(dir.path / "data" / "applications" / "kxtextprobe.desktop")
      << "[Desktop Entry]\nType=Application\nName=probe\nNoDisplay=true\nExec=" << Probe() << " " << textOut.string()
      << " %f\nMimeType=text/plain;\n";
  std::ofstream(dir.path / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/kxurl=kxurlprobe.desktop\ntext/plain=kxtextprobe.desktop\n";
  setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
  LinuxProcess process;
  ASSERT_TRUE(process.ShellStart("kxurl://host/one", "kxurl://host", kSwShowNormal).ok);
  const std::vector<std::string> lines = WaitForLines(out, "user=");
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "kxurl://host/one");

  const fs::path work = dir.path / "work dir";
  std::ofstream(work / "notes:v2.txt") << "notes\n";
  const fs::path before = fs::current_path();
  fs::current_path(work);
  const bool opened = process.ShellStart("notes:v2.txt", "", kSwShowNormal).ok;
  fs::current_path(before);
  ASSERT_TRUE(opened);
  const std::vector<std::string> text = WaitForLines(textOut, "user=");
  ASSERT_GE(text.size(), 1u);
  EXPECT_EQ(text[0], (work / "notes:v2.txt").string());
}

TEST(LinuxProcess, RefusesWhatCannotStart) {
  Folder dir;
  LinuxProcess process;
  EXPECT_FALSE(process.StartCommandLine("kx-no-such-program-here arg", kSwShow).ok);
  EXPECT_FALSE(process.StartCommandLine("", kSwShow).ok);
  EXPECT_FALSE(process.ShellStart("kx-no-such-program-here", dir.path.string(), kSwShow).ok);
  EXPECT_FALSE(process.ShellStart(Probe(), (dir.path / "missing").string(), kSwShow).ok);  // no such folder
  EXPECT_FALSE(process.Open((dir.path / "missing.txt").string(), "", kSwShow).ok);
  // Parameters whose quotes are not closed: the program is not run without them.
  const fs::path out = dir.path / "open.txt";
  EXPECT_FALSE(process.Open(Probe(), Quoted(out) + " \"unclosed p1", kSwShow).ok);
  EXPECT_FALSE(process.StartCommandLine(Probe() + " 'unclosed", kSwShow).ok);
}

TEST(LinuxProcess, OpenStartsProgramWithParameters) {
  Folder dir;
  const fs::path out = dir.path / "open.txt";
  LinuxProcess process;
  ASSERT_TRUE(process.Open(Probe(), Quoted(out) + " p1 'p 2'", kSwShowNormal).ok);
  const std::vector<std::string> lines = WaitForLines(out, "user=");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "p1");
  EXPECT_EQ(lines[1], "p 2");
}

TEST(LinuxProcess, InTreeFollowsParents) {
  LinuxProcess process;
  EXPECT_TRUE(process.InTree(getpid(), getpid()));
  EXPECT_TRUE(process.InTree(getpid(), getppid()));
  EXPECT_FALSE(process.InTree(getppid(), getpid()));
}

// The power companion starts as the programs above do (no descriptor of
// ours, a session of its own) and is waited for as soon as it ends, not at
// the next start.
TEST(LogindPower, CompanionStartsCleanAndIsWaitedFor) {
  Folder dir;
  const fs::path out = dir.path / "companion.txt";
  const int inheritable = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);  // not closed on exec
  ASSERT_GE(inheritable, 0);
  LogindPower power(dir.path / "wakealarm", Probe());
  const bool started = power.StartCompanion(text::ToCp932(out.string()));
  close(inheritable);
  ASSERT_TRUE(started);
  const std::vector<std::string> lines = WaitForLines(out, "pid=");
  const auto pidLine =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("pid=", 0) == 0; });
  ASSERT_NE(pidLine, lines.end());
  const int pid = std::atoi(pidLine->c_str() + 4);
  EXPECT_EQ(InheritedDescriptors(lines), std::vector<std::string>{});
  EXPECT_NE(std::find(lines.begin(), lines.end(), "sid=" + std::to_string(pid)), lines.end());
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !fs::exists("/proc/" + std::to_string(pid));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the companion is left as a zombie";
}

// Runs `id -un` (and the probe) as the test account by `method`.
void RunAsTestAccount(LinuxProcess::RunAsMethod method) {
  Folder dir;
  const fs::path work = dir.path / "work dir";
  const fs::path idOut = dir.path / "id.txt";
  const fs::path probeOut = dir.path / "probe.txt";
  LinuxProcess process(method);
  RunAsRequest r;
  r.user = kUser;
  r.password = SecretText(kPassword, sizeof kPassword - 1);
  r.commandLine = "sh -c " + Quoted("id -un > " + idOut.string());
  r.folder = work.string();
  ASSERT_TRUE(process.RunAs(r).ok);
  const std::vector<std::string> id = WaitForLines(idOut, kUser);
  ASSERT_EQ(id, std::vector<std::string>{kUser});

  // Where it runs, and that the password is neither in its arguments nor in
  // its environment.
  // The probe is copied where the test account can run it: the build tree
  // may sit in a folder only its owner can enter.
  const fs::path probe = dir.path / "kx_argv_probe";
  fs::copy_file(Probe(), probe);
  fs::permissions(probe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  // Descriptors of ours that are not closed on exec, one past 1023, stay
  // here; so do this session's variables (its runtime folder, buses, sound
  // and speech servers, X authority, our own settings), while the display
  // goes with the program.
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur <= 1500 && limit.rlim_max > 1500) {
    limit.rlim_cur = 1501;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  const int inheritable = ::open(idOut.c_str(), O_RDONLY);
  ASSERT_GE(inheritable, 0);
  const int high = fcntl(inheritable, F_DUPFD, 1500);
  ASSERT_GE(high, 1500) << "the descriptor limit is too low for this test";
  ScopedEnv env;
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER",
                           "SPEECHD_ADDRESS", "XAUTHORITY", "KESTRIX_HOME"})
    env.Set(name, std::string("/kx-ours/") + name);
  env.Set("DISPLAY", ":kx-test");
  r.commandLine = Quoted(probe) + " " + Quoted(probeOut) + " arg";
  const bool started = process.RunAs(r).ok;
  close(inheritable);
  close(high);
  ASSERT_TRUE(started);
  const std::vector<std::string> lines = WaitForLines(probeOut, "user=");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "arg");
  EXPECT_EQ(lines[1], "cwd=" + work.string());
  EXPECT_EQ(lines[2], std::string("user=") + kUser);
  for (const std::string& l : lines) EXPECT_EQ(l.find(kPassword), std::string::npos) << l;
  EXPECT_EQ(InheritedDescriptors(lines), std::vector<std::string>{});
  for (const std::string& l : lines) EXPECT_EQ(l.find("/kx-ours/"), std::string::npos) << l;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "env=DISPLAY=:kx-test"), lines.end());

  // A wrong password or an unknown account starts nothing.
  const fs::path never = dir.path / "never.txt";
  r.commandLine = "sh -c " + Quoted("id -un > " + never.string());
  r.password = SecretText("wrong", 5);
  EXPECT_FALSE(process.RunAs(r).ok);
  r.user = "kx-no-such-user";
  r.password = SecretText(kPassword, sizeof kPassword - 1);
  EXPECT_FALSE(process.RunAs(r).ok);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(never));
}

TEST(LinuxProcess, RunAsWithPam) {
  if (geteuid() != 0 || !HaveTestAccount()) GTEST_SKIP() << "needs root and the account kxtest (scripts/setup.sh)";
  RunAsTestAccount(LinuxProcess::RunAsMethod::Pam);
}

TEST(LinuxProcess, RunAsWithSu) {
  if (!HaveTestAccount()) GTEST_SKIP() << "needs the account kxtest (scripts/setup.sh)";
  if (geteuid() != 0) {
    RunAsTestAccount(LinuxProcess::RunAsMethod::Su);
    return;
  }
  // su asks root for no password: this path is the one of other users, so
  // root runs this test again as the test account.
  // A copy of this program and of the probe where the test account can run
  // them (the build tree may be closed to other users).
  Folder copies;
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const fs::path exe = copies.path / "test_process_linux";
  fs::copy_file(self, exe);
  chmod(exe.c_str(), 0755);
  const std::string command = std::string("runuser -u ") + kUser + " -- env KX_PROBE_COPY_DIR=" + Quoted(copies.path) +
                              " " + Quoted(exe) + " --gtest_filter=LinuxProcess.RunAsWithSu >/dev/null 2>&1 </dev/null";
  fs::copy_file(Probe(), copies.path / "kx_argv_probe");
  chmod((copies.path / "kx_argv_probe").c_str(), 0755);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace kx::platform::linux_os
