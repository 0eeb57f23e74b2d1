// "高　度" and the button condition Y against GTK dialogs (zenity) on a
// virtual desktop with a session bus and the accessibility bus, as
// scripts/xvfb-session.sh and scripts/services-session.sh bring them up.
// The engine runs on the real platform; zenity reports what it received.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/engine.h"
#include "apps/platform_factory.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "text/cp932.h"
#include "windows/control_operation.h"

namespace kx::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string Step(const std::string& tag, const std::string& param, char code = 0, const std::string& condParam = "") {
  document::StepValues v;
  v.tag = text::ToCp932(tag);
  v.param = text::ToCp932(param);
  if (code) {
    v.condOn = 1;
    v.condCode = code;
    v.condParam = text::ToCp932(condParam);
  }
  return document::ComposeStep(v, document::ListKind::Begin);
}

// A program whose standard output is read when it has ended.
struct Program {
  FILE* pipe = nullptr;
  explicit Program(const std::string& command) { pipe = popen(command.c_str(), "r"); }
  // Output and exit status; waits for the end.
  std::pair<std::string, int> Finish() {
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    const int status = pclose(pipe);
    pipe = nullptr;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
  ~Program() {
    if (pipe) pclose(pipe);
  }
};

struct A11yRig {
  std::filesystem::path dir;
  std::unique_ptr<apps::Platform> platform;
  std::unique_ptr<player::Logger> logger;
  document::MacroDocument doc;
  player::HeadlessHost host;
  std::unique_ptr<apps::Engine> engine;
  std::vector<std::string> log;  // UTF-8

  A11yRig() {
    dir = std::filesystem::temp_directory_path() / ("kx-a11y-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    platform = apps::MakeRealPlatform(error);
    if (!platform) return;
    logger = std::make_unique<player::Logger>(*platform->Set().clock, dir);
    logger->observer = [this](const std::string& l) { log.push_back(text::ToUtf8(l)); };
    engine = std::make_unique<apps::Engine>(doc, platform->Set(), host, *logger);
  }
  ~A11yRig() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  platform::Controls* Controls() { return platform->Set().controls; }
  platform::Windows& Windows() { return *platform->Set().windows; }

  // The top-level window titled `title` once its controls are on the bus.
  platform::WindowHandle Await(const std::string& title, int ms = 15000) {
    const auto end = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (SteadyClock::now() < end) {
      const platform::WindowHandle h = Windows().Find(std::nullopt, title);
      if (h != 0 && !Controls()->Enumerate(h).empty()) return h;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }
  // The generated name of the first control of `h` with exactly this text
  // (UTF-8), as the object browser lists it.
  std::string NameOf(platform::WindowHandle h, const std::string& text) {
    for (const windows::NamedControl& n : windows::NameControls(Controls()->Enumerate(h)))
      if (n.info.text == text::ToCp932(text)) return text::ToUtf8(n.name);
    return {};
  }
  // Plays the steps; a run still going after `ms` is stopped.
  void Play(std::vector<std::string> steps, int ms = 30000) {
    doc.content.List(document::ListKind::Begin) = std::move(steps);
    platform::Clock& clock = *platform->Set().clock;
    engine->Player().onIdle = [&clock] { clock.Quit(); };
    std::unique_ptr<platform::Timer> stop = clock.CreateTimer([this] { engine->Player().Stop(); });
    stop->SetInterval(ms);
    stop->SetEnabled(true);
    engine->Player().Start();
    clock.Run();
  }
};

#define REQUIRE_A11Y(rig)                               \
  ASSERT_NE((rig).platform, nullptr) << "no X display"; \
  ASSERT_NE((rig).Controls(), nullptr) << *(rig).platform->Set().ReasonOf(platform::Capability::Controls);

TEST(A11yControls, TextSentIntoAnEntryArrivesWhenOkIsClicked) {
  A11yRig rig;
  REQUIRE_A11Y(rig);
  Program zenity("zenity --entry --title=KxEntry --text=Name 2>/dev/null");
  const platform::WindowHandle h = rig.Await("KxEntry");
  ASSERT_NE(h, 0u);
  const std::string ok = rig.NameOf(h, "OK");
  ASSERT_FALSE(ok.empty());
  rig.Play({
      Step("高　度", "ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作,KxEntry,Edit,文字列を送る(置換),こんにちは"),
      Step("高　度", "ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作,KxEntry,Edit,文字列を送る(追加), kestrix!COMMA!1"),
  });
  // KX_A11Y_SHOT=file.png: a picture of the dialog before it is confirmed.
  if (const char* shot = std::getenv("KX_A11Y_SHOT")) {
    EXPECT_EQ(std::system(("import -window root " + std::string(shot)).c_str()), 0);
  }
  rig.Play({Step("高　度", "ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作,KxEntry," + ok + ",ﾏｳｽｸﾘｯｸ")});
  const auto [out, status] = zenity.Finish();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "こんにちは kestrix,1\n");
}

TEST(A11yControls, CheckBoxTickedAndReadBackIntoAVariable) {
  A11yRig rig;
  REQUIRE_A11Y(rig);
  const std::filesystem::path file = rig.dir / "terms.txt";
  std::ofstream(file) << "Terms\n";
  Program zenity("zenity --text-info --title=KxAgree --checkbox='I agree' --filename=" + file.string() +
                 " 2>/dev/null");
  const platform::WindowHandle h = rig.Await("KxAgree");
  ASSERT_NE(h, 0u);
  const std::string box = rig.NameOf(h, "I agree");
  const std::string ok = rig.NameOf(h, "OK");
  ASSERT_FALSE(box.empty());
  ASSERT_FALSE(ok.empty());
  rig.Play({
      Step("高　度", "0,KxAgree," + box + ",ﾁｪｯｸ状態取得,$before$"),
      Step("高　度", "0,KxAgree," + box + ",ﾁｪｯｸｵﾝ2"),
      Step("高　度", "0,KxAgree," + box + ",ﾁｪｯｸｵﾝ2"),  // ticked already: no second click
      Step("高　度", "0,KxAgree," + box + ",ﾁｪｯｸ状態取得,$state$"),
      Step("高　度", "0,KxAgree," + ok + ",ｵﾌﾞｼﾞｪｸﾄ状態取得,$okEnabled$"),
      Step("高　度", "0,KxAgree," + ok + ",ﾏｳｽｸﾘｯｸ"),
  });
  auto var = [&](const char* name) { return text::ToUtf8(rig.engine->Variables().ExpandVariables(name)); };
  EXPECT_EQ(var("$before$"), "False");
  EXPECT_EQ(var("$state$"), "True");
  // zenity enables its OK button once the box is ticked.
  EXPECT_EQ(var("$okEnabled$"), "True");
  EXPECT_EQ(zenity.Finish().second, 0);
}

TEST(A11yControls, ComboBoxEntryChosenByItsText) {
  A11yRig rig;
  REQUIRE_A11Y(rig);
  Program zenity(
      "zenity --forms --title=KxForm --text=Form --add-entry=Name --add-combo=Fruit "
      "--combo-values='apple|banana|cherry' 2>/dev/null");
  const platform::WindowHandle h = rig.Await("KxForm");
  ASSERT_NE(h, 0u);
  const std::string ok = rig.NameOf(h, "OK");
  ASSERT_FALSE(ok.empty());
  rig.Play({
      Step("高　度", "0,KxForm,Edit,文字列を送る(置換),kx"),
      Step("高　度", "0,KxForm,ComboBox,ComboBox選択,BANANA"),
      Step("高　度", "0,KxForm," + ok + ",ﾏｳｽｸﾘｯｸ"),
  });
  const auto [out, status] = zenity.Finish();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "kx|banana\n");
}

TEST(A11yControls, TabsByCaptionAndNumberAndASpinButtonByValue) {
  A11yRig rig;
  REQUIRE_A11Y(rig);
  Program settings("exec xfce4-clipman-settings 2>/dev/null");
  const platform::WindowHandle h = rig.Await("Clipman Settings");
  ASSERT_NE(h, 0u);
  auto read = [&](const char* cls) {
    for (const platform::ControlInfo& c : rig.Controls()->Enumerate(h))
      if (c.className == cls && c.visible) return c;
    return platform::ControlInfo{};
  };
  rig.Play({Step("高　度", "0,Clipman Settings,SysTabControl32,ﾀﾌﾞ選択,History")});
  EXPECT_EQ(read("SysTabControl32").selectedTab, 2);
  rig.Play({Step("高　度", "0,Clipman Settings,SysTabControl32,ﾀﾌﾞ選択,1"),
            Step("高　度", "0,Clipman Settings,msctls_updown32,縦ｽｸﾛｰﾙ,30")});
  EXPECT_EQ(read("SysTabControl32").selectedTab, 0);
  EXPECT_EQ(read("msctls_updown32").text, "30");
  const std::string close = rig.NameOf(h, "Close");
  ASSERT_FALSE(close.empty());
  rig.Play({Step("高　度", "0,Clipman Settings," + close + ",ﾏｳｽｸﾘｯｸ")});
  EXPECT_EQ(settings.Finish().second, 0);
}

TEST(A11yControls, ConditionYWaitsForAnOkButtonThatAppearsLater) {
  A11yRig rig;
  REQUIRE_A11Y(rig);
  const auto start = SteadyClock::now();
  Program zenity("sleep 2; exec zenity --info --title=KxLater --text=Later 2>/dev/null");
  rig.Play({Step("高　度", "0,KxLater,Button,ﾏｳｽｸﾘｯｸ", 'Y', "\"OK\"")});
  const auto [out, status] = zenity.Finish();
  EXPECT_EQ(status, 0);  // the click closed it
  EXPECT_GE(SteadyClock::now() - start, std::chrono::seconds(2));
  bool found = false;
  for (const std::string& l : rig.log) found = found || l.find("!ERROR_CODE!=NO_ERROR") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kx::testing
