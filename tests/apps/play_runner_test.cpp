#include "apps/play_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "document/macro_file.h"
#include "document/step_record.h"
#include "player/sim_rig.h"
#include "text/cp932.h"

namespace kx::testing {
namespace {

std::vector<nlohmann::json> ReadTrace(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::vector<nlohmann::json> out;
  std::string line;
  while (std::getline(f, line)) out.push_back(nlohmann::json::parse(line));
  return out;
}

struct PlayResult {
  int code;
  std::string out, err;
};

// Playback moves the current folder; every test gets it back.
struct KeepCwd {
  std::filesystem::path saved = std::filesystem::current_path();
  ~KeepCwd() {
    std::error_code ec;
    std::filesystem::current_path(saved, ec);
  }
};

PlayResult Play(const std::vector<std::string>& args) {
  KeepCwd keep;  // playing a macro moves into its folder, which the test removes
  std::ostringstream out, err;
  int code = apps::RunPlay(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(KestrixPlay, PlaysTheDemoInVirtualTime) {
  TempDir dir;
  auto trace = dir.path / "t.jsonl";
  PlayResult r =
      Play({"--simulate", std::string(KX_SOURCE_DIR) + "/examples/demo.json", "--trace", trace.string(), "--log-dir",
            dir.path.string(), "--count", "2", "--seed", "5", std::string(KX_SOURCE_DIR) + "/examples/demo.ksx"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = ReadTrace(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["op"], "end");
  int logs = 0;
  std::string lastTitle;
  for (const auto& l : lines) {
    ASSERT_TRUE(l.contains("t") && l.contains("op"));
    if (l["op"] == "log") ++logs;
    if (l["op"] == "title") lastTitle = l["text"];
  }
  EXPECT_EQ(logs, 2 + 2 * 2 + 1);  // --count 2 overrides the file's 3
  EXPECT_EQ(lastTitle, "demo.ksx - Kestrix");
  EXPECT_TRUE(std::filesystem::exists(dir.path / "Kestrix_20261212.log"));
}

// Folders and files named relative to where kestrix-play was started stay
// there, though playback moves into the macro's folder.
TEST(KestrixPlay, RelativePathsAreTakenFromTheStartingFolder) {
  TempDir dir;
  KeepCwd keep;
  std::filesystem::create_directories(dir.path / "sub");
  std::filesystem::copy_file(std::string(KX_SOURCE_DIR) + "/examples/demo.ksx", dir.path / "sub" / "m.ksx");
  std::filesystem::copy_file(std::string(KX_SOURCE_DIR) + "/examples/demo.json", dir.path / "s.json");
  std::filesystem::current_path(dir.path);
  PlayResult r = Play({"--simulate", "s.json", "--log-dir", "rellog", "--count", "1", "sub/m.ksx"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path / "rellog" / "Kestrix_20261212.log"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "sub" / "rellog"));
}

TEST(KestrixPlay, ExitCodes) {
  TempDir dir;
  PlayResult missing = Play({"--simulate", "--log-dir", dir.path.string(), (dir.path / "none.ksx").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("は正常に読み込めませんでした。"), std::string::npos);

  std::ofstream(dir.path / "broken.ksx", std::ios::binary) << "Kestrix_File\r\nBegin\r\nRepeat\r\n";
  EXPECT_EQ(Play({"--simulate", "--log-dir", dir.path.string(), (dir.path / "broken.ksx").string()}).code, 1);

  for (const auto& args :
       std::vector<std::vector<std::string>>{{},
                                             {"--simulate"},
                                             {"--bogus", "a.ksx"},
                                             {"--count", "x", "a.ksx"},
                                             {"--count", "0", "a.ksx"},  // a count replaces the file's only from 1 on
                                             {"--count", "5000000000", "a.ksx"},
                                             {"-r5", "a.ksx"},  // the main window's options are not kestrix-play's
                                             {"--simulate", "a.ksx", "extra"}}) {
    PlayResult r = Play(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage: kestrix-play"), std::string::npos);
  }
  std::ofstream(dir.path / "bad.json") << "{\"now\": \"yesterday\"}";
  PlayResult bad = Play({"--simulate", (dir.path / "bad.json").string(), "a.ksx"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("YYYY-MM-DDTHH:MM:SS"), std::string::npos);
}

// The trace and variables files are emptied before the run: naming a file
// the run reads (or each other) is refused, and that file is kept.
TEST(KestrixPlay, OutputFilesNeverOverwriteTheRunsInputs) {
  TempDir dir;
  const std::string macro = std::string(KX_SOURCE_DIR) + "/examples/demo.ksx";
  const auto copy = dir.path / "demo.ksx";
  std::filesystem::copy_file(macro, copy);
  std::filesystem::create_symlink(copy, dir.path / "link.ksx");
  std::ofstream(dir.path / "s.json") << "{}";
  const std::string m = copy.string(), l = (dir.path / "link.ksx").string(), sc = (dir.path / "s.json").string(),
                    t = (dir.path / "t.jsonl").string();
  for (const auto& args : std::vector<std::vector<std::string>>{{"--trace", m, m},
                                                                {"--dump-vars", l, m},
                                                                {"--simulate", sc, "--trace", sc, m},
                                                                {"--trace", t, "--dump-vars", t, m}}) {
    std::vector<std::string> all = {"--log-dir", dir.path.string()};
    if (args[0] != "--simulate") all.push_back("--simulate");
    all.insert(all.end(), args.begin(), args.end());
    const PlayResult r = Play(all);
    EXPECT_EQ(r.code, 2) << args[1];
    EXPECT_NE(r.err.find("itself"), std::string::npos) << r.err;
  }
  // A trace that cannot be written is reported, not a success.
  const PlayResult full = Play({"--simulate", "--log-dir", dir.path.string(), "--trace", "/dev/full", m});
  EXPECT_EQ(full.code, 2);
  EXPECT_NE(full.err.find("cannot write the trace file"), std::string::npos) << full.err;

  std::ifstream a(macro, std::ios::binary), b(copy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
  EXPECT_EQ(std::filesystem::file_size(dir.path / "s.json"), 2u);
}

TEST(KestrixPlay, MaxTimeStopsAnEndlessRun) {
  using document::ListKind;
  // An endless Repeat list; and one step whose keys are typed once per
  // repetition ("R") at repetition 100,000,000, which the limit must stop
  // within the step.
  document::StepValues keys;
  keys.tag = text::ToCp932("左ｸﾘｯｸ");
  keys.param = "a";
  keys.repeatKeys = 'R';
  struct Case {
    const char* name;
    std::string count;
    std::vector<std::string> begin, repeat;
  } cases[] = {
      {"long.ksx", "999999", {}, {Step(9, 0, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat)}},
      {"keys.ksx",
       "100000000",
       {Step(0, 0, 0, "ｼﾞｬﾝﾌﾟ", "2,1,100000000")},
       {document::ComposeStep(keys, ListKind::Repeat)}},
  };
  for (const Case& k : cases) {
    TempDir dir;
    document::MacroContent c;
    c.countText = k.count;
    c.List(ListKind::Begin) = k.begin;
    c.List(ListKind::Repeat) = k.repeat;
    ASSERT_TRUE(document::SaveMacroFile(dir.path / k.name, c, false));
    auto trace = dir.path / "t.jsonl";
    PlayResult r = Play({"--simulate", "--max-time", "60000", "--trace", trace.string(), "--log-dir", dir.path.string(),
                         (dir.path / k.name).string()});
    EXPECT_EQ(r.code, 0) << k.name;
    auto lines = ReadTrace(trace);
    ASSERT_GE(lines.size(), 2u) << k.name;
    EXPECT_LE(lines.back()["t"].get<int64_t>(), 61000) << k.name;
    EXPECT_EQ(lines[lines.size() - 2]["text"], std::string(k.name) + " - Kestrix") << k.name;  // stopped
  }
}

TEST(KestrixPlay, DemoMacroRoundTripsByteForByte) {
  std::ifstream f(std::string(KX_SOURCE_DIR) + "/examples/demo.ksx", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  document::MacroContent c;
  ASSERT_TRUE(document::ParseMacroText(ss.str(), c));
  EXPECT_EQ(document::ComposeMacroText(c), ss.str());
}

TEST(KestrixPlay, SimulatedRegistryComesFromTheScenarioAndNeverTouchesTheStore) {
  TempDir dir;
  // The user's store holds a value the simulated run must not see.
  const auto config = dir.path / "config";
  std::filesystem::create_directories(config / "kestrix");
  const std::string storeText =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Demo]\n\"Name\"=\"from the store\"\n";
  std::ofstream(config / "kestrix" / "registry.reg", std::ios::binary) << storeText;
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  nlohmann::json scenario = {{"registry",
                              {"Windows Registry Editor Version 5.00", "[HKEY_CURRENT_USER\\Software\\Demo]",
                               "\"Name\"=\"from the scenario\""}}};
  std::ofstream(dir.path / "s.json") << scenario.dump();
  document::MacroContent c;
  c.List(document::ListKind::Begin) = {Step(0, 0, 0, "Reg   ", "HKEY_CURRENT_USER,Software\\Demo,Name,none,$a$"),
                                       Step(0, 0, 0, "Reg   ", "HKEY_CURRENT_USER,Software\\Other,Name,none,$b$")};
  ASSERT_TRUE(document::SaveMacroFile(dir.path / "reg.ksx", c, false));
  PlayResult r = Play({"--simulate", (dir.path / "s.json").string(), "--log-dir", dir.path.string(), "--dump-vars",
                       (dir.path / "vars.json").string(), (dir.path / "reg.ksx").string()});
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream vf(dir.path / "vars.json");
  const nlohmann::json vars = nlohmann::json::parse(vf);
  auto value = [&vars](const std::string& name) {
    for (const auto& v : vars)
      if (v[0] == name) return v[1].get<std::string>();
    return std::string("<unset>");
  };
  EXPECT_EQ(value("$a$"), "from the scenario");
  EXPECT_EQ(value("$b$"), "none");
  std::ifstream sf(config / "kestrix" / "registry.reg", std::ios::binary);
  std::stringstream ss;
  ss << sf.rdbuf();
  EXPECT_EQ(ss.str(), storeText);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config / "kestrix"), {}), 1);
}

TEST(KestrixPlay, CommandLineVariablesTraceAndDump) {
  KeepCwd keep;
  TempDir dir;
  document::MacroContent m;
  m.List(document::ListKind::Begin) = {Step(0, 0, 0, "定　義", "$a$,1"), Step(0, 0, 0, "定　義", "$b$,!NULL!"),
                                       Step(0, 0, 0, "定　義", "$c$,$a$ %HOME%")};
  ASSERT_TRUE(document::SaveMacroFile(dir.path / "m.ksx", m, false));
  std::ofstream(dir.path / "scenario.json") << R"({"system": {"environment": ["HOME=/h", "=skip"]}})";
  std::ostringstream out, err;
  int rc =
      apps::RunPlay({"--simulate", (dir.path / "scenario.json").string(), "--trace", (dir.path / "t.jsonl").string(),
                     "--dump-vars", (dir.path / "v.json").string(), "--log-dir", (dir.path / "log").string(), "$b$",
                     "x", (dir.path / "m.ksx").string(), "$名$", "値", "$last$"},
                    out, err);
  ASSERT_EQ(rc, 0) << err.str();
  std::ifstream dump(dir.path / "v.json");
  nlohmann::json vars = nlohmann::json::parse(dump);
  EXPECT_EQ(vars, nlohmann::json::parse(R"([["", ""], ["$名$", "値"], ["%HOME%", "/h"], ["$a$", "1"],
                                            ["$c$", "$a$ %HOME%"]])"));
  std::vector<nlohmann::json> ops;
  std::ifstream t(dir.path / "t.jsonl");
  for (std::string line; std::getline(t, line);) {
    auto j = nlohmann::json::parse(line);
    if (j["op"] == "var") ops.push_back({j["name"], j["value"]});
  }
  EXPECT_EQ(nlohmann::json(ops), nlohmann::json::parse(R"([["$b$", "x"], ["$名$", "値"], ["%HOME%", "/h"],
                                                            ["$a$", "1"], ["$b$", "!NULL!"],
                                                            ["$c$", "$a$ %HOME%"]])"));
}

TEST(KestrixPlay, MissingLinkTargetGoesToStandardError) {
  KeepCwd keep;
  TempDir dir;
  document::MacroContent m;
  m.List(document::ListKind::Begin) = {Step(0, 0, 0, "連携Ｂ", "sub\\gone.ksx")};
  ASSERT_TRUE(document::SaveMacroFile(dir.path / "m.ksx", m, false));
  std::ostringstream out, err;
  int rc =
      apps::RunPlay({"--simulate", "--log-dir", (dir.path / "log").string(), (dir.path / "m.ksx").string()}, out, err);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(err.str(), "連携に指定した設定ﾌｧｲﾙが見つかりません。\nもう一度ご確認の上、設定し直して下さい。\n");
  bool logged = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.path / "log")) {
    std::ifstream f(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    logged = logged || text::ToUtf8(bytes).find("連携に指定した設定ﾌｧｲﾙが見つかりません。") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace kx::testing

namespace kx::testing {
namespace {

TEST(KestrixPlay, TheMacrosHotkeysPauseAndStopARun) {
  KeepCwd keep;
  TempDir dir;
  document::MacroContent c;
  c.countText = "999999";
  c.settings.startStopHotkey = "Ctrl+Shift+F5";
  c.settings.pauseHotkey = "Ctrl+F11";
  c.List(document::ListKind::Repeat) = {Step(1, 0, 0, "ﾉﾝｸﾘｯｸ", "", document::ListKind::Repeat)};
  ASSERT_TRUE(document::SaveMacroFile(dir.path / "keys.ksx", c, false));
  std::ofstream(dir.path / "s.json") << R"({"events": [{"at": 1500, "hotkey": "Ctrl+F11"},
      {"at": 4500, "hotkey": "ctrl+f11"}, {"at": 6500, "hotkey": "Ctrl+F10"},
      {"at": 7500, "hotkey": "Shift+Ctrl+F5"}]})";
  auto trace = dir.path / "t.jsonl";
  PlayResult r = Play({"--simulate", (dir.path / "s.json").string(), "--max-time", "60000", "--trace", trace.string(),
                       "--log-dir", dir.path.string(), (dir.path / "keys.ksx").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> hotkeys;
  std::vector<int64_t> clicks;
  for (const auto& l : ReadTrace(trace)) {
    if (l["op"] == "hotkey")
      hotkeys.push_back(l["action"].get<std::string>() + " " + l["key"].get<std::string>() + " " + l["id"].dump());
    if (l["op"] == "mouse") clicks.push_back(l["t"].get<int64_t>());
  }
  EXPECT_EQ(hotkeys, (std::vector<std::string>{"register Ctrl+F11 0", "register Shift+Ctrl+F5 1", "press Ctrl+F11 0",
                                               "press Ctrl+F11 0", "press Ctrl+F10 null", "press Shift+Ctrl+F5 1",
                                               "unregister Ctrl+F11 0", "unregister Shift+Ctrl+F5 1"}));
  ASSERT_FALSE(clicks.empty());
  // Paused from 1.5 s to 4.5 s; stopped at 7.5 s, long before the count.
  for (int64_t t : clicks) EXPECT_TRUE(t <= 1500 || t >= 4500) << t;
  EXPECT_LE(clicks.back(), 7500);
  EXPECT_GE(clicks.back(), 6500);
}

}  // namespace
}  // namespace kx::testing
