// "高　度" and the button conditions Y and Z played by the engine on the
// simulated desktop: a button that appears later, a failing step that the
// player reports, a skipped step.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/engine.h"
#include "apps/platform_factory.h"
#include "document/macro_file.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_platform.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

std::string Step(const std::string& tag, const std::string& param, char code = 0, const std::string& condParam = "",
                 int maxWait = 0) {
  document::StepValues v;
  v.tag = text::ToCp932(tag);
  v.param = text::ToCp932(param);
  if (code) {
    v.condOn = 1;
    v.condCode = code;
    v.condParam = text::ToCp932(condParam);
    v.condMaxWait = maxWait;
  }
  return document::ComposeStep(v, document::ListKind::Begin);
}

struct KeepFolder {
  std::filesystem::path saved = std::filesystem::current_path();
  ~KeepFolder() {
    std::error_code ec;
    std::filesystem::current_path(saved, ec);
  }
};

struct ControlRun {
  KeepFolder keep;
  TempDir dir;
  sim::Scenario scenario;
  std::unique_ptr<sim::Trace> trace;
  std::unique_ptr<apps::Platform> platform;
  std::unique_ptr<player::Logger> logger;
  document::MacroDocument doc;
  player::HeadlessHost host;
  std::unique_ptr<apps::Engine> engine;
  std::vector<std::pair<int64_t, std::string>> log;  // UTF-8, after the bracket

  ControlRun(const std::string& scenarioJson, std::vector<std::string> begin) {
    scenario = sim::ParseScenario(scenarioJson);
    trace = std::make_unique<sim::Trace>([this] { return platform ? platform->Set().clock->NowMs() : 0; });
    platform = apps::MakeSimulatedPlatform(scenario, *trace);
    platform::Clock& clock = *platform->Set().clock;
    logger = std::make_unique<player::Logger>(clock, dir.path);
    logger->observer = [this, &clock](const std::string& l) {
      const std::string u = text::ToUtf8(l);
      const size_t p = u.find("] ");
      log.emplace_back(clock.NowMs(), p == std::string::npos ? u : u.substr(p + 2));
    };
    doc.content.List(document::ListKind::Begin) = std::move(begin);
    engine = std::make_unique<apps::Engine>(doc, platform->Set(), host, *logger);
    engine->Player().onIdle = [&clock] { clock.Quit(); };
    platform->Simulated()->ScheduleEvents();
    engine->Player().Start();
    clock.Run();
  }
  // "t action text" of the control lines.
  std::vector<std::string> Controls() const {
    std::vector<std::string> out;
    for (const auto& l : trace->Lines())
      if (l["op"] == "control")
        out.push_back(std::to_string(l["t"].get<int64_t>()) + " " + l["action"].get<std::string>() +
                      (l.contains("text") ? " " + l["text"].get<std::string>() : ""));
    return out;
  }
  bool Logged(const std::string& start) const {
    for (const auto& [t, s] : log)
      if (s.rfind(start, 0) == 0) return true;
    return false;
  }
};

const char kScenario[] = R"({"now": "2026-12-12T09:00:00",
  "windows": [{"title": "Memo", "class": "Notepad", "controls": [{"class": "Edit", "text": ""}],
               "menu": [{"caption": "File", "items": [{"caption": "Save", "id": 3}]}]}],
  "events": [{"at": 2000, "open": {"title": "Confirm", "class": "#32770",
                                  "controls": [{"class": "Button", "text": "OK"}]}}]})";

TEST(ControlPlay, ButtonConditionsAndAFailingStep) {
  ControlRun run(kScenario, {
                                // Z: no such button, the step runs.
                                Step("高　度", "0,Memo,Edit,2,first", 'Z', "\"OK\""),
                                // Y: waits for the OK button of the dialog opened at 2 s.
                                Step("高　度", "0,Confirm,Button,ﾏｳｽｸﾘｯｸ", 'Y', "\"OK\""),
                                // Z: the button is shown now, the step is skipped.
                                Step("高　度", "0,Memo,Edit,2,skipped", 'Z', "ｸﾗｽ,\"#32770\",\"OK\""),
                                // A menu id that is no number: the player reports the step.
                                Step("高　度", "1,Memo,Save"),
                                Step("高　度", "1,Memo,3"),
                            });
  const std::vector<std::string> ops = run.Controls();
  ASSERT_EQ(ops.size(), 5u) << ::testing::PrintToString(ops);
  EXPECT_EQ(ops[0].substr(ops[0].find(' ')), " settext first");
  // The poll at 2000 ms sees the button; the step runs right after.
  const int64_t clickAt = std::stoll(ops[1]);
  EXPECT_GE(clickAt, 2000);
  EXPECT_LT(clickAt, 2100);
  EXPECT_EQ(ops[1].substr(ops[1].find(' ')), " focus");
  EXPECT_EQ(ops[3].substr(ops[3].find(' ')), " up");
  EXPECT_EQ(ops[4].substr(ops[4].find(' ')), " command");
  EXPECT_TRUE(run.Logged("!ERROR_CODE!=NO_ERROR"));
  EXPECT_TRUE(run.Logged("実行エラー: 'Save' is not a valid integer value"));
}

TEST(ControlPlay, ButtonConditionZTimesOutOnAStillShownButton) {
  // A Z wait with a maximum wait starts the secondary time-out; once it has
  // run out, the next Z poll that finds no button skips with ERROR_TIMEOUT.
  ControlRun run(kScenario, {
                                Step("高　度", "0,Memo,Edit,2,a", 'Z', "\"Nope\"", 1),
                                Step("高　度", "0,Memo,Edit,2,b", 'Y', "\"OK\""),
                                Step("高　度", "0,Memo,Edit,2,c", 'Z', "\"Nope\""),
                            });
  std::vector<std::string> texts;
  for (const std::string& s : run.Controls()) texts.push_back(s.substr(s.find(' ') + 1));
  EXPECT_EQ(texts, (std::vector<std::string>{"settext a", "settext b"}));
  EXPECT_TRUE(run.Logged("!ERROR_CODE!=ERROR_TIMEOUT"));
}

}  // namespace
}  // namespace kx::testing
