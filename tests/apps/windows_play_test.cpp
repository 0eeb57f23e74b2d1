// The window steps and a window condition in a headless simulated run: the
// scenario's windows and scripted events reach the engine.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "apps/play_runner.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

std::string Line(int wait, const std::string& tag, const std::string& param, char code = 0,
                 const std::string& condParam = "") {
  document::StepValues v;
  v.wait = wait;
  v.tag = text::ToCp932(tag);
  v.param = text::ToCp932(param);
  if (code) {
    v.condOn = 1;
    v.condCode = code;
    v.condParam = text::ToCp932(condParam);
  }
  return document::ComposeStep(v, document::ListKind::Begin);
}

TEST(WindowsPlay, ConditionWaitsForScriptedWindowThenStepsActOnIt) {
  TempDir dir;
  document::MacroDocument doc;
  doc.content.List(document::ListKind::Begin) = {
      Line(1, "ｱｸﾃｨﾌﾞ", "Memo", '0', "Memo"),
      Line(0, "調　整", "0,0,9999,9999"),
      Line(0, "閉じる", "Memo"),
  };
  const auto macro = dir.path / "w.ksx";
  ASSERT_TRUE(doc.Save(macro, false));
  const auto scenario = dir.path / "s.json";
  std::ofstream(scenario) << R"({"now": "2026-12-12T09:00:00",
    "windows": [{"title": "Other", "class": "O"}],
    "events": [{"at": 2500, "open": {"title": "Memo", "class": "Notepad"}},
               {"at": 2505, "open": {"title": "Popup", "class": "P"}}]})";
  const auto trace = dir.path / "t.jsonl";
  std::ostringstream out, err;
  ASSERT_EQ(apps::RunPlay({"--simulate", scenario.string(), "--trace", trace.string(), "--log-dir", dir.path.string(),
                           macro.string()},
                          out, err),
            0)
      << err.str();

  std::vector<nlohmann::json> ops;
  std::ifstream f(trace);
  for (std::string l; std::getline(f, l);) {
    auto j = nlohmann::json::parse(l);
    if (j["op"] == "window") ops.push_back(j);
  }
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0]["action"], "activate");
  EXPECT_EQ(ops[0]["title"], "Memo");
  EXPECT_EQ(ops[0]["t"], 2512);  // the poll at 2500 saw it; resumed 12 ms later
  EXPECT_EQ(ops[1]["action"], "maximize");
  EXPECT_EQ(ops[1]["title"], "Memo");
  EXPECT_EQ(ops[2]["action"], "close");
  EXPECT_EQ(ops[2]["class"], "Notepad");
}

}  // namespace
}  // namespace kx::testing
