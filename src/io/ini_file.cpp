#include "io/ini_file.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <unordered_set>

#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::io {

namespace fs = std::filesystem;

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return text::AnsiSameText(a, b);
}

// The one spelling of all names SameName finds equal.
std::string FoldedName(std::string_view name) {
  return text::AnsiUpperCase(name);
}

// True when `line` is "[" + name + "]" with the "]" a character of its own
// (not the second byte of a double-byte character).
bool IsHeader(std::string_view line, std::string& name) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  if (text::FindLastChar(line, ']') != line.size() - 1) return false;
  name = std::string(line.substr(1, line.size() - 2));
  return true;
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

IniFile::IniFile(fs::path file) : file_(std::move(file)) {
  Load();
}

IniFile::~IniFile() {
  UpdateFile();
}

void IniFile::Load() {
  std::string data;
  ReadResult r = ReadAll(file_, data);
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
  std::unordered_set<std::string> seen;
  seen.reserve(all.size());
  for (Section& s : all)
    if (seen.insert(FoldedName(s.name)).second) sections_.push_back(std::move(s));
}

int IniFile::FindSection(std::string_view name) {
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

int IniFile::FindKey(const Section& s, std::string_view key) {
  for (size_t k = 0; k < s.lines.size(); ++k) {
    const std::string& line = s.lines[k];
    size_t eq = text::FindChar(line, '=');
    if (eq == std::string::npos) continue;
    if (SameName(std::string_view(line).substr(0, eq), key)) return static_cast<int>(k);
  }
  return -1;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  int s = FindSection(section);
  if (s < 0) return std::string(def);
  const Section& sec = sections_[static_cast<size_t>(s)];
  int k = FindKey(sec, key);
  if (k < 0) return std::string(def);
  const std::string& line = sec.lines[static_cast<size_t>(k)];
  return line.substr(text::FindChar(line, '=') + 1);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (key.empty()) {
    if (!section.empty() || !value.empty())
      EraseSection(section);
    else
      UpdateFile();
    return true;
  }
  std::string line = std::string(key) + "=" + std::string(value);
  // An entry that would not read back as written is refused: the file is
  // left as it was instead of holding a line that loses or changes data.
  // The header and the line are read as Load and FindKey read them: an "="
  // in the key, or a key or section name ending in a lone lead byte that
  // takes the "=" or "]" after it as its second byte, moves the key's end
  // or the section's.
  std::string header;
  if (HasLineBreak(section) || HasLineBreak(line) || text::FindChar(line, '=') != key.size() || IsHeader(line, header))
    return false;
  if (!IsHeader("[" + std::string(section) + "]", header) || header != section) return false;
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
  return true;
}

void IniFile::EraseSection(std::string_view section) {
  int s = FindSection(section);
  if (s < 0) return;
  sections_.erase(sections_.begin() + s);
  last_ = 0;
  changed_ = true;
}

std::string IniFile::Text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (s.lines.empty()) continue;
    out += "[" + s.name + "]\r\n";
    for (const std::string& line : s.lines) out += line + "\r\n";
    out += "\r\n";
  }
  return out;
}

bool IniFile::UpdateFile() {
  if (!changed_) return true;
  if (unreadable_) return false;
  // A link is followed so that the file it names is the one rewritten.
  const fs::path target = WriteTarget(file_);
  if (target.empty()) return false;
  std::error_code ec;
  // A file that may not be written stays as it is.
  if (fs::exists(target, ec) && ::access(target.c_str(), W_OK) != 0) return false;
  if (!ReplaceFile(target, Text())) return false;
  changed_ = false;
  return true;
}

}  // namespace kx::io
