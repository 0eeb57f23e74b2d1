// A program the process tests start: writes to the file named by its first
// argument its other arguments (one a line), then "cwd=" its current folder,
// "user=" the name of its real user and "env=" each environment entry.
#include <pwd.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ofstream out(argv[1]);
  for (int i = 2; i < argc; ++i) out << argv[i] << '\n';
  char cwd[4096] = {};
  out << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\n';
  const struct passwd* pw = getpwuid(getuid());
  out << "user=" << (pw ? pw->pw_name : "?") << '\n';
  for (char** e = environ; *e; ++e) out << "env=" << *e << '\n';
  return out ? 0 : 1;
}
