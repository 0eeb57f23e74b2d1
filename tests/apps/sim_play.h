// Macros played by kestrix-play on the simulated desktop, and the trace
// lines they leave.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apps/play_runner.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "player/sim_rig.h"
#include "text/cp932.h"

namespace kx::testing {

// One step of the Begin list; texts UTF-8.
struct SimStep {
  std::string tag, param;
  char cond = 0;  // a condition code, 0 for none
  std::string condParam;
  int maxWait = 0;
};

// Plays the steps with the scenario and answers the trace's lines.
inline std::vector<nlohmann::json> PlaySimulated(const std::vector<SimStep>& steps, const std::string& scenarioJson,
                                                 const std::vector<std::string>& options = {}) {
  TempDir dir;
  document::MacroDocument doc;
  auto& begin = doc.content.List(document::ListKind::Begin);
  for (const SimStep& s : steps) {
    document::StepValues v;
    v.tag = text::ToCp932(s.tag);
    v.param = text::ToCp932(s.param);
    if (s.cond) {
      v.condOn = 1;
      v.condCode = s.cond;
      v.condParam = text::ToCp932(s.condParam);
      v.condMaxWait = s.maxWait;
    }
    begin.push_back(document::ComposeStep(v, document::ListKind::Begin));
  }
  const auto macro = dir.path / "m.ksx";
  EXPECT_TRUE(doc.Save(macro, false));
  const auto scenario = dir.path / "s.json";
  std::ofstream(scenario) << scenarioJson;
  const auto trace = dir.path / "t.jsonl";
  std::ostringstream out, err;
  std::vector<std::string> args{"--simulate",   scenario.string(), "--trace",
                                trace.string(), "--log-dir",       dir.path.string()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(macro.string());
  EXPECT_EQ(apps::RunPlay(args, out, err), 0) << err.str();
  std::vector<nlohmann::json> lines;
  std::ifstream f(trace);
  for (std::string l; std::getline(f, l);) lines.push_back(nlohmann::json::parse(l));
  return lines;
}

}  // namespace kx::testing
