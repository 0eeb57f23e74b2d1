// An INI file held in memory as ordered sections of verbatim
// lines (CP932 bytes), rewritten as a whole when something changed.
//
// - A section starts at a line "[" + name + "]"; lines before the first
//   section and empty lines are not kept; every other line is kept as it is.
// - An entry is a line whose text before its first "=" is the key.
// - Section names and keys compare without regard to case; of sections with
//   the same name only the first one counts (the others are dropped on load).
// - UpdateFile writes "[name]", the lines and one empty line per non-empty
//   section, CR LF line ends, and only when something changed. The new text
//   goes to a temporary file in the same folder that is flushed to the disk
//   and then renamed over the old file, so the file is never left half
//   written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kx::io {

class IniFile {
 public:
  // Loads the file when it exists (else starts empty); the changed flag is
  // clear afterwards.
  explicit IniFile(std::filesystem::path file);
  // Calls UpdateFile (errors are ignored).
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def);
  // An empty key erases the section when section or value is not empty, and
  // only calls UpdateFile when both are empty. False, with nothing changed,
  // for an entry the file cannot hold: a line break in the section, key or
  // value, an "=" in the key, a line that would read back as a section
  // header ("[" + key + "=" + value + "]"), or a key or section name ending
  // in a lone lead byte (which would take the "=" or "]" after it as its
  // second byte).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  void EraseSection(std::string_view section);
  // Rewrites the file when changed. False when the rewrite failed or the
  // file existed but could not be read when opened (the old file is then
  // untouched and the changed flag stays set).
  bool UpdateFile();

  bool Changed() const { return changed_; }
  // The file exists but could not be read (no permission, an input/output
  // error, not a regular file): reads answer the defaults and nothing is
  // written.
  bool Unreadable() const { return unreadable_; }
  const std::filesystem::path& FileName() const { return file_; }
  // The serialised text UpdateFile writes.
  std::string Text() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };

  // Index of the section (case-insensitive), searched from the last one
  // found, or -1.
  int FindSection(std::string_view name);
  // Index of the first line of `s` whose key is `key`, or -1.
  static int FindKey(const Section& s, std::string_view key);
  void Load();

  std::filesystem::path file_;
  std::vector<Section> sections_;
  size_t last_ = 0;
  bool changed_ = false;
  bool unreadable_ = false;  // the file exists but could not be read
};

}  // namespace kx::io
