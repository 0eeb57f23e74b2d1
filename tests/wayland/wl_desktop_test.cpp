// The windows, screen and clipboard pieces of the wlroots desktop against a
// headless sway (scripts/sway-session.sh) and programs nobody here wrote:
// foot terminals with app ids, titles and background colours of our
// choosing, and wl-copy / wl-paste.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/wayland/wl_clipboard.h"
#include "platform/wayland/wl_conn.h"
#include "platform/wayland/wl_screen.h"
#include "platform/wayland/wl_windows.h"
#include "text/cp932.h"

extern char** environ;

namespace kx::wayland {
namespace {

using platform::WindowHandle;
using platform::WindowRect;

class WlDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    conn_ = Conn::Open("", error);
    ASSERT_NE(conn_, nullptr) << error;
    windows_ = std::make_unique<WaylandWindows>(*conn_);
    screen_ = std::make_unique<WaylandScreen>(*conn_, windows_.get());
    clipboard_ = std::make_unique<WaylandClipboard>(*conn_);
  }

  void TearDown() override {
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    // The next test starts on an empty desktop.
    if (windows_) Eventually([&] { return windows_->TopLevelWindows().empty(); }, 5000);
    clipboard_.reset();
    screen_.reset();
    windows_.reset();
    conn_.reset();
  }

  // Starts a program with its output thrown away (stdin from `input` when
  // given); it is killed at the end of the test.
  pid_t Spawn(const std::vector<std::string>& args, const std::string& input = "/dev/null",
              const std::string& output = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << args[0];
    if (rc == 0) children_.push_back(pid);
    return rc == 0 ? pid : 0;
  }

  // A foot terminal running `sleep`, with its own app id, title and colours.
  pid_t Foot(const std::string& appId, const std::string& titleUtf8, const std::string& background = "") {
    std::vector<std::string> args = {"foot", "--app-id", appId, "--title", titleUtf8};
    if (!background.empty()) {
      args.push_back("-o");
      args.push_back("colors.background=" + background);
    }
    args.insert(args.end(), {"sleep", "600"});
    return Spawn(args);
  }

  // Waits for a window by class and title (UTF-8).
  WindowHandle WaitWindow(const std::string& appId, const std::string& titleUtf8) {
    WindowHandle w = 0;
    Eventually([&] { return (w = windows_->Find(appId, text::ToCp932(titleUtf8))) != 0; }, 10000);
    return w;
  }

  // Polls `done` (which dispatches through the pieces) until it holds.
  bool Eventually(const std::function<bool()>& done, int timeoutMs) {
    const int64_t end = Conn::MonotonicMs() + timeoutMs;
    while (!done()) {
      if (Conn::MonotonicMs() > end) return false;
      conn_->WaitFor([] { return false; }, 20);
    }
    return true;
  }

  // Whether the child ends within the time; it is reaped.
  bool Exits(pid_t pid, int timeoutMs) {
    return Eventually(
        [&] {
          if (waitpid(pid, nullptr, WNOHANG) != pid) return false;
          std::erase(children_, pid);
          return true;
        },
        timeoutMs);
  }

  // Runs a program to its end while our connection is served (the program
  // may be asking us for the clipboard); its standard output.
  std::string Output(const std::vector<std::string>& args) {
    const std::string file = std::string(std::getenv("KX_SWAY_RUNTIME") ? std::getenv("KX_SWAY_RUNTIME") : "/tmp") +
                             "/out-" + std::to_string(getpid());
    const pid_t pid = Spawn(args, "/dev/null", file);
    EXPECT_TRUE(Exits(pid, 10000)) << args[0] << " did not end";
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    unlink(file.c_str());
    return ss.str();
  }

  std::unique_ptr<Conn> conn_;
  std::unique_ptr<WaylandWindows> windows_;
  std::unique_ptr<WaylandScreen> screen_;
  std::unique_ptr<WaylandClipboard> clipboard_;
  std::vector<pid_t> children_;
};

TEST_F(WlDesktopTest, ListsFindsAndActivatesOtherProgramsWindows) {
  const std::string betaTitle = "ベータ窓";
  const pid_t alphaPid = Foot("kx-alpha", "Alpha");
  const WindowHandle alpha = WaitWindow("kx-alpha", "Alpha");
  Foot("kx-beta", betaTitle);
  const WindowHandle beta = WaitWindow("kx-beta", betaTitle);
  ASSERT_NE(alpha, 0u);
  ASSERT_NE(beta, 0u);
  ASSERT_NE(alpha, beta);

  // A desktop started later finds the windows already open.
  {
    WaylandWindows late(*conn_);
    EXPECT_NE(late.Find("kx-alpha", "Alpha"), 0u);
    EXPECT_EQ(late.Title(late.Find("kx-beta", std::nullopt)), text::ToCp932(betaTitle));
  }

  EXPECT_EQ(windows_->Title(beta), text::ToCp932(betaTitle));
  EXPECT_EQ(windows_->ClassName(alpha), "kx-alpha");
  EXPECT_TRUE(windows_->IsVisible(alpha));
  EXPECT_FALSE(windows_->IsMinimized(alpha));

  // Exact matches of either text or both; an absent text matches anything.
  struct Case {
    std::optional<std::string> className, title;
    WindowHandle want;
  };
  const Case cases[] = {
      {"kx-alpha", "Alpha", alpha},
      {std::nullopt, "Alpha", alpha},
      {"kx-beta", std::nullopt, beta},
      {std::nullopt, text::ToCp932(betaTitle), beta},
      {"kx-alpha", text::ToCp932(betaTitle), 0},
      {"kx-alph", std::nullopt, 0},
      {std::nullopt, "alpha", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(windows_->Find(c.className, c.title), c.want)
        << c.className.value_or("(any)") << " / " << c.title.value_or("(any)");

  // The window opened last has the focus; activating one puts it on top and
  // the one before it second.
  EXPECT_TRUE(Eventually([&] { return windows_->Foreground() == beta; }, 3000));
  for (const auto& [top, second] : {std::pair{alpha, beta}, std::pair{beta, alpha}}) {
    EXPECT_TRUE(windows_->SetForeground(top));
    EXPECT_EQ(windows_->Foreground(), top);
    const auto list = windows_->TopLevelWindows();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], top);
    EXPECT_EQ(list[1], second);
  }

  // sway's tree: the process and the tiles side by side over the screen.
  ASSERT_TRUE(windows_->HasGeometry());
  EXPECT_EQ(windows_->ProcessId(alpha), alphaPid);
  const WindowRect a = windows_->Rect(alpha), b = windows_->Rect(beta);
  EXPECT_GT(a.width, 0);
  EXPECT_GT(b.width, 0);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(a.height, screen_->Height());
  EXPECT_EQ(std::min(a.left, b.left), 0);
  EXPECT_EQ(a.width + b.width, screen_->Width());
  EXPECT_EQ(std::max(a.left, b.left), std::min(a.left, b.left) + (a.left < b.left ? a.width : b.width));

  // A move floats the window with its outer rectangle at the place asked
  // for, with or without a title bar (which sway's rectangle leaves out).
  for (const char* border : {"none", "normal 3"}) {
    SCOPED_TRACE(border);
    Output({"swaymsg", "[app_id=kx-alpha] border " + std::string(border)});
    const WindowRect place{100, 120, 400, 300};
    windows_->Move(alpha, place);
    EXPECT_TRUE(Eventually([&] { return windows_->Rect(alpha) == place; }, 3000))
        << windows_->Rect(alpha).left << "," << windows_->Rect(alpha).top << " " << windows_->Rect(alpha).width << "x"
        << windows_->Rect(alpha).height;
  }
}

TEST_F(WlDesktopTest, WindowsAlikeInClassAndTitleKeepTheirOwnProcessAndPlace) {
  const pid_t first = Foot("kx-twin", "Twin");
  ASSERT_NE(WaitWindow("kx-twin", "Twin"), 0u);
  const pid_t second = Foot("kx-twin", "Twin");
  std::vector<WindowHandle> twins;
  ASSERT_TRUE(Eventually(
      [&] {
        twins = windows_->TopLevelWindows();
        return twins.size() == 2;
      },
      10000));
  std::vector<int> pids = {windows_->ProcessId(twins[0]), windows_->ProcessId(twins[1])};
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(pids, (std::vector<int>{std::min(first, second), std::max(first, second)}));
  EXPECT_NE(windows_->Rect(twins[0]), windows_->Rect(twins[1]));
  // The one moved is the one that moves.
  const WindowRect place{30, 40, 350, 250};
  windows_->Move(twins[1], place);
  EXPECT_TRUE(Eventually([&] { return windows_->Rect(twins[1]) == place; }, 3000));
  EXPECT_NE(windows_->Rect(twins[0]), place);
}

// The windows open when a list is read are announced to it newest first:
// twins opened before it still get their own process, and Quit never ends
// a twin's program by a pairing made by order alone (it asks the window to
// close instead).
TEST_F(WlDesktopTest, TwinsOpenBeforeTheListIsReadKeepTheirOwnProcess) {
  const pid_t first = Foot("kx-twin", "Twin");
  const WindowHandle older = WaitWindow("kx-twin", "Twin");
  ASSERT_NE(older, 0u);
  const pid_t second = Foot("kx-twin", "Twin");
  ASSERT_TRUE(
      Eventually([&] { return windows_->TopLevelWindows().size() == 2 && windows_->Foreground() != older; }, 10000));

  WaylandWindows late(*conn_);
  const auto list = late.TopLevelWindows();
  ASSERT_EQ(list.size(), 2u);
  // The newer window has the focus (a state the compositor tells itself).
  const WindowHandle newest = late.Foreground();
  ASSERT_NE(newest, 0u);
  const WindowHandle other = list[0] == newest ? list[1] : list[0];
  EXPECT_EQ(late.ProcessId(newest), second);
  EXPECT_EQ(late.ProcessId(other), first);

  late.Quit(newest);
  EXPECT_TRUE(Exits(second, 5000));
  EXPECT_FALSE(Exits(first, 300)) << "the other twin's program ended";
}

TEST_F(WlDesktopTest, MaximisesMinimisesAndRestores) {
  Foot("kx-states", "States");
  const WindowHandle w = WaitWindow("kx-states", "States");
  ASSERT_NE(w, 0u);
  const WindowRect screen{0, 0, screen_->Width(), screen_->Height()};
  const WindowRect floating{50, 60, 300, 200};
  // Tiled alone, the window fills the screen; floating, it keeps its place.
  // Each comes back from a minimise and a maximise as it was.
  for (const bool floats : {false, true}) {
    SCOPED_TRACE(floats ? "floating" : "tiled");
    if (floats) windows_->Move(w, floating);
    const WindowRect normal = floats ? floating : screen;
    ASSERT_TRUE(Eventually([&] { return windows_->Rect(w) == normal; }, 3000));

    windows_->Show(w, platform::kSwShowMaximized);
    EXPECT_TRUE(Eventually([&] { return windows_->IsMaximized(w); }, 3000));
    EXPECT_EQ(windows_->Rect(w), screen);
    windows_->Show(w, platform::kSwRestore);
    EXPECT_TRUE(Eventually([&] { return !windows_->IsMaximized(w); }, 3000));
    EXPECT_TRUE(Eventually([&] { return windows_->Rect(w) == normal; }, 3000));

    windows_->Show(w, platform::kSwMinimize);
    EXPECT_TRUE(Eventually([&] { return windows_->IsMinimized(w); }, 3000));
    EXPECT_FALSE(windows_->IsVisible(w));
    EXPECT_NE(windows_->Foreground(), w);
    EXPECT_TRUE(windows_->Exists(w));
    windows_->RestoreCommand(w);
    EXPECT_TRUE(Eventually([&] { return !windows_->IsMinimized(w) && windows_->Foreground() == w; }, 3000));
    EXPECT_TRUE(windows_->IsVisible(w));
    EXPECT_TRUE(Eventually([&] { return windows_->Rect(w) == normal; }, 3000))
        << windows_->Rect(w).left << "," << windows_->Rect(w).top << " " << windows_->Rect(w).width << "x"
        << windows_->Rect(w).height;
  }
  EXPECT_TRUE(windows_->Responds(w, 1000));
}

// A window someone else hid in sway's scratchpad comes back where sway
// itself would show it, not at a place we never saved.
TEST_F(WlDesktopTest, RestoresAWindowHiddenByAnotherProgram) {
  Foot("kx-theirs", "Theirs");
  const WindowHandle w = WaitWindow("kx-theirs", "Theirs");
  ASSERT_NE(w, 0u);
  auto theirs = [&](const std::string& command) { Output({"swaymsg", "[app_id=kx-theirs] " + command}); };
  // Where sway shows it from the scratchpad.
  theirs("move scratchpad");
  ASSERT_TRUE(Eventually([&] { return windows_->IsMinimized(w); }, 3000));
  theirs("scratchpad show");
  ASSERT_TRUE(Eventually([&] { return !windows_->IsMinimized(w); }, 3000));
  const WindowRect shown = windows_->Rect(w);
  ASSERT_GT(shown.width, 100);
  ASSERT_GT(shown.height, 100);

  theirs("move scratchpad");
  ASSERT_TRUE(Eventually([&] { return windows_->IsMinimized(w); }, 3000));
  windows_->RestoreCommand(w);
  EXPECT_TRUE(Eventually([&] { return !windows_->IsMinimized(w) && windows_->Rect(w) == shown; }, 3000))
      << windows_->Rect(w).left << "," << windows_->Rect(w).top << " " << windows_->Rect(w).width << "x"
      << windows_->Rect(w).height;
}

TEST_F(WlDesktopTest, CloseAndQuitEndTheProgramAndHandlesAreNotReused) {
  const pid_t first = Foot("kx-close", "Close me");
  const WindowHandle closing = WaitWindow("kx-close", "Close me");
  ASSERT_NE(closing, 0u);
  windows_->Close(closing);
  EXPECT_TRUE(Exits(first, 5000));
  EXPECT_TRUE(Eventually([&] { return !windows_->Exists(closing); }, 3000));
  EXPECT_EQ(windows_->Title(closing), "");
  EXPECT_EQ(windows_->Rect(closing), WindowRect{});
  EXPECT_FALSE(windows_->SetForeground(closing));

  // The same program again is another window.
  const pid_t second = Foot("kx-close", "Close me");
  const WindowHandle again = WaitWindow("kx-close", "Close me");
  ASSERT_NE(again, 0u);
  EXPECT_NE(again, closing);
  windows_->Quit(again);
  EXPECT_TRUE(Exits(second, 5000));
  EXPECT_TRUE(Eventually([&] { return windows_->TopLevelWindows().empty(); }, 3000));
}

// The screen is in logical units, those of sway's window places (and of the
// pointer): at scale 2 too, where the pictures come in twice the pixels.
TEST_F(WlDesktopTest, CapturesWhatTheScreenShows) {
  ASSERT_NE(conn_->Primary(), nullptr);
  const int modeWidth = conn_->Primary()->width, modeHeight = conn_->Primary()->height;
  // Red fills the screen (the only tile); blue floats over the bottom right
  // quarter.
  Foot("kx-red", "Red", "ff0000");
  const WindowHandle red = WaitWindow("kx-red", "Red");
  Foot("kx-blue", "Blue", "0000ff");
  const WindowHandle blue = WaitWindow("kx-blue", "Blue");
  ASSERT_NE(red, 0u);
  ASSERT_NE(blue, 0u);
  // Scale 1 last: the later tests find the output as it was.
  for (const int scale : {2, 1}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    Output({"swaymsg", "output * scale " + std::to_string(scale)});
    ASSERT_TRUE(Eventually([&] { return screen_->Width() == modeWidth / scale; }, 3000)) << screen_->Width();
    ASSERT_EQ(screen_->Height(), modeHeight / scale);
    const int width = screen_->Width(), height = screen_->Height();
    const WindowRect quarter{width / 2, height / 2, width - width / 2, height - height / 2};
    windows_->Move(blue, quarter);
    ASSERT_TRUE(Eventually([&] { return windows_->Rect(blue) == quarter; }, 3000));

    constexpr long kRed = 0x0000FF, kBlue = 0xFF0000;  // COLORREF 0x00BBGGRR
    EXPECT_TRUE(Eventually([&] { return screen_->Pixel(width - 5, height / 2 + 5) == kBlue; }, 3000));
    EXPECT_EQ(screen_->Pixel(width / 4, height - 5), kRed);
    EXPECT_EQ(screen_->Pixel(width - 5, height / 2 - 5), kRed);
    EXPECT_EQ(screen_->Pixel(width, 0), -1);
    EXPECT_EQ(screen_->Pixel(-1, 0), -1);

    // Blue's top right corner, half off the right edge: red above, blue
    // below, black past the screen.
    platform::BgrImage shot;
    ASSERT_TRUE(screen_->CaptureRect(width - 10, height / 2 - 10, 20, 20, shot));
    ASSERT_EQ(shot.width, 20);
    ASSERT_EQ(shot.height, 20);
    auto at = [&](int x, int y) {
      const uint8_t* p = shot.Row(y) + x * 3;
      return static_cast<long>(p[0]) << 16 | static_cast<long>(p[1]) << 8 | p[2];
    };
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const long want = x >= 10 ? 0 : y < 10 ? kRed : kBlue;
        ASSERT_EQ(at(x, y), want) << "at " << x << "," << y;
      }

    // A window's capture is its rectangle.
    ASSERT_TRUE(screen_->CaptureWindow(blue, shot));
    EXPECT_EQ(shot.width, quarter.width);
    EXPECT_EQ(shot.height, quarter.height);
    EXPECT_EQ(at(0, 0), kBlue);
    EXPECT_EQ(at(shot.width - 1, shot.height - 1), kBlue);
    EXPECT_FALSE(screen_->CaptureWindow(blue + 1000, shot));
  }

  platform::CursorImage cursor;
  EXPECT_FALSE(screen_->Cursor(cursor));
}

TEST_F(WlDesktopTest, ClipboardTextBothWays) {
  std::string large;
  while (large.size() < (1 << 20)) large += "大きな文章 line " + std::to_string(large.size()) + "\n";
  const std::string texts[] = {"plain text", "日本語のテキスト、半角ｶﾅ", large};
  const std::string file = std::string(std::getenv("KX_SWAY_RUNTIME") ? std::getenv("KX_SWAY_RUNTIME") : "/tmp") +
                           "/clip-" + std::to_string(getpid());
  for (const std::string& utf8 : texts) {
    SCOPED_TRACE(utf8.substr(0, 30));
    // Ours to another program, and read back while we hold it.
    clipboard_->SetText(text::ToCp932(utf8));
    EXPECT_TRUE(Output({"wl-paste", "--no-newline"}) == utf8);
    std::string back;
    EXPECT_TRUE(clipboard_->GetText(back));
    EXPECT_TRUE(back == text::ToCp932(utf8));

    // Another program's to us: it takes the selection over.
    const std::string theirs = utf8 + "!";
    { std::ofstream(file, std::ios::binary) << theirs; }
    Spawn({"wl-copy"}, file);
    std::string got;
    EXPECT_TRUE(Eventually([&] { return clipboard_->GetText(got) && got == text::ToCp932(theirs); }, 5000))
        << got.size() << " bytes";
  }
  // A selection past 64 MiB is no text to us: the read gives up at the bound
  // instead of taking whatever the owner sends.
  { std::ofstream(file, std::ios::binary) << std::string((size_t{64} << 20) + 1, 'a'); }
  Spawn({"wl-copy"}, file);
  EXPECT_TRUE(Eventually(
      [&] {
        std::string got;
        return !clipboard_->GetText(got) && got.empty();
      },
      10000));
  unlink(file.c_str());
}

}  // namespace
}  // namespace kx::wayland
