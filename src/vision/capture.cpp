/*
 * Grabs screen pictures and writes them out. RunCaptureStep parses the step's fields and sets the
 * shared WinShot, whose properties persist between calls, then checks the size. TakeShot then
 * picks the rectangle, the active window or the whole screen, captures it, and may blend the
 * pointer in with DrawCursor. The picture goes to the clipboard or, encoded as JPEG or BMP, into a
 * new file named by SaveUnderFreeName. The overlay helpers turn a drag into a rectangle and a
 * status text, and SaveSelectionPng crops the frozen screen into the next free ImageN.png.
 */
#include "vision/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/commands.h"
#include "io/file_match.h"
#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"
#include "vision/picture_files.h"

namespace kx::vision {

using platform::BgrImage;

namespace {

void Copy(const BgrImage& src, int sx, int sy, int w, int h, BgrImage& dst) {
  dst.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    const int yy = sy + y;
    if (yy < 0 || yy >= src.height) continue;
    for (int x = 0; x < w; ++x) {
      const int xx = sx + x;
      if (xx < 0 || xx >= src.width) continue;
      // Three bytes per pixel. Source pixels outside src are skipped, so those dst pixels stay as
      // Resize left them.
      std::memcpy(dst.Row(y) + static_cast<size_t>(x) * 3, src.Row(yy) + static_cast<size_t>(xx) * 3, 3);
    }
  }
}

}  // namespace

void DrawCursor(BgrImage& pic, const platform::CursorImage& cursor, long long x, long long y) {
  // Wholly off the picture: nothing to draw (and no int arithmetic on a far
  // position).
  if (x >= pic.width || y >= pic.height || x + cursor.width <= 0 || y + cursor.height <= 0) return;
  for (int cy = 0; cy < cursor.height; ++cy) {
    const long long py = y + cy;
    if (py < 0 || py >= pic.height) continue;
    for (int cx = 0; cx < cursor.width; ++cx) {
      const long long px = x + cx;
      if (px < 0 || px >= pic.width) continue;
      const uint8_t* c = &cursor.bgra[static_cast<size_t>(cy * cursor.width + cx) * 4];
      uint8_t* p = pic.Row(static_cast<int>(py)) + static_cast<size_t>(px) * 3;
      const int a = c[3];
      // Alpha blend rounded to nearest: a = 255 gives the cursor colour and a = 0 leaves p. With c
      // = 255, p = 0 and a = 128 it gives (32640 + 127) / 255 = 128.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((c[k] * a + p[k] * (255 - a) + 127) / 255);
    }
  }
}

BgrImage WinShot::TakeShot(platform::Screen& screen, platform::Windows* windows, platform::Input* input) const {
  BgrImage pic;
  const int sw = screen.Width(), sh = screen.Height();
  int left = 0, top = 0, sx = 0, sy = 0, width = sw, height = sh;
  int ox = 0, oy = 0;
  if (UseRect) {
    const long long w = static_cast<long long>(Xb) - Xa, h = static_cast<long long>(Yb) - Ya;
    if (w <= 0 || h <= 0 || ShotTooLarge(w, h)) return pic;
    sx = Xa;
    sy = Ya;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    ox = Xa;
    oy = Ya;
  } else if (ActiveWindow) {
    if (!windows) return pic;
    platform::WindowHandle chosen = 0;
    const platform::WindowHandle fg = windows->Foreground();
    bool reached = false;
    // TopLevelWindows is walked in order from the foreground window; the first visible,
    // non-minimised window from there on is taken.
    for (platform::WindowHandle w : windows->TopLevelWindows()) {
      if (w == fg) reached = true;
      if (reached && windows->IsVisible(w) && !windows->IsMinimized(w)) {
        chosen = w;
        break;
      }
    }
    if (chosen == 0) return pic;
    const platform::WindowRect r = windows->Rect(chosen);
    left = r.left;
    top = r.top;
    const long long right = static_cast<long long>(r.left) + r.width, bottom = static_cast<long long>(r.top) + r.height;
    // Clipped to the screen: a window at left -50 with width 300 on a 1920-wide screen gives right
    // 250, width 250 - 0 = 250 and sx 0.
    width = static_cast<int>(std::max(0LL, std::min<long long>(right, sw) - std::max(left, 0)));
    height = static_cast<int>(std::max(0LL, std::min<long long>(bottom, sh) - std::max(top, 0)));
    sx = std::max(left, 0);
    sy = std::max(top, 0);
    ox = left;
    oy = top;
  }
  // A window wholly off the screen, or a screen that reports no size, ends here with an empty
  // picture.
  if (width <= 0 || height <= 0) return pic;
  if (!screen.CaptureRect(sx, sy, width, height, pic)) return BgrImage{};
  if (IncludeMouseCursor && input) {
    platform::CursorImage cursor;
    if (screen.Cursor(cursor)) {
      const platform::Point p = input->CursorPos();
      // The window's picture starts at its visible part.
      const long long originX = UseRect ? ox : std::max(ox, 0), originY = UseRect ? oy : std::max(oy, 0);
      // E.g. a pointer at (500, 300) in a rectangle starting at (100, 100) draws the shape at
      // (390, 190).
      DrawCursor(pic, cursor, p.x - originX - 10, p.y - originY - 10);
    }
  }
  return pic;
}

bool ShotTooLarge(long long width, long long height) {
  // Either side above 32767 or an area above 2^26 fails: 10000 x 10000 = 100000000 fails although
  // both sides pass.
  return width > kMaxShotSide || height > kMaxShotSide || width * height > kMaxShotPixels;
}

std::filesystem::path SaveUnderFreeName(const std::string& bytes,
                                        const std::function<std::filesystem::path(int n)>& nameFor) {
  for (int n = 1; n < 1000000; ++n) {
    const std::filesystem::path name = nameFor(n);
    // Exists moves on to the next n. Failed stops at once with an empty path, and so does running
    // out after n = 999999.
    switch (io::WriteNewFile(name, bytes)) {
      case io::NewFileResult::Written:
        return name;
      case io::NewFileResult::Failed:
        return {};
      case io::NewFileResult::Exists:
        break;
    }
  }
  return {};
}

void CaptureCommands::RunCaptureStep(const std::string& param) {
  if (!screen_) return;
  std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  const bool hasFifth = f.size() >= 5;
  // Missing fields become empty strings; hasFifth is taken before the padding.
  f.resize(std::max<size_t>(f.size(), 5));
  const std::string& output = f[2];

  // The path as a native (UTF-8, "/") text; its folder ends at the last
  // "/" or ":".
  const std::string native = io::NativeStepPath(output).string();
  // E.g. "/tmp/a.jpg" gives folder "/tmp", name "a.jpg" and ext ".jpg". A cut at ':' keeps the
  // colon in the folder, and a cut at index 0 makes the folder "/".
  const size_t cut = native.find_last_of("/:");
  std::string folder = cut == std::string::npos ? std::string() : native.substr(0, cut);
  if (cut != std::string::npos && native[cut] == ':') folder = native.substr(0, cut + 1);
  if (cut == 0) folder = "/";
  const std::string name = cut == std::string::npos ? native : native.substr(cut + 1);
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  // Only ".jpg", in any letter case, selects JPEG; every other extension is written as BMP.
  const bool jpeg = text::LowerCaseAscii(ext) == ".jpg";

  int quality = 100;
  int depth = kScreenDepth;
  if (hasFifth) {
    if (jpeg) {
      quality = text::IntOr(f[4], 0);
      if (quality <= 0) quality = 100;
    } else {
      depth = DepthFromField(f[4]);
    }
  }

  const std::string& target = f[0];
  const std::string& range = KS("範囲指定");
  // A target starting with this keyword is a rectangle, split again on ';' into the keyword and
  // four coordinates.
  if (target.compare(0, range.size(), range) == 0) {
    shot_.UseRect = true;
    shot_.ActiveWindow = false;
    std::vector<std::string> parts = vars_.SplitAndExpand(target, ';', -1);
    // With fewer than five parts, the coordinates from the previous use stay, because shot_ keeps
    // them.
    if (parts.size() >= 5) {
      shot_.Xa = text::IntOr(parts[1], 0);
      shot_.Ya = text::IntOr(parts[2], 0);
      shot_.Xb = text::IntOr(parts[3], 0);
      shot_.Yb = text::IntOr(parts[4], 0);
    }
  } else if (target == KS("ﾃﾞｽｸﾄｯﾌﾟ")) {
    shot_.UseRect = false;
    shot_.ActiveWindow = false;
  } else {
    shot_.UseRect = false;
    shot_.ActiveWindow = true;
  }
  shot_.IncludeMouseCursor = f[1] == KS("あり");

  if (shot_.UseRect &&
      ShotTooLarge(static_cast<long long>(shot_.Xb) - shot_.Xa, static_cast<long long>(shot_.Yb) - shot_.Ya)) {
    if (log)
      log(KS("機能'") + document::Tag(document::CommandId::Capture) + KS("'は実行できませんでした(") +
          text::ToCp932("範囲が大きすぎます") + ")");
    return;
  }
  const BgrImage pic = shot_.TakeShot(*screen_, windows_, input_);
  // An empty capture (no window, a rectangle without area) writes nothing.
  if (pic.Empty()) return;

  if (output == KS("ｸﾘｯﾌﾟﾎﾞｰﾄﾞ")) {
    if (clipboard_) clipboard_->SetImage(pic);
    return;
  }
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;

  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string& naming = f[3];
  // The three naming keywords replace the stem with the local time, two digits per field and year
  // % 100: twelve digits, or six for the date or the time alone.
  if (naming == KS("日時") || naming == KS("日") || naming == KS("時")) {
    const platform::WallTime t = clock_.LocalNow();
    char buf[32];
    if (naming == KS("日時"))
      std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day, t.hour, t.minute,
                    t.second);
    else if (naming == KS("日"))
      std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.year % 100, t.month, t.day);
    else
      std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.hour, t.minute, t.second);
    stem = buf;
  }
  std::string bytes;
  const bool encoded = jpeg ? EncodeJpeg(pic, JpegQualityFor(quality), bytes) : EncodeBmp(pic, depth, bytes);
  const std::filesystem::path first = std::filesystem::path(folder) / (stem + ext);
  const std::filesystem::path file =
      encoded
          ? SaveUnderFreeName(
                bytes,
                [&](int n) {
                  // n = 1 is the plain name; later tries are stem(2)ext, stem(3)ext and so on.
                  return n == 1 ? first : std::filesystem::path(folder) / (stem + "(" + std::to_string(n) + ")" + ext);
                })
          : std::filesystem::path();
  // Logged when encoding fails or no name could be written; the message names the first candidate.
  if (file.empty() && log) log(KS("ｷｬﾌﾟﾁｬ画像を保存できませんでした ") + text::ToCp932(first.string()));
}

bool CaptureCommands::SaveScreenAsJpeg(const std::filesystem::path& file) {
  BgrImage pic;
  const bool ok =
      screen_ && screen_->CaptureRect(0, 0, screen_->Width(), screen_->Height(), pic) && WriteJpeg(file, pic, 80);
  if (!ok && log) log(KS("画面の画像を保存できませんでした ") + text::ToCp932(file.string()));
  return ok;
}

DragRect NormaliseDrag(int anchorX, int anchorY, int x, int y) {
  DragRect r;
  r.x1 = anchorX;
  r.y1 = anchorY;
  // E.g. anchor (100, 50) and pointer (40, 80) give x1 40, x2 100, y1 50 and y2 80; equal
  // coordinates give zero width.
  if (r.x1 >= x) {
    r.x2 = r.x1;
    r.x1 = x;
  } else {
    r.x2 = x;
  }
  if (r.y1 >= y) {
    r.y2 = r.y1;
    r.y1 = y;
  } else {
    r.y2 = y;
  }
  return r;
}

std::string SelectionStatus(bool dragging, int anchorX, int anchorY, int x, int y) {
  auto n = [](int v) {
    char b[16];
    // %.4d pads to at least four digits: 7 gives "0007" and -5 gives "-0005". A width dragged
    // leftwards is negative.
    std::snprintf(b, sizeof b, "%.4d", v);
    return std::string(b);
  };
  if (dragging)
    return KS("指定範囲：(") + n(anchorX) + "," + n(anchorY) + KS(")→(") + n(x) + "," + n(y) + KS(")  幅：") +
           n(x - anchorX) + KS(" 高さ：") + n(y - anchorY);
  return KS("指定範囲：(") + n(x) + "," + n(y) + KS(")→(0000,0000)  幅：0000 高さ：0000");
}

std::filesystem::path SaveSelectionPng(const BgrImage& frozen, const DragRect& r, const std::filesystem::path& folder) {
  if (r.x2 - r.x1 <= 0 || r.y2 - r.y1 <= 0) return {};
  BgrImage part;
  Copy(frozen, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, part);
  std::string bytes;
  if (!EncodePng(part, bytes)) return {};
  return SaveUnderFreeName(bytes, [&](int n) { return folder / ("Image" + std::to_string(n) + ".png"); });
}

}  // namespace kx::vision
