// Screen capture: the grabber, the "ｷｬﾌﾟﾁｬ" step, the time-out picture and
// the logic of the region-selection overlay.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/image.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "player/variables.h"

namespace kx::vision {

// The screen grabber. Its properties keep their values between uses; each
// user sets the ones it relies on before TakeShot.
struct WinShot {
  bool UseRect = false;
  int Xa = 0, Xb = 0, Ya = 0, Yb = 0;  // right and bottom exclusive
  bool ActiveWindow = false;
  bool IncludeMouseCursor = false;

  // The rectangle, the active window (the foreground window or the first
  // visible, not minimised one after it in Z order; clipped to the screen)
  // or the whole screen. Empty when there is nothing to capture.
  // With IncludeMouseCursor the pointer shape is drawn 10 pixels up and
  // left of the pointer, measured from the picture's own top-left corner
  // (for a window cut at the screen edge, its visible part).
  // `windows` and `input` may be null (no active window, no cursor).
  platform::BgrImage TakeShot(platform::Screen& screen, platform::Windows* windows, platform::Input* input) const;
};

// Draws the pointer shape with its top-left corner at (x, y), clipped.
void DrawCursor(platform::BgrImage& pic, const platform::CursorImage& cursor, long long x, long long y);

// Writes `bytes` into a new file under the first of the names nameFor(1),
// nameFor(2), ... that nothing has yet (a dangling symbolic link counts as
// taken, so the write never lands outside the folder, and two players never
// write into one file). The name, or empty when the write fails.
std::filesystem::path SaveUnderFreeName(const std::string& bytes,
                                        const std::function<std::filesystem::path(int n)>& nameFor);

// The largest picture a capture takes (the parts of a rectangle off the
// screen are black): 32767 pixels a side and 2^26 pixels (8192 x 8192) in
// all. A larger rectangle is a mistake, and would take gigabytes.
constexpr long long kMaxShotSide = 32767;
constexpr long long kMaxShotPixels = 1LL << 26;
bool ShotTooLarge(long long width, long long height);

class CaptureCommands {
 public:
  // `screen`, `windows` and `clipboard` may be null: a capture without a
  // screen does nothing, without windows there is no active window.
  CaptureCommands(platform::Screen* screen, platform::Windows* windows, platform::Input* input,
                  platform::Clipboard* clipboard, platform::Clock& clock, player::Variables& vars)
      : screen_(screen), windows_(windows), input_(input), clipboard_(clipboard), clock_(clock), vars_(vars) {}

  // "ｷｬﾌﾟﾁｬ": target, cursor, output, naming[, depth or quality].
  // An empty capture (no window, a rectangle without area) writes nothing;
  // a file that cannot be written is logged and playback goes on.
  void RunCaptureStep(const std::string& param);
  // The whole screen as JPEG of quality 80; an existing file is replaced.
  bool SaveScreenAsJpeg(const std::filesystem::path& file);

  WinShot& Shot() { return shot_; }
  // Writes a log line (a picture that could not be written).
  std::function<void(const std::string& cp932)> log;

 private:
  platform::Screen* screen_;
  platform::Windows* windows_;
  platform::Input* input_;
  platform::Clipboard* clipboard_;
  platform::Clock& clock_;
  player::Variables& vars_;
  WinShot shot_;
};

// --- the region-selection overlay -------------------------------------------

struct DragRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const DragRect&) const = default;
};
// A drag from the anchor to (x, y) as left-top and right-bottom corners.
DragRect NormaliseDrag(int anchorX, int anchorY, int x, int y);
// The overlay's status text (CP932) at the pointer (x, y).
std::string SelectionStatus(bool dragging, int anchorX, int anchorY, int x, int y);
// Saves the chosen rectangle of the frozen screen as folder + "Image" + n +
// ".png" with the smallest n >= 1 that is free. Empty when the rectangle
// has no area or the file cannot be written.
std::filesystem::path SaveSelectionPng(const platform::BgrImage& frozen, const DragRect& r,
                                       const std::filesystem::path& folder);

}  // namespace kx::vision
