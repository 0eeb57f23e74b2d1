/*
 * Turns step paths, which are CP932 text, into UTF-8 paths with backslashes read as slashes, and
 * runs the file tests on them. When the last part of a path holds "*" or "?", it is matched by
 * WildMatch against that folder's entries, which are sorted with NameLess. FirstMatch takes the
 * first entry that matches, and the existence and size tests use it. FolderExists and FileStamp
 * take the path as written, with no wildcard matching.
 */
#include "io/file_match.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include "text/case.h"
#include "text/cp932.h"

namespace kx::io {
namespace fs = std::filesystem;

namespace {

// Compares the names byte by byte after lowering ASCII letters, so "a" and "B" sort as "a" < "b".
bool NameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(text::AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(text::AsciiLower(b[i]));
    if (x != y) return x < y;
  }
  // A name that is a prefix of the other sorts first. Names that differ only in case fall back to
  // byte order, so "A.txt" comes before "a.txt" and the order stays total.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Length of the UTF-8 character at `i`.
size_t Utf8Len(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xE3 >> 4 == 0xE gives 3. A stray continuation byte counts as
  // one.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // Keeps a sequence cut short by the end of the string inside the string.
  return std::min(n, s.size() - i);
}

// "*" matches any run of characters, "?" one character; letters A-Z match
// without regard to case; every other character stands for itself.
bool WildMatch(const std::string& pat, const std::string& name) {
  // starP is the pattern position just after the last "*" seen. starN is where the name stood when
  // that "*" took over.
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pat.size() && pat[p] == '?') {
      ++p;
      n += Utf8Len(name, n);
      continue;
    }
    // Bytes are compared one at a time, so a multibyte character matches only when all its bytes
    // are equal.
    if (p < pat.size() && text::AsciiLower(pat[p]) == text::AsciiLower(name[n])) {
      ++p;
      ++n;
      continue;
    }
    // On a mismatch, go back to the last "*" and let it swallow one more character. For "*b"
    // against "ab", the "*" takes "a" and then "b" matches.
    if (starP == std::string::npos) return false;
    p = starP;
    starN += Utf8Len(name, starN);
    n = starN;
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// The first matching entry, if any.
std::optional<fs::path> FirstMatch(const std::string& cp932) {
  const fs::path native = NativeStepPath(cp932);
  if (native.empty()) return std::nullopt;
  std::vector<fs::path> all = MatchingEntries(native);
  if (all.empty()) return std::nullopt;
  return all.front();
}

}  // namespace

fs::path NativeStepPath(std::string_view cp932) {
  std::string s = text::ToUtf8(cp932);
  std::replace(s.begin(), s.end(), '\\', '/');
  return fs::path(s);
}

std::string StepPathText(std::string_view cp932) {
  return text::ToCp932(NativeStepPath(cp932).string());
}

bool HasWildcards(const fs::path& native) {
  return native.filename().string().find_first_of("*?") != std::string::npos;
}

std::vector<std::string> SortedEntryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

std::vector<fs::path> MatchingEntries(const fs::path& native) {
  std::vector<fs::path> out;
  if (native.empty()) return out;
  std::error_code ec;
  if (!HasWildcards(native)) {
    // symlink_status makes a dangling link count as an existing entry.
    if (fs::exists(fs::symlink_status(native, ec))) out.push_back(native);
    return out;
  }
  const std::string pattern = native.filename().string();
  const fs::path dir = native.parent_path();
  // As on the system the macros come from, a pattern ending in ".*" also
  // matches names without an extension ("*.*" matches every name).
  const bool dotStar = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
  const std::string stem = dotStar ? pattern.substr(0, pattern.size() - 2) : pattern;
  for (const std::string& n : SortedEntryNames(dir))
    if (WildMatch(pattern, n) || (dotStar && WildMatch(stem, n))) out.push_back(dir.empty() ? fs::path(n) : dir / n);
  return out;
}

bool FileExistsWild(const std::string& cp932Path) {
  auto p = FirstMatch(cp932Path);
  std::error_code ec;
  return p && fs::exists(*p, ec) && !fs::is_directory(*p, ec);
}

bool FolderExists(const std::string& cp932Path) {
  const fs::path p = NativeStepPath(cp932Path);
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

std::optional<uintmax_t> FileSizeWild(const std::string& cp932Path) {
  auto p = FirstMatch(cp932Path);
  std::error_code ec;
  if (!p || fs::is_directory(*p, ec)) return std::nullopt;
  uintmax_t size = fs::file_size(*p, ec);
  if (ec) return std::nullopt;
  return size;
}

int64_t FileStamp(const std::string& cp932Path) {
  const std::string native = NativeStepPath(cp932Path).string();
  struct stat st {};
  if (native.empty() || ::stat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  std::tm tm{};
  const std::time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  // Years before 1980 are stored as 0.
  const int year = std::max(0, tm.tm_year + 1900 - 1980);
  // For 2024-03-05 this gives (44<<9)|(3<<5)|5. The time for 12:34:56 is (12<<11)|(34<<5)|28, and
  // the date is stored in the high 16 bits.
  const int64_t date = (static_cast<int64_t>(year) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday;
  const int64_t time = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
  return (date << 16) | time;
}

}  // namespace kx::io
