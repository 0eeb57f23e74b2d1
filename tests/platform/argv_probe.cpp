// A program the process tests start: writes to the file named by its first
// argument its other arguments (one a line), then "cwd=" its current folder,
// "user=" the name of its real user, "env=" each environment entry, "pid="
// its process id, "sid=" its session's id and "fd=" each descriptor it was
// started with (number and what it refers to). The file appears whole: it is
// written under another name first.
#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The descriptors, before this program opens any of its own.
  std::vector<std::string> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(d)) continue;
      char target[4096] = {};
      const ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
      fds.push_back(std::string(e->d_name) + " " + (n > 0 ? target : "?"));
    }
    closedir(d);
  }
  const std::string part = std::string(argv[1]) + ".part";
  {
    std::ofstream out(part);
    for (int i = 2; i < argc; ++i) out << argv[i] << '\n';
    char cwd[4096] = {};
    out << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\n';
    const struct passwd* pw = getpwuid(getuid());
    out << "user=" << (pw ? pw->pw_name : "?") << '\n';
    for (char** e = environ; *e; ++e) out << "env=" << *e << '\n';
    out << "pid=" << getpid() << '\n' << "sid=" << getsid(0) << '\n';
    for (const std::string& f : fds) out << "fd=" << f << '\n';
    if (!out) return 1;
  }
  return std::rename(part.c_str(), argv[1]) == 0 ? 0 : 1;
}
