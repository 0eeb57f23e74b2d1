#include "shell/startup.h"

#include <cctype>
#include <cstdint>
#include <system_error>

#include "io/ini_file.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::shell {
namespace fs = std::filesystem;

namespace {

// "-r" + number: a text that is not a number (or no int) counts as 1; a
// number below 1 is kept, and then leaves the file's count as it is.
int RepeatOf(const std::string& digits) {
  long long n = 0;
  if (!text::ParseInt(digits, n) || n < INT32_MIN || n > INT32_MAX) return 1;
  return static_cast<int>(n);
}

bool IniBool(io::IniFile& ini, std::string_view section, std::string_view key, bool def) {
  std::string v = text::Trim(ini.ReadString(section, key, ""));
  if (v.empty()) return def;
  long long n = 0;
  if (text::ParseInt(v, n)) return n != 0;
  v = text::LowerCaseAscii(v);
  if (v == "true") return true;
  if (v == "false") return false;
  return def;
}

}  // namespace

StartupOptions ParseCommandLine(const std::vector<std::string>& args) {
  StartupOptions o;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() >= 2 && a.front() == '$' && a.back() == '$') {
      // In last place such an argument defines nothing.
      if (i + 1 < args.size()) {
        o.vars.emplace_back(text::ToCp932(a), text::ToCp932(args[i + 1]));
        ++i;
      }
      continue;
    }
    rest.push_back(a);
  }
  if (rest.empty()) return o;

  const std::string& first = rest[0];
  auto pathAfter = [&]() -> fs::path { return rest.size() > 1 ? LongPathForm(fs::path(rest[1])) : fs::path(); };
  if (first == "-e") {
    o.mode = StartupOptions::Mode::Edit;
    o.editMode = true;
    o.file = pathAfter();
  } else if (first == "-s") {
    o.mode = StartupOptions::Mode::Start;
    o.startRequested = true;
    o.file = pathAfter();
  } else if (first == "-t") {
    o.mode = StartupOptions::Mode::AutoRun;
    o.autoPlay = o.autoExit = true;
    o.file = pathAfter();
  } else if (first.rfind("-r", 0) == 0) {
    o.mode = StartupOptions::Mode::Repeat;
    o.repeat = RepeatOf(first.substr(2));
    o.file = pathAfter();
  } else if (first.rfind("-v", 0) == 0) {
    o.mode = StartupOptions::Mode::VarsFile;
    o.varsFile = fs::path(first.substr(2));
    o.file = pathAfter();
  } else if (first.rfind("-m", 0) == 0) {
    o.mode = StartupOptions::Mode::Job;
    o.jobFile = fs::path(first.substr(2));
  } else {
    o.mode = StartupOptions::Mode::Open;
    o.file = LongPathForm(fs::path(first));
  }
  return o;
}

bool ReadJobFile(const fs::path& iniPath, StartupOptions& o) {
  std::error_code ec;
  if (!fs::is_regular_file(iniPath, ec)) return false;
  io::IniFile ini(iniPath);
  std::string name = text::Trim(ini.ReadString("File", "name", ""));
  if (!name.empty()) {
    fs::path p(text::ToUtf8(name));
    if (p.is_relative()) p = iniPath.parent_path() / p;
    o.file = LongPathForm(p);
  }
  long long n = 0;
  if (text::ParseInt(text::Trim(ini.ReadString("Repeat", "value", "0")), n) && n > 0)
    o.repeat = n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
  o.autoPlay = IniBool(ini, "Internal", "AutoPlay", true);
  o.autoExit = IniBool(ini, "Internal", "AutoExit", true);
  for (int i = 1;; ++i) {
    std::string key = std::to_string(i);
    std::string varName = ini.ReadString("Var", "name" + key, "");
    if (varName.empty()) break;
    o.vars.emplace_back(varName, ini.ReadString("Var", "value" + key, ""));
  }
  return true;
}

fs::path LongPathForm(const fs::path& p) {
  if (p.empty()) return p;
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return p;
  // The folders as the file system finds them: a ".." after a symbolic link
  // leads to the parent of the link's target, not back past the link. The
  // file's own name stays (a link to a macro is saved through the link).
  const fs::path name = abs.filename();
  const bool plainName = !name.empty() && name != "." && name != "..";
  fs::path real = fs::weakly_canonical(plainName ? abs.parent_path() : abs, ec);
  if (ec) return abs.lexically_normal();
  return plainName ? real / name : real;
}

}  // namespace kx::shell
