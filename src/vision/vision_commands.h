// The picture and colour steps and conditions: "画認識" (image
// recognition), "ｶﾗｰｻｰﾁ" (colour search), "色取得" (colour get),
// "ｷｬﾌﾟﾁｬ" (capture), the conditions E, F, G, H (colours) and "!", "#"
// (images), and the test button logic of the image dialogs.
//
// Choices of this implementation:
// - The image search matches straight from the capture in memory; the
//   temporary capture file "zq_ss_all.bmp" in the temporary folder is still
//   written for every new capture.
// - Templates are kept loaded while their file keeps its size and time
//   stamp.
// - A condition poll on a screen that has not changed since the last poll
//   of the same condition (the screen's content version, or identical
//   captured pixels) repeats the last answer without matching again.
// - A grey, 16-bit or transparent template is converted to the capture's
//   format instead of failing the match.
// - The colour of a point outside the screen is the empty text: it equals
//   no colour.
#pragma once

#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "player/conditions.h"
#include "player/flow.h"
#include "player/player.h"
#include "player/variables.h"
#include "vision/capture.h"
#include "vision/matcher.h"

namespace kx::vision {

struct VisionPlatform {
  platform::Screen* screen = nullptr;  // null: nothing is ever captured
  platform::Windows* windows = nullptr;
  platform::Clipboard* clipboard = nullptr;
  platform::Input* input = nullptr;  // the pointer position
};

// What a test button shows: the message and, when something was found,
// the rectangle drawn around it (screen coordinates).
struct ImageTestReport {
  std::string message;  // CP932
  bool drawRect = false;
  int x = 0, y = 0, width = 0, height = 0;
};

// The colour text of a COLORREF (0x00BBGGRR): "RRGGBB" in upper case.
std::string ColorTextOf(long colorRef);

// Round(n / 2) with halves to the even neighbour.
int HalfToEven(int n);

class VisionCommands : public player::ConditionEvaluator {
 public:
  VisionCommands(player::Player& player, player::Variables& vars, player::Flow* flow, player::InputActions* mouse,
                 const VisionPlatform& platform);
  ~VisionCommands();

  // Registers the four steps with the player.
  void Attach(player::Player& player);
  // Evaluates codes E, F, G, H, "!" and "#" and saves the time-out picture.
  // Registers the colour and image conditions (E-H, "!", "#") and the
  // time-out picture with the poller.
  void AttachConditions(player::Conditions& conditions);
  void Evaluate(player::Conditions& poller, char code, const std::string& param) override;

  // --- image recognition ----------------------------------------------------
  void RunImageStep(const std::string& param);
  ImageTestReport TestImageStep(const std::string& param);
  enum class ImageTest { NotRecognised, Recognised, FileMissing };
  ImageTest TestImageCondition(const std::string& param);
  ImageTestReport TestImageConditionRepeated(const std::string& param);
  // Where the capture is written (default: the temporary folder +
  // "zq_ss_all.bmp"); empty: not written.
  void SetCaptureFile(std::filesystem::path file) { captureFile_ = std::move(file); }

  // --- colours ----------------------------------------------------------------
  void RunColorSearchStep(const std::string& param);
  void RunColorGetStep(const std::string& param);
  // "x", "y": the pixel under the pointer.
  std::string ColorAtPoint(const std::string& xText, const std::string& yText);
  enum class ColorOutcome { Execute, Skip, Success, KeepWaiting };
  ColorOutcome TestColorCondition(char code, const std::string& condParam);

  CaptureCommands& Capture() { return capture_; }

 private:
  struct Search {
    bool captured = false;
    bool fileExists = false;
    ImageMatchResult result;
    platform::WindowHandle window = 0;
    bool found = false;
  };
  // Reads a 5- or 11-field parameter's search part and runs the search.
  // `reuse`: a poll may answer from the last search of the same condition
  // on an unchanged screen.
  Search RunSearch(const std::string& file, const std::string& target, const std::string& windowText, int method,
                   int level, bool reuse);
  // The window a window target names (0 when it is missing or minimised);
  // false when the target cannot be captured.
  bool FindTarget(const std::string& target, const std::string& windowText, platform::WindowHandle& window);
  void CaptureTarget(platform::WindowHandle window, platform::ScreenFrame& out);
  ImageTestReport Report(const Search& s, const std::string& target);
  // (list, line) jump of the image step ("4" = label) or of the colour
  // search ("ﾗﾍﾞﾙ指定" = label).
  void JumpTo(const std::string& list, const std::string& line, const std::string& labelList);

  player::Player& player_;
  player::Variables& vars_;
  player::Flow* flow_;
  player::InputActions* mouse_;
  VisionPlatform platform_;
  CaptureCommands capture_;
  TemplateCache templates_;
  std::filesystem::path captureFile_;

  // The last search, for polls on an unchanged screen.
  struct LastSearch {
    bool valid = false;
    uint64_t version = 0;
    std::string file, target, windowText;
    int method = 0, level = 0;
    uintmax_t fileSize = 0;
    std::filesystem::file_time_type fileStamp;
    platform::WindowHandle window = 0;
    platform::WindowRect rect;
    platform::ScreenFrame pixels;  // when the screen has no content version
    Search search;
  } last_;
};

}  // namespace kx::vision
