// "URL2  " and "FORM  " played by the real kestrix-play on a virtual
// desktop: Chromium opens the loopback form server's page, two "FORM  "
// steps fill a field with Japanese text and submit, and the server
// receives exactly that. Prints how long a "URL2  " takes to a ready page
// and one "FORM  " fill. Runs inside scripts/xvfb-session.sh.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "document/macro_file.h"
#include "document/step_record.h"
#include "platform/linux/webdriver_browser.h"
#include "text/cp932.h"
#include "web_harness.h"

namespace kx::webtest {
namespace {

using Clock = std::chrono::steady_clock;

const char kJapanese[] = "東京都　ﾃｽﾄ①～髙﨑";

struct Step {
  std::string tag, param;  // UTF-8
};

// A macro whose Begin list holds `steps`.
fs::path WriteMacro(const fs::path& folder, const std::string& name, const std::vector<Step>& steps) {
  document::MacroContent c;
  c.settings.keyInterval = 0;
  for (const Step& s : steps) {
    document::StepValues v;
    v.tag = text::ToCp932(s.tag);
    v.param = text::ToCp932(s.param);
    c.List(document::ListKind::Begin).push_back(document::ComposeStep(v, document::ListKind::Begin));
  }
  const fs::path path = folder / name;
  document::SaveMacroFile(path, c, false);
  return path;
}

class WebPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform::linux_os::FindChromedriver().empty() || platform::linux_os::FindChromium().empty())
      GTEST_SKIP() << "no chromium and chromedriver";
    // kestrix-play keeps the browser's profile and state in folders of the
    // test's own.
    run_ = folder_.Path() / "run";
    data_ = folder_.Path() / "data";
    fs::create_directories(run_);
    fs::create_directories(data_);
    fs::permissions(run_, fs::perms::owner_all);
    server_ = std::make_unique<FormServer>(folder_.Path());
    ASSERT_GT(server_->Port(), 0) << "the form server did not start";
  }
  void TearDown() override {
    platform::linux_os::WebDriverOptions o;
    o.profile = data_ / "kestrix" / "browser-profile";
    o.stateFile = run_ / "kestrix" / "browser.json";
    platform::linux_os::WebDriverBrowser last(o);
    if (last.FindRunning()) last.Quit();
  }
  // Plays `macro`; the exit code (-1 when it did not end within 60 s) and
  // the milliseconds it took.
  int Play(const fs::path& macro, long& ms) {
    const auto start = Clock::now();
    const std::string runEnv = "XDG_RUNTIME_DIR=" + run_.string();
    const std::string dataEnv = "XDG_DATA_HOME=" + data_.string();
    std::vector<std::string> args = {KX_PLAY_BIN, "--log-dir", (folder_.Path() / "log").string(), macro.string()};
    const pid_t pid = fork();
    if (pid == 0) {
      putenv(const_cast<char*>(runEnv.c_str()));
      putenv(const_cast<char*>(dataEnv.c_str()));
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = -1;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000);
    ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Log() const {
    std::string all;
    if (!fs::exists(folder_.Path() / "log")) return all;
    for (const auto& e : fs::directory_iterator(folder_.Path() / "log")) all += text::ToUtf8(ReadText(e.path()));
    return all;
  }

  TempFolder folder_;
  fs::path run_, data_;
  std::unique_ptr<FormServer> server_;
};

TEST_F(WebPlayTest, Url2AndFormStepsFillAndSubmitTheForm) {
  ASSERT_EQ(text::ToUtf8(text::ToCp932(kJapanese)), kJapanese);
  const fs::path macro = WriteMacro(folder_.Path(), "form.ksx",
                                    {{"URL2  ", server_->Url("/form")},
                                     {"FORM  ", std::string("f1,文字入力,q,") + kJapanese},
                                     {"FORM  ", "f1,ｻﾌﾞﾐｯﾄ,,"}});
  long ms = 0;
  ASSERT_EQ(Play(macro, ms), 0) << Log();
  ASSERT_TRUE(WaitFor([&] { return server_->Count() == 1; }, 5000)) << Log();
  const Json last = server_->Last();
  EXPECT_EQ(last.value("q", ""), kJapanese) << last.dump();
  EXPECT_EQ(last.value("name", "?"), "");
  std::printf("kestrix-play: URL2 (new browser) + FORM fill + FORM submit: %ld ms\n", ms);

  // The browser outlived the run; the next run finds it.
  platform::linux_os::WebDriverOptions o;
  o.profile = data_ / "kestrix" / "browser-profile";
  o.stateFile = run_ / "kestrix" / "browser.json";
  {
    platform::linux_os::WebDriverBrowser found(o);
    ASSERT_TRUE(found.FindRunning());
    std::string title;
    found.Evaluate("return document.title", title);
    EXPECT_EQ(title, "\"Kestrix submitted\"");
    found.Release();
  }

  // Figures, on the running browser, free of kestrix-play's own start: the
  // difference between a macro of five "URL2  " steps and one of a single
  // step, over four; the same for "FORM  " fills after one "URL2  " (each
  // fill holds the step's fixed 500 ms pause). Medians of three runs.
  auto steps = [&](const std::string& name, int urls, int fills) {
    std::vector<Step> list;
    for (int i = 0; i < urls; ++i) list.push_back({"URL2  ", server_->Url(i % 2 ? "/other" : "/form")});
    for (int i = 0; i < fills; ++i) list.push_back({"FORM  ", std::string("f1,文字入力,name,") + kJapanese});
    return WriteMacro(folder_.Path(), name, list);
  };
  auto median = [&](const fs::path& m) {
    std::vector<long> t;
    for (int i = 0; i < 3; ++i) {
      long took = 0;
      EXPECT_EQ(Play(m, took), 0) << Log();
      t.push_back(took);
    }
    std::sort(t.begin(), t.end());
    return t[1];
  };
  const long oneUrl = median(steps("url1.ksx", 1, 0)), fiveUrls = median(steps("url5.ksx", 5, 0));
  const long oneFill = median(steps("fill1.ksx", 1, 1)), fiveFills = median(steps("fill5.ksx", 1, 5));
  std::printf("kestrix-play: URL2 to a ready page %.0f ms; one FORM fill %.0f ms (500 ms of it the fixed pause)\n",
              (fiveUrls - oneUrl) / 4.0, (fiveFills - oneFill) / 4.0);
  platform::linux_os::WebDriverBrowser found(o);
  ASSERT_TRUE(found.FindRunning());
  std::string value;
  found.Evaluate("return document.forms.f1.elements.name.value", value);
  EXPECT_EQ(value, std::string("\"") + kJapanese + "\"");
  EXPECT_EQ(server_->Count(), 1) << "no submission without a submit step";
}

}  // namespace
}  // namespace kx::webtest
