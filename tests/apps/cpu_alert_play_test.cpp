// The CPU load condition (code 4) and the alert message in simulated runs:
// the scenario's load curve reaches the condition through the engine's
// monitor, and kestrix-play writes the alert window's opening and closing
// to the trace.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "apps/engine.h"
#include "apps/platform_factory.h"
#include "apps/play_runner.h"
#include "document/macro_file.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_platform.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

std::string Waiting(const std::string& tag, char code, const std::string& condParam, int maxWait = 0) {
  document::StepValues v;
  v.tag = text::ToCp932(tag);
  v.condOn = 1;
  v.condCode = code;
  v.condParam = text::ToCp932(condParam);
  v.condMaxWait = maxWait;
  return document::ComposeStep(v, document::ListKind::Begin);
}

// A macro played by the engine on the simulated desktop of a scenario.
// Playing moves into folders the tests remove; each run gives the current
// folder back.
struct KeepFolder {
  std::filesystem::path saved = std::filesystem::current_path();
  ~KeepFolder() {
    std::error_code ec;
    std::filesystem::current_path(saved, ec);
  }
};

struct CpuRun {
  KeepFolder keep;
  TempDir dir;
  sim::Scenario scenario;
  std::unique_ptr<sim::Trace> trace;
  std::unique_ptr<apps::Platform> platform;
  std::unique_ptr<player::Logger> logger;
  document::MacroDocument doc;
  player::HeadlessHost host;
  std::unique_ptr<apps::Engine> engine;
  struct Line {
    int64_t t;
    std::string text;  // UTF-8, after the bracket
    bool measuring;    // the monitor's state when it was written
  };
  std::vector<Line> log;

  explicit CpuRun(const std::string& scenarioJson, std::vector<std::string> begin) {
    scenario = sim::ParseScenario(scenarioJson);
    trace = std::make_unique<sim::Trace>([this] { return platform ? platform->Set().clock->NowMs() : 0; });
    platform = apps::MakeSimulatedPlatform(scenario, *trace);
    platform::Clock& clock = *platform->Set().clock;
    logger = std::make_unique<player::Logger>(clock, dir.path);
    logger->observer = [this, &clock](const std::string& l) {
      const std::string u = text::ToUtf8(l);
      const size_t p = u.find("] ");
      log.push_back({clock.NowMs(), p == std::string::npos ? u : u.substr(p + 2), Monitor().Measuring()});
    };
    doc.content.List(document::ListKind::Begin) = std::move(begin);
    engine = std::make_unique<apps::Engine>(doc, platform->Set(), host, *logger);
    // The run ends with playback, also when the monitor measures on.
    engine->Player().onIdle = [&clock] { clock.Quit(); };
  }
  player::CpuMonitor& Monitor() { return engine->CpuMonitor(); }
  void Play(int stopAtMs = -1) {
    std::unique_ptr<platform::Timer> stop;
    if (stopAtMs >= 0) {
      stop = platform->Set().clock->CreateTimer([this, &stop] {
        stop->SetEnabled(false);
        engine->Player().Stop();
      });
      stop->SetInterval(stopAtMs);
      stop->SetEnabled(true);
    }
    engine->Player().Start();
    platform->Set().clock->Run();
  }
  const Line* Find(const std::string& text) const {
    for (const Line& l : log)
      if (l.text.rfind(text, 0) == 0) return &l;
    return nullptr;
  }
};

const char kFallingLoad[] = R"({"cpu": [{"at": 0, "load": 90}, {"at": 4000, "load": 20}]})";

TEST(CpuCondition, WaitsUntilTheLoadOfTheLastSecondFallsToTheParameter) {
  // The wait starts with the first poll at 20 ms; the measurement and its
  // check run each second from there. At 4020 the last second still held
  // 980 ms of 90 %; at 5020 it is 20 %.
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "monitor shown" : "monitor hidden");
    CpuRun run(kFallingLoad, {Waiting("ｷｰOnly", '4', "30")});
    if (shown) run.Monitor().Shown();
    run.Play();
    const CpuRun::Line* met = run.Find("!ERROR_CODE!=NO_ERROR");
    ASSERT_NE(met, nullptr);
    EXPECT_EQ(met->t, 5020);
    const CpuRun::Line* step = run.Find("機能'ｷｰOnly'を実行");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->t, 5032);
    // Hidden, the measurement ended with the wait; shown, it goes on.
    EXPECT_EQ(step->measuring, shown);
    EXPECT_EQ(run.Monitor().Measuring(), shown);
    EXPECT_EQ(run.Monitor().ShownByUser(), shown);
  }
}

TEST(CpuCondition, TimeOutAndStopEndAMeasurementNobodyWatches) {
  const char steady[] = R"({"cpu": [{"at": 0, "load": 90}]})";
  {
    CpuRun run(steady, {Waiting("ｷｰOnly", '4', "30", 3)});
    run.Play();
    const CpuRun::Line* timeout = run.Find("!ERROR_CODE!=ERROR_TIMEOUT");
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->t, 3010);
    EXPECT_FALSE(timeout->measuring);
    EXPECT_EQ(run.Find("!ERROR_CODE!=NO_ERROR"), nullptr);
  }
  {
    CpuRun run(steady, {Waiting("ｷｰOnly", '4', "30")});
    run.Play(2500);
    EXPECT_EQ(run.Find("!ERROR_CODE!=NO_ERROR"), nullptr);
    EXPECT_FALSE(run.Monitor().Measuring());
    EXPECT_EQ(run.Monitor().Displayed(), 100);
  }
  {
    // The user's monitor keeps measuring through Stop.
    CpuRun run(steady, {Waiting("ｷｰOnly", '4', "30")});
    run.Monitor().Shown();
    run.Play(2500);
    EXPECT_TRUE(run.Monitor().Measuring());
    EXPECT_EQ(run.Monitor().Displayed(), 90);
  }
}

TEST(CpuCondition, AParameterThatIsNoNumberIsLoggedAndWaitsForTheMaximumWait) {
  CpuRun run(R"({"cpu": [{"at": 0, "load": 5}]})", {Waiting("ｷｰOnly", '4', "low", 2)});
  EXPECT_NE(run.platform->Describe().find("cpu: simulated"), std::string::npos) << run.platform->Describe();
  run.Play();
  ASSERT_NE(run.Find("CPU負荷率指定エラー low"), nullptr);
  ASSERT_NE(run.Find("!ERROR_CODE!=ERROR_TIMEOUT"), nullptr);
  EXPECT_EQ(run.Find("!ERROR_CODE!=NO_ERROR"), nullptr);
}

std::vector<nlohmann::json> AlertOps(const std::filesystem::path& trace) {
  std::vector<nlohmann::json> out;
  std::ifstream f(trace);
  for (std::string l; std::getline(f, l);) {
    auto j = nlohmann::json::parse(l);
    if (j["op"] == "alert") out.push_back(j);
  }
  return out;
}

TEST(AlertMessage, SimulatedRunTracesItsOpeningAndItsClosingAtTheEndAndAtStop) {
  // Playback makes the macro's folder current; it is removed at the end.
  struct KeepCwd {
    std::filesystem::path saved = std::filesystem::current_path();
    ~KeepCwd() {
      std::error_code ec;
      std::filesystem::current_path(saved, ec);
    }
  } keepCwd;
  TempDir dir;
  struct Case {
    const char* name;
    int repeatWait;       // the Repeat step's wait in seconds
    const char* count;    // repetitions
    const char* maxTime;  // --max-time: Stop
    int64_t closedAt;
  };
  // Finished: 10 ms for the empty Begin list, the step's 2 s and 7 ms of
  // jitter, the 100 ms after the step and 10 ms for the empty End list.
  for (const Case& c : {Case{"finished", 2, "1", nullptr, 2127}, Case{"stopped", 1, "999999", "5000", 5000}}) {
    SCOPED_TRACE(c.name);
    document::MacroContent m;
    m.settings.alertOn = true;
    m.settings.alertPosition = 3;
    m.settings.alertOnTop = true;
    m.settings.alertText = text::ToCp932("再生中です。触らないで下さい");
    m.countText = c.count;
    m.List(document::ListKind::Repeat) = {Step(c.repeatWait, 0, 0, "ｷｰOnly", "", document::ListKind::Repeat)};
    const auto macro = dir.path / (std::string(c.name) + ".ksx");
    ASSERT_TRUE(document::SaveMacroFile(macro, m, false));
    const auto trace = dir.path / (std::string(c.name) + ".jsonl");
    std::vector<std::string> args = {"--simulate", "--trace", trace.string(), "--log-dir", dir.path.string()};
    if (c.maxTime) args.insert(args.end(), {"--max-time", c.maxTime});
    args.push_back(macro.string());
    std::ostringstream out, err;
    ASSERT_EQ(apps::RunPlay(args, out, err), 0) << err.str();
    const auto ops = AlertOps(trace);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]["action"], "open");
    EXPECT_EQ(ops[0]["t"], 0);
    EXPECT_EQ(ops[0]["position"], 3);
    EXPECT_EQ(ops[0]["onTop"], true);
    EXPECT_EQ(ops[0]["text"], "再生中です。触らないで下さい");
    EXPECT_EQ(ops[1]["action"], "close");
    EXPECT_EQ(ops[1]["t"], c.closedAt);
  }
  // With the alert off nothing is shown.
  document::MacroContent quiet;
  quiet.List(document::ListKind::Begin) = {Step(0, 0, 0, "ｷｰOnly", "")};
  ASSERT_TRUE(document::SaveMacroFile(dir.path / "quiet.ksx", quiet, false));
  std::ostringstream out, err;
  ASSERT_EQ(apps::RunPlay({"--simulate", "--trace", (dir.path / "quiet.jsonl").string(), "--log-dir", dir.path.string(),
                           (dir.path / "quiet.ksx").string()},
                          out, err),
            0);
  EXPECT_TRUE(AlertOps(dir.path / "quiet.jsonl").empty());
}

}  // namespace
}  // namespace kx::testing
