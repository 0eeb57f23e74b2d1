#include "apps/box_companion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/stop_request.h"
#include "io/files.h"
#include "platform/linux/folders.h"
#include "text/cp932.h"

extern char** environ;

namespace kx::apps {

std::filesystem::path BoxCompanion::Find() {
  std::error_code ec;
  const std::filesystem::path p = platform::linux_os::ProgramFolder() / "kestrix-box";
  return std::filesystem::exists(p, ec) ? p : std::filesystem::path();
}

std::string BoxCompanion::Run(const std::string& json) {
  // The box is described on the program's standard input, from a file in
  // memory: a command line holds at most 128 KiB, and a message may be
  // longer; a file never blocks the writer, whatever the box does.
  const int in = ::memfd_create("kestrix-box", MFD_CLOEXEC);
  if (in < 0 || !io::WriteAll(in, json) || ::lseek(in, 0, SEEK_SET) != 0) {
    if (in >= 0) ::close(in);
    std::cerr << "kestrix-play: cannot hand the box to kestrix-box\n";
    return {};
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ::close(in);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // Nothing else of ours goes to the box (trace and variables files, sockets).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const std::string program = program_.string();
  char dash[] = "-";
  char* argv[] = {const_cast<char*>(program.c_str()), dash, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    std::cerr << "kestrix-play: cannot start " << program << "\n";
    return {};
  }
  // The box is modal for the player, not for the loop: the desktop is still
  // served while it is open.
  std::string out;
  char buf[4096];
  int status = 0;
  bool ended = false;
  for (;;) {
    if (!ended && StopSignal()) {
      // The run is asked to end: the box goes too, unanswered (closed).
      ::kill(pid, SIGTERM);
      ended = true;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) break;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      while (true) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
      }
      pid = -1;
      break;
    }
    clock_.Sleep(20);
  }
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, &status, 0);
  // A box that ended without an answer (a crash, a lost display) is taken
  // as closed by the caller; say why here.
  if (out.empty() && !ended) {
    if (WIFSIGNALED(status)) {
      std::cerr << "kestrix-play: " << program << " ended on signal " << WTERMSIG(status) << " without an answer\n";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      std::cerr << "kestrix-play: " << program << " ended with status " << WEXITSTATUS(status)
                << " without an answer\n";
    }
  }
  return out;
}

platform::BoxResult BoxCompanion::ShowMessage(const platform::MessageBoxRequest& r) {
  nlohmann::json box = {{"kind", "message"},          {"text", text::ToUtf8(r.text)}, {"title", text::ToUtf8(r.title)},
                        {"ok", r.okButton},           {"abort", r.abortButton},       {"windowColour", r.windowColour},
                        {"textColour", r.textColour}, {"autoClose", r.autoCloseMs}};
  if (r.left) box["left"] = *r.left;
  if (r.top) box["top"] = *r.top;
  const std::string out = Run(box.dump());
  if (out.rfind("ok", 0) == 0) return platform::BoxResult::Ok;
  if (out.rfind("abort", 0) == 0) return platform::BoxResult::Abort;
  if (out.rfind("autoclosed", 0) == 0) return platform::BoxResult::AutoClosed;
  return platform::BoxResult::Closed;
}

std::optional<std::string> BoxCompanion::AskText(const std::string& title, const std::string& prompt) {
  const nlohmann::json box = {{"kind", "input"}, {"title", text::ToUtf8(title)}, {"prompt", text::ToUtf8(prompt)}};
  const std::string out = Run(box.dump());
  if (out.rfind("ok\n", 0) != 0) return std::nullopt;
  std::string typed = out.substr(3);
  if (!typed.empty() && typed.back() == '\n') typed.pop_back();
  return text::ToCp932(typed);
}

}  // namespace kx::apps
