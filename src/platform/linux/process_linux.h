// The Process interface on Linux.
//
// Command lines are split by the shell's quoting rules (blanks separate
// words, single and double quotes group, a backslash takes the next
// character; "#" starts no comment; no variables, wildcards, pipes or
// redirections) and the program is started
// with posix_spawn in a session of its own, with default signal handling
// and no descriptors but the standard three. Files, folders and URLs are
// opened with the application the desktop associates with their type (GIO:
// the desktop entries and mimeapps.list files of the XDG folders). Started
// programs are reaped as they end (at the next call), so none is left as a
// zombie.
//
// Another user:
//   - with the right to switch users (running as root), the account is
//     checked through PAM, service "kestrix" when /etc/pam.d/kestrix exists,
//     else "login" (authentication and account checks; no session), and the
//     program is started with the account's user and group ids, its HOME,
//     USER, LOGNAME and SHELL, and the PAM environment;
//   - otherwise through `su` on a pseudo-terminal: the password is typed
//     when su has switched the echo off, and the program runs from
//     `sh -c` with its standard input and output on /dev/null and hang-ups
//     ignored.
//   Either way the program gets no descriptor of ours beyond the standard
//   three, and none of this session's variables: its runtime folder
//   (XDG_RUNTIME_DIR), our XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME
//   and XDG_STATE_HOME, DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER,
//   SPEECHD_ADDRESS, XAUTHORITY, SSH_AUTH_SOCK and KESTRIX_*; DISPLAY stays,
//   so it can show its windows where X lets that account.
//   The password is never on a command line, in the environment or in a
//   log; it lives in wiped buffers while the process is not dumpable.
//   A domain other than this machine's (the NIS domain or the host name)
//   names the account "user@domain", as directory services write it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace kx::platform::linux_os {

class LinuxProcess : public platform::Process {
 public:
  enum class RunAsMethod { Auto, Pam, Su };
  explicit LinuxProcess(RunAsMethod method = RunAsMethod::Auto) : method_(method) {}
  ~LinuxProcess() override;
  LinuxProcess(const LinuxProcess&) = delete;
  LinuxProcess& operator=(const LinuxProcess&) = delete;

  Started StartCommandLine(const std::string& commandLine, int show) override;
  Started ShellStart(const std::string& file, const std::string& folder, int show) override;
  Started Open(const std::string& path, const std::string& parameters, int show) override;
  Started RunAs(const RunAsRequest& request) override;
  bool InTree(int pid, int root) override;

  // Waits for every program started here that has ended (also done at the
  // start of every call).
  void Reap();

 private:
  struct Child {
    int pid = 0;
    int ptyMaster = -1;  // kept open until su ends
  };
  Started Spawn(const std::vector<std::string>& argv, const std::string& folder, bool searchPath);
  Started StartProgramOrOpen(const std::string& path, const std::vector<std::string>& args, const std::string& folder);
  // `isFile`: `pathOrUri` is the path of a file that exists, else a URL.
  Started OpenWithApplication(const std::string& pathOrUri, bool isFile);
  Started RunAsWithPam(const RunAsRequest& r, const std::string& account, const std::vector<std::string>& argv);
  Started RunAsWithSu(const RunAsRequest& r, const std::string& account, const std::vector<std::string>& argv);

  RunAsMethod method_;
  std::vector<Child> children_;
};

// The words of a command line (UTF-8) by the rules above; none when its
// quotes are not closed or it ends in a lone backslash.
std::optional<std::vector<std::string>> SplitCommandLine(const std::string& utf8);

}  // namespace kx::platform::linux_os
