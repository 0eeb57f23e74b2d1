// The main window on a real X display: it plays on the desktop it is shown
// on, with the same capabilities as kestrix-play.
#include <gtest/gtest.h>

#include <chrono>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/x11/x11_desktop.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

// A picture of 4×4 blocks that occurs nowhere else on the screen.
std::string WriteBlocks(const TempDir& dir, const std::string& name, int width, int height) {
  cv::Mat img(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int b = (x / 4 * 7 + y / 4 * 13) % 5;
      img.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(b * 60), static_cast<uint8_t>(255 - b * 50),
                                          static_cast<uint8_t>((b * 97) % 256));
    }
  const std::string path = (dir.path / name).string();
  EXPECT_TRUE(cv::imwrite(path, img));
  return path;
}

TEST(X11Gui, MainWindowFindsAPictureOnTheScreenAndClicksIt) {
  TempDir dir;
  // 40×30: the default offsets are 20 and 15.
  const int px = 150, py = 90, pw = 40, ph = 30;
  const std::string picture = WriteBlocks(dir, "target.png", pw, ph);
  Probe probe({"--title", "GUI Picture Probe", "--geometry", "360x240+40+60", "--picture",
               std::to_string(px) + "," + std::to_string(py) + "," + picture});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();
  auto macro =
      WriteMacro(dir, "gui-picture.ksx",
                 {{0, 0, 0, "画認識", picture + ",S,,左ｸﾘｯｸ,,,N,,,2,20"}, {0, ox + 5, oy + 230, "中ｸﾘｯｸ", ""}});
  // "-t": play at once and close at the end. The program's folders and its
  // registry store live in the test's folder.
  const pid_t gui =
      Spawn({KX_KESTRIX_BIN, "-t", macro.string()}, nullptr,
            {"KESTRIX_HOME=" + (dir.path / "home").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  ASSERT_EQ(WaitFor(gui, 60000), 0);
  Json c = probe.Next("click");
  ASSERT_FALSE(c.is_null()) << probe.Seen();
  EXPECT_EQ(c["button"], 1) << probe.Seen();
  EXPECT_EQ(c["x"], px + pw / 2) << probe.Seen();
  EXPECT_EQ(c["y"], py + ph / 2) << probe.Seen();
  c = probe.Next("click");
  ASSERT_FALSE(c.is_null()) << probe.Seen();
  EXPECT_EQ(c["button"], 2) << probe.Seen();
}

// Paste method 2 types the clipboard at the caret: the main window's own
// clipboard, which it set on its own connection.
TEST(X11Gui, TheMainWindowPastesItsOwnClipboardAtTheCaret) {
  TempDir dir;
  Probe probe({"--title", "GUI Paste Probe", "--geometry", "300x150+60+400"});
  ASSERT_FALSE(probe.Ready().is_null());
  auto macro = WriteMacro(dir, "gui-paste.ksx",
                          {{0, 0, 0, "ｱｸﾃｨﾌﾞ", "1,\"GUI Paste Probe\""},
                           {0, 0, 0, "文字列", "pasted text"},
                           {0, 0, 0, "ｷｰOnly", "{ENTER}"}},
                          /*pasteMethod=*/2);
  const pid_t gui =
      Spawn({KX_KESTRIX_BIN, "-t", macro.string()}, nullptr,
            {"KESTRIX_HOME=" + (dir.path / "home").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  ASSERT_EQ(WaitFor(gui, 60000), 0);
  ExpectEnters(probe, {"pasted text"});
}

TEST(X11Gui, MessageBoxIsATMessageFormAtItsPlaceAndItsAutoCloseContinues) {
  TempDir dir;
  Probe probe({"--title", "Box Probe", "--geometry", "300x200+900+500"});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();
  auto macro = WriteMacro(
      dir, "box.ksx",
      {{0, 0, 0, "MsgBox", "箱の中身です,0,3,120,140,1,お知らせ,clRed,clWhite"}, {0, ox + 20, oy + 150, "左ｸﾘｯｸ", ""}});
  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  const auto started = std::chrono::steady_clock::now();
  const pid_t gui =
      Spawn({KX_KESTRIX_BIN, "-t", macro.string()}, nullptr,
            {"KESTRIX_HOME=" + (dir.path / "home").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  platform::Windows& windows = desk->Windows();
  platform::WindowHandle box = 0;
  for (int i = 0; i < 100 && !box; ++i) {
    box = windows.Find(std::string("TMessageForm"), std::nullopt);
    if (!box) desk->Clock().Sleep(50);
  }
  ASSERT_NE(box, 0u) << "no window of class TMessageForm";
  desk->Clock().Sleep(400);  // drawn
  EXPECT_EQ(text::ToUtf8(windows.Title(box)), "お知らせ");
  const platform::WindowRect r = windows.Rect(box);
  // The frame of the window manager may sit around the place asked for.
  EXPECT_NEAR(r.left, 120, 12);
  EXPECT_NEAR(r.top, 140, 40);
  // The window colour fills the box.
  platform::BgrImage shot;
  ASSERT_TRUE(desk->Screen().CaptureRect(r.left + r.width - 6, r.top + r.height - 6, 1, 1, shot));
  EXPECT_EQ(shot.bgr[2], 255);  // red
  EXPECT_EQ(shot.bgr[1], 0);
  EXPECT_EQ(shot.bgr[0], 0);
  // Nobody answers: it closes itself after 3 s and playback goes on.
  Json click = probe.Next("click");
  ASSERT_FALSE(click.is_null()) << probe.Seen();
  EXPECT_EQ(click["button"], 1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(seconds, 3.0);
  EXPECT_EQ(WaitFor(gui, 30000), 0);
}

TEST(X11Gui, KestrixPlayShowsTheSameBoxThroughItsCompanion) {
  TempDir dir;
  Probe probe({"--title", "Play Box Probe", "--geometry", "300x200+900+500"});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();
  auto macro =
      WriteMacro(dir, "playbox.ksx",
                 {{0, 0, 0, "MsgBox", "kestrix-play,0,3,指定なし,指定なし,1"}, {0, ox + 20, oy + 150, "左ｸﾘｯｸ", ""}});
  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  const auto started = std::chrono::steady_clock::now();
  const pid_t play = StartPlay(dir, macro);
  platform::WindowHandle box = 0;
  for (int i = 0; i < 100 && !box; ++i) {
    box = desk->Windows().Find(std::string("TMessageForm"), std::nullopt);
    if (!box) desk->Clock().Sleep(50);
  }
  EXPECT_NE(box, 0u) << "no window of class TMessageForm";
  Json click = probe.Next("click");
  ASSERT_FALSE(click.is_null()) << probe.Seen();
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 3.0);
  EXPECT_EQ(WaitFor(play, 30000), 0);
}

// A termination request while a box is open ends the box and the run.
TEST(X11Gui, ATerminationRequestEndsAnOpenBoxAndTheRun) {
  TempDir dir;
  auto macro = WriteMacro(dir, "termbox.ksx", {{0, 0, 0, "MsgBox", "waiting,0,0,指定なし,指定なし,1"}});
  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  const pid_t play = StartPlay(dir, macro);
  platform::WindowHandle box = 0;
  for (int i = 0; i < 200 && !box; ++i) {
    box = desk->Windows().Find(std::string("TMessageForm"), std::nullopt);
    if (!box) desk->Clock().Sleep(50);
  }
  ASSERT_NE(box, 0u) << "no window of class TMessageForm";
  kill(play, SIGTERM);
  EXPECT_EQ(WaitFor(play, 10000), 128 + SIGTERM);
  desk->Clock().Sleep(300);
  EXPECT_EQ(desk->Windows().Find(std::string("TMessageForm"), std::nullopt), 0u);
}

}  // namespace
}  // namespace kx::x11test
