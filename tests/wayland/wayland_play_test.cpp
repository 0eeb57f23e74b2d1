// kestrix-play on a headless sway against programs nobody here wrote: foot
// terminals running the terminal probe (term_probe.py), which reports the
// lines typed into it and the mouse clicks the terminal passes on.
#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <thread>

#include "platform/command_output.h"
#include "x11/x11_harness.h"

namespace kx::x11test {
namespace {

// A foot terminal running the terminal probe, with its window's title and
// app id; its reports are read from a file.
class Terminal {
 public:
  Terminal(const TempDir& dir, const std::string& title, const std::string& appId, int patternRow = 0)
      : out_(dir.path / (appId + ".jsonl")) {
    std::vector<std::string> args = {"/usr/bin/foot",    "-a",          appId,   "-T",         title,
                                     "/usr/bin/python3", KX_TERM_PROBE, "--out", out_.string()};
    if (patternRow) {
      args.push_back("--pattern-row");
      args.push_back(std::to_string(patternRow));
    }
    const int devnull = open("/dev/null", O_WRONLY);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(devnull);
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The next report of `event`, within `ms`; null when none came.
  Json Next(const std::string& event, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      std::ifstream in(out_);
      std::string line;
      size_t index = 0;
      while (std::getline(in, line)) {
        if (index++ < read_) continue;
        ++read_;
        seen_ += line + "\n";
        Json j = Json::parse(line, nullptr, false);
        if (j.value("event", "") == event) return j;
      }
      if (std::chrono::steady_clock::now() > end) return Json();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool Ready() { return !Next("ready", 20000).is_null(); }
  bool Exited(int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      usleep(20000);
    }
    return false;
  }
  const std::string& Seen() const { return seen_; }

 private:
  std::filesystem::path out_;
  pid_t pid_ = -1;
  size_t read_ = 0;
  std::string seen_;
};

void ExpectEnters(Terminal& t, const std::vector<std::string>& texts) {
  for (const std::string& want : texts) {
    Json e = t.Next("enter");
    ASSERT_FALSE(e.is_null()) << "no Return after: " << want << "\n" << t.Seen();
    EXPECT_EQ(e["text"].get<std::string>(), want) << t.Seen();
  }
}

TEST(WaylandPlay, DescribesTheWlrootsDesktop) {
  const std::string d = kx::testing::CommandOutput(std::string(KX_PLAY_BIN) + " --describe");
  EXPECT_NE(d.find("input: virtual keyboard with its own keymap and virtual pointer of sway"), std::string::npos) << d;
  EXPECT_NE(d.find("windows: foreign toplevels of sway"), std::string::npos) << d;
  EXPECT_NE(d.find("screen: screencopy"), std::string::npos) << d;
  EXPECT_NE(d.find("clipboard: the Wayland selection"), std::string::npos) << d;
  EXPECT_NE(d.find("hotkeys: unavailable: Wayland gives no program keys of the whole desktop"), std::string::npos) << d;
  EXPECT_NE(d.find("hooks: unavailable: Wayland lets no program read"), std::string::npos) << d;
  EXPECT_EQ(d.find("notice:"), std::string::npos) << d;
}

TEST(WaylandPlay, TypesAsciiJapaneseAndHalfWidthKatakanaIntoATerminal) {
  TempDir dir;
  Terminal term(dir, "Typing Target", "kxtyping");
  ASSERT_TRUE(term.Ready()) << term.Seen();
  const std::string ascii = "Hello World! 0123456789 abc.XYZ-/;:?@#$&*=_|<>[]\"'\\ end";
  const std::string japanese = "日本語の入力、カタカナとひらがな①〒";
  const std::string kana = "ｱｸﾃｨﾌﾞｶﾞﾊﾟｰﾝ｡｢ｹ｣";
  auto macro = WriteMacro(dir, "typing.ksx",
                          {{0, 0, 0, "ｱｸﾃｨﾌﾞ", "1,\"Typing Target\""},
                           {0, 0, 0, "ｷｰOnly", ascii + "{ENTER}"},
                           {0, 0, 0, "ｷｰOnly", japanese + "{ENTER}"},
                           {0, 0, 0, "ｷｰOnly", kana + "{ENTER}"}});
  ASSERT_EQ(Play(dir, macro), 0);
  ExpectEnters(term, {ascii, japanese, kana});
}

// A GTK program on Wayland (zenity's entry dialog): the text typed into its
// field is what it prints when Return confirms the dialog.
TEST(WaylandPlay, TypesIntoAGtkDialog) {
  TempDir dir;
  int fd = -1;
  const pid_t zenity = Spawn({"/usr/bin/zenity", "--entry", "--title", "Gtk Entry", "--text", "Type here"}, &fd,
                             {"GDK_BACKEND=wayland", "NO_AT_BRIDGE=1"});
  ASSERT_GT(zenity, 0);
  const std::string text = "Gtk 日本語 ｶﾀｶﾅ ﾊﾟﾋﾟﾌﾟ abc-XYZ!";
  // "ｱｸﾃｨﾌﾞ" waits for the dialog's window by its title.
  auto macro =
      WriteMacro(dir, "gtk.ksx", {{0, 0, 0, "ｱｸﾃｨﾌﾞ", "1,\"Gtk Entry\""}, {0, 0, 0, "ｷｰOnly", text + "{ENTER}"}});
  ASSERT_EQ(Play(dir, macro), 0);
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  EXPECT_EQ(WaitFor(zenity, 5000), 0);
  EXPECT_EQ(out, text + "\n");
}

TEST(WaylandPlay, ActivatesByAppIdAndByTitleAndCloses) {
  TempDir dir;
  Terminal first(dir, "First Terminal", "kxfirst");
  Terminal second(dir, "Second Terminal", "kxsecond");
  ASSERT_TRUE(first.Ready());
  ASSERT_TRUE(second.Ready());
  auto macro = WriteMacro(dir, "activate.ksx",
                          {{0, 0, 0, "ｱｸﾃｨﾌﾞ", "3,kxfirst"},
                           {0, 0, 0, "ｷｰOnly", "one{ENTER}"},
                           {0, 0, 0, "ｱｸﾃｨﾌﾞ", "Second"},
                           {0, 0, 0, "ｷｰOnly", "two{ENTER}"},
                           {0, 0, 0, "ｱｸﾃｨﾌﾞ", "3,kxfirst"},
                           {0, 0, 0, "ｷｰOnly", "three{ENTER}"}});
  ASSERT_EQ(Play(dir, macro), 0);
  ExpectEnters(first, {"one", "three"});
  ExpectEnters(second, {"two"});

  auto close = WriteMacro(dir, "close.ksx", {{0, 0, 0, "閉じる", "2,kxfirst"}});
  ASSERT_EQ(Play(dir, close), 0);
  EXPECT_TRUE(first.Exited(5000));
  EXPECT_FALSE(second.Exited(200));
}

// The terminal probe draws two rows of coloured cells; a screenshot taken by
// grim gives the picture, which "画認識" finds through screencopy and
// clicks in its middle. A picture that is not shown clicks nothing.
TEST(WaylandPlay, ImageRecognitionFindsAPictureAClientShowsAndClicksIt) {
  TempDir dir;
  const int row = 6, col = 10, cells = 24;  // the probe's pattern: rows 6 and 7, columns 10..33
  Terminal term(dir, "Picture Terminal", "kxpicture", row);
  ASSERT_TRUE(term.Ready());
  const auto shot = dir.path / "screen.png";
  // The terminal draws the cells a frame or two after the probe is ready:
  // screenshots are taken until they show them.
  cv::Mat screen;
  int left = 0, top = 0, right = -1, bottom = -1;
  for (int tries = 0; tries < 100 && right < 0; ++tries) {
    if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kx::testing::CommandOutput("/usr/bin/grim " + shot.string()), "");
    screen = cv::imread(shot.string());
    ASSERT_FALSE(screen.empty());
    // The pattern's bounding box: pixels of its pure colours.
    left = screen.cols, top = screen.rows, right = -1, bottom = -1;
    for (int y = 0; y < screen.rows; ++y)
      for (int x = 0; x < screen.cols; ++x) {
        const cv::Vec3b p = screen.at<cv::Vec3b>(y, x);
        const bool pure = (p[0] == 0 || p[0] == 255) && (p[1] == 0 || p[1] == 200 || p[1] == 255) &&
                          (p[2] == 0 || p[2] == 255) && (p[0] | p[1] | p[2]) != 0 &&
                          !(p[0] == 255 && p[1] == 255 && p[2] == 255);
        if (!pure) continue;
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
      }
  }
  ASSERT_GT(right, left);
  ASSERT_GT(bottom, top);
  const std::string shown = (dir.path / "shown.png").string();
  ASSERT_TRUE(cv::imwrite(shown, screen(cv::Rect(left, top, right - left + 1, bottom - top + 1)).clone()));
  // The two rows swapped are nowhere on the screen.
  cv::Mat flipped;
  cv::flip(screen(cv::Rect(left, top, right - left + 1, bottom - top + 1)), flipped, 0);
  const std::string absent = (dir.path / "absent.png").string();
  ASSERT_TRUE(cv::imwrite(absent, flipped));

  auto macro = WriteMacro(
      dir, "picture.ksx",
      {{0, 0, 0, "画認識", absent + ",S,,左ｸﾘｯｸ,0,0,N,,,2,20"}, {0, 0, 0, "画認識", shown + ",S,,左ｸﾘｯｸ,,,N,,,2,20"}});
  ASSERT_EQ(Play(dir, macro), 0);
  Json c = term.Next("click");
  ASSERT_FALSE(c.is_null()) << term.Seen();
  EXPECT_EQ(c["button"], 0);  // the left button
  // The middle of the 2×24 cells: row 6 or 7, around column 22.
  EXPECT_GE(c["row"].get<int>(), row);
  EXPECT_LE(c["row"].get<int>(), row + 1);
  EXPECT_NEAR(c["col"].get<int>(), col + cells / 2, 1) << term.Seen();
  EXPECT_TRUE(term.Next("click", 300).is_null()) << term.Seen();
}

}  // namespace
}  // namespace kx::x11test
