#include "commands/data/data_paste.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/commands.h"
#include "io/file_match.h"
#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The line index

LineIndex::Result LineIndex::Load(const fs::path& file, const Entry*& entry) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? Result::Missing : Result::Failed;
  // A folder or a device is no data file: as good as missing.
  if (!S_ISREG(st.st_mode)) return Result::Missing;
  const std::string key = file.string();
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  auto it = files_.find(key);
  if (it != files_.end() && it->second.size == static_cast<uint64_t>(st.st_size) && it->second.mtimeNs == mtime &&
      it->second.inode == st.st_ino) {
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
  char buf[1 << 16];
  uint64_t offset = 0;
  bool lineOpen = false;  // a line has started and not ended
  bool lastWasCr = false;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Result::Failed;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i, ++offset) {
      const char c = buf[i];
      if (c == '\n' && lastWasCr) {  // the LF of a CR LF
        lastWasCr = false;
        continue;
      }
      lastWasCr = c == '\r';
      if (!lineOpen) {
        e.starts.push_back(offset);
        lineOpen = true;
      }
      if (c == '\r' || c == '\n') {
        e.ends.push_back(offset);
        lineOpen = false;
      }
    }
  }
  ::close(fd);
  if (lineOpen) e.ends.push_back(offset);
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

LineIndex::Result LineIndex::AllLines(const fs::path& file, std::vector<std::string>& lines) {
  lines.clear();
  const Entry* e = nullptr;
  const Result r = Load(file, e);
  if (r != Result::Line) return r;
  const size_t count = e->starts.size();
  for (size_t i = 0; i < count; ++i) {
    std::string line;
    const Result one = LineAt(file, i, line);
    if (one != Result::Line) return Result::Failed;
    lines.push_back(std::move(line));
  }
  return Result::Line;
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
  std::vector<std::string> lines;
  if (lines_.AllLines(io::NativeStepPath(file), lines) != LineIndex::Result::Line) {
    player_.Stop();
    return;
  }
  std::string all;
  for (const std::string& l : lines) all += l + "\r\n";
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
