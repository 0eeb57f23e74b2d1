// Pictures and colours in a whole run of kestrix-play on the simulated
// desktop: conditions wait for the scenario's screen to change.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "apps/play_runner.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "vision/vision_rig.h"

namespace kx::testing {
namespace {

// --- a whole run on the simulated desktop ------------------------------------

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
    v.condMaxWait = 60;
  }
  return document::ComposeStep(v, document::ListKind::Begin);
}

TEST(VisionPlay, ConditionsWaitForTheScreenToChange) {
  TempDir dir;
  const cv::Mat before = Noise(320, 200, 31);
  cv::Mat after = Noise(320, 200, 32);
  const cv::Mat templ = after(cv::Rect(50, 60, 24, 16)).clone();
  after.at<cv::Vec3b>(10, 10) = {0, 255, 0};
  cv::imwrite((dir.path / "before.png").string(), before);
  cv::imwrite((dir.path / "after.png").string(), after);
  cv::imwrite((dir.path / "t.png").string(), templ);
  const std::string t = (dir.path / "t.png").string();

  document::MacroDocument doc;
  doc.content.List(document::ListKind::Begin) = {
      Line(0, "定　義", "$a$,1", '!', t + ",S,,2,20"),
      Line(0, "定　義", "$b$,1", 'G', "00FF00,10,10"),
      Line(0, "画認識", t + ",S,,左ｸﾘｯｸ,0,0,N,,,2,20"),
      Line(0, "定　義", "$c$,1", '!', "/nowhere/x.png,S,,2,20"),
  };
  const auto macro = dir.path / "v.ksx";
  ASSERT_TRUE(doc.Save(macro, false));
  std::ofstream(dir.path / "s.json") << R"({"now": "2026-12-12T09:00:00",
    "screen": {"width": 320, "height": 200, "image": "before.png"},
    "events": [{"at": 3000, "screen": "after.png"}]})";
  const auto trace = dir.path / "t.jsonl";
  const auto vars = dir.path / "vars.json";
  std::ostringstream out, err;
  ASSERT_EQ(apps::RunPlay({"--simulate", (dir.path / "s.json").string(), "--trace", trace.string(), "--log-dir",
                           dir.path.string(), "--dump-vars", vars.string(), macro.string()},
                          out, err),
            0)
      << err.str();
  std::map<std::string, int64_t> setAt;
  std::vector<nlohmann::json> mouse;
  std::ifstream f(trace);
  for (std::string l; std::getline(f, l);) {
    auto j = nlohmann::json::parse(l);
    if (j["op"] == "var") setAt[j["name"]] = j["t"];
    if (j["op"] == "cursor") mouse.push_back(j);
  }
  EXPECT_GE(setAt["$a$"], 3000);
  EXPECT_LT(setAt["$a$"], 3200);
  EXPECT_GE(setAt["$b$"], setAt["$a$"]);
  ASSERT_FALSE(mouse.empty());
  EXPECT_EQ(mouse.back()["x"], 50);
  EXPECT_EQ(mouse.back()["y"], 60);
  // The missing template ends the wait at once.
  // The missing template ends the wait at once (the maximum wait is 60 s).
  EXPECT_LT(setAt["$c$"], 5000);
  std::ifstream vf(vars);
  const auto list = nlohmann::json::parse(vf);
  bool notFound = false;
  for (const auto& v : list)
    if (v[0] == "!ERROR_CODE!" && v[1] == "ERROR_FILE_NOT_FOUND") notFound = true;
  EXPECT_TRUE(notFound) << list.dump();
}

}  // namespace
}  // namespace kx::testing
