// The web and dial-up steps and their conditions, played by kestrix-play on
// the simulated desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim_play.h"

namespace kx::testing {
namespace {

using nlohmann::json;

using Item = SimStep;

// A step that leaves a mark in the trace when it runs.
Item Mark(const std::string& name, char cond = 0, const std::string& condParam = "", int maxWait = 0) {
  return {"定　義", "$" + name + "$,1", cond, condParam, maxWait};
}

struct Played {
  std::vector<json> lines;
  // The web, dial-up and mark ops in order, as short texts.
  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const json& l : lines) {
      const std::string op = l["op"];
      if (op == "navigator") {
        out.push_back("navigator " + l["url"].get<std::string>() + " " + l["option"].get<std::string>());
      } else if (op == "browser") {
        std::string s = "browser " + l["action"].get<std::string>();
        for (const char* k : {"url", "form", "element", "value"})
          if (l.contains(k)) s += " " + l[k].get<std::string>();
        out.push_back(s);
      } else if (op == "dialup") {
        std::string s = "dialup " + l["action"].get<std::string>() + " " + l["entry"].get<std::string>();
        if (l.contains("number")) s += " " + l["number"].get<std::string>() + "|" + l["user"].get<std::string>();
        out.push_back(s);
      } else if (op == "var" && l["name"].get<std::string>().rfind("$", 0) == 0) {
        out.push_back("mark " + l["name"].get<std::string>());
      }
    }
    return out;
  }
  // The log lines' texts after "] ".
  std::vector<std::string> Logs() const {
    std::vector<std::string> out;
    for (const json& l : lines)
      if (l["op"] == "log") {
        const std::string line = l["line"];
        out.push_back(line.substr(line.find("] ") + 2));
      }
    return out;
  }
  int64_t TimeOfMark(const std::string& name) const {
    for (const json& l : lines)
      if (l["op"] == "var" && l["name"] == "$" + name + "$") return l["t"].get<int64_t>();
    return -1;
  }
};

Played Play(const std::vector<Item>& steps, const std::string& scenarioJson = "{}",
            const std::vector<std::string>& options = {}) {
  return {PlaySimulated(steps, scenarioJson, options)};
}

using Ops = std::vector<std::string>;

TEST(InternetPlay, NavigatorAndUrlConditions) {
  const std::string web = R"({"web":{"pages":{"http://a.test/":{"title":"Page A"}}}})";
  // The option is "new" when given, else "0"; the conditions read the URL
  // part of the navigator's caption.
  EXPECT_EQ(Play({{"ＵＲＬ", "http://a.test/,new"},
                  Mark("s", 'S', "http://a.test/", 5),
                  Mark("t", 'T', "http://a.test/"),
                  Mark("u", 'U', "http://a.test/"),
                  Mark("t2", 'T', "http://b.test/"),
                  Mark("u2", 'U', "http://b.test/")},
                 web)
                .Ops(),
            (Ops{"navigator http://a.test/ new", "mark $s$", "mark $t$", "mark $u2$"}));
  EXPECT_EQ(Play({{"ＵＲＬ", "http://a.test/"}}, web).Ops(), Ops{"navigator http://a.test/ 0"});
  // Without a navigator window: T skips, U executes, S waits its limit.
  const Played none =
      Play({Mark("s", 'S', "http://a.test/", 2), Mark("t", 'T', "http://a.test/"), Mark("u", 'U', "http://a.test/")});
  EXPECT_EQ(none.Ops(), (Ops{"mark $s$", "mark $u$"}));
  EXPECT_GE(none.TimeOfMark("s"), 2000);
  // No navigator program: nothing is started.
  EXPECT_EQ(Play({{"ＵＲＬ", "http://a.test/"}}, R"({"web":{"navigator":false}})").Ops(), Ops{});
}

TEST(InternetPlay, RememberedBrowserAndForms) {
  const std::string web = R"({"web":{"pages":{
      "http://f.test/a,b":{"title":"F","loadMs":300,"forms":{"f1":["q","name"]}}}}})";
  const Played p = Play({{"FORM  ", "f1,文字入力,q,early"},
                         {"URL2  ", "http://f.test/a,b"},
                         Mark("ready"),
                         {"FORM  ", "f1,文字入力,q,日本語の値"},
                         {"FORM  ", "f1,文字入力,missing,x"},
                         {"FORM  ", "f1,文字入力,q"},
                         {"FORM  ", "f1,ｻﾌﾞﾐｯﾄ,,"},
                         {"URL2  ", "http://f.test/a,b"},
                         Mark("end")},
                        web);
  // FORM before any URL2 does nothing; the URL keeps its comma; the second
  // URL2 finds the remembered browser and brings it to the front; a field
  // count other than four does nothing.
  EXPECT_EQ(p.Ops(), (Ops{"browser start", "browser navigate http://f.test/a,b", "browser show", "mark $ready$",
                          "browser set f1 q 日本語の値", "browser submit f1", "browser navigate http://f.test/a,b",
                          "browser front", "browser show", "mark $end$"}));
  // Playback waits for the page.
  EXPECT_GE(p.TimeOfMark("ready"), 300);
  // A page that never gets ready: the run's time limit ends the wait.
  const Played slow = Play({{"URL2  ", "http://s.test/"}, Mark("after")},
                           R"({"web":{"pages":{"http://s.test/":{"loadMs":86400000}}}})", {"--max-time", "1000"});
  EXPECT_EQ(slow.TimeOfMark("after"), -1);
  EXPECT_LE(slow.lines.back()["t"].get<int64_t>(), 1100);
  // A browser the user closes while the page loads ends the wait at once.
  const Played closed =
      Play({{"URL2  ", "http://c.test/"}, Mark("after")},
           R"({"web":{"pages":{"http://c.test/":{"loadMs":86400000,"closedAfterMs":500}}}})", {"--max-time", "60000"});
  EXPECT_GE(closed.TimeOfMark("after"), 500);
  EXPECT_LT(closed.TimeOfMark("after"), 2000);
  // A browser an earlier run left open is taken again.
  EXPECT_EQ(Play({{"URL2  ", "http://f.test/a,b"}}, R"({"web":{"running":true}})").Ops(),
            (Ops{"browser attach", "browser navigate http://f.test/a,b", "browser front", "browser show"}));
}

TEST(InternetPlay, DialAndHangUp) {
  const std::string net = R"({"dialup":{"entries":[
      {"name":"kx","number":"0120","user":"u1","password":"p1","connectMs":1500},
      {"name":"other","number":"9"}]}})";
  const Played p = Play({{"Ｄ接続", "kx,3"},
                         Mark("up", 'I', "", 10),
                         Mark("j", 'J'),
                         Mark("k", 'K'),
                         {"Ｄ接続", "other"},
                         {"Ｄ切断", ""},
                         Mark("j2", 'J'),
                         Mark("k2", 'K'),
                         {"Ｄ接続", "kx,,0999"},
                         {"Ｄ切断", ""},
                         {"Ｄ接続", "kx,,0888,u2,p2"},
                         Mark("end")},
                        net);
  // A dial while a connection is up dials nothing; an override number keeps
  // the user name the layer holds, until one is given.
  EXPECT_EQ(p.Ops(), (Ops{"dialup dial kx 0120|u1", "mark $up$", "mark $j$", "dialup hangup kx", "mark $k2$",
                          "dialup dial kx 0999|u1", "dialup hangup kx", "dialup dial kx 0888|u2", "mark $end$"}));
  EXPECT_GE(p.TimeOfMark("up"), 1500);
  // Nothing up: the hang-up changes nothing and playback goes on; with no
  // connection service, I waits its limit and K executes.
  EXPECT_EQ(Play({{"Ｄ切断", ""}, Mark("end")}, net).Ops(), Ops{"mark $end$"});
  const Played none =
      Play({{"Ｄ接続", "kx"}, Mark("i", 'I', "", 2), Mark("k", 'K')}, R"({"dialup":{"service":false}})");
  EXPECT_EQ(none.Ops(), (Ops{"mark $i$", "mark $k$"}));
  EXPECT_GE(none.TimeOfMark("i"), 2000);
  // A dial that fails is logged, and playback goes on.
  const Played failed = Play({{"Ｄ接続", "nosuch"}, Mark("end")}, net);
  EXPECT_EQ(failed.Ops(), Ops{"mark $end$"});
  const std::vector<std::string> logs = failed.Logs();
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
    return l.rfind("機能'Ｄ接続'は実行できませんでした(", 0) == 0;
  })) << ::testing::PrintToString(logs);
  // An entry that is already up, of any name, blocks the dial.
  EXPECT_EQ(Play({{"Ｄ接続", "kx"}, Mark("j", 'J')}, R"({"dialup":{"up":["vpn"]}})").Ops(), Ops{"mark $j$"});
}

}  // namespace
}  // namespace kx::testing
