// Pictures and colours on a real X display: the probe paints a known picture
// or changes a region's colour, kestrix-play finds them on the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "x11_harness.h"

namespace kx::x11test {
namespace {

// A high-contrast picture of 3×3 blocks in six colours, different for each
// seed, written as a PNG.
std::string WritePattern(const TempDir& dir, const std::string& name, int width, int height, uint32_t seed) {
  static const cv::Vec3b kColours[] = {{0, 0, 0},   {255, 255, 255}, {0, 0, 255},
                                       {255, 0, 0}, {0, 200, 0},     {0, 255, 255}};
  cv::Mat img(height, width, CV_8UC3);
  std::vector<int> blocks(static_cast<size_t>((width + 2) / 3 * ((height + 2) / 3)));
  for (int& b : blocks) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<int>((seed >> 16) % 6);
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) img.at<cv::Vec3b>(y, x) = kColours[blocks[(y / 3) * ((width + 2) / 3) + x / 3]];
  const std::string path = (dir.path / name).string();
  EXPECT_TRUE(cv::imwrite(path, img));
  return path;
}

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TEST(X11Vision, ImageRecognitionFindsAWindowsPictureAndClicksAtTheOffset) {
  TempDir dir;
  // 45×27: the default offsets are Round(22.5) = 22 and Round(13.5) = 14.
  const int px = 230, py = 130, pw = 45, ph = 27;
  const std::string shown = WritePattern(dir, "shown.png", pw, ph, 7);
  const std::string absent = WritePattern(dir, "absent.png", pw, ph, 1234);
  Probe probe({"--title", "Picture Probe", "--geometry", "420x260+350+220", "--picture",
               std::to_string(px) + "," + std::to_string(py) + "," + shown});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();
  // Whole screen with methods 2 and 1, the window by its title with method 3;
  // a picture that is not on the screen clicks nothing; the last click marks
  // the end.
  auto macro = WriteMacro(dir, "picture.ksx",
                          {{0, 0, 0, "画認識", shown + ",S,,左ｸﾘｯｸ,,,N,,,2,20"},
                           {0, 0, 0, "画認識", shown + ",S,,右ｸﾘｯｸ,7,-3,N,,,1,20"},
                           {0, 0, 0, "画認識", shown + ",T,Picture Probe,左ｸﾘｯｸ,0,0,N,,,3,20"},
                           {0, 0, 0, "画認識", absent + ",S,,左ｸﾘｯｸ,0,0,N,,,2,20"},
                           {0, ox + 5, oy + 250, "中ｸﾘｯｸ", ""}});
  ASSERT_EQ(Play(dir, macro), 0);
  struct Want {
    int button, x, y;
  };
  for (const Want& w : {Want{1, px + 22, py + 14}, Want{3, px + 7, py - 3}, Want{1, px, py}, Want{2, 5, 250}}) {
    Json c = probe.Next("click");
    ASSERT_FALSE(c.is_null()) << probe.Seen();
    EXPECT_EQ(c["button"], w.button) << probe.Seen();
    EXPECT_EQ(c["x"], w.x) << probe.Seen();
    EXPECT_EQ(c["y"], w.y) << probe.Seen();
  }
}

TEST(X11Vision, ColourConditionWaitsUntilThePixelTurnsGreen) {
  TempDir dir;
  const int delayMs = 2000;
  Probe probe({"--title", "Colour Probe", "--geometry", "300x200+700+300", "--change-after",
               std::to_string(delayMs) + ",150,100,60,40,00FF00"});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();
  // G: wait until the pixel is pure green, then click inside the region.
  auto macro = WriteMacro(dir, "colour.ksx",
                          {{0, ox + 180, oy + 130, "左ｸﾘｯｸ", "", 'G',
                            "00FF00," + std::to_string(ox + 170) + "," + std::to_string(oy + 120), 20}});
  const int64_t started = MonotonicMs();
  pid_t play = StartPlay(dir, macro);
  Json first = probe.Next(
      [](const Json& j) { return j.value("event", "") == "changed" || j.value("event", "") == "click"; }, 20000);
  EXPECT_EQ(WaitPlay(play), 0);
  ASSERT_FALSE(first.is_null()) << probe.Seen();
  ASSERT_EQ(first["event"], "changed") << "clicked before the pixel changed\n" << probe.Seen();
  // The macro was already waiting when the colour changed.
  EXPECT_LT(started, first["ms"].get<int64_t>());
  Json click = probe.Next("click");
  ASSERT_FALSE(click.is_null()) << "no click after the change\n" << probe.Seen();
  EXPECT_GE(click["ms"].get<int64_t>(), first["ms"].get<int64_t>());
  EXPECT_EQ(click["button"], 1);
  EXPECT_EQ(click["x"], 180);
  EXPECT_EQ(click["y"], 130);
}

}  // namespace
}  // namespace kx::x11test
