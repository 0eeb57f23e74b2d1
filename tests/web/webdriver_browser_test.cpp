// The remembered browser on a virtual desktop: Chromium through a
// chromedriver that the class starts itself, on the loopback form server.
// Runs inside scripts/xvfb-session.sh (ctest -L web).
#include "platform/linux/webdriver_browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "text/cp932.h"
#include "web_harness.h"

namespace kx::platform::linux_os {
namespace {

using namespace kx::webtest;
using Clock = std::chrono::steady_clock;

// Japanese with CP932's own characters: full-width space, half-width kana,
// NEC and IBM extensions.
const char kJapanese[] = "日本語のテスト　ｶﾀｶﾅ①～髙﨑";

class WebDriverBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindChromedriver().empty() || FindChromium().empty()) GTEST_SKIP() << "no chromium and chromedriver";
    options_.profile = folder_.Path() / "data" / "kestrix" / "browser-profile";
    options_.stateFile = folder_.Path() / "run" / "kestrix" / "browser.json";
    server_ = std::make_unique<FormServer>(folder_.Path());
    ASSERT_GT(server_->Port(), 0) << "the form server did not start";
  }
  void TearDown() override {
    // Nothing outlives the test: the browser and its chromedriver go.
    WebDriverBrowser last(options_);
    if (last.FindRunning()) last.Quit();
  }
  // Polls the ready state until the page is complete; the milliseconds it
  // took, -1 when it did not within 30 s.
  static long WaitComplete(WebDriverBrowser& b) {
    const auto start = Clock::now();
    if (!WaitFor([&] { return b.ReadyState() == kReadyComplete; }, 30000)) return -1;
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }
  static std::string Eval(WebDriverBrowser& b, const std::string& script) {
    std::string out;
    b.Evaluate(script, out);
    return out;
  }

  TempFolder folder_;
  WebDriverOptions options_;
  std::unique_ptr<FormServer> server_;
};

TEST_F(WebDriverBrowserTest, FillsAndSubmitsFormsAndIsFoundAgain) {
  ASSERT_EQ(text::ToUtf8(text::ToCp932(kJapanese)), kJapanese);
  WebDriverBrowser b(options_);
  EXPECT_FALSE(b.FindRunning()) << "no browser was started yet";
  EXPECT_FALSE(b.Alive());
  EXPECT_EQ(b.ReadyState(), -1);

  std::string error;
  const auto startAt = Clock::now();
  ASSERT_TRUE(b.StartNew(error)) << error;
  const auto started = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startAt).count();
  EXPECT_TRUE(b.Alive());
  EXPECT_TRUE(fs::exists(options_.stateFile));
  EXPECT_TRUE(fs::is_directory(options_.profile));
  ASSERT_GT(b.BrowserPid(), 0);

  // The form page, ready.
  const auto navAt = Clock::now();
  ASSERT_TRUE(b.Navigate(server_->Url("/"), error)) << error;
  const long formMs = WaitComplete(b);
  ASSERT_GE(formMs, 0) << "the form page did not complete";
  const auto navMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - navAt).count();
  EXPECT_EQ(Eval(b, "return document.title"), "\"Kestrix form test\"");
  std::printf("browser: started in %lld ms; form page ready %lld ms after Navigate\n", static_cast<long long>(started),
              static_cast<long long>(navMs));

  // A slow page reads "loading" at once, never the old page's "complete".
  ASSERT_TRUE(b.Navigate(server_->Url("/slow"), error)) << error;
  EXPECT_EQ(b.ReadyState(), kReadyLoading);
  ASSERT_GE(WaitComplete(b), 0);
  EXPECT_EQ(Eval(b, "return location.pathname"), "\"/slow\"");

  // Navigations replace the history entry.
  const std::string historyBefore = Eval(b, "return history.length");
  ASSERT_TRUE(b.Navigate(server_->Url("/other"), error)) << error;
  ASSERT_GE(WaitComplete(b), 0);
  EXPECT_EQ(Eval(b, "return document.title"), "\"Kestrix other page\"");
  EXPECT_EQ(Eval(b, "return history.length"), historyBefore);

  // Without the cache: a page the server lets the browser keep for an hour
  // is fetched again, unconditionally.
  for (const char* path : {"/cached", "/other", "/cached"}) {
    ASSERT_TRUE(b.Navigate(server_->Url(path), error)) << error;
    ASSERT_GE(WaitComplete(b), 0);
  }
  int cachedFetches = 0;
  for (const std::string& r : server_->Requests()) {
    if (r.rfind("GET /cached", 0) != 0) continue;
    ++cachedFetches;
    EXPECT_EQ(r, "GET /cached") << "the browser revalidated its cached copy";
  }
  EXPECT_EQ(cachedFetches, 2);
  EXPECT_EQ(Eval(b, "return history.length"), historyBefore);

  // Fill the form: Japanese arrives exactly, the page hears input and change.
  ASSERT_TRUE(b.Navigate(server_->Url("/form"), error)) << error;
  ASSERT_GE(WaitComplete(b), 0);
  const auto fillAt = Clock::now();
  ASSERT_TRUE(b.SetFieldValue("f1", "q", text::ToCp932(kJapanese), error)) << error;
  const auto fillMs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - fillAt).count();
  ASSERT_TRUE(b.SetFieldValue("f1", "name", "Kestrix user", error)) << error;
  EXPECT_EQ(Eval(b, "return document.forms.f1.elements.q.value"), std::string("\"") + kJapanese + "\"");
  EXPECT_EQ(Eval(b, "return document.getElementById('events').textContent"),
            "\"input:q change:q input:name change:name \"");
  std::printf("browser: one field set in %.1f ms\n", static_cast<double>(fillMs) / 1000.0);

  // Names are the form's and the elements' own, whatever the collections
  // call theirs ("item", "length"); of two elements of one name, the first.
  ASSERT_TRUE(b.SetFieldValue("item", "x", "first", error)) << error;
  ASSERT_TRUE(b.SetFieldValue("item", "length", "L", error)) << error;
  EXPECT_EQ(Eval(b, "return [...document.getElementById('f3').elements].map(e => e.value).join('|')"), "\"first||L\"");

  // Missing forms and elements are errors of their own.
  error.clear();
  EXPECT_FALSE(b.SetFieldValue("nosuchform", "q", "x", error));
  EXPECT_NE(error.find("no form"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(b.SetFieldValue("f1", "nosuchfield", "x", error));
  EXPECT_NE(error.find("no element"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(b.Submit("nosuchform", error));
  EXPECT_NE(error.find("no form"), std::string::npos) << error;

  // A picture of the page for people to look at.
  if (const char* shot = std::getenv("KX_WEB_SCREENSHOT"); shot && *shot) {
    EXPECT_EQ(std::system(("import -window root '" + std::string(shot) + "'").c_str()), 0);
  }

  // Submit: the handlers run and the server receives exactly the values.
  ASSERT_TRUE(b.Submit("f1", error)) << error;
  ASSERT_GE(WaitComplete(b), 0);
  EXPECT_EQ(Eval(b, "return document.title"), "\"Kestrix submitted\"");
  ASSERT_TRUE(WaitFor([&] { return server_->Count() == 1; }, 5000));
  const Json last = server_->Last();
  EXPECT_EQ(last.value("q", ""), kJapanese);
  EXPECT_EQ(last.value("name", ""), "Kestrix user");
  EXPECT_EQ(last.value("method", ""), "POST");

  // A slow answer: the ready state does not read the old page's "complete"
  // while the submission is on its way.
  ASSERT_TRUE(b.Navigate(server_->Url("/form"), error)) << error;
  ASSERT_GE(WaitComplete(b), 0);
  ASSERT_TRUE(b.SetFieldValue("f2", "q", "slow", error)) << error;
  ASSERT_TRUE(b.Submit("f2", error)) << error;
  const auto pollAt = Clock::now();
  EXPECT_EQ(b.ReadyState(), kReadyLoading);
  EXPECT_LT(Clock::now() - pollAt, std::chrono::milliseconds(1400)) << "a poll is bounded";
  ASSERT_GE(WaitComplete(b), 0);
  EXPECT_EQ(server_->Count(), 2);
  EXPECT_EQ(server_->Last().value("q", ""), "slow");

  // Shown and brought to the front, each restoring a minimised window
  // (minimised here through WebDriver itself).
  auto minimise = [&] {
    const std::string url = b.DriverUrl() + "/session/" + b.SessionId() + "/window/minimize";
    const std::string cmd =
        "/usr/bin/python3 -c 'import sys, urllib.request as u; "
        "u.urlopen(u.Request(sys.argv[1], data=b\"{}\", method=\"POST\"), timeout=10)' '" +
        url + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return Eval(b, "return document.visibilityState") == "\"hidden\""; }, 5000));
  };
  EXPECT_TRUE(b.Show(error)) << error;
  minimise();
  EXPECT_TRUE(b.Show(error)) << error;
  EXPECT_TRUE(WaitFor([&] { return Eval(b, "return document.visibilityState") == "\"visible\""; }, 5000));
  minimise();
  EXPECT_TRUE(b.BringToFront(error)) << error;
  EXPECT_TRUE(WaitFor([&] { return Eval(b, "return document.visibilityState") == "\"visible\""; }, 5000));
  EXPECT_TRUE(WaitFor([&] { return Eval(b, "return document.hasFocus()") == "true"; }, 5000));

  // Released, the browser runs on; a new object (a later run) finds it.
  const std::string session = b.SessionId();
  const pid_t browserPid = b.BrowserPid();
  const pid_t driverPid = b.DriverPid();
  b.Release();
  EXPECT_FALSE(b.Alive());
  EXPECT_FALSE(ProcessGone(browserPid));
  WebDriverBrowser again(options_);
  ASSERT_TRUE(again.FindRunning());
  EXPECT_EQ(again.SessionId(), session);
  EXPECT_TRUE(again.Alive());
  EXPECT_EQ(again.ReadyState(), kReadyComplete);
  EXPECT_EQ(Eval(again, "return document.title"), "\"Kestrix submitted\"");

  // Quit: the browser and the chromedriver go, and nothing is remembered.
  again.Quit();
  EXPECT_FALSE(again.Alive());
  EXPECT_TRUE(WaitFor([&] { return ProcessGone(browserPid); }, 10000)) << "Chromium still runs";
  EXPECT_TRUE(WaitFor([&] { return ProcessGone(driverPid); }, 5000)) << "chromedriver still runs";
  EXPECT_FALSE(fs::exists(options_.stateFile));
  WebDriverBrowser none(options_);
  EXPECT_FALSE(none.FindRunning());
}

TEST_F(WebDriverBrowserTest, BrowserClosedByItsUserIsNotFoundAgain) {
  WebDriverBrowser b(options_);
  std::string error;
  ASSERT_TRUE(b.StartNew(error)) << error;
  const pid_t browserPid = b.BrowserPid();
  const std::string driver = b.DriverUrl();
  // The user closes the window (the last one: Chromium ends).
  std::string out;
  b.Evaluate("window.close(); return 1", out);
  kill(browserPid, SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return ProcessGone(browserPid); }, 10000));
  EXPECT_TRUE(WaitFor([&] { return !b.Alive(); }, 10000));
  WebDriverBrowser later(options_);
  EXPECT_FALSE(later.FindRunning());
  // The chromedriver stays for the next start, which reuses it.
  ASSERT_TRUE(later.StartNew(error)) << error;
  EXPECT_EQ(later.DriverUrl(), driver);
  EXPECT_TRUE(later.Alive());
  later.Quit();
}

TEST(WebDriverBrowserNoDriver, StartFailsWithReason) {
  TempFolder folder;
  WebDriverOptions o;
  o.chromedriver = "/bin/false";
  o.chromium = "/bin/false";
  o.profile = folder.Path() / "profile";
  o.stateFile = folder.Path() / "state" / "browser.json";
  WebDriverBrowser b(o);
  std::string error;
  EXPECT_FALSE(b.StartNew(error));
  EXPECT_NE(error.find("chromedriver"), std::string::npos) << error;
  EXPECT_FALSE(b.FindRunning());
  EXPECT_FALSE(b.Alive());
  EXPECT_EQ(b.ReadyState(), -1);
  EXPECT_FALSE(b.Navigate("http://127.0.0.1:1/", error));
  EXPECT_FALSE(b.NavigatorPresent());
}

}  // namespace
}  // namespace kx::platform::linux_os
