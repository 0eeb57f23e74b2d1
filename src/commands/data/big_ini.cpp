#include "commands/data/big_ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "commands/data/calc.h"
#include "text/cp932.h"

namespace kx::data {

namespace fs = std::filesystem;

namespace {

bool SameName(std::string_view a, std::string_view b) { return AnsiSameText(a, b); }

// True when `line` is "[" + name + "]" with the "]" a character of its own
// (not the second byte of a double-byte character).
bool IsHeader(std::string_view line, std::string& name) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  if (text::FindLastChar(line, ']') != line.size() - 1) return false;
  name = std::string(line.substr(1, line.size() - 2));
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a new, empty temporary file beside the target.
int OpenTemp(const fs::path& dir, const std::string& base, mode_t mode, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = (dir / ("." + base + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp"))
               .string();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes `data` to `target` through a temporary file in the same folder,
// flushed and renamed over the target.
bool AtomicWrite(const fs::path& target, const std::string& data) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  std::string tmp;
  // A new file gets the usual permissions (0666 less the umask).
  int fd = OpenTemp(dir, target.filename().string(), existed ? 0600 : 0666, tmp);
  if (fd < 0) return false;
  bool ok = true;
  if (existed) {
    // Keep the old file's owner (where allowed) and permissions.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not permitted for another user's file: the new file stays ours.
    }
    ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

enum class ReadResult { Missing, Read, Failed };

// The file's bytes. A file that exists but cannot be read whole (a folder,
// no permission, an input/output error) is Failed.
ReadResult ReadWhole(const fs::path& p, std::string& out) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Failed;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Read;
}

}  // namespace

TBigIniFile::TBigIniFile(fs::path file) : file_(std::move(file)) { Load(); }

TBigIniFile::~TBigIniFile() { UpdateFile(); }

void TBigIniFile::Load() {
  std::string data;
  ReadResult r = ReadWhole(file_, data);
  if (r != ReadResult::Read) {
    // A file that could not be read is never overwritten from a partial copy.
    unreadable_ = r == ReadResult::Failed;
    return;
  }
  std::vector<Section> all;
  size_t i = 0;
  while (i < data.size()) {
    size_t e = i;
    while (e < data.size() && data[e] != '\r' && data[e] != '\n') ++e;
    std::string_view line(data.data() + i, e - i);
    if (e < data.size() && data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n') ++e;
    i = e + 1;
    if (line.empty()) continue;
    std::string name;
    if (IsHeader(line, name)) {
      all.push_back(Section{std::move(name), {}});
    } else if (!all.empty()) {
      all.back().lines.emplace_back(line);
    }
  }
  // Only the first section of each name counts.
  for (Section& s : all) {
    bool seen = false;
    for (const Section& kept : sections_)
      if (SameName(kept.name, s.name)) {
        seen = true;
        break;
      }
    if (!seen) sections_.push_back(std::move(s));
  }
}

int TBigIniFile::FindSection(std::string_view name) {
  size_t n = sections_.size();
  for (size_t k = 0; k < n; ++k) {
    size_t idx = (last_ + k) % n;
    if (SameName(sections_[idx].name, name)) {
      last_ = idx;
      return static_cast<int>(idx);
    }
  }
  return -1;
}

int TBigIniFile::FindKey(const Section& s, std::string_view key) {
  for (size_t k = 0; k < s.lines.size(); ++k) {
    const std::string& line = s.lines[k];
    size_t eq = text::FindChar(line, '=');
    if (eq == std::string::npos) continue;
    if (SameName(std::string_view(line).substr(0, eq), key)) return static_cast<int>(k);
  }
  return -1;
}

std::string TBigIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  int s = FindSection(section);
  if (s < 0) return std::string(def);
  const Section& sec = sections_[static_cast<size_t>(s)];
  int k = FindKey(sec, key);
  if (k < 0) return std::string(def);
  const std::string& line = sec.lines[static_cast<size_t>(k)];
  return line.substr(text::FindChar(line, '=') + 1);
}

void TBigIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (key.empty()) {
    if (!section.empty() || !value.empty()) EraseSection(section);
    else UpdateFile();
    return;
  }
  std::string line = std::string(key) + "=" + std::string(value);
  int s = FindSection(section);
  if (s < 0) {
    sections_.push_back(Section{std::string(section), {}});
    s = static_cast<int>(sections_.size() - 1);
    last_ = static_cast<size_t>(s);
    changed_ = true;
  }
  Section& sec = sections_[static_cast<size_t>(s)];
  int k = FindKey(sec, key);
  if (k < 0) {
    sec.lines.push_back(std::move(line));
    changed_ = true;
  } else if (sec.lines[static_cast<size_t>(k)] != line) {
    sec.lines[static_cast<size_t>(k)] = std::move(line);
    changed_ = true;
  }
}

void TBigIniFile::EraseSection(std::string_view section) {
  int s = FindSection(section);
  if (s < 0) return;
  sections_.erase(sections_.begin() + s);
  last_ = 0;
  changed_ = true;
}

std::string TBigIniFile::Text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (s.lines.empty()) continue;
    out += "[" + s.name + "]\r\n";
    for (const std::string& line : s.lines) out += line + "\r\n";
    out += "\r\n";
  }
  return out;
}

bool TBigIniFile::UpdateFile() {
  if (!changed_) return true;
  if (unreadable_) return false;
  // A link is followed so that the file it names is the one rewritten.
  std::error_code ec;
  fs::path target = file_;
  if (fs::is_symlink(file_, ec)) {
    fs::path resolved = fs::weakly_canonical(file_, ec);
    if (ec) return false;
    target = resolved;
  }
  // A file that may not be written stays as it is.
  if (fs::exists(target, ec) && ::access(target.c_str(), W_OK) != 0) return false;
  if (!AtomicWrite(target, Text())) return false;
  changed_ = false;
  return true;
}

}  // namespace kx::data
