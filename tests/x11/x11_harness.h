// Helpers of the X11 integration tests: the probe as a child process whose
// JSON lines are read with a time limit, macros composed in a temporary
// folder, and kestrix-play run on them. The tests run inside
// scripts/xvfb-session.sh, which sets DISPLAY.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "document/macro_file.h"
#include "document/step_record.h"
#include "text/cp932.h"

namespace kx::x11test {

using Json = nlohmann::json;

// Starts a program; `env` entries ("NAME=value") are added to its
// environment.
inline pid_t Spawn(const std::vector<std::string>& args, int* stdoutFd, const std::vector<std::string>& env = {}) {
  int fds[2] = {-1, -1};
  if (stdoutFd && pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (stdoutFd) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (stdoutFd) {
    close(fds[1]);
    *stdoutFd = fds[0];
  }
  return pid;
}

#ifdef KX_PROBE_BIN
// The probe: one window, its events as JSON.
class Probe {
 public:
  explicit Probe(std::vector<std::string> args) {
    args.insert(args.begin(), KX_PROBE_BIN);
    pid_ = Spawn(args, &fd_);
  }
  ~Probe() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // The next event that `want` accepts, read within `ms`; null when none came.
  Json Next(const std::function<bool(const Json&)>& want, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (!lines_.empty()) {
        Json j = Json::parse(lines_.front(), nullptr, false);
        lines_.erase(lines_.begin());
        seen_.push_back(j);
        if (want(j)) return j;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Json();
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return Json();
      partial_.append(buf, static_cast<size_t>(n));
      for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
    }
  }
  Json Next(const std::string& event, int ms = 10000) {
    return Next([&](const Json& j) { return j.value("event", "") == event; }, ms);
  }
  // Waits for the window; its client area's screen origin.
  Json Ready() {
    ready_ = Next("ready", 20000);
    return ready_;
  }
  int X() const { return ready_.value("x", 0); }
  int Y() const { return ready_.value("y", 0); }
  pid_t Pid() const { return pid_; }
  bool Exited(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      usleep(10000);
    }
    return false;
  }
  std::string Seen() const {
    std::string s;
    for (const auto& j : seen_) s += j.dump() + "\n";
    return s;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  std::vector<Json> seen_;
  Json ready_;
};
// Waits until the probe's field, read at each Return, equals each of `texts`.
inline void ExpectEnters(Probe& probe, const std::vector<std::string>& texts) {
  for (const std::string& want : texts) {
    Json e = probe.Next("enter");
    ASSERT_FALSE(e.is_null()) << "no Return after: " << want << "\n" << probe.Seen();
    EXPECT_EQ(e["text"].get<std::string>(), want) << probe.Seen();
  }
}

#endif  // KX_PROBE_BIN

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("kx-x11-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

struct StepSpec {
  int wait = 0, x = 0, y = 0;
  std::string tag, param;  // UTF-8
  char condCode = 0;       // 0: no condition
  std::string condParam;   // UTF-8
  int condMaxWait = 0;
};

// A macro whose Begin list holds `steps`, keys typed without delay.
inline std::filesystem::path WriteMacro(const TempDir& dir, const std::string& name, const std::vector<StepSpec>& steps,
                                        int pasteMethod = 1) {
  document::MacroContent c;
  c.settings.keyInterval = 0;
  c.settings.pasteMethod = pasteMethod;
  for (const StepSpec& s : steps) {
    document::StepValues v;
    v.wait = s.wait;
    v.x = s.x;
    v.y = s.y;
    v.tag = text::ToCp932(s.tag);
    v.param = text::ToCp932(s.param);
    if (s.condCode) {
      v.condOn = 1;
      v.condCode = s.condCode;
      v.condParam = text::ToCp932(s.condParam);
      v.condMaxWait = s.condMaxWait;
    }
    c.List(document::ListKind::Begin).push_back(document::ComposeStep(v, document::ListKind::Begin));
  }
  auto path = dir.path / name;
  document::SaveMacroFile(path, c, false);
  return path;
}

// Starts kestrix-play on a macro.
inline pid_t StartPlay(const TempDir& dir, const std::filesystem::path& macro, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {KX_PLAY_BIN, "--log-dir", dir.path.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(macro.string());
  return Spawn(args, nullptr);
}

inline int WaitPlay(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits at most `ms` for a program to end; its exit code, or -1 after
// killing it when it did not end in time.
inline int WaitFor(pid_t pid, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Runs kestrix-play on a macro; its exit code.
inline int Play(const TempDir& dir, const std::filesystem::path& macro, std::vector<std::string> extra = {}) {
  return WaitPlay(StartPlay(dir, macro, std::move(extra)));
}

}  // namespace kx::x11test
