// Power, sound, volume and speech steps played by kestrix-play on the
// simulated desktop, and the power companion's reading of its argument.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "apps/play_runner.h"
#include "apps/power_companion.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "player/sim_rig.h"
#include "sim_play.h"
#include "text/cp932.h"

namespace kx::testing {
namespace {

using nlohmann::json;

struct Played {
  std::vector<json> lines;
  std::vector<json> Ops(const std::string& op) const {
    std::vector<json> out;
    for (const json& l : lines)
      if (l["op"] == op) out.push_back(l);
    return out;
  }
  // The ops of the machine's services in order, as short texts.
  std::vector<std::string> Services() const {
    std::vector<std::string> out;
    for (const json& l : lines) {
      const std::string op = l["op"];
      if (op == "power")
        out.push_back("power " + l["action"].get<std::string>() +
                      (l.contains("argument") ? " " + l["argument"].get<std::string>() : ""));
      else if (op == "volume")
        out.push_back("volume " + std::to_string(l["level"].get<int>()));
      else if (op == "sound")
        out.push_back(std::string("sound ") + (l["played"].get<bool>() ? "played" : "missing"));
      else if (op == "display")
        out.push_back("display " + l["mode"].get<std::string>() + " " + l["result"].get<std::string>());
      else if (op == "dialog")
        out.push_back("ask " + l["text"].get<std::string>() + " " + l["result"].get<std::string>());
      else if (op == "wallpaper")
        out.push_back("wallpaper " + l["path"].get<std::string>() + "|" + l["placement"].get<std::string>());
      else if (op == "var" && l["name"].get<std::string>().rfind("$wp", 0) == 0)
        out.push_back(l["name"].get<std::string>() + "=" + l["value"].get<std::string>());
      else if (op == "speech")
        out.push_back(
            "speech " + l["action"].get<std::string>() +
            (l.contains("text") ? " " + l["text"].get<std::string>() + "|" + l["voice"].get<std::string>() : ""));
    }
    return out;
  }
  int64_t TimeOf(const std::string& op) const {
    for (const json& l : lines)
      if (l["op"] == op) return l["t"].get<int64_t>();
    return -1;
  }
};

using Item = SimStep;

Played Play(const std::vector<Item>& steps, const std::string& scenarioJson = "{}") {
  return {PlaySimulated(steps, scenarioJson)};
}

using Ops = std::vector<std::string>;

TEST(SystemPlay, PowerSteps) {
  struct Case {
    Item step;
    Ops ops;
  } cases[] = {
      {{"再起動", ""}, {"power reboot"}},
      {{"終　了", ""}, {"power poweroff"}},
      {{"強　制", ""}, {"power logoff"}},
      {{"ｸｲｯｸＲ", ""}, {}},
      {{"ｽﾀﾝﾊﾞｲ", ""}, {"power companion ｽﾀﾝﾊﾞｲ,"}},
      {{"休　止", "毎日,7:00:00"}, {"power companion 休止,毎日,7:00:00"}},
      {{"ｽﾀﾝﾊﾞｲ", "2027/01/02,23:30:00"}, {"power companion ｽﾀﾝﾊﾞｲ,2027/01/02,23:30:00"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Play({c.step}).Services(), c.ops) << c.step.tag;
  // The wake-up option is expanded.
  EXPECT_EQ(Play({{"定　義", "$t$,6:45:00"}, {"ｽﾀﾝﾊﾞｲ", "毎日,$t$"}}).Services(),
            Ops{"power companion ｽﾀﾝﾊﾞｲ,毎日,6:45:00"});
}

TEST(SystemPlay, VolumeLevelsAndOutOfRange) {
  struct Case {
    const char* param;
    Ops ops;
  } cases[] = {
      {"0", {"volume 0"}},
      {"1", {"volume 3276"}},
      {"10", {"volume 32767"}},
      {"20", {"volume 65535"}},
      {"21", {}},
      {"-1", {}},
      {"", {}},
      {"abc", {}},
      {"2.5", {}},
      {"99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Play({{"音　量", c.param}}).Services(), c.ops) << c.param;
}

TEST(SystemPlay, SoundFiles) {
  TempDir dir;
  const auto wav = dir.path / "chime.wav";
  std::ofstream(wav) << "RIFF";
  const Played r =
      Play({{"音　声", wav.string()}, {"音　声", (dir.path / "none.wav").string()}, {"音　声", ""}, {"音　量", "20"}});
  EXPECT_EQ(r.Services(), (Ops{"sound played", "sound missing", "volume 65535"}));
  EXPECT_EQ(r.Ops("sound")[0]["path"], wav.string());
  // "\\" in the path is read as "/".
  const Played back = Play({{"音　声", dir.path.string() + "\\chime.wav"}});
  EXPECT_EQ(back.Services(), Ops{"sound played"});
  EXPECT_EQ(back.Ops("sound")[0]["path"], wav.string());
}

TEST(SystemPlay, SpeechPausesPlaybackUntilItsEnd) {
  const std::string scenario = R"({"speech": {"voices": ["Japanese", "English"], "msPerChar": 100}})";
  // A second speech step waits for the first; the step after them comes
  // once both have been spoken (3 + 2 characters of 100 ms).
  const Played r = Play({{"ｽﾋﾟｰﾁ ", "あいう;English"}, {"ｽﾋﾟｰﾁ ", "ab;"}, {"音　量", "0"}}, scenario);
  EXPECT_EQ(r.Services(), (Ops{"speech speak あいう|English", "speech end",
                               "speech speak ab|Adult Female #1 Japanese (L&H)", "speech end", "volume 0"}));
  const auto speech = r.Ops("speech");
  ASSERT_EQ(speech.size(), 4u);
  EXPECT_GE(speech[1]["t"].get<int64_t>() - speech[0]["t"].get<int64_t>(), 300);
  EXPECT_GE(speech[3]["t"].get<int64_t>() - speech[2]["t"].get<int64_t>(), 200);
  EXPECT_GE(r.TimeOf("volume"), speech[3]["t"].get<int64_t>());
}

TEST(SystemPlay, SpeechFromAFile) {
  TempDir dir;
  const auto file = dir.path / "text.txt";
  std::ofstream(file, std::ios::binary) << text::ToCp932("一行目\r\n二行目\r\n");
  struct Case {
    std::string param;
    Ops ops;
  } cases[] = {
      {"FILE:" + file.string() + ";Japanese", {"speech speak 一行目\r\n二行目\r\n|Japanese", "speech end"}},
      {"file:" + (dir.path / "none.txt").string() + ";Japanese", {}},
      {"file:" + dir.path.string() + "\\text.txt;Japanese",
       {"speech speak 一行目\r\n二行目\r\n|Japanese", "speech end"}},
      {";Japanese", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Play({{"ｽﾋﾟｰﾁ ", c.param}}, R"({"speech": {"voices": ["Japanese"]}})").Services(), c.ops) << c.param;
}

TEST(SystemPlay, DisplayModeChangeAndTheRestartQuestion) {
  const std::string modes = R"("display_modes": ["1920x1080x32x60", "1024x768x32x60", "1024x768x32x75"])";
  const std::string restart = "再起動が必要です。再起動しますか？";
  struct Case {
    const char* what;
    std::string param, scenario;
    Ops ops;
  } cases[] = {
      {"offered", "1024x768x32x75", "{" + modes + "}", {"display 1024x768x32x75 changed", "volume 0"}},
      {"not offered", "1024x768x16x60", "{" + modes + "}", {"volume 0"}},
      {"not a mode text", "1024x768", "{" + modes + "}", {"volume 0"}},
      {"the default mode is the screen's",
       "800x600x32x60",
       R"({"screen": {"width": 800, "height": 600}})",
       {"display 800x600x32x60 changed", "volume 0"}},
      {"restart declined: playback goes on",
       "1024x768x32x60",
       "{" + modes + R"(, "display_restart": true, "dialogs": [{"button": "abort"}]})",
       {"display 1024x768x32x60 restart", "ask " + restart + " abort", "volume 0"}},
      {"restart accepted: playback stops, the machine restarts",
       "1024x768x32x60",
       "{" + modes + R"(, "display_restart": true, "dialogs": [{"button": "ok"}]})",
       {"display 1024x768x32x60 restart", "ask " + restart + " ok", "power reboot"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Play({{"解像度", c.param}, {"音　量", "0"}}, c.scenario).Services(), c.ops) << c.what;
}

TEST(SystemPlay, WallpaperPlacementsAndClearing) {
  TempDir dir;
  const std::string pic = (dir.path / "pic.png").string();
  std::ofstream(pic) << "png";
  // The desktop settings are read back from the registry store after the step.
  const std::string key = "HKEY_CURRENT_USER,Control Panel\\desktop,";
  struct Case {
    std::string param;
    Ops ops;
  } cases[] = {
      {pic + ",並べて表示", {"wallpaper " + pic + "|tile", "$wpT$=1", "$wpS$=0"}},
      {pic + ",拡大して表示", {"wallpaper " + pic + "|stretch", "$wpT$=0", "$wpS$=2"}},
      {pic + ",中央に表示", {"wallpaper " + pic + "|centre", "$wpT$=0", "$wpS$=0"}},
      {pic, {"wallpaper " + pic + "|centre", "$wpT$=0", "$wpS$=0"}},
      {dir.path.string() + "\\pic.png,並べて表示", {"wallpaper " + pic + "|tile", "$wpT$=1", "$wpS$=0"}},
      // No picture: the wallpaper goes, the stored placement stays as it was.
      {",並べて表示", {"wallpaper |centre", "$wpT$=-", "$wpS$=-"}},
      {(dir.path / "none.png").string() + ",並べて表示", {"wallpaper |centre", "$wpT$=-", "$wpS$=-"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Play({{"壁　紙", c.param},
                    {"Reg   ", key + "TileWallpaper,-,$wpT$"},
                    {"Reg   ", key + "WallpaperStyle,-,$wpS$"}})
                  .Services(),
              c.ops)
        << c.param;
}

TEST(PowerCompanion, ReadsTheWakeUpOption) {
  // 2026-12-13 10:00:00 local time.
  platform::WallTime now{};
  now.year = 2026;
  now.month = 12;
  now.day = 13;
  now.hour = 10;
  struct Case {
    const char* argument;  // UTF-8
    bool ok, hibernate;
    int64_t wake;
  } cases[] = {
      {"ｽﾀﾝﾊﾞｲ,", true, false, 0},
      {"休止,", true, true, 0},
      {"休止,毎日,11:30:00", true, true, 5400},
      {"ｽﾀﾝﾊﾞｲ,毎日,9:00:00", true, false, 23 * 3600},  // passed today: tomorrow
      {"ｽﾀﾝﾊﾞｲ,2026/12/14,10:00:01", true, false, 86401},
      {"ｽﾀﾝﾊﾞｲ,2026/12/13,9:00:00", false, false, 0},  // in the past
      {"ｽﾀﾝﾊﾞｲ,毎日", false, false, 0},
      {"ｽﾀﾝﾊﾞｲ,tomorrow,7:00", false, false, 0},
      {"再起動,", false, false, 0},
      {"ｽﾀﾝﾊﾞｲ", false, false, 0},
  };
  for (const Case& c : cases) {
    apps::PowerRequest req;
    std::string error;
    EXPECT_EQ(apps::ParsePowerRequest(text::ToCp932(c.argument), now, req, error), c.ok) << c.argument;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.argument;
      continue;
    }
    EXPECT_EQ(req.hibernate, c.hibernate) << c.argument;
    EXPECT_EQ(req.wakeInSeconds, c.wake) << c.argument;
  }
}

// The workbook step plays wherever the program runs: a .csv cell read into a
// variable, its size counted, a cell written and saved when the run ends.
TEST(SystemPlay, WorkbookStepsReadCountAndWrite) {
  TempDir dir;
  const std::string csv = (dir.path / "book.csv").string();
  std::ofstream(csv, std::ios::binary) << "a,b\r\n1,2\r\n";
  const Played p = Play({{"Excel ", "read," + csv + ",,2,2,$v$"},
                         {"Excel ", "rows_count," + csv + ",,1,1,$rows$"},
                         {"Excel ", "write," + csv + ",,1,1,x"}});
  std::vector<std::string> vars;
  for (const json& l : p.Ops("var")) vars.push_back(l["name"].get<std::string>() + "=" + l["value"].get<std::string>());
  EXPECT_EQ(vars, (Ops{"$v$=2", "$rows$=2"}));
  std::ifstream in(csv, std::ios::binary);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.substr(0, 3), "x,b");
}

}  // namespace
}  // namespace kx::testing
