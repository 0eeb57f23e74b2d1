#include "commands/data/data_paste.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "document/commands.h"
#include "io/file_match.h"
#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The line index

namespace {

// Finds the lines in bytes fed piece by piece: lines end at CR LF, CR or
// LF; a last line without a break is a line, a final break makes no extra
// empty line. `start(offset)` is called where a line begins, `end(offset)`
// at its break (or the end of the bytes).
class LineScanner {
 public:
  template <class Start, class End>
  void Feed(std::string_view piece, Start&& start, End&& end) {
    for (size_t i = 0; i < piece.size(); ++i, ++offset_) {
      const char c = piece[i];
      if (c == '\n' && lastWasCr_) {  // the LF of a CR LF
        lastWasCr_ = false;
        continue;
      }
      lastWasCr_ = c == '\r';
      if (!lineOpen_) {
        start(offset_);
        lineOpen_ = true;
      }
      if (c == '\r' || c == '\n') {
        end(offset_);
        lineOpen_ = false;
      }
    }
  }
  template <class End>
  void Finish(End&& end) {
    if (lineOpen_) end(offset_);
    lineOpen_ = false;
  }

 private:
  uint64_t offset_ = 0;
  bool lineOpen_ = false;  // a line has started and not ended
  bool lastWasCr_ = false;
};

// A data file: a regular file that exists. Anything else (a folder, a
// device) is as good as missing.
LineIndex::Result StatDataFile(const fs::path& file, struct stat& st) {
  if (::stat(file.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? LineIndex::Result::Missing : LineIndex::Result::Failed;
  return S_ISREG(st.st_mode) ? LineIndex::Result::Line : LineIndex::Result::Missing;
}

}  // namespace

LineIndex::Result LineIndex::Load(const fs::path& file, const Entry*& entry) {
  struct stat st {};
  if (const Result r = StatDataFile(file, st); r != Result::Line) return r;
  const std::string key = file.string();
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  auto it = files_.find(key);
  if (it != files_.end() && it->second.size == static_cast<uint64_t>(st.st_size) && it->second.mtimeNs == mtime &&
      it->second.inode == st.st_ino) {
    it->second.used = ++uses_;
    entry = &it->second;
    return Result::Line;
  }
  // Read once, noting where every line starts and ends.
  const int fd = io::OpenToRead(file);
  if (fd < 0) return Result::Failed;
  Entry e;
  e.size = static_cast<uint64_t>(st.st_size);
  e.mtimeNs = mtime;
  e.inode = st.st_ino;
  LineScanner scan;
  const auto start = [&e](uint64_t at) { e.starts.push_back(at); };
  const auto end = [&e](uint64_t at) { e.ends.push_back(at); };
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Result::Failed;
    }
    if (n == 0) break;
    scan.Feed(std::string_view(buf, static_cast<size_t>(n)), start, end);
  }
  ::close(fd);
  scan.Finish(end);
  e.used = ++uses_;
  // Only the files used last keep their index: a macro that reads many
  // large files does not keep them all.
  if (it == files_.end() && files_.size() >= kMaxFiles) {
    files_.erase(std::min_element(files_.begin(), files_.end(),
                                  [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
  }
  auto& slot = files_[key];
  slot = std::move(e);
  entry = &slot;
  return Result::Line;
}

LineIndex::Result LineIndex::LineAt(const fs::path& file, uint64_t skip, std::string& line) {
  const Entry* e = nullptr;
  const Result r = Load(file, e);
  if (r != Result::Line) return r;
  if (skip >= e->starts.size()) return Result::RunOut;
  const uint64_t from = e->starts[skip], to = e->ends[skip];
  const int fd = io::OpenToRead(file);
  if (fd < 0) return Result::Failed;
  line.assign(static_cast<size_t>(to - from), '\0');
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::pread(fd, line.data() + done, line.size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return Result::Failed;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return Result::Line;
}

template <class OnLine>
LineIndex::Result LineIndex::ReadLines(const fs::path& file, OnLine&& onLine) {
  struct stat st {};
  if (const Result r = StatDataFile(file, st); r != Result::Line) return r;
  // One read of the whole file, without the index (no line is looked up).
  std::string bytes;
  switch (io::ReadAll(file, bytes)) {
    case io::ReadResult::Missing:
      return Result::Missing;
    case io::ReadResult::Failed:
      return Result::Failed;
    case io::ReadResult::Read:
      break;
  }
  LineScanner scan;
  uint64_t from = 0;
  const std::string_view all(bytes);
  const auto end = [&](uint64_t at) { onLine(all.substr(static_cast<size_t>(from), static_cast<size_t>(at - from))); };
  const auto start = [&from](uint64_t at) { from = at; };
  scan.Feed(all, start, end);
  scan.Finish(end);
  return Result::Line;
}

LineIndex::Result LineIndex::AllLines(const fs::path& file, std::vector<std::string>& lines) {
  lines.clear();
  const Result r = ReadLines(file, [&lines](std::string_view line) { lines.emplace_back(line); });
  if (r != Result::Line) lines.clear();
  return r;
}

LineIndex::Result LineIndex::AllText(const fs::path& file, std::string& text) {
  text.clear();
  const Result r = ReadLines(file, [&text](std::string_view line) {
    text.append(line);
    text.append("\r\n");
  });
  if (r != Result::Line) text.clear();
  return r;
}

std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = text::FindCharFromBoundary(line, ',', start);
    if (comma == std::string::npos) {
      out.push_back(line.substr(start));
      return out;
    }
    out.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

// ---------------------------------------------------------------------------
// The steps

void DataPaste::Attach(player::Player& player) {
  using document::CommandId;
  player.Bind(CommandId::ReadData, [this](player::StepContext& c) {
    if (c.list == document::ListKind::Repeat || c.stepRun)
      PasteFileLine(c.step.param, c.stepRun);
    else
      PasteWholeFile(c.step.param);
  });
  player.Bind(CommandId::Csv, [this](player::StepContext& c) { ReadCsvRow(c.step.param, c.stepRun); });
  player.Bind(CommandId::Column, [this](player::StepContext& c) { PasteColumn(c.step.param); });
}

uint64_t DataPaste::SkipOf(const std::vector<std::string>& fields) const {
  const uint64_t repetition = static_cast<uint64_t>(std::max(0, player_.State().repetition));
  if (fields.size() < 2 || text::LowerCaseAscii(fields[1]) == "s") return repetition;
  long long k = 0;
  if (!text::ParseInt(fields[1], k) || k < 1) k = 1;
  return static_cast<uint64_t>(k - 1) + repetition;
}

void DataPaste::Deliver(const std::string& text, bool onlyToClipboard) {
  keys_.PasteText(text, 0, onlyToClipboard);
}

void DataPaste::PasteFileLine(const std::string& param, bool stepRun) {
  if (stepRun) {
    // The single-step run names the file as the whole-file form does; every
    // failure stops.
    std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
    bool onlyClip = false;
    std::string file = f.empty() ? std::string() : f[0];
    if (f.size() >= 2) {
      if (text::LowerCaseAscii(f[1]) == "s")
        onlyClip = true;
      else
        file = param;
    }
    std::string line;
    const uint64_t skip = static_cast<uint64_t>(std::max(0, player_.State().repetition));
    if (lines_.LineAt(io::NativeStepPath(file), skip, line) != LineIndex::Result::Line) {
      player_.Stop();
      return;
    }
    Deliver(line, onlyClip);
    return;
  }
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  const std::string file = f.empty() ? std::string() : f[0];
  const bool onlyClip = f.size() >= 2 && text::LowerCaseAscii(f[1]) == "s";
  std::string line;
  switch (lines_.LineAt(io::NativeStepPath(file), SkipOf(f), line)) {
    case LineIndex::Result::Missing:
      player_.Stop();
      return;
    case LineIndex::Result::RunOut:
    case LineIndex::Result::Failed:
      player_.EnterEndPhase();
      return;
    case LineIndex::Result::Line:
      break;
  }
  Deliver(line, onlyClip);
}

void DataPaste::PasteWholeFile(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  std::string file;
  bool onlyClip = false;
  if (f.size() <= 1) {
    file = vars_.ExpandVariables(param);
  } else if (text::LowerCaseAscii(f[1]) == "s") {
    file = f[0];
    onlyClip = true;
  } else {
    // A file name with commas in it.
    file = param;
  }
  std::string all;
  if (lines_.AllText(io::NativeStepPath(file), all) != LineIndex::Result::Line) {
    player_.Stop();
    return;
  }
  Deliver(all, onlyClip);
}

void DataPaste::ReadCsvRow(const std::string& param, bool stepRun) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  const std::string file = f.empty() ? std::string() : f[0];
  std::string line;
  switch (lines_.LineAt(io::NativeStepPath(file), SkipOf(f), line)) {
    case LineIndex::Result::Missing:
      player_.Stop();
      return;
    case LineIndex::Result::RunOut:
    case LineIndex::Result::Failed:
      // In the single-step run the row stays as it was.
      if (!stepRun) player_.EnterEndPhase();
      return;
    case LineIndex::Result::Line:
      break;
  }
  csvFields_ = SplitCsvLine(line);
}

void DataPaste::PasteColumn(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', 1);
  std::string columnText, destination;
  const bool hasDestination = f.size() == 2;
  if (hasDestination) {
    columnText = f[0];
    destination = f[1];
  } else {
    columnText = vars_.ExpandVariables(param);
  }
  long long k = 0;
  if (!text::ParseInt(columnText, k)) k = 0;
  if (k < 0 || k > static_cast<long long>(csvFields_.size())) return;
  std::string value;
  if (k == 0) {
    for (size_t i = 0; i < csvFields_.size(); ++i) value += (i ? "," : "") + csvFields_[i];
  } else {
    value = csvFields_[static_cast<size_t>(k - 1)];
  }
  if (!hasDestination) {
    Deliver(value, false);
  } else if (destination == "!CLIP!") {
    if (clipboard_) clipboard_->SetText(value);
  } else {
    vars_.SetVariable(destination, value);
  }
}

}  // namespace kx::data
