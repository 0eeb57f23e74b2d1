#include "platform/linux/process_linux.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "text/cp932.h"

extern char** environ;

namespace kx::platform::linux_os {
namespace fs = std::filesystem;

namespace {

// A NULL-terminated array of C strings over `v` (which must outlive it).
std::vector<char*> CArgs(const std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

bool IsProgramFile(const fs::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return access(p.c_str(), X_OK) == 0;
}

// `name` looked up as a shell does: a name with a "/" as it is (relative to
// `base`), else in `base` and then on PATH. "" when nothing executable is
// found.
std::string FindProgram(const std::string& name, const std::string& base) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) {
    fs::path p(name);
    if (p.is_relative() && !base.empty()) p = fs::path(base) / p;
    return IsProgramFile(p) ? p.string() : std::string();
  }
  if (!base.empty() && IsProgramFile(fs::path(base) / name)) return (fs::path(base) / name).string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const fs::path candidate = fs::path(dir) / name;
    if (IsProgramFile(candidate)) return candidate.string();
    start = end + 1;
  }
  return {};
}

// The password in UTF-8, in a secret of its own.
SecretText PasswordUtf8(const SecretText& cp932) {
  bool ascii = true;
  for (char c : cp932.View()) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return SecretText(cp932.CStr(), cp932.Size());
  std::string utf8 = text::ToUtf8(cp932.View());
  return SecretText(std::move(utf8));
}

// This machine's own domain names: the NIS domain and the host name.
bool IsOwnDomain(const std::string& domain) {
  if (domain.empty()) return true;
  auto same = [&](const char* name) { return strcasecmp(domain.c_str(), name) == 0; };
  char buf[256] = {};
  if (getdomainname(buf, sizeof buf - 1) == 0 && std::strcmp(buf, "(none)") != 0 && same(buf)) return true;
  std::memset(buf, 0, sizeof buf);
  if (gethostname(buf, sizeof buf - 1) == 0) {
    if (same(buf)) return true;
    if (char* dot = std::strchr(buf, '.')) {
      *dot = '\0';
      if (same(buf)) return true;
    }
  }
  return false;
}

// The single-quoted form of a word for sh.
std::string ShellQuote(const std::string& word) {
  gchar* q = g_shell_quote(word.c_str());
  std::string out = q ? q : "''";
  g_free(q);
  return out;
}

struct PamConversation {
  const SecretText* password;
  const std::string* user;
};

int Converse(int n, const struct pam_message** msg, struct pam_response** resp, void* data) {
  if (n <= 0 || n > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* c = static_cast<PamConversation*>(data);
  auto* replies = static_cast<pam_response*>(calloc(static_cast<size_t>(n), sizeof(pam_response)));
  if (!replies) return PAM_BUF_ERR;
  for (int i = 0; i < n; ++i) {
    switch (msg[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        // PAM wipes and frees the reply.
        replies[i].resp = strdup(c->password->CStr());
        break;
      case PAM_PROMPT_ECHO_ON:
        replies[i].resp = strdup(c->user->c_str());
        break;
      default:  // information and error texts: nobody is there to read them
        break;
    }
  }
  *resp = replies;
  return PAM_SUCCESS;
}

// Replaces PAM's delay after a failed attempt: the step does not wait.
void NoFailDelay(int, unsigned, void*) {}

// Closes the descriptors `first` to `last`; only system calls, so it may run
// between fork and exec.
void CloseDescriptors(unsigned first, unsigned last) {
  if (first > last || close_range(first, last, 0) == 0) return;
  // A kernel without close_range: every descriptor the limit allows.
  rlim_t end = rlim_t{1} << 20;  // the kernel's default ceiling
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < end)
    end = limit.rlim_cur;
  for (rlim_t fd = first; fd <= last && fd < end; ++fd) close(static_cast<int>(fd));
}

// Whether an environment entry belongs to this session rather than to an
// account a program is started as: the session's runtime folder, our own
// per-user folders, the session's identity, bus, sound, speech and
// accessibility servers, session manager, X authority, key and keyring
// agents, a compositor socket named by its full path, and our own settings.
bool IsSessionEntry(const char* entry) {
  if (std::strncmp(entry, "KESTRIX_", 8) == 0) return true;
  if (std::strncmp(entry, "WAYLAND_DISPLAY=/", 17) == 0) return true;
  for (const char* name :
       {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_SESSION_ID",
        "XDG_SEAT", "XDG_VTNR", "XDG_SESSION_TYPE", "XDG_SESSION_CLASS", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER",
        "SPEECHD_ADDRESS", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER", "XAUTHORITY", "SSH_AUTH_SOCK",
        "GNOME_KEYRING_CONTROL", "GPG_AGENT_INFO"}) {
    const size_t n = std::strlen(name);
    if (std::strncmp(entry, name, n) == 0 && entry[n] == '=') return true;
  }
  return false;
}

void SetNonBlockingCloexec(int fd) {
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<std::vector<std::string>> SplitCommandLine(const std::string& utf8) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      const size_t end = utf8.find('\'', i + 1);
      if (end == std::string::npos) return std::nullopt;
      word.append(utf8, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= utf8.size()) return std::nullopt;
        if (utf8[i] == '"') break;
        // Inside double quotes a backslash takes only these characters.
        if (utf8[i] == '\\' && i + 1 < utf8.size() &&
            std::string_view("\"\\$`\n").find(utf8[i + 1]) != std::string_view::npos) {
          if (utf8[++i] == '\n') continue;  // a backslash and a line end join the lines
        }
        word += utf8[i];
      }
    } else if (c == '\\') {
      if (++i >= utf8.size()) return std::nullopt;
      if (utf8[i] != '\n') word += utf8[i];  // a backslash and a line end join the lines
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

LinuxProcess::~LinuxProcess() {
  Reap();
  // Programs still running go on; a su whose terminal closes ends, its
  // program ignores the hang-up.
  for (const Child& c : children_)
    if (c.ptyMaster >= 0) close(c.ptyMaster);
}

void LinuxProcess::Reap() {
  for (size_t i = 0; i < children_.size();) {
    int status = 0;
    const pid_t r = waitpid(children_[i].pid, &status, WNOHANG);
    if (r == 0) {
      ++i;
      continue;
    }
    if (children_[i].ptyMaster >= 0) close(children_[i].ptyMaster);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

Started LinuxProcess::Spawn(const std::vector<std::string>& argv, const std::string& folder, bool searchPath) {
  if (argv.empty() || argv[0].empty()) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  std::vector<char*> args = CArgs(argv);
  pid_t pid = 0;
  const int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                            : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {};
  children_.push_back({pid, -1});
  return {true, pid};
}

Started LinuxProcess::StartCommandLine(const std::string& commandLine, int /*show*/) {
  Reap();
  const auto argv = SplitCommandLine(text::ToUtf8(commandLine));
  if (!argv) return {};
  return Spawn(*argv, {}, true);
}

Started LinuxProcess::OpenWithApplication(const std::string& pathOrUri, bool isFile) {
  // A file goes by its path: a name with a colon before any "/"
  // ("notes:v2.txt") would read as a URI of its own scheme.
  std::error_code ec;
  GFile* file = isFile ? g_file_new_for_path(fs::absolute(pathOrUri, ec).c_str())
                       : g_file_new_for_commandline_arg(pathOrUri.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  if (!uri) return {};
  GAppLaunchContext* context = g_app_launch_context_new();
  int launchedPid = 0;
  g_signal_connect(context, "launched", G_CALLBACK(+[](GAppLaunchContext*, GAppInfo*, GVariant* data, gpointer out) {
                     gint32 pid = 0;
                     if (data && g_variant_lookup(data, "pid", "i", &pid)) *static_cast<int*>(out) = pid;
                   }),
                   &launchedPid);
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri(uri, context, &error);
  if (error) g_error_free(error);
  g_object_unref(context);
  g_free(uri);
  return {ok, ok ? launchedPid : 0};
}

Started LinuxProcess::StartProgramOrOpen(const std::string& path, const std::vector<std::string>& args,
                                         const std::string& folder) {
  if (IsProgramFile(path)) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    const Started s = Spawn(argv, folder, false);
    if (s.ok) return s;
    // Marked executable but not a program (a document on a disk that marks
    // every file so): its application may know it.
  }
  return OpenWithApplication(path, true);
}

Started LinuxProcess::ShellStart(const std::string& file, const std::string& folder, int /*show*/) {
  Reap();
  const std::string f = text::ToUtf8(file);
  const std::string dir = text::ToUtf8(folder);
  if (f.empty()) return {};
  std::error_code ec;
  // A URL goes to its application whatever the folder: the folder part of
  // a URL ("https:/") is never a folder, and a URL needs none.
  if (IsUrl(f) && !fs::exists(f, ec)) return OpenWithApplication(f, false);
  if (!dir.empty() && !fs::is_directory(dir, ec)) return {};
  fs::path path(f);
  if (path.is_relative() && !dir.empty()) path = fs::path(dir) / path;
  if (fs::exists(path, ec)) return StartProgramOrOpen(path.string(), {}, dir);
  if (IsUrl(f)) return OpenWithApplication(f, false);
  // A command line: its program, with its arguments, in the folder.
  std::vector<std::string> argv = SplitCommandLine(f).value_or(std::vector<std::string>{});
  if (argv.empty()) return {};
  const std::string program = FindProgram(argv[0], dir);
  if (program.empty()) return {};
  argv[0] = program;
  return Spawn(argv, dir, false);
}

Started LinuxProcess::Open(const std::string& path, const std::string& parameters, int /*show*/) {
  Reap();
  const std::string p = text::ToUtf8(path);
  if (p.empty()) return {};
  std::error_code ec;
  if (!fs::exists(p, ec)) return IsUrl(p) ? OpenWithApplication(p, false) : Started{};
  fs::path full(p);
  if (full.is_relative()) full = fs::absolute(full, ec);
  // Parameters whose quotes are not closed start nothing: the program would
  // run without what the step asked for.
  const auto args = SplitCommandLine(text::ToUtf8(parameters));
  if (!args) return {};
  return StartProgramOrOpen(full.string(), *args, {});
}

Started LinuxProcess::RunAs(const RunAsRequest& r) {
  Reap();
  NoCoreDumps noDumps;
  std::string account = text::ToUtf8(r.user);
  if (account.empty()) return {};
  const std::string domain = text::ToUtf8(r.domain);
  if (!IsOwnDomain(domain)) account += "@" + domain;
  std::vector<std::string> argv = SplitCommandLine(text::ToUtf8(r.commandLine)).value_or(std::vector<std::string>{});
  if (argv.empty()) return {};
  RunAsMethod method = method_;
  if (method == RunAsMethod::Auto) method = geteuid() == 0 ? RunAsMethod::Pam : RunAsMethod::Su;
  return method == RunAsMethod::Pam ? RunAsWithPam(r, account, argv) : RunAsWithSu(r, account, argv);
}

Started LinuxProcess::RunAsWithPam(const RunAsRequest& r, const std::string& account,
                                   const std::vector<std::string>& argv) {
  const std::string folder = text::ToUtf8(r.folder);
  const SecretText password = PasswordUtf8(r.password);
  PamConversation data{&password, &account};
  const struct pam_conv conv = {Converse, &data};
  std::error_code ec;
  const char* service =
      fs::exists("/etc/pam.d/kestrix", ec) || fs::exists("/usr/lib/pam.d/kestrix", ec) ? "kestrix" : "login";
  pam_handle_t* pam = nullptr;
  if (pam_start(service, account.c_str(), &conv, &pam) != PAM_SUCCESS) return {};
  struct Ender {
    pam_handle_t* h;
    int status = PAM_SUCCESS;
    ~Ender() { pam_end(h, status); }
  } ender{pam};
  pam_set_item(pam, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&NoFailDelay));
  if (const struct passwd* me = getpwuid(getuid())) pam_set_item(pam, PAM_RUSER, me->pw_name);
  if ((ender.status = pam_authenticate(pam, PAM_SILENT)) != PAM_SUCCESS) return {};
  if ((ender.status = pam_acct_mgmt(pam, PAM_SILENT)) != PAM_SUCCESS) return {};

  // The account as PAM knows it now (a module may map the name).
  const void* item = nullptr;
  std::string name = account;
  if (pam_get_item(pam, PAM_USER, &item) == PAM_SUCCESS && item) name = static_cast<const char*>(item);
  struct passwd pwBuf;
  struct passwd* pw = nullptr;
  std::vector<char> buf(16384);
  if (getpwnam_r(name.c_str(), &pwBuf, buf.data(), buf.size(), &pw) != 0 || !pw) return {};
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  int ngroups = 64;
  std::vector<gid_t> groups(static_cast<size_t>(ngroups));
  if (getgrouplist(pw->pw_name, gid, groups.data(), &ngroups) < 0) {
    groups.resize(static_cast<size_t>(ngroups));
    if (getgrouplist(pw->pw_name, gid, groups.data(), &ngroups) < 0) return {};
  }
  groups.resize(static_cast<size_t>(ngroups));
  pam_setcred(pam, PAM_ESTABLISH_CRED | PAM_SILENT);

  // Everything the child needs is made here: after fork it only makes
  // system calls.
  std::vector<std::string> env;
  auto overridden = [](const char* entry) {
    for (const char* n : {"HOME=", "USER=", "LOGNAME=", "SHELL="})
      if (std::strncmp(entry, n, std::strlen(n)) == 0) return true;
    return false;
  };
  for (char** e = environ; e && *e; ++e)
    if (!overridden(*e) && !IsSessionEntry(*e)) env.emplace_back(*e);
  env.push_back(std::string("HOME=") + pw->pw_dir);
  env.push_back(std::string("USER=") + pw->pw_name);
  env.push_back(std::string("LOGNAME=") + pw->pw_name);
  env.push_back(std::string("SHELL=") + (pw->pw_shell && *pw->pw_shell ? pw->pw_shell : "/bin/sh"));
  if (char** pamEnv = pam_getenvlist(pam)) {
    for (char** e = pamEnv; *e; ++e) {
      env.emplace_back(*e);
      free(*e);
    }
    free(pamEnv);
  }
  const std::string program = argv[0].find('/') != std::string::npos ? argv[0] : FindProgram(argv[0], {});
  if (program.empty()) {
    pam_setcred(pam, PAM_DELETE_CRED | PAM_SILENT);
    return {};
  }
  std::vector<char*> args = CArgs(argv);
  std::vector<char*> envp = CArgs(env);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    int err = 0;
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) err = errno;
    if (!err && !folder.empty() && chdir(folder.c_str()) != 0) err = errno;
    if (!err) {
      // Nothing of ours goes to the other account but the report pipe,
      // which closes on exec.
      const unsigned keep = static_cast<unsigned>(report[1]);
      CloseDescriptors(3, keep - 1);
      CloseDescriptors(keep + 1, ~0U);
      execve(program.c_str(), args.data(), envp.data());
      err = errno;
    }
    const ssize_t w = write(report[1], &err, sizeof err);
    (void)w;
    _exit(127);
  }
  close(report[1]);
  pam_setcred(pam, PAM_DELETE_CRED | PAM_SILENT);
  if (pid < 0) {
    close(report[0]);
    return {};
  }
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {
    waitpid(pid, nullptr, 0);
    return {};
  }
  children_.push_back({pid, -1});
  return {true, pid};
}

Started LinuxProcess::RunAsWithSu(const RunAsRequest& r, const std::string& account,
                                  const std::vector<std::string>& argv) {
  const std::string folder = text::ToUtf8(r.folder);
  const std::string su = FindProgram("su", {});
  if (su.empty()) return {};
  // The program replaces the shell; hang-ups of the terminal are ignored so
  // that it outlives the terminal su reads the password from.
  std::string script = "trap '' HUP; exec";
  for (const std::string& a : argv) script += " " + ShellQuote(a);
  script += " </dev/null >/dev/null 2>&1";
  const std::vector<std::string> suArgs{"su", "-s", "/bin/sh", "-c", script, "--", account};
  std::vector<char*> args = CArgs(suArgs);
  // su hands its environment and descriptors on to the program: it gets
  // neither this session's variables nor any descriptor of ours.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (!IsSessionEntry(*e)) env.emplace_back(*e);
  std::vector<char*> envp = CArgs(env);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    CloseDescriptors(3, ~0U);
    execve(su.c_str(), args.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return {};
  SetNonBlockingCloexec(master);
  children_.push_back({pid, master});

  // Type the password once su has switched the echo off to read it.
  const SecretText password = PasswordUtf8(r.password);
  const int64_t deadline = NowMs() + 10000;
  bool typed = false;
  while (!typed && NowMs() < deadline) {
    struct termios t;
    if (tcgetattr(master, &t) == 0 && !(t.c_lflag & ECHO)) {
      std::string line;
      line.reserve(password.Size() + 1);
      line.assign(password.View());
      line += '\n';
      const ssize_t w = write(master, line.data(), line.size());
      WipeString(line);
      typed = w == static_cast<ssize_t>(password.Size() + 1);
      break;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      close(master);
      children_.pop_back();
      return {};
    }
    // Drain what su writes (its prompt) so that it never blocks.
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, 20) > 0) {
      char sink[256];
      while (read(master, sink, sizeof sink) > 0) {
      }
    }
  }
  if (!typed) return {};
  // su starts the program once the account is accepted; when it refuses the
  // password it ends (after its failure delay) without starting anything.
  const std::string childrenFile = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  while (NowMs() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      close(master);
      children_.pop_back();
      // The program may have run and ended already.
      const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      return {ok, 0};
    }
    std::ifstream f(childrenFile);
    int child = 0;
    if (f >> child && child > 0) return {true, pid};
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, 20) > 0) {
      char sink[256];
      while (read(master, sink, sizeof sink) > 0) {
      }
    }
  }
  return {true, pid};  // still deciding: taken as started
}

bool LinuxProcess::InTree(int pid, int root) {
  Reap();
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == root) return true;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) return false;
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return false;
    // After the command: state, then the parent's id.
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) != 2) return false;
    pid = parent;
  }
  return pid == root && root > 0;
}

}  // namespace kx::platform::linux_os
