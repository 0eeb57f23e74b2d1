/*
 * Binds the image recognition, colour search, colour get and capture steps to the player, and
 * evaluates the E, F, G, H, ! and # conditions. Image steps and conditions go through RunSearch.
 * RunSearch finds the target window and captures it or the whole screen, writes the capture to a
 * private temporary BMP, and matches the cached template. It then shifts the result by the
 * window's place. Its key, window rectangle and screen content version (or pixels) stay in last_,
 * so a condition poll on unchanged input returns the previous search. Colour steps read single
 * pixels or scan a captured rectangle for one exact colour, then set the cursor, act with the
 * mouse or jump.
 */
#include "vision/vision_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "document/commands.h"
#include "document/step_record.h"
#include "io/file_match.h"
#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"
#include "vision/picture_files.h"
#include "windows/window_commands.h"

namespace kx::vision {

using platform::BgrImage;
using platform::WindowHandle;

namespace {

int CvMethod(const std::string& field) {
  // "1" selects square difference and "3" selects the correlation coefficient. "2" and any other
  // value, including the fallback 2 when IntOr cannot read the field, select cross-correlation.
  switch (text::IntOr(field, 2)) {
    case 1:
      return cv::TM_SQDIFF_NORMED;
    case 3:
      return cv::TM_CCOEFF_NORMED;
    default:
      return cv::TM_CCORR_NORMED;
  }
}

bool IsWindowTarget(const std::string& target) {
  // Any other target, such as "S", means the whole screen.
  return target == "T" || target == "C" || target == "TC";
}

const char kCrLf[] = "\r\n";

// Writes a picture of the screen to `file`, a name in a shared folder, for
// the user alone. A file found there that is not ours alone (another
// owner, a second name, any permission for others, not a regular file) is
// removed and a new one made; one that appears in between is refused.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes) {
  struct stat st {};
  // lstat looks at a symbolic link itself, not at what it points to. A link is not S_ISREG, so it
  // is unlinked rather than followed.
  if (::lstat(file.c_str(), &st) == 0) {
    // Kept only when it is a regular file with this user as owner, one name, and no group or other
    // permission bits.
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 && (st.st_mode & 077) == 0)
      return io::OverwriteFile(file, bytes, 0600);
    ::unlink(file.c_str());
  }
  // A file that appears between the unlink and the creation makes WriteNewFile report something
  // other than Written, so false is returned.
  return io::WriteNewFile(file, bytes, 0600) == io::NewFileResult::Written;
}

// "RRGGBB" of a colour text, or nothing when it is not six hex digits.
std::optional<uint32_t> ParseColorText(const std::string& s) {
  // "FF8000" and "ff8000" both give 0xFF8000. "FF800" and "FF80G0" give nothing.
  if (s.size() != 6) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return std::nullopt;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

}  // namespace

// Swaps the lowest and third bytes, so 0x00336699 prints as "996633". A negative value gives an
// empty string.
std::string ColorTextOf(long colorRef) {
  if (colorRef < 0) return std::string();
  const long rgb = (colorRef & 0xFF) << 16 | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06lX", rgb);
  return buf;
}

// Rounds n / 2 half to even: 7 gives 4, 5 gives 2, 6 gives 3, -5 gives -2, -7 gives -4.
int HalfToEven(int n) {
  const int half = n / 2;
  if (n % 2 == 0) return half;
  // n / 2 lies halfway between half and half + 1 (for n > 0).
  if (n > 0) return half % 2 == 0 ? half : half + 1;
  // For odd negative n, the truncated half is the upper neighbour, so the other candidate is half
  // - 1.
  return half % 2 == 0 ? half : half - 1;
}

VisionCommands::VisionCommands(player::Player& player, player::Variables& vars, player::Flow* flow,
                               player::InputActions* mouse, const VisionPlatform& platform)
    : player_(player),
      vars_(vars),
      flow_(flow),
      mouse_(mouse),
      platform_(platform),
      capture_(platform.screen, platform.windows, platform.input, platform.clipboard, player.ClockRef(), vars) {
  // Makes sure OpenCV is set up before this object matches anything; later calls do nothing.
  InitVision();
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  // Left empty when there is no temporary folder; RunSearch then writes no capture file.
  if (!ec) captureFile_ = tmp / "zq_ss_all.bmp";
  capture_.log = [this](const std::string& line) { player_.WriteLog(line); };
}

VisionCommands::~VisionCommands() = default;

void VisionCommands::Attach(player::Player& player) {
  // Each binding captures this, so the object must outlive the player's use of these steps.
  player.Bind(document::CommandId::ImageRecog, [this](player::StepContext& c) { RunImageStep(c.step.param); });
  player.Bind(document::CommandId::ColorSearch, [this](player::StepContext& c) { RunColorSearchStep(c.step.param); });
  player.Bind(document::CommandId::ColorGet, [this](player::StepContext& c) { RunColorGetStep(c.step.param); });
  player.Bind(document::CommandId::Capture, [this](player::StepContext& c) { capture_.RunCaptureStep(c.step.param); });
}

void VisionCommands::AttachConditions(player::Conditions& conditions) {
  conditions.saveScreenJpeg = [this](const std::filesystem::path& file) { capture_.SaveScreenAsJpeg(file); };
  // Each code in this string is handed to Evaluate.
  conditions.RegisterEvaluator("EFGH!#", this);
}

void VisionCommands::Evaluate(player::Conditions& poller, char code, const std::string& param) {
  switch (code) {
    case 'E':
    case 'F':
    case 'G':
    case 'H':
      // KeepWaiting resolves nothing, so the poller stays unresolved.
      switch (TestColorCondition(code, param)) {
        case ColorOutcome::Execute:
          poller.ResolveExecute();
          break;
        case ColorOutcome::Skip:
          poller.ResolveSkip();
          break;
        case ColorOutcome::Success:
          poller.ResolveSuccess();
          break;
        case ColorOutcome::KeepWaiting:
          break;
      }
      return;
    case '!':
    case '#': {
      const ImageTest t = TestImageCondition(param);
      if (t == ImageTest::FileMissing) {
        // Both '!' and '#' end the poll on a missing file, naming the first expanded field.
        std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
        poller.EndWithMissingFile(f.empty() ? std::string() : f[0]);
      } else if ((t == ImageTest::Recognised) == (code == '!')) {
        poller.ResolveSuccess();
      }
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Image recognition

bool VisionCommands::FindTarget(const std::string& target, const std::string& windowText, WindowHandle& window) {
  // Returns true with window 0 for a screen target. Returns false without a screen or window
  // service, or when the window is not found or is minimized.
  window = 0;
  if (!platform_.screen) return false;
  if (!IsWindowTarget(target)) return true;
  platform::Windows* w = platform_.windows;
  if (!w) return false;
  WindowHandle h = 0;
  if (target == "T") {
    h = w->Find(std::nullopt, windowText);
  } else if (target == "C") {
    h = w->Find(windowText, std::nullopt);
  } else {
    // "TC" text is "title;class": "Main;Frame" looks up class "Frame" with title "Main". Without
    // ';' the class is empty.
    const size_t semi = text::FindChar(windowText, ';');
    const std::string title = semi == std::string::npos ? windowText : windowText.substr(0, semi);
    const std::string cls = semi == std::string::npos ? std::string() : windowText.substr(semi + 1);
    h = w->Find(cls, title);
  }
  if (h == 0 || w->IsMinimized(h)) return false;
  window = h;
  return true;
}

void VisionCommands::CaptureTarget(WindowHandle window, platform::ScreenFrame& out) {
  platform::Screen* screen = platform_.screen;
  if (window == 0) {
    // Window 0 means the whole screen.
    screen->CaptureFrame(0, 0, screen->Width(), screen->Height(), out);
    return;
  }
  BgrImage pic;
  if (!screen->CaptureWindow(window, pic)) {
    // A blank picture of the window's size (none for a size no capture
    // may have: the rectangle comes from the window's own client).
    const platform::WindowRect r = platform_.windows->Rect(window);
    if (r.width > 0 && r.height > 0 && !ShotTooLarge(r.width, r.height)) pic.Resize(r.width, r.height);
  }
  // An empty picture, from a failed capture and an unusable rectangle, leaves the frame empty, so
  // RunSearch matches nothing.
  out = platform::ScreenFrame::Of(std::move(pic));
}

VisionCommands::Search VisionCommands::RunSearch(const std::string& file, const std::string& target,
                                                 const std::string& windowText, int method, int level, bool reuse) {
  Search s;
  const std::filesystem::path templPath = io::NativeStepPath(file);
  std::error_code ec;
  // A size error counts as a missing file, keyed with size 0 and a default stamp.
  const uintmax_t size = std::filesystem::file_size(templPath, ec);
  const bool exists = !ec;
  const auto stamp = exists ? std::filesystem::last_write_time(templPath, ec) : std::filesystem::file_time_type{};
  platform::Screen* screen = platform_.screen;
  const uint64_t version = screen ? screen->ContentVersion() : 0;

  // Only condition polls pass reuse; steps always capture and match afresh, but still refresh
  // last_.
  const bool sameKey = reuse && last_.valid && last_.file == file && last_.target == target &&
                       last_.windowText == windowText && last_.method == method && last_.level == level &&
                       last_.fileSize == (exists ? size : 0) && last_.fileStamp == stamp;

  // The window a window target names, and its place, belong to the key.
  s.captured = FindTarget(target, windowText, s.window);
  platform::WindowRect rect;
  int ox = 0, oy = 0;
  if (s.window) {
    rect = platform_.windows->Rect(s.window);
    ox = rect.left;
    oy = rect.top;
  }
  const bool samePlace =
      sameKey && last_.window == s.window && last_.rect == rect && last_.search.captured == s.captured;
  // A nonzero version means the screen reports content changes, so an equal version reuses the
  // last search without capturing.
  if (samePlace && version != 0 && version == last_.version) return last_.search;

  platform::ScreenFrame pic;
  if (s.captured) CaptureTarget(s.window, pic);
  // Without versions, the new capture is compared with the stored pixels; equal pixels skip the
  // file write and the match.
  if (samePlace && version == 0 && pic.SamePixels(last_.pixels)) return last_.search;

  // The capture file is rewritten on every search that gets this far, even when the template is
  // missing.
  if (s.captured && !captureFile_.empty() && !pic.Empty()) {
    BgrImage written;
    pic.ToBgr(0, 0, pic.width, pic.height, written);
    // A picture of the user's screen: readable by the user alone.
    std::string bytes;
    if (!EncodeBmp(written, 24, bytes) || !WritePrivateFile(captureFile_, bytes))
      player_.WriteLog(KS("キャプチャファイルを書き込めませんでした ") + text::ToCp932(captureFile_.string()));
  }
  s.fileExists = exists;
  if (s.captured && exists && !pic.Empty()) {
    cv::Mat templ = templates_.Get(templPath);
    // Wraps the frame's bytes without copying them. The data is only read, by cvtColor or
    // MatchPictures.
    cv::Mat capture(pic.height, pic.width, pic.pixelBytes == 4 ? CV_8UC4 : CV_8UC3, const_cast<uint8_t*>(pic.data),
                    pic.stride);
    if (pic.pixelBytes == 4) {
      cv::Mat bgr;
      // Drops the fourth byte so the capture has three channels.
      cv::cvtColor(capture, bgr, cv::COLOR_BGRA2BGR);
      capture = bgr;
    }
    // An undecodable template comes back empty and leaves score -1.
    if (!templ.empty()) s.result = MatchPictures(capture, templ, method, level);
  }
  // Gives screen coordinates for a window target. A no-match result still gets the offset, since
  // the shift is unconditional.
  s.result.x += ox;
  s.result.y += oy;
  // score >= 0 matters when level is negative: with level -5 and score -1, the second test alone
  // would pass.
  s.found = s.captured && s.fileExists && s.result.score >= 0 && s.result.score >= level;

  last_.valid = true;
  last_.version = version;
  last_.file = file;
  last_.target = target;
  last_.windowText = windowText;
  last_.method = method;
  last_.level = level;
  last_.fileSize = exists ? size : 0;
  last_.fileStamp = stamp;
  last_.window = s.window;
  last_.rect = rect;
  // Pixels are kept only when versions are missing, since only then are they compared.
  last_.pixels = version == 0 ? std::move(pic) : platform::ScreenFrame{};
  last_.search = s;
  return s;
}

void VisionCommands::JumpTo(const std::string& list, const std::string& line, const std::string& labelList) {
  if (!flow_) return;
  std::string target = list + "," + line;
  // For the label list, `line` is a label name and is resolved to "list,line". An unknown label
  // jumps with the raw text.
  if (list == labelList) {
    for (const player::LabelEntry& l : flow_->Labels()) {
      if (l.label == line) {
        target = std::to_string(l.list) + "," + std::to_string(l.line);
        break;
      }
    }
  } else {
    const int n = text::IntOr(list, 0);
    // List numbers above 3 abandon the jump. Numbers 1 to 3 are checked against that list's step
    // count; 0 or text is passed on unchecked.
    if (n > 3) return;
    if (n >= 1) {
      const auto& steps = player_.Doc().content.List(static_cast<document::ListKind>(n - 1));
      if (text::IntOr(line, 0) > static_cast<int>(steps.size())) return;
    }
  }
  // Set before Jump, so the step reports a jump.
  player_.State().jumpedFlag = true;
  flow_->Jump(target);
}

void VisionCommands::RunImageStep(const std::string& param) {
  player::PlayerState& st = player_.State();
  st.jumpedFlag = false;
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  // Fields: file, target, window text, found action, two offsets or found jump, miss action, miss
  // jump list and line, method, level. Any other count does nothing, with jumpedFlag already
  // cleared.
  if (f.size() != 11) return;
  const std::string target = text::UpperCaseAscii(f[1]);
  const int level = text::IntOr(f[10], 20);
  const Search s = RunSearch(f[0], target, f[2], CvMethod(f[9]), level, false);
  const std::string found = text::UpperCaseAscii(f[3]), miss = text::UpperCaseAscii(f[6]);
  // "N" does nothing and "J" jumps. Any other found action goes to PerformMouseAction.
  if (s.found && found != "N" && found != "J") {
    if (target != "S" && s.window && platform_.windows) {
      // The program's own main window is forced forward before the found window.
      if (WindowHandle own = platform_.windows->OwnMainWindow())
        windows::ForceForeground(*platform_.windows, own, false);
      windows::ForceForeground(*platform_.windows, s.window, true);
    }
    long long v;
    // A field that does not parse aims at the template's centre. Width 31 gives 16 and width 29
    // gives 14.
    const long long dx = text::ParseInt(f[4], v) ? v : HalfToEven(s.result.width);
    const long long dy = text::ParseInt(f[5], v) ? v : HalfToEven(s.result.height);
    int x = text::ClampToInt(s.result.x + dx), y = text::ClampToInt(s.result.y + dy);
    st.cur.x = x;
    st.cur.y = y;
    if (mouse_) {
      // PerformMouseAction can change x and y, so the cursor is recorded again afterwards.
      mouse_->PerformMouseAction(f[3], x, y);
      st.cur.x = x;
      st.cur.y = y;
    }
  } else if (s.found && found == "J") {
    JumpTo(f[4], f[5], "4");
  } else if (!s.found && miss == "J") {
    JumpTo(f[7], f[8], "4");
  }
}

ImageTestReport VisionCommands::Report(const Search& s, const std::string& target) {
  ImageTestReport r;
  // Any score of 0 or more draws the rectangle, even below the level; `passed` picks the message.
  if (s.result.score >= 0 && s.captured) {
    if (IsWindowTarget(target) && s.window && platform_.windows) {
      if (WindowHandle own = platform_.windows->OwnMainWindow())
        windows::ForceForeground(*platform_.windows, own, false);
      windows::ForceForeground(*platform_.windows, s.window, true);
    }
    r.drawRect = true;
    r.x = s.result.x;
    r.y = s.result.y;
    r.width = s.result.width;
    r.height = s.result.height;
    const std::string where = KS("横=") + std::to_string(r.x) + KS(", 縦=") + std::to_string(r.y);
    if (s.result.passed)
      r.message = where + KS(" にこの画像を見つけました。") + kCrLf + kCrLf + KS("認識判定結果： ○(認識あり)");
    else
      r.message = where + KS(" にこの画像を見つけましたが、設定した精度ﾚﾍﾞﾙを") +
                  KS("下回るため「認識なし」扱いになります。") + kCrLf +
                  KS("「認識あり」扱いにする場合は精度ﾚﾍﾞﾙを下げてください。") + kCrLf + kCrLf +
                  KS("認識判定結果： ×(認識なし)");
  } else {
    r.message = KS("画像を検出できませんでした。") + kCrLf + kCrLf + KS("検出判定結果： ×(未検出)") + kCrLf;
  }
  return r;
}

ImageTestReport VisionCommands::TestImageStep(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  // A wrong field count reports not found, with a screen target so no window is brought forward.
  if (f.size() != 11) return Report(Search{}, "S");
  const std::string target = text::UpperCaseAscii(f[1]);
  return Report(RunSearch(f[0], target, f[2], CvMethod(f[9]), text::IntOr(f[10], 20), false), target);
}

VisionCommands::ImageTest VisionCommands::TestImageCondition(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  // Fields: file, target, window text, method, level.
  if (f.size() != 5) return ImageTest::NotRecognised;
  std::error_code ec;
  // Checked before searching, so a missing template is reported as FileMissing rather than
  // NotRecognised.
  if (!std::filesystem::is_regular_file(io::NativeStepPath(f[0]), ec)) return ImageTest::FileMissing;
  const int level = text::IntOr(f[4], 20);
  const Search s = RunSearch(f[0], text::UpperCaseAscii(f[1]), f[2], CvMethod(f[3]), level, true);
  return s.found ? ImageTest::Recognised : ImageTest::NotRecognised;
}

ImageTestReport VisionCommands::TestImageConditionRepeated(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  if (f.size() != 5) return Report(Search{}, "S");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(io::NativeStepPath(f[0]), ec)) {
    ImageTestReport r;
    r.message = KS("画像'") + f[0] + KS("'が見つかりません");
    return r;
  }
  const std::string target = text::UpperCaseAscii(f[1]);
  Search best;
  // Up to ten fresh captures, keeping the highest score (the earlier one on ties). A score of 20
  // stops early.
  for (int attempt = 0; attempt < 10; ++attempt) {
    Search s = RunSearch(f[0], target, f[2], CvMethod(f[3]), text::IntOr(f[4], 20), false);
    if (attempt == 0 || s.result.score > best.result.score) best = s;
    if (s.result.score == 20) break;
  }
  return Report(best, target);
}

// ---------------------------------------------------------------------------
// Colours

std::string VisionCommands::ColorAtPoint(const std::string& xText, const std::string& yText) {
  if (!platform_.screen) return std::string();
  int x, y;
  // The literal texts "x" and "y" mean the cursor. Other texts are read with IntOr, falling back
  // to 0.
  if (xText == "x" && yText == "y") {
    if (!platform_.input) return std::string();
    const platform::Point p = platform_.input->CursorPos();
    x = p.x;
    y = p.y;
  } else {
    x = text::IntOr(xText, 0);
    y = text::IntOr(yText, 0);
  }
  return ColorTextOf(platform_.screen->Pixel(x, y));
}

void VisionCommands::RunColorSearchStep(const std::string& param) {
  player::PlayerState& st = player_.State();
  st.jumpedFlag = false;
  std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  // Fields: x1, y1, x2, y2, colour, found action, found jump list and line, miss action, miss jump
  // list and line, occurrence. At least six are needed; the rest are padded empty.
  if (f.size() <= 5) return;
  const bool hasOccurrence = f.size() >= 12;
  f.resize(std::max<size_t>(f.size(), 12));
  const platform::Point cursor = platform_.input ? platform_.input->CursorPos() : platform::Point{};
  // "!" makes a coordinate relative: "!-10" with the cursor at x 300 gives 290.
  auto coord = [](const std::string& field, int base) {
    if (!field.empty() && field[0] == '!')
      return text::ClampToInt(static_cast<long long>(base) + text::IntOr(field.substr(1), 0));
    return text::IntOr(field, 0);
  };
  auto relative = [](const std::string& field, int base, int absolute) {
    if (!field.empty() && field[0] == '!')
      return text::ClampToInt(static_cast<long long>(base) + text::IntOr(field.substr(1), 0));
    return absolute;
  };
  const int x1 = coord(f[0], cursor.x);
  const int y1 = coord(f[1], cursor.y);
  // A "!" end coordinate is relative to the start: x1 100 and "!50" give 150.
  int x2 = relative(f[2], x1, text::IntOr(f[2], 0));
  int y2 = relative(f[3], y1, text::IntOr(f[3], 0));
  if (x2 < x1 || y2 < y1) return;
  platform::Screen* screen = platform_.screen;
  if (!screen) return;
  const int w = screen->Width(), h = screen->Height();
  // The end may equal the screen size here; the scan below clips it to the last pixel.
  if (y2 > h) y2 = h;
  if (x2 > w) x2 = w;
  if (x2 < x1 || y2 < y1) return;

  int occurrence = 1;
  if (hasOccurrence) {
    long long n;
    // Clamped to -1 and up. -1 finds nothing, 0 picks a random match, and n finds the nth match in
    // row order.
    if (text::ParseInt(f[11], n)) occurrence = static_cast<int>(std::clamp<long long>(n, -1, 2147483647LL));
  }
  // The scanned part that lies on the screen.
  const int sx1 = std::max(x1, 0), sy1 = std::max(y1, 0), sx2 = std::min(x2, w - 1), sy2 = std::min(y2, h - 1);
  const std::optional<uint32_t> wanted = ParseColorText(text::UpperCaseAscii(f[4]));
  bool found = false;
  platform::Point at;
  // An unreadable colour or an empty scanned part counts as not found, so the miss branch may
  // jump.
  if (wanted && occurrence >= 0 && sx1 <= sx2 && sy1 <= sy2) {
    platform::ScreenFrame pic;
    if (screen->CaptureFrame(sx1, sy1, sx2 - sx1 + 1, sy2 - sy1 + 1, pic)) {
      const uint8_t b = static_cast<uint8_t>(*wanted), g = static_cast<uint8_t>(*wanted >> 8),
                    r = static_cast<uint8_t>(*wanted >> 16);
      std::vector<platform::Point> all;
      int count = 0;
      for (int y = 0; y < pic.height && !found; ++y) {
        const uint8_t* row = pic.Row(y);
        for (int x = 0; x < pic.width; ++x) {
          const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(pic.pixelBytes);
          // Exact byte match in the frame's blue, green, red order; any fourth byte is ignored.
          if (p[0] != b || p[1] != g || p[2] != r) continue;
          if (occurrence == 0) {
            all.push_back({sx1 + x, sy1 + y});
          } else if (++count == occurrence) {
            at = {sx1 + x, sy1 + y};
            found = true;
            break;
          }
        }
      }
      if (occurrence == 0 && !all.empty()) {
        // One of all matches is picked through player_.Random.
        at = all[static_cast<size_t>(player_.Random(static_cast<int>(all.size())))];
        found = true;
      }
    }
  }

  const std::string& nothing = KS("何もしない");
  const std::string& jump = KS("指定行にｼﾞｬﾝﾌﾟ");
  const std::string& label = KS("ﾗﾍﾞﾙ指定");
  // The cursor is set to the found point before acting. The "nothing" action leaves it alone.
  if (found && f[5] != nothing) {
    st.cur.x = at.x;
    st.cur.y = at.y;
    if (f[5] == jump) {
      // Passing the label text as labelList makes f[7] a label name when f[6] is that text.
      JumpTo(f[6], f[7], label);
    } else if (mouse_) {
      int x = at.x, y = at.y;
      mouse_->PerformMouseAction(f[5], x, y);
      st.cur.x = x;
      st.cur.y = y;
    }
  } else if (!found && !f[10].empty() && f[8] == jump) {
    JumpTo(f[9], f[10], label);
  }
}

void VisionCommands::RunColorGetStep(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', 2);
  if (f.size() < 3 || f[0].empty() || f[1].empty() || f[2].empty()) return;
  // 9999,9999 reads the pixel under the cursor.
  const std::string colour = f[0] == "9999" && f[1] == "9999" ? ColorAtPoint("x", "y") : ColorAtPoint(f[0], f[1]);
  // "!CLIP!" puts the colour on the clipboard; any other name sets that variable.
  if (f[2] == "!CLIP!") {
    if (platform_.clipboard) platform_.clipboard->SetText(colour);
  } else {
    vars_.SetVariable(f[2], colour);
  }
}

VisionCommands::ColorOutcome VisionCommands::TestColorCondition(char code, const std::string& condParam) {
  std::string wanted, actual;
  // Without a comma, the whole parameter is the colour and the cursor's pixel is compared. Missing
  // coordinates become empty texts, which IntOr reads as 0.
  if (text::FindChar(condParam, ',') == std::string::npos) {
    wanted = condParam;
    actual = ColorAtPoint("x", "y");
  } else {
    std::vector<std::string> f = vars_.SplitAndExpand(condParam, ',', -1);
    f.resize(std::max<size_t>(f.size(), 3));
    wanted = f[0];
    actual = ColorAtPoint(f[1], f[2]);
  }
  // Case-insensitive: "ff0000" equals "FF0000". An unreadable pixel gives "", which matches only
  // an empty wanted text.
  const bool equal = text::LowerCaseAscii(wanted) == text::LowerCaseAscii(actual);
  switch (code) {
    case 'E':
      // E runs the steps on a match and skips them otherwise; F is the reverse. G waits for a
      // match, and the default (H) waits for a difference.
      return equal ? ColorOutcome::Execute : ColorOutcome::Skip;
    case 'F':
      return equal ? ColorOutcome::Skip : ColorOutcome::Execute;
    case 'G':
      return equal ? ColorOutcome::Success : ColorOutcome::KeepWaiting;
    default:
      return equal ? ColorOutcome::KeepWaiting : ColorOutcome::Success;
  }
}

}  // namespace kx::vision
