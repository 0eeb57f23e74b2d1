// The picking dialogs on a real X display: the selection overlay is driven
// with XTest to cut a template out of a window's picture, which the image
// step then finds and clicks; the eyedropper reads a pixel's exact colour.
// With KX_SHOT_DIR set, pictures of the overlay mid-drag, the image dialog
// with its preview and the magnifier are written there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "document/macro_file.h"
#include "pick_hand.h"
#include "platform/x11/x11_desktop.h"
#include "player/flow.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player.h"
#include "player/variables.h"
#include "shell/dialogs/capture_dialog.h"
#include "shell/dialogs/color_dialogs.h"
#include "shell/dialogs/image_dialogs.h"
#include "shell/selection_overlay.h"
#include "vision/vision_commands.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

// Creates one QApplication on the first call and keeps it for the whole process, never deleting
// it; argc and argv are static because Qt requires them to stay valid while the application lives,
// and SetUp calls this before any widget is built.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_x11_pick";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Does nothing unless KX_SHOT_DIR is set; otherwise grabs the whole root window with ImageMagick's
// import into that folder under `name`, and a failing command fails the test.
void Shot(const char* name) {
  const char* dir = std::getenv("KX_SHOT_DIR");
  if (!dir) return;
  const std::string cmd = std::string("/usr/bin/import -window root '") + dir + "/" + name + "' 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Runs `body` on a thread of its own while the Qt loop goes on; waits for it.
void WhileLoopRuns(const std::function<void()>& body, int timeoutMs = 30000) {
  // `body` runs on a worker thread while this thread keeps pumping Qt events in 10 ms slices, so
  // the widgets under test keep painting and reacting to the synthetic input; the pump stops at
  // completion or after timeoutMs, but join still waits for `body` in either case.
  std::atomic<bool> done{false};
  std::thread t([&] {
    body();
    done = true;
  });
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < timeoutMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  t.join();
}

// Polls `ready` every 5 ms until it returns true or `ms` have passed; used from the hand threads,
// not from the GUI thread.
bool WaitFor(const std::function<bool()>& ready, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Runs on a hand thread: BlockingQueuedConnection executes the lambda on the GUI thread, which
// owns the widgets, and blocks until it has set `shown`; calling this from the GUI thread itself
// would deadlock.
bool OverlayShown() {
  bool shown = false;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (dynamic_cast<shell::SelectionOverlay*>(w) && w->isVisible()) shown = true;
      },
      Qt::BlockingQueuedConnection);
  return shown;
}

// A high-contrast picture of 4 x 4 blocks, different for each seed.
cv::Mat Pattern(int width, int height, uint32_t seed) {
  // Colours are in OpenCV's BGR order. The seed steps once per 4×4 block in row-major order and
  // bits 16 and up, modulo 7, choose the colour; blocks at the right or bottom edge are clipped.
  // With width 240 a row has 60 blocks. The same seed always gives the same picture, so tests can
  // read back the expected pixel.
  static const cv::Vec3b kColours[] = {{0, 0, 0},   {255, 255, 255}, {0, 0, 255},  {255, 0, 0},
                                       {0, 200, 0}, {0, 255, 255},   {90, 30, 160}};
  cv::Mat img(height, width, CV_8UC3);
  for (int by = 0; by < height; by += 4)
    for (int bx = 0; bx < width; bx += 4) {
      seed = seed * 1664525u + 1013904223u;
      img(cv::Rect(bx, by, std::min(4, width - bx), std::min(4, height - by))) = kColours[(seed >> 16) % 7];
    }
  return img;
}

// Each test opens its own X11Desktop; SetUp stops the test if the desktop cannot be opened or
// hand_ reports it is not Ok.
class X11Pick : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    std::string error;
    desktop_ = x11::X11Desktop::Open("", error);
    ASSERT_TRUE(desktop_) << error;
    ASSERT_TRUE(hand_.Ok());
  }
  std::unique_ptr<x11::X11Desktop> desktop_;
  Hand hand_;
};

TEST_F(X11Pick, OverlayCutsATemplateThatTheImageStepClicksAtItsCentre) {
  TempDir dir;
  // (px, py) is where the picture sits inside the probe window; (ox, oy) is the probe's position
  // on the screen.
  const int px = 40, py = 30;
  const std::string shown = (dir.path / "shown.png").string();
  ASSERT_TRUE(cv::imwrite(shown, Pattern(240, 160, 11)));
  Probe probe({"--title", "Template Probe", "--geometry", "400x300+900+500", "--picture",
               std::to_string(px) + "," + std::to_string(py) + "," + shown});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();
  std::filesystem::create_directories(dir.path / "pics");

  shell::AssistantContext ctx;
  ctx.screen = &desktop_->Screen();
  ctx.windows = &desktop_->Windows();
  ctx.imageFolder = text::ToCp932((dir.path / "pics").string());
  shell::ImageSearchDialog d("", false, ctx);
  d.setWindowTitle("Image dialog");
  d.move(80, 80);
  d.setWindowModality(Qt::ApplicationModal);  // as the step editor opens it
  d.show();
  QApplication::processEvents();

  // The drag: from a point inside the picture, 64 pixels right and down.
  const int sx = ox + px + 50, sy = oy + py + 40;
  // The pointer is driven from a second thread because NewImage runs on this one. If the overlay
  // does not appear within 5 s, the thread gives up without input. The glide pauses at +40,+30 for
  // the mid-drag shot and ends at +64,+64, so the cut should be 64×64.
  std::thread hand([&] {
    if (!WaitFor(OverlayShown, 5000)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hand_.Move(sx, sy);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    hand_.Button(true);
    hand_.Glide(sx, sy, sx + 40, sy + 30, 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Shot("overlay-drag.png");
    hand_.Glide(sx + 40, sy + 30, sx + 64, sy + 64, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    hand_.Button(false);
  });
  // The checks below expect the cut to be saved once NewImage has returned and the hand thread has
  // joined.
  d.NewImage();
  hand.join();

  // The first cut into the empty pics folder is expected under the name Image1.png.
  const std::filesystem::path cut = dir.path / "pics" / "Image1.png";
  ASSERT_TRUE(std::filesystem::exists(cut));
  EXPECT_EQ(d.FileBox()->text().toStdString(), cut.string());
  const cv::Mat tpl = cv::imread(cut.string());
  ASSERT_EQ(tpl.cols, 64);
  ASSERT_EQ(tpl.rows, 64);
  // Exactly the window's picture from the drag's start.
  const cv::Mat source = cv::imread(shown);
  // An NORM_INF of 0 means every channel of every pixel matches. The drag began at picture point
  // (50, 40) because sx = ox + px + 50 and sy = oy + py + 40.
  EXPECT_EQ(cv::norm(tpl, source(cv::Rect(50, 40, 64, 64)), cv::NORM_INF), 0.0);
  // 32 is half of the 64-pixel cut, so the click offset points at the cut's centre.
  EXPECT_EQ(d.OffsetX()->value(), 32);
  EXPECT_EQ(d.OffsetY()->value(), 32);
  // Pumps events for 300 ms so the preview is painted before the shot.
  WhileLoopRuns([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
  Shot("image-dialog.png");

  std::string param, msg;
  // The parameter Compose produces is played as a step by kestrix-play; the probe reports the
  // click in window coordinates: x = 40 + 50 + 32 = 122 and y = 30 + 40 + 32 = 102.
  ASSERT_TRUE(d.Compose(param, msg));
  d.close();
  QApplication::processEvents();
  auto macro = WriteMacro(dir, "cut.ksx", {{0, 0, 0, "画認識", text::ToUtf8(param)}});
  ASSERT_EQ(Play(dir, macro), 0);
  Json c = probe.Next("click");
  ASSERT_FALSE(c.is_null()) << probe.Seen();
  EXPECT_EQ(c["button"], 1);
  EXPECT_EQ(c["x"], px + 50 + 32) << probe.Seen();
  EXPECT_EQ(c["y"], py + 40 + 32) << probe.Seen();
}

TEST_F(X11Pick, EyedropperReadsTheExactColourOfAPixel) {
  TempDir dir;
  const int px = 20, py = 20;
  const std::string shown = (dir.path / "colours.png").string();
  const cv::Mat pattern = Pattern(120, 80, 5);
  ASSERT_TRUE(cv::imwrite(shown, pattern));
  Probe probe({"--title", "Colour Probe", "--geometry", "300x200+900+500", "--picture",
               std::to_string(px) + "," + std::to_string(py) + "," + shown});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();

  shell::AssistantContext ctx;
  ctx.screen = &desktop_->Screen();
  ctx.windows = &desktop_->Windows();
  shell::ColorGetDialog d("", ctx);
  d.move(100, 100);
  d.show();
  WhileLoopRuns([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
  // The centre of the dropper widget in global screen coordinates, where the drag starts.
  const QPoint dropper = d.Dropper()->mapToGlobal(d.Dropper()->rect().center());
  // A pixel of the picture: block (9, 6) seen at its inner pixel (37, 26).
  const int tx = ox + px + 37, ty = oy + py + 26;
  // Presses on the dropper, glides in 20 steps to the target and holds for 300 ms so the magnifier
  // can be captured before release; running off the GUI thread lets the dialog process the motion.
  WhileLoopRuns([&] {
    hand_.Move(dropper.x(), dropper.y());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hand_.Button(true);
    hand_.Glide(dropper.x(), dropper.y(), tx, ty, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Shot("magnifier.png");
    hand_.Button(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  EXPECT_EQ(d.X()->value(), tx);
  EXPECT_EQ(d.Y()->value(), ty);
  // at() takes (row, column), so this is picture point (37, 26). The BGR channels are printed as
  // RGB in upper-case hex; the 8-byte buffer holds the six digits plus the terminator.
  const cv::Vec3b bgr = pattern.at<cv::Vec3b>(26, 37);
  char want[8];
  std::snprintf(want, sizeof want, "%02X%02X%02X", bgr[2], bgr[1], bgr[0]);
  EXPECT_EQ(d.ColorLabel()->text().toStdString(), want);
}

// The test button on the real screen: the red frame around the match is on
// the screen while the report is shown, and gone after it.
TEST_F(X11Pick, TestButtonFramesTheMatchInRed) {
  TempDir dir;
  const int px = 60, py = 50;
  const std::string shown = (dir.path / "shown.png").string();
  const cv::Mat pattern = Pattern(160, 120, 23);
  ASSERT_TRUE(cv::imwrite(shown, pattern));
  const std::string tpl = (dir.path / "tpl.png").string();
  // The template is the 48×40 piece at (30, 20), so on screen the match's top-left is (mx, my).
  ASSERT_TRUE(cv::imwrite(tpl, pattern(cv::Rect(30, 20, 48, 40))));
  Probe probe({"--title", "Test Probe", "--geometry", "400x300+900+500", "--picture",
               std::to_string(px) + "," + std::to_string(py) + "," + shown});
  ASSERT_FALSE(probe.Ready().is_null());
  const int mx = probe.X() + px + 30, my = probe.Y() + py + 20;

  document::MacroDocument doc;
  player::HeadlessHost host;
  player::Logger logger(desktop_->Clock(), dir.path);
  // A minimal playback stack the dialog's test button can search with: a headless host, a logger
  // writing into the temp folder, and vision commands bound to the real screen, windows and input.
  player::Player player(doc, desktop_->Clock(), desktop_->Input(), host, logger);
  player::Variables vars;
  player::Flow flow(player, nullptr);
  vision::VisionCommands vision(
      player, vars, &flow, nullptr,
      vision::VisionPlatform{&desktop_->Screen(), &desktop_->Windows(), nullptr, &desktop_->Input()});
  vision.SetCaptureFile({});

  shell::AssistantContext ctx;
  ctx.screen = &desktop_->Screen();
  ctx.windows = &desktop_->Windows();
  ctx.vision = &vision;
  // The dialog opens with a step parameter that begins with the template's path, so the test
  // button has an image to look for.
  shell::ImageSearchDialog d(text::ToCp932(tpl) + ",S,,N,,,N,,,2,20", false, ctx);
  d.move(80, 80);
  d.show();
  WhileLoopRuns([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
  platform::Screen& screen = desktop_->Screen();
  std::string report;
  long left = 0, top = 0, inside = 0;
  // Replaces the report box. While the hook runs, the frame is expected on screen, so after 200 ms
  // of event pumping it samples one pixel just left of the match, one on its top edge and one
  // inside it.
  d.message = [&](const std::string& m) {
    report = text::ToUtf8(m);
    WhileLoopRuns([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    left = screen.Pixel(mx - 1, my + 10);
    top = screen.Pixel(mx + 10, my);
    inside = screen.Pixel(mx + 5, my + 5);
    Shot("test-mode.png");
  };
  ASSERT_TRUE(d.TestButton()->isEnabled());
  d.RunTest();
  EXPECT_EQ(report, "横=" + std::to_string(mx) + ", 縦=" + std::to_string(my) +
                        " にこの画像を見つけました。\r\n\r\n認識判定結果： ○(認識あり)");
  EXPECT_EQ(left, 0x0000FF);
  EXPECT_EQ(top, 0x0000FF);
  const cv::Vec3b in = pattern.at<cv::Vec3b>(25, 35);
  EXPECT_EQ(inside, static_cast<long>(in[2]) | (static_cast<long>(in[1]) << 8) | (static_cast<long>(in[0]) << 16));
  // Gone once the report is closed.
  WhileLoopRuns([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  // After the report the left sample point (mx − 1, my + 10) is picture point (29, 30) again,
  // hence row 30, column 29.
  const cv::Vec3b under = pattern.at<cv::Vec3b>(30, 29);
  EXPECT_EQ(screen.Pixel(mx - 1, my + 10),
            static_cast<long>(under[2]) | (static_cast<long>(under[1]) << 8) | (static_cast<long>(under[0]) << 16));
}

// Esc reaches the overlay although no window manager gives it the focus;
// the boxes of the capture dialog keep their values.
TEST_F(X11Pick, EscapeClosesTheOverlayWithoutAChoice) {
  // The parameter carries the range 1, 2, 3, 4, and the boxes must still show those values after
  // Escape.
  shell::CaptureDialog d(text::ToCp932("範囲指定;1;2;3;4,あり,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ,"), &desktop_->Screen(), &desktop_->Windows());
  d.setWindowModality(Qt::ApplicationModal);
  d.show();
  QApplication::processEvents();
  // Escape is sent while the button is still held in mid-drag; the release comes 100 ms later.
  std::thread hand([&] {
    if (!WaitFor(OverlayShown, 5000)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    hand_.Move(500, 400);
    hand_.Button(true);
    hand_.Glide(500, 400, 600, 450, 4);
    hand_.Escape();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hand_.Button(false);
  });
  QElapsedTimer t;
  t.start();
  d.PickRange();
  hand.join();
  // Under 10 s shows that PickRange returned because of Escape and not because of a timeout.
  EXPECT_LT(t.elapsed(), 10000);
  EXPECT_EQ(d.X1()->value(), 1);
  EXPECT_EQ(d.Y1()->value(), 2);
  EXPECT_EQ(d.X2()->value(), 3);
  EXPECT_EQ(d.Y2()->value(), 4);
}

// The program's windows leave the screen for the pick and come back as
// they were: a maximised window stays maximised, a dialog at its place.
TEST_F(X11Pick, OwnWindowsComeBackAsTheyWere) {
  QWidget big;
  big.setWindowTitle("Big window");
  big.showMaximized();
  QWidget small;
  small.setWindowTitle("Small window");
  small.setGeometry(300, 200, 240, 160);
  small.show();
  WhileLoopRuns([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
  platform::Windows& windows = desktop_->Windows();
  const auto bigHandle = static_cast<platform::WindowHandle>(big.winId());
  const auto smallHandle = static_cast<platform::WindowHandle>(small.winId());
  ASSERT_TRUE(windows.IsMaximized(bigHandle));
  const platform::WindowRect before = windows.Rect(smallHandle);
  {
    // Both windows must be hidden while `aside` is alive; its destructor brings them back, and the
    // checks below run after 500 ms of event pumping.
    shell::OwnWindowsAside aside(&windows, 300);
    EXPECT_FALSE(windows.IsVisible(bigHandle));
    EXPECT_FALSE(windows.IsVisible(smallHandle));
  }
  WhileLoopRuns([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
  EXPECT_TRUE(windows.IsVisible(bigHandle));
  EXPECT_TRUE(windows.IsMaximized(bigHandle));
  const platform::WindowRect after = windows.Rect(smallHandle);
  // Only the position is compared, not the size.
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
}

// Not a check: how long the overlay takes from the command to being on the
// screen (scripts/measure-overlay.sh reads the line).
TEST_F(X11Pick, OverlayAppearsSoonAfterTheCommand) {
  platform::Screen& screen = desktop_->Screen();
  // Each of the five runs captures the whole screen first and hands that frozen picture to a new
  // overlay.
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer t;
    t.start();
    platform::BgrImage frozen;
    ASSERT_TRUE(screen.CaptureRect(0, 0, screen.Width(), screen.Height(), frozen));
    shell::SelectionOverlay o(std::move(frozen));
    qint64 shownMs = -1;
    // Polls one pixel inside the top of the status label until it reads 0x00FFFF (red and green,
    // that is yellow) or 2 s pass, pumping events between reads, then closes the overlay so Exec
    // returns.
    o.onFirstPaint = [&] {
      // On the screen once the status text's yellow shows at the top.
      const QPoint at = o.Status()->geometry().center();
      QElapsedTimer wait;
      wait.start();
      while (wait.elapsed() < 2000) {
        if (screen.Pixel(at.x(), o.Status()->y() + 1) == 0x00FFFF) {
          shownMs = t.elapsed();
          break;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 1);
      }
      o.close();
    };
    o.Exec();
    // shownMs stays −1 when the yellow never appeared, which fails the run.
    ASSERT_GE(shownMs, 0);
    // This line is the measurement the script reads, flushed at once so it is not lost in
    // buffering.
    std::printf("overlay on screen %dx%d after %lld ms\n", screen.Width(), screen.Height(),
                static_cast<long long>(shownMs));
    std::fflush(stdout);
  }
}

}  // namespace
}  // namespace kx::x11test
