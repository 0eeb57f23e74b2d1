#include "document/macro_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "io/files.h"
#include "text/cp932.h"
#include "text/lines.h"

namespace kx::document {
namespace {

using text::Cols;

// ---------------------------------------------------------------------------
// Settings string

// A number piece as written: zero-padded to `width` digits. Values that do
// not fit are clamped so the pieces after it keep their positions.
std::string Digits(int value, int width) {
  int max = 1;
  for (int i = 0; i < width; ++i) max *= 10;
  value = std::clamp(value, 0, max - 1);
  std::string out(static_cast<size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out;
}

char Flag(bool on) {
  return on ? '1' : '0';
}

// A text piece as written: line breaks become spaces (a break would split
// the header line), cut to `width` bytes on a character boundary (a longer
// piece would displace every piece after it), then padded to `width`.
std::string TextPiece(std::string_view textIn, size_t width) {
  std::string t(textIn);
  for (char& c : t)
    if (c == '\r' || c == '\n') c = ' ';
  size_t i = 0;
  while (i < t.size()) {
    size_t n = (text::IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) ? 2 : 1;
    if (i + n > width) break;
    i += n;
  }
  t.resize(i);
  t.resize(width, ' ');
  return t;
}

bool Numeric(std::string_view piece, int& out) {
  long long v = 0;
  if (!text::ParseInt(piece, v) || v < -2147483648LL || v > 2147483647LL) return false;
  out = static_cast<int>(v);
  return true;
}

bool IsOne(std::string_view piece) {
  return piece == "1";
}

// ---------------------------------------------------------------------------
// Files

// Moves `from` to `to` unless `to` exists. The old file stays reachable
// under its own name where the file system allows hard links, so the target
// is never missing while the new content is written.
void MakeBackup(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return;
  if (errno == EEXIST) return;  // an existing backup is never replaced
  // No hard links here (some removable-media file systems): a rename that
  // refuses to replace an existing file.
  ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

}  // namespace

// ---------------------------------------------------------------------------

std::string BuildSettingsString(const MacroSettings& s) {
  std::string out;
  out.reserve(425);
  out += Digits(s.clickLength, 1);          // 1
  out += ' ';                               // 2
  out += Digits(s.speedPercent, 3);         // 3-5
  out += Digits(s.keyPressLength, 2);       // 6-7
  out += Flag(s.askCount);                  // 8
  out += Digits(s.pasteMethod, 1);          // 9
  out += Flag(s.tenths);                    // 10
  out += Flag(s.randomWait);                // 11
  out += Digits(s.randomWaitMin, 4);        // 12-15
  out += Digits(s.randomWaitMax, 4);        // 16-19
  out += Flag(s.randomPos);                 // 20
  out += Digits(s.randomXMin, 4);           // 21-24
  out += Digits(s.randomXMax, 4);           // 25-28
  out += Digits(s.randomYMin, 4);           // 29-32
  out += Digits(s.randomYMax, 4);           // 33-36
  out += ' ';                               // 37
  out += s.startInTray ? '-' : ')';         // 38
  out += Flag(s.startTimer);                // 39
  out += Digits(s.startHour, 2);            // 40-41
  out += Digits(s.startMinute, 2);          // 42-43
  out += Flag(s.stopTimer);                 // 44
  out += Digits(s.stopHour, 2);             // 45-46
  out += Digits(s.stopMinute, 2);           // 47-48
  out += Flag(s.stopAll);                   // 49
  out += Flag(s.stopPlaysEnd);              // 50
  out += Flag(s.startOnLaunch);             // 51
  out += Flag(s.closeAtEnd);                // 52
  out += Flag(s.noMinimize);                // 53
  out += Digits(s.keyInterval, 2);          // 54-55
  out += Digits(s.postStepPause, 2);        // 56-57
  out += Digits(s.moveClickInterval, 2);    // 58-59
  out += Digits(s.mouseOpInterval, 2);      // 60-61
  out += TextPiece(s.startStopHotkey, 50);  // 62-111
  out += TextPiece(s.pauseHotkey, 50);      // 112-161
  out += Flag(s.alertOn);                   // 162
  out += Digits(s.alertPosition, 1);        // 163
  out += Flag(s.alertOnTop);                // 164
  out += "  ";                              // 165-166
  out += TextPiece(s.alertText, 256);       // 167-422
  out += Digits(s.condPollMs / 10, 3);      // 423-425
  return out;
}

ApplyEffects ApplySettingsString(std::string_view str, MacroSettings& s, const ApplyContext& ctx) {
  ApplyEffects eff;

  // Group 1: positions 1-55. Positions up to 38 are read leniently.
  std::string_view click = Cols(str, 1, 1);
  if (click == "-")
    s.clickLength = 1;
  else if (click == "(")
    s.clickLength = 0;
  else
    s.clickLength = text::IntOr(click, 0);
  int speed = text::IntOr(Cols(str, 3, 3), 100);
  // A speed of 0 (or a negative one) would make every interval meaningless.
  s.speedPercent = speed <= 0 ? 100 : speed;
  s.keyPressLength = text::IntOr(Cols(str, 6, 2), 0);
  s.askCount = IsOne(Cols(str, 8, 1));
  s.pasteMethod = text::IntOr(Cols(str, 9, 1), 1);
  s.tenths = IsOne(Cols(str, 10, 1));
  s.randomWait = IsOne(Cols(str, 11, 1));
  s.randomWaitMin = text::IntOr(Cols(str, 12, 4), 0);
  s.randomWaitMax = text::IntOr(Cols(str, 16, 4), 0);
  s.randomPos = IsOne(Cols(str, 20, 1));
  s.randomXMin = text::IntOr(Cols(str, 21, 4), 0);
  s.randomXMax = text::IntOr(Cols(str, 25, 4), 0);
  s.randomYMin = text::IntOr(Cols(str, 29, 4), 0);
  s.randomYMax = text::IntOr(Cols(str, 33, 4), 0);
  s.startInTray = Cols(str, 38, 1) == "-";

  // Positions 39-55 must all be numbers.
  struct Piece {
    size_t pos, width;
    int value;
  };
  Piece strict[] = {{39, 1, 0}, {40, 2, 0}, {42, 2, 0}, {44, 1, 0}, {45, 2, 0}, {47, 2, 0},
                    {49, 1, 0}, {50, 1, 0}, {51, 1, 0}, {52, 1, 0}, {53, 1, 0}, {54, 2, 0}};
  bool group1 = true;
  for (Piece& p : strict) {
    if (!Numeric(Cols(str, p.pos, p.width), p.value)) {
      group1 = false;
      break;
    }
  }

  if (!group1) {
    // An old or short header: the rest of the string is abandoned. What was
    // read above keeps its value except the settings reset here; the alert
    // settings and the polling interval keep their current values.
    s.startTimer = false;
    s.startHour = s.startMinute = 0;
    s.stopTimer = false;
    s.stopHour = s.stopMinute = 0;
    s.stopAll = true;
    s.stopPlaysEnd = false;
    // The start modes of the command line still apply: "-t" asks for
    // automatic play and exit whatever the file's header holds.
    s.startOnLaunch = ctx.forceAutoPlay;
    s.closeAtEnd = ctx.forceAutoExit;
    s.noMinimize = false;
    s.startInTray = false;
    s.keyInterval = 3;
    s.keyPressLength = 0;
    s.clickLength = 0;
    s.askCount = false;
    s.pasteMethod = 1;
    s.postStepPause = 10;
    s.moveClickInterval = 50;
    s.mouseOpInterval = 10;
    s.startStopHotkey.clear();
    s.pauseHotkey.clear();
    eff.reRegisterHotkeys = true;
    return eff;
  }

  s.startTimer = strict[0].value == 1;
  s.startHour = strict[1].value;
  s.startMinute = strict[2].value;
  s.stopTimer = strict[3].value == 1;
  s.stopHour = strict[4].value;
  s.stopMinute = strict[5].value;
  s.stopAll = strict[6].value == 1;
  s.stopPlaysEnd = strict[7].value == 1;
  s.startOnLaunch = strict[8].value == 1 || ctx.forceAutoPlay;
  s.closeAtEnd = strict[9].value == 1 || ctx.forceAutoExit;
  s.noMinimize = strict[10].value == 1;
  s.keyInterval = strict[11].value;
  eff.hideToTray = s.startInTray;

  // Group 2: positions 56-61, the three intervals (none may be negative).
  int i1 = 0, i2 = 0, i3 = 0;
  if (Numeric(Cols(str, 56, 2), i1) && Numeric(Cols(str, 58, 2), i2) && Numeric(Cols(str, 60, 2), i3) && i1 >= 0 &&
      i2 >= 0 && i3 >= 0) {
    s.postStepPause = i1;
    s.moveClickInterval = i2;
    s.mouseOpInterval = i3;
  } else {
    s.postStepPause = 10;
    s.moveClickInterval = 50;
    s.mouseOpInterval = 10;
  }

  // Group 3: positions 62-161, the two hotkey texts. Whether a text names a
  // key combination is decided when the hotkey is registered; an
  // unrecognised text registers no hotkey.
  s.startStopHotkey = text::Trim(Cols(str, 62, 50));
  s.pauseHotkey = text::Trim(Cols(str, 112, 50));
  eff.reRegisterHotkeys = true;

  // Group 4: positions 162-425, the alert message and the polling interval.
  // A position outside 0-4 or a negative interval marks the group damaged.
  int position = text::IntOr(Cols(str, 163, 1), 0);
  int pollHundredths = text::IntOr(Cols(str, 423, 3), 1);
  if (position >= 0 && position <= 4 && pollHundredths >= 0) {
    s.alertOn = IsOne(Cols(str, 162, 1));
    s.alertPosition = position;
    s.alertOnTop = IsOne(Cols(str, 164, 1));
    s.alertText = text::Trim(Cols(str, 167, 256));
    s.condPollMs = pollHundredths * 10;
  } else {
    s.alertOn = false;
    s.alertPosition = 0;
    s.alertOnTop = false;
    s.alertText.clear();
    s.condPollMs = 10;
  }
  return eff;
}

void ResetToNewDefaults(MacroSettings& s) {
  const MacroSettings d;
  s.startTimer = d.startTimer;
  s.startHour = d.startHour;
  s.startMinute = d.startMinute;
  s.stopTimer = d.stopTimer;
  s.stopHour = d.stopHour;
  s.stopMinute = d.stopMinute;
  s.speedPercent = d.speedPercent;
  s.postStepPause = d.postStepPause;
  s.moveClickInterval = d.moveClickInterval;
  s.mouseOpInterval = d.mouseOpInterval;
  s.stopAll = d.stopAll;
  s.stopPlaysEnd = d.stopPlaysEnd;
  s.startOnLaunch = d.startOnLaunch;
  s.noMinimize = d.noMinimize;
  s.closeAtEnd = d.closeAtEnd;
  s.startInTray = d.startInTray;
  s.keyInterval = d.keyInterval;
  s.keyPressLength = d.keyPressLength;
  s.clickLength = d.clickLength;
  s.startStopHotkey = d.startStopHotkey;
  s.pauseHotkey = d.pauseHotkey;
  s.askCount = d.askCount;
  s.pasteMethod = d.pasteMethod;
  s.alertOn = d.alertOn;
  s.alertPosition = d.alertPosition;
  s.alertOnTop = d.alertOnTop;
  s.alertText = d.alertText;
  // Kept: tenths, random wait and its range, random position and its
  // ranges, condition polling interval.
}

int MacroContent::Count() const {
  return text::IntOr(countText, 1);
}

namespace {

// Takes a macro file's lines one by one (as text::SplitLines splits them)
// straight into their lists: line 1 is the header, line 2 ("Begin") is
// dropped unread, the lists run up to their markers, and the line after
// "Count" is the count; anything after it is ignored.
class MacroLineSink {
 public:
  explicit MacroLineSink(const MacroSettings& current) { result_.settings = current; }

  void Add(std::string&& line) {
    switch (stage_) {
      case kHeader:
        header_ = std::move(line);
        stage_ = kBegin;
        return;
      case kBegin:
        stage_ = kList0;
        return;
      case kList0:
      case kList1:
      case kList2: {
        static constexpr std::string_view kMarkers[] = {"Repeat", "End", "Count"};
        const int list = stage_ - kList0;
        if (line == kMarkers[list])
          stage_ = static_cast<Stage>(stage_ + 1);
        else
          result_.lists[static_cast<size_t>(list)].push_back(std::move(line));
        return;
      }
      case kCount:
        result_.countText = std::to_string(text::IntOr(line, 1));
        stage_ = kDone;
        return;
      case kDone:
        return;
    }
  }

  // The content, when every marker and the count line came.
  bool Finish(MacroContent& out, const ApplyContext& ctx, ApplyEffects* effects) {
    if (stage_ != kDone) return false;
    std::string_view header = header_;
    std::string_view settings = header.size() > kMagic.size() ? header.substr(kMagic.size()) : std::string_view();
    ApplyEffects eff = ApplySettingsString(settings, result_.settings, ctx);
    out = std::move(result_);
    if (effects) *effects = eff;
    return true;
  }

 private:
  enum Stage { kHeader, kBegin, kList0, kList1, kList2, kCount, kDone };
  Stage stage_ = kHeader;
  std::string header_;
  MacroContent result_;
};

// The next CR or LF in a buffer. Each kind is searched for once and its
// position kept until the reader passes it, so a buffer of lines that end
// in CR alone is not searched to its end for a LF at every line.
class BreakFinder {
 public:
  explicit BreakFinder(const char* end) : end_(end) {}
  // The first CR or LF in [p, end), or end.
  const char* Next(const char* p) {
    if (lf_ && lf_ < p) lf_ = nullptr;
    if (cr_ && cr_ < p) cr_ = nullptr;
    if (!lf_) lf_ = Find(p, '\n');
    if (!cr_) cr_ = Find(p, '\r');
    return std::min(lf_, cr_);
  }

 private:
  const char* Find(const char* p, char c) const {
    const void* at = std::memchr(p, c, static_cast<size_t>(end_ - p));
    return at ? static_cast<const char*>(at) : end_;
  }
  const char* end_;
  const char* lf_ = nullptr;
  const char* cr_ = nullptr;
};

// Reads a file's lines, split as text::SplitLines splits them, and hands
// each to `lines` as it comes: the file goes through one small buffer
// instead of being held whole beside its lines, and no list of all lines is
// kept beside the macro's own lists. False when it is no readable regular
// file.
bool ReadFileLines(const std::filesystem::path& path, MacroLineSink& lines) {
  const int fd = io::OpenToRead(path);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  std::string buf(1 << 20, '\0');
  std::string partial;
  bool afterCr = false;  // the last piece ended in CR: a LF that follows belongs to it
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    const char* p = buf.data();
    const char* end = p + n;
    if (afterCr && *p == '\n') ++p;
    afterCr = false;
    BreakFinder breaks(end);
    while (p < end) {
      const char* q = breaks.Next(p);
      if (q == end) {
        partial.append(p, end);
        break;
      }
      if (partial.empty()) {
        lines.Add(std::string(p, q));
      } else {
        partial.append(p, q);
        lines.Add(std::move(partial));
        partial.clear();
      }
      p = q + 1;
      if (*q == '\r') {
        if (p == end)
          afterCr = true;
        else if (*p == '\n')
          ++p;
      }
    }
  }
  ::close(fd);
  if (!partial.empty()) lines.Add(std::move(partial));
  return true;
}

}  // namespace

bool ParseMacroText(std::string_view bytes, MacroContent& out, const ApplyContext& ctx, ApplyEffects* effects) {
  MacroLineSink lines(out.settings);
  for (std::string_view line : text::SplitLines(bytes)) lines.Add(std::string(line));
  return lines.Finish(out, ctx, effects);
}

bool LoadMacroFile(const std::filesystem::path& path, MacroContent& out, const ApplyContext& ctx,
                   ApplyEffects* effects) {
  MacroLineSink lines(out.settings);
  if (!ReadFileLines(path, lines)) return false;
  return lines.Finish(out, ctx, effects);
}

std::string ComposeMacroText(const MacroContent& content) {
  size_t size = 64 + 425 + content.countText.size();
  for (const auto& list : content.lists)
    for (const std::string& line : list) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  auto put = [&out](std::string_view line) {
    out.append(line);
    out.append("\r\n");
  };
  put(std::string(kMagic) + BuildSettingsString(content.settings));
  put("Begin");
  for (const std::string& line : content.List(ListKind::Begin)) put(line);
  put("Repeat");
  for (const std::string& line : content.List(ListKind::Repeat)) put(line);
  put("End");
  for (const std::string& line : content.List(ListKind::End)) put(line);
  put("Count");
  put(content.countText);
  return out;
}

std::filesystem::path BackupPath(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // Four characters back from the end; a UTF-8 sequence counts as one.
  size_t cut = name.size();
  for (int n = 0; n < 4 && cut > 0; ++n) {
    --cut;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  }
  name.resize(cut);
  name += ".bak";
  std::filesystem::path out = path;
  out.replace_filename(name);
  return out;
}

bool SaveMacroFile(const std::filesystem::path& pathIn, const MacroContent& content, bool backup) {
  // Saving through a symbolic link replaces the file it points to, not the link.
  const std::filesystem::path path = io::WriteTarget(pathIn);
  if (path.filename().empty()) return false;

  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return false;
  // A macro without any write permission is not replaced: the rename below
  // would go through even so. The bits, not access(): root may write anything.
  if (exists && (old.st_mode & 0222) == 0) return false;

  // The new content is on the disk beside the target before the backup is
  // made: a failure up to there changes nothing.
  std::filesystem::path bak;
  bool movedAway = false;
  io::ReplaceOptions options;
  if (backup && exists) {
    options.beforeReplace = [&] {
      bak = BackupPath(path);
      MakeBackup(path, bak);
      struct stat now {};
      movedAway = ::stat(path.c_str(), &now) != 0;
    };
    // The backup rename moved the old file away: put it back.
    options.replaceFailed = [&] {
      if (movedAway) ::renameat2(AT_FDCWD, bak.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    };
  }
  // The lines go to the file through one small buffer, without gathering
  // the whole text of a large macro first.
  const std::string header = std::string(kMagic) + BuildSettingsString(content.settings);
  return io::ReplaceFileWith(
      path,
      [&](int fd) {
        std::string buf;
        buf.reserve(1 << 20);
        bool ok = true;
        auto put = [&](std::string_view line) {
          if (buf.size() + line.size() + 2 > buf.capacity()) {
            ok = ok && io::WriteAll(fd, buf);
            buf.clear();
          }
          if (line.size() + 2 > buf.capacity()) {
            ok = ok && io::WriteAll(fd, line) && io::WriteAll(fd, "\r\n");
            return;
          }
          buf.append(line);
          buf.append("\r\n");
        };
        const std::string_view markers[] = {"Begin", "Repeat", "End"};
        put(header);
        for (size_t k = 0; k < 3; ++k) {
          put(markers[k]);
          for (const std::string& line : content.lists[k]) put(line);
        }
        put("Count");
        put(content.countText);
        return ok && io::WriteAll(fd, buf);
      },
      options);
}

// ---------------------------------------------------------------------------

bool MacroDocument::Load(const std::filesystem::path& path, const ApplyContext& ctx, ApplyEffects* effects) {
  if (!LoadMacroFile(path, content, ctx, effects)) return false;
  fileName = path;
  modified = false;
  return true;
}

bool MacroDocument::Save(const std::filesystem::path& path, bool backup) {
  // Only an overwrite of the current file makes a backup; a save under a new
  // name (the save dialog, Save As) never does.
  bool makeBackup = backup && !fileName.empty() && path == fileName;
  if (!SaveMacroFile(path, content, makeBackup)) return false;
  fileName = path;
  modified = false;
  return true;
}

bool MacroDocument::New(const std::filesystem::path& templatePath, const ApplyContext& ctx, ApplyEffects* effects) {
  if (effects) *effects = {};
  std::error_code ec;
  bool hasTemplate = !templatePath.empty() && std::filesystem::exists(templatePath, ec);
  bool ok = true;
  if (!hasTemplate || !LoadMacroFile(templatePath, content, ctx, effects)) {
    ok = !hasTemplate;
    for (auto& list : content.lists) list.clear();
    content.countText = "1";
    ResetToNewDefaults(content.settings);
  }
  fileName.clear();
  modified = false;
  return ok;
}

std::string MacroDocument::DisplayName() const {
  if (fileName.empty()) return KS("無題");
  return text::ToCp932(fileName.filename().string());
}

std::string MacroDocument::Caption() const {
  return DisplayName() + " - Kestrix";
}

}  // namespace kx::document
