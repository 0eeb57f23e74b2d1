// The navigator on a real X display: kestrix-navigator started through the
// navigator companion shows pages that a loopback HTTP server serves, in a
// window of class "TfrmVeZev" whose caption is the page's title, "," and the
// URL shown. A second start with "0" shows its page in the same window, one
// with "new" opens another window, and the close request closes a window;
// with the last one the program ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "platform/browser.h"
#include "platform/linux/navigator_companion.h"
#include "platform/linux/process_linux.h"
#include "platform/x11/x11_desktop.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

namespace fs = std::filesystem;
using platform::WindowHandle;

// A free TCP port on the loopback.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t n = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Pages served over the loopback by Python's HTTP server from a folder of
// the test's own; the navigator's socket lives in that folder too
// ($XDG_RUNTIME_DIR), so no other navigator takes the test's starts.
class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    desk_ = x11::X11Desktop::Open("", error);
    ASSERT_NE(desk_, nullptr) << error;
    const fs::path runtime = dir_.path / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const fs::path www = dir_.path / "www";
    fs::create_directories(www);
    Page(www / "a.html", "Page A, with commas, here", "the first page");
    Page(www / "b.html", "Page B", "the second page");
    Page(www / "c.html", "Page C", "the third page");
    std::ofstream(www / "jump.html") << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Jump</title>"
                                        "<script>location.replace('b.html');</script></head><body></body></html>";
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    server_ = Spawn({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", www.string(),
                     std::to_string(port_)},
                    nullptr);
    ASSERT_GT(server_, 0);
    bool up = false;
    for (int i = 0; i < 200 && !(up = Accepts(port_)); ++i) usleep(25000);
    ASSERT_TRUE(up) << "the HTTP server did not come up";
  }

  void TearDown() override {
    if (desk_) {
      for (WindowHandle w : Navigators()) desk_->Windows().Close(w);
      WindowsGone(15000);
    }
    if (server_ > 0) {
      kill(server_, SIGTERM);
      WaitFor(server_, 5000);
    }
  }

  static void Page(const fs::path& path, const std::string& title, const std::string& body) {
    std::ofstream(path) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" << title
                        << "</title></head><body style=\"background:#d8f0ff;font-size:32px\"><h1>" << title
                        << "</h1><p>" << body << " — 日本語のページ</p></body></html>";
  }

  std::string Url(const std::string& page) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + page; }

  // The navigator's windows.
  std::vector<WindowHandle> Navigators() {
    std::vector<WindowHandle> out;
    for (WindowHandle w : desk_->Windows().TopLevelWindows()) {
      if (desk_->Windows().ClassName(w) == platform::kNavigatorWindowClass) out.push_back(w);
    }
    return out;
  }

  // Waits until `count` navigator windows exist and one of them has
  // `caption` (UTF-8); that window, or 0.
  WindowHandle WaitForCaption(const std::string& caption, size_t count, int ms = 60000) {
    const std::string want = text::ToCp932(caption);
    for (int waited = 0; waited < ms; waited += 100) {
      const auto all = Navigators();
      if (all.size() == count) {
        for (WindowHandle w : all) {
          if (desk_->Windows().Title(w) == want) return w;
        }
      }
      desk_->Clock().Sleep(100);
    }
    std::string seen;
    for (WindowHandle w : Navigators()) seen += " [" + text::ToUtf8(desk_->Windows().Title(w)) + "]";
    ADD_FAILURE() << "no navigator window with caption " << caption << " among " << count << "; seen:" << seen;
    return 0;
  }

  bool WindowsGone(int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
      if (Navigators().empty()) return true;
      desk_->Clock().Sleep(100);
    }
    return false;
  }

  // True when process `pid` has ended (those started through `process_`
  // are reaped; another's may wait as a zombie for its parent).
  bool Ended(int pid, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
      process_.Reap();
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t paren = line.rfind(')');
      if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
      desk_->Clock().Sleep(100);
    }
    return false;
  }

  // The companion of a program folder that holds the navigator.
  platform::linux_os::NavigatorCompanion Companion() {
    return platform::linux_os::NavigatorCompanion(process_, fs::path(KX_NAVIGATOR_BIN).parent_path());
  }

  // Starts the navigator as the companion does; the started process.
  int Start(const std::string& url, const std::string& option) {
    auto nav = Companion();
    const std::string line = nav.CommandLine(text::ToCp932(url), option);
    const platform::Started s = process_.StartCommandLine(line, platform::kSwShowNormal);
    EXPECT_TRUE(s.ok) << line;
    return s.pid;
  }

  TempDir dir_;
  std::unique_ptr<x11::X11Desktop> desk_;
  platform::linux_os::LinuxProcess process_;
  pid_t server_ = -1;
  int port_ = 0;
};

TEST_F(NavigatorTest, OneWindowFollowsTheStartsWithZeroANewOneComesWithNewAndCloseEndsThem) {
  auto nav = Companion();
  ASSERT_TRUE(nav.NavigatorPresent()) << nav.Path();
  ASSERT_TRUE(nav.StartNavigator(text::ToCp932(Url("a.html")), "0"));
  // The title's commas are full-width: the caption has exactly one ",".
  const WindowHandle first = WaitForCaption("Page A， with commas， here," + Url("a.html"), 1);
  ASSERT_NE(first, 0u);
  const int firstPid = desk_->Windows().ProcessId(first);
  EXPECT_GT(firstPid, 0);
  if (const char* shot = std::getenv("KX_NAVIGATOR_SHOT")) {
    desk_->Clock().Sleep(1000);
    EXPECT_EQ(std::system(("import -window root '" + std::string(shot) + "'").c_str()), 0);
  }

  // "0": the running navigator shows the page in its window; the second
  // process hands the URL over and ends.
  const int second = Start(Url("b.html"), "0");
  EXPECT_EQ(WaitForCaption("Page B," + Url("b.html"), 1), first);
  EXPECT_TRUE(Ended(second, 10000));

  // "new": a second window of the same navigator.
  const int third = Start(Url("c.html"), "new");
  const WindowHandle other = WaitForCaption("Page C," + Url("c.html"), 2);
  ASSERT_NE(other, 0u);
  EXPECT_NE(other, first);
  EXPECT_TRUE(Ended(third, 10000));
  EXPECT_EQ(desk_->Windows().Title(first), text::ToCp932("Page B," + Url("b.html")));

  // The close request closes one window; with the last the program ends.
  desk_->Windows().Close(other);
  EXPECT_NE(WaitForCaption("Page B," + Url("b.html"), 1), 0u);
  EXPECT_FALSE(Ended(firstPid, 500));
  desk_->Windows().Close(first);
  EXPECT_TRUE(WindowsGone(15000));
  EXPECT_TRUE(Ended(firstPid, 15000)) << "the navigator is still running";
}

TEST_F(NavigatorTest, TheCaptionFollowsARedirect) {
  auto nav = Companion();
  ASSERT_TRUE(nav.StartNavigator(text::ToCp932(Url("jump.html")), "0"));
  EXPECT_NE(WaitForCaption("Page B," + Url("b.html"), 1), 0u);
  // The URL shown is the engine's form of it: the server's root has a "/".
  const std::string root = "http://127.0.0.1:" + std::to_string(port_);
  ASSERT_TRUE(nav.StartNavigator(root, "0"));
  EXPECT_NE(WaitForCaption("Directory listing for /," + root + "/", 1), 0u);
}

// A navigator that was killed leaves its socket behind; the next start
// takes the socket over and opens a window.
TEST_F(NavigatorTest, ANavigatorKilledDoesNotStopTheNextOne) {
  const int first = Start(Url("a.html"), "0");
  ASSERT_NE(WaitForCaption("Page A， with commas， here," + Url("a.html"), 1), 0u);
  ::kill(first, SIGKILL);
  EXPECT_TRUE(Ended(first, 10000));
  EXPECT_TRUE(WindowsGone(10000));
  const int second = Start(Url("b.html"), "0");
  EXPECT_NE(WaitForCaption("Page B," + Url("b.html"), 1), 0u);
  EXPECT_FALSE(Ended(second, 500));
}

// The "ＵＲＬ" step of a macro played by kestrix-play starts the navigator
// from the program folder; condition S waits for the URL in its caption, T
// then executes and U skips.
TEST_F(NavigatorTest, KestrixPlayOpensThePageAndTheUrlConditionsReadItsCaption) {
  const std::string url = Url("b.html");
  const auto macro = WriteMacro(dir_, "nav.ksx",
                                {{0, 0, 0, "ＵＲＬ", url},
                                 {0, 0, 0, "定　義", "$s$,1", 'S', url, 60},
                                 {0, 0, 0, "定　義", "$t$,1", 'T', url},
                                 {0, 0, 0, "定　義", "$u$,1", 'U', url},
                                 {0, 0, 0, "定　義", "$other$,1", 'T', Url("c.html")}});
  const fs::path trace = dir_.path / "trace.jsonl";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Play(dir_, macro, {"--trace", trace.string()}), 0);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  std::vector<std::string> marks;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const Json j = Json::parse(line, nullptr, false);
    if (j.is_object() && j.value("op", "") == "var") {
      const std::string name = j.value("name", "");
      if (name.size() > 2 && name.front() == '$') marks.push_back(name);
    }
  }
  EXPECT_EQ(marks, (std::vector<std::string>{"$s$", "$t$"}));
  EXPECT_LT(ms, 60000) << "condition S waited its limit";
  const WindowHandle w = WaitForCaption("Page B," + url, 1);
  ASSERT_NE(w, 0u);
  const int pid = desk_->Windows().ProcessId(w);
  desk_->Windows().Close(w);
  EXPECT_TRUE(WindowsGone(15000));
  EXPECT_TRUE(Ended(pid, 15000)) << "the navigator is still running";
}

}  // namespace
}  // namespace kx::x11test
