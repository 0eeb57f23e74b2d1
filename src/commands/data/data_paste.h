// The data steps that feed a list into the application being driven, one
// record per repetition: "読込み" (a line of a text file; the whole file
// outside the Repeat list), "CSV   " (a line of a comma-separated file into
// the current row) and "Column" (a field of that row).
//
// A data step reads its file from the top at every repetition as far as its
// results go; the lines are found through an index of line starts kept per
// file (renewed when the file changes, and only for the files used last),
// so the time per repetition does not grow with the line number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "input/key_string.h"
#include "platform/clipboard.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::data {

// The lines of a text file by number, without reading what comes before.
class LineIndex {
 public:
  enum class Result { Line, RunOut, Missing, Failed };
  // Line `skip` (0-based) of `file`: the bytes without the line break.
  // Lines end at CR LF, CR or LF; a last line without a line break is a
  // line, a final line break makes no extra empty line.
  Result LineAt(const std::filesystem::path& file, uint64_t skip, std::string& line);
  // The whole file's lines, split as LineAt splits them, from one read of
  // the file (no index is made).
  Result AllLines(const std::filesystem::path& file, std::vector<std::string>& lines);
  // The same lines as one text, each followed by CR LF.
  Result AllText(const std::filesystem::path& file, std::string& text);

  // Files whose index is kept: the ones used last.
  static constexpr size_t kMaxFiles = 8;
  size_t IndexedFiles() const { return files_.size(); }

 private:
  struct Entry {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t inode = 0;
    uint64_t used = 0;             // when it was used last (a count of uses)
    std::vector<uint64_t> starts;  // offset of each line
    std::vector<uint64_t> ends;    // offset of each line's break (or the end)
  };
  Result Load(const std::filesystem::path& file, const Entry*& entry);
  template <class OnLine>
  Result ReadLines(const std::filesystem::path& file, OnLine&& onLine);
  std::map<std::string, Entry> files_;
  uint64_t uses_ = 0;
};

// Splits a CSV line at every ","; no quoting, empty fields kept.
std::vector<std::string> SplitCsvLine(const std::string& line);

class DataPaste {
 public:
  // `clipboard` may be null (nothing reaches the clipboard).
  DataPaste(player::Player& player, player::Variables& vars, input::KeyStringEngine& keys,
            platform::Clipboard* clipboard)
      : player_(player), vars_(vars), keys_(keys), clipboard_(clipboard) {}

  void Attach(player::Player& player);

  void PasteFileLine(const std::string& param, bool stepRun);
  void PasteWholeFile(const std::string& param);
  void ReadCsvRow(const std::string& param, bool stepRun);
  void PasteColumn(const std::string& param);

  // The fields of the row read last; they live as long as the program.
  const std::vector<std::string>& CsvFields() const { return csvFields_; }

 private:
  // Lines to drop before the record: the repetition, from a start line.
  uint64_t SkipOf(const std::vector<std::string>& fields) const;
  void Deliver(const std::string& text, bool onlyToClipboard);

  player::Player& player_;
  player::Variables& vars_;
  input::KeyStringEngine& keys_;
  platform::Clipboard* clipboard_;
  std::vector<std::string> csvFields_;
  LineIndex lines_;
};

}  // namespace kx::data
