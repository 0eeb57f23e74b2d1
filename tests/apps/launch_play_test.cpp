// "起　動", "開　く" and "Uninst" played by kestrix-play on the simulated
// desktop: the trace shows which calls were asked of the desktop, in which
// order, with which show command, folder and account.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "apps/play_runner.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "platform/command_output.h"
#include "player/sim_rig.h"
#include "windows/string_cipher.h"

namespace kx::testing {
namespace {

using nlohmann::json;

struct Played {
  std::vector<json> lines;
  std::string text;  // the whole trace
  std::vector<json> Ops(const std::string& op) const {
    std::vector<json> out;
    for (const json& l : lines)
      if (l["op"] == op) out.push_back(l);
    return out;
  }
  // The calls asked of the desktop, as "call target|folder|show" texts.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const json& l : Ops("launch")) {
      std::string s = l["call"].get<std::string>() + " " + l["target"].get<std::string>();
      if (l.contains("folder")) s += "|" + l["folder"].get<std::string>();
      s += "|" + std::to_string(l["show"].get<int>());
      if (l["call"] == "runAs") s += "|" + l["user"].get<std::string>() + "@" + l["domain"].get<std::string>();
      out.push_back(s);
    }
    return out;
  }
  std::vector<std::string> ErrorCodes() const {
    std::vector<std::string> out;
    for (const json& l : Ops("var"))
      if (l["name"] == "!ERROR_CODE!") out.push_back(l["value"]);
    return out;
  }
};

struct Item {
  std::string tag, param;  // UTF-8
  int wait = 0;            // seconds
};

// Plays the steps, then a label step.
Played Play(const std::vector<Item>& steps, const std::string& scenarioJson, const std::string& startStopKey = "") {
  TempDir dir;
  document::MacroDocument doc;
  doc.content.settings.startStopHotkey = startStopKey;
  auto& begin = doc.content.List(document::ListKind::Begin);
  for (const Item& i : steps) begin.push_back(Step(i.wait, 0, 0, i.tag, i.param));
  begin.push_back(Step(0, 0, 0, "ﾗﾍﾞﾙ  ", "after"));
  const auto macro = dir.path / "m.ksx";
  EXPECT_TRUE(doc.Save(macro, false));
  const auto scenario = dir.path / "s.json";
  std::ofstream(scenario) << scenarioJson;
  const auto trace = dir.path / "t.jsonl";
  std::ostringstream out, err;
  std::vector<std::string> args{"--trace", trace.string(), "--log-dir", dir.path.string(), macro.string()};
  // Without a scenario the steps act on the real machine.
  if (!scenarioJson.empty()) args.insert(args.begin(), {"--simulate", scenario.string()});
  EXPECT_EQ(apps::RunPlay(args, out, err), 0) << err.str();
  Played r;
  std::ifstream f(trace);
  for (std::string l; std::getline(f, l);) {
    r.text += l + "\n";
    r.lines.push_back(json::parse(l));
  }
  return r;
}

const std::string kLaunch = "起　動";
const std::string kOpen = "開　く";
const std::string kUninst = "Uninst";

std::string Cipher(const std::string& utf8) {
  return windows::StringCipher::Encrypt(text::ToCp932(utf8));
}

TEST(LaunchPlay, OrderOfCallsByLetterAndFolder) {
  const std::string pw = Cipher("pa55");
  struct Case {
    const char* what;
    std::string param;
    std::string refuse;  // the scenario's "refuse" list
    std::vector<std::string> calls;
  } cases[] = {
      {"one field", "/usr/bin/prog -a", "[]", {"plain /usr/bin/prog -a|5"}},
      {"one field, plain refused",
       "/opt/app/prog -a",
       R"(["plain"])",
       {"plain /opt/app/prog -a|5", "shell /opt/app/prog -a|/opt/app|5"}},
      {"comma escape, x, no folder", "/opt/a!COMMA!b/prog,x,", "[]", {"plain /opt/a,b/prog|3"}},
      {"no folder: plain, then shell in the program's folder",
       "/opt/app/prog,n,",
       R"(["plain"])",
       {"plain /opt/app/prog|6", "shell /opt/app/prog|/opt/app|6"}},
      {"folder: shell first", "prog a,r,/work", "[]", {"shell prog a|/work|1"}},
      {"folder: shell refused, plain without the folder",
       "prog a,X,/work",
       R"(["shell"])",
       {"shell prog a|/work|3", "plain prog a|3"}},
      {"e with a folder: plain only", "prog,e,/work", R"(["plain"])", {"plain prog|1"}},
      {"E without a folder: shell only", "/opt/app/prog,E,", R"(["shell"])", {"shell /opt/app/prog|/opt/app|1"}},
      {"unknown letter: the whole text as one field", "prog,q,/work", "[]", {"plain prog,q,/work|5"}},
      {"two fields", "prog,x", "[]", {"plain prog|3"}},
      {"five fields, empty user", "prog,x,/work,," + pw, "[]", {"shell prog|/work|3"}},
      {"five fields, empty password", "prog,x,/work,alice,", "[]", {"shell prog|/work|3"}},
      {"run-as, x", "prog,x,/work,alice," + pw, "[]", {"runAs prog|/work|3|alice@CORP"}},
      {"run-as compares the letter as written", "prog,X,/work,alice," + pw, "[]", {"runAs prog|/work|1|alice@CORP"}},
      {"run-as, n, domain, no folder", "prog,n,,alice," + pw + ",OTHER", "[]", {"runAs prog||6|alice@OTHER"}},
      {"run-as with seven fields takes the own domain",
       "prog,n,,alice," + pw + ",OTHER,z",
       "[]",
       {"runAs prog||6|alice@CORP"}},
      {"run-as refused: nothing else", "prog,x,/work,alice," + pw, R"(["runAs"])", {"runAs prog|/work|3|alice@CORP"}},
      {"undecryptable password: nothing", "prog,x,/work,alice,abc", "[]", {}},
      {"empty parameter", "", "[]", {}},
  };
  for (const Case& c : cases) {
    const Played r =
        Play({{kLaunch, c.param}}, R"({"system": {"domain": "CORP"}, "process": {"refuse": )" + c.refuse + "}}");
    EXPECT_EQ(r.Calls(), c.calls) << c.what;
    EXPECT_EQ(r.text.find("pa55"), std::string::npos) << c.what;
  }
}

TEST(LaunchPlay, StartStopKeyIsSuspendedAroundTheCallsOnEveryPath) {
  // The start/stop key is given up before the first call and taken again
  // after the last, whichever calls fail; playback goes on afterwards.
  for (const char* refuse : {"[]", R"(["plain", "shell"])", R"(["runAs"])"}) {
    const std::vector<std::string> params = {"/opt/app/prog,x,", "prog,r,/work", "prog,x,,alice," + Cipher("pw")};
    for (const std::string& param : params) {
      const Played r =
          Play({{kLaunch, param}}, R"({"process": {"refuse": )" + std::string(refuse) + "}}", "Ctrl+Shift+F5");
      std::vector<std::string> seen;
      for (const json& l : r.lines) {
        if (l["op"] == "hotkey" && l["id"] == 1) seen.push_back(l["action"]);
        if (l["op"] == "launch") seen.push_back("launch");
      }
      ASSERT_GE(seen.size(), 4u) << param << refuse;
      EXPECT_EQ(seen[0], "register");
      EXPECT_EQ(seen[1], "unregister");
      size_t i = 2;
      while (i < seen.size() && seen[i] == "launch") ++i;
      EXPECT_GT(i, 2u) << param << refuse;
      ASSERT_LT(i, seen.size()) << param << refuse;
      EXPECT_EQ(seen[i], "register") << param << refuse;
      const std::vector<std::string> labels = [&] {
        std::vector<std::string> out;
        for (const json& l : r.Ops("log"))
          if (l["line"].get<std::string>().find("ﾗﾍﾞﾙ") != std::string::npos) out.push_back(l["line"]);
        return out;
      }();
      EXPECT_EQ(labels.size(), 1u) << param << refuse;  // the label step after the launch ran
    }
  }
}

TEST(LaunchPlay, RunAsChecksTheDecryptedPassword) {
  const std::string scenario = R"({"process": {"accounts": [{"user": "alice", "password": "日本pa55"}]}})";
  Played ok = Play({{kLaunch, "prog,r,,alice," + Cipher("日本pa55")}}, scenario);
  ASSERT_EQ(ok.Ops("launch").size(), 1u);
  EXPECT_EQ(ok.Ops("launch")[0]["result"], "started");
  Played wrong = Play({{kLaunch, "prog,r,,alice," + Cipher("pa56")}}, scenario);
  ASSERT_EQ(wrong.Ops("launch").size(), 1u);
  EXPECT_EQ(wrong.Ops("launch")[0]["result"], "refused");
}

TEST(LaunchPlay, WindowLetterAppliesToTheStartedProgramsFirstWindow) {
  // The first program started gets the process id 5001; its window appears
  // 1 s later, after a window of another program.
  const std::string scenario = R"({"events": [
      {"at": 500, "open": {"title": "Other", "class": "O", "pid": 77}},
      {"at": 1000, "open": {"title": "Mine", "class": "M", "pid": 5001}}]})";
  struct Case {
    const char* param;
    const char* action;  // "" none
  } cases[] = {{"prog,x,", "maximize"}, {"prog,n,", "minimize"}, {"prog,r,", ""}, {"prog", ""}};
  for (const Case& c : cases) {
    const Played r = Play({{kLaunch, c.param, 3}}, scenario);
    std::vector<std::string> acted;
    for (const json& w : r.Ops("window"))
      acted.push_back(w["action"].get<std::string>() + " " + w["title"].get<std::string>());
    if (*c.action)
      EXPECT_EQ(acted, std::vector<std::string>{std::string(c.action) + " Mine"}) << c.param;
    else
      EXPECT_TRUE(acted.empty()) << c.param;
  }
}

TEST(LaunchPlay, OpenSetsErrorCode) {
  TempDir dir;
  const std::string path = dir.path.string();
  struct Case {
    std::string param;
    std::string refuse;
    std::vector<std::string> opens;  // "path|parameters|show"
    std::vector<std::string> codes;
  } cases[] = {
      {path + "/missing.txt,-a,x", "[]", {}, {"ERROR_HIRAKU_EXISTS"}},
      {path + ",-a -b,X", "[]", {path + "|-a -b|3"}, {"SUCCESS_HIRAKU"}},
      {path + ",,n", "[]", {path + "||6"}, {"SUCCESS_HIRAKU"}},
      {path, "[]", {path + "||1"}, {"SUCCESS_HIRAKU"}},
      {path + ",a!COMMA!b,q", R"(["open"])", {path + "|a,b|1"}, {"ERROR_HIRAKU_EXECUTE"}},
      {"https://example.org/,,r", "[]", {"https://example.org/||1"}, {"SUCCESS_HIRAKU"}},
      // "\\" in a path is read as "/".
      {dir.path.parent_path().string() + "\\" + dir.path.filename().string() + ",,r",
       "[]",
       {path + "||1"},
       {"SUCCESS_HIRAKU"}},
      {"", "[]", {}, {}},
  };
  for (const Case& c : cases) {
    const Played r = Play({{kOpen, c.param}}, R"({"process": {"refuse": )" + c.refuse + "}}");
    std::vector<std::string> opens;
    for (const json& o : r.Ops("open"))
      opens.push_back(o["path"].get<std::string>() + "|" + o["parameters"].get<std::string>() + "|" +
                      std::to_string(o["show"].get<int>()));
    EXPECT_EQ(opens, c.opens) << c.param;
    EXPECT_EQ(r.ErrorCodes(), c.codes) << c.param;
  }
}

TEST(LaunchPlay, UninstallRunsTheRegisteredCommand) {
  const std::string scenario = R"({"system": {"domain": "CORP"}, "registry": [
      "Windows Registry Editor Version 5.00",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{B}]",
      "\"DisplayName\"=\"Suite\"",
      "\"UninstallString\"=\"MsiExec.exe /I{1234}\"",
      "\"ModifyPath\"=\"MsiExec.exe /I{1234}\"",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{C}]",
      "\"DisplayName\"=\"Tool\"",
      "\"UninstallString\"=\"MsiExec.exe /I{77} /q\"",
      "\"ModifyPath\"=\"/opt/tool/setup --modify\"",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{D}]",
      "\"DisplayName\"=\"Tool\"",
      "\"UninstallString\"=\"/opt/second/remove\""]})";
  const std::string pw = Cipher("pa55");
  struct Case {
    std::string param;
    std::vector<std::string> calls;
  } cases[] = {
      {"Suite,削除", {"plain MsiExec.exe /X{1234}|5"}},
      {"Suite,変更", {"plain MsiExec.exe /I{1234}|5"}},
      {"Suite,変更と削除", {"plain MsiExec.exe /I{1234}|5"}},
      {"Tool,削除", {"plain MsiExec.exe /I{77} /q|5"}},  // the commands differ: no change
      {"Tool,変更", {"plain /opt/tool/setup --modify|5"}},
      {"tool,削除", {}},  // the name is compared exactly
      {"Suite", {}},
      {"Suite,削除,alice," + pw, {"runAs MsiExec.exe /X{1234}||1|alice@CORP"}},
      {"Suite,削除,alice,abc", {}},  // undecryptable password
  };
  for (const Case& c : cases) {
    const Played r = Play({{kUninst, c.param}}, scenario);
    EXPECT_EQ(r.Calls(), c.calls) << c.param;
  }
}

// The lines of `file` once they include one starting with `last` (empty
// after 10 s).
std::vector<std::string> WaitForLines(const std::filesystem::path& file, const std::string& last) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream f(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    for (const std::string& l : lines)
      if (l.rfind(last, 0) == 0) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// kestrix-play plays on a real desktop only with an X display: ctest runs
// these under scripts/xvfb-session.sh (label x11).
bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

TEST(LaunchPlayReal, LaunchWithArgumentsStartsTheProgramInTheWorkingFolder) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TempDir dir;
  const auto work = dir.path / "作業 folder";
  std::filesystem::create_directories(work);
  const auto out = dir.path / "argv.txt";
  const std::string probe = std::string(KX_PROBE_DIR) + "/kx_argv_probe";
  // A comma in an argument is written as the escape.
  Play({{kLaunch, probe + " '" + out.string() + "' one 'two three' a!COMMA!b,r," + work.string()}}, "");
  const std::vector<std::string> lines = WaitForLines(out, "cwd=");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"one", "two three", "a,b", "cwd=" + work.string()}));
}

TEST(LaunchPlayReal, RunAsStartsTheProgramAsTheTestAccount) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  if (geteuid() != 0 || !getpwnam("kxtest")) GTEST_SKIP() << "needs root and the account kxtest (scripts/setup.sh)";
  TempDir dir;
  chmod(dir.path.c_str(), 0777);
  const auto out = dir.path / "id.txt";
  Play({{kLaunch, "sh -c 'id -un > " + out.string() + "',r,,kxtest," + Cipher("Kx-test-0417")}}, "");
  EXPECT_EQ(WaitForLines(out, "kxtest"), std::vector<std::string>{"kxtest"});
}

// The output of a shell command line.
std::string Output(const std::string& command) {
  return CommandOutput(command);
}

TEST(LaunchPlayReal, WindowLetterAppliesToTheStartedProgramsWindow) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  struct Case {
    const char* letter;
    const char* state;  // in _NET_WM_STATE
  } cases[] = {{"x", "_NET_WM_STATE_MAXIMIZED_VERT"}, {"n", "_NET_WM_STATE_HIDDEN"}};
  for (const Case& c : cases) {
    const std::string title = std::string("kx-launch-") + c.letter;
    // The step waits 3 s before playback ends: the window appears meanwhile.
    Play({{kLaunch, std::string(KX_WINDOW_PROBE) + " --title " + title + "," + c.letter + ",", 3}}, "");
    const std::string props = Output("xprop -name " + title + " _NET_WM_STATE _NET_WM_PID 2>&1");
    EXPECT_NE(props.find(c.state), std::string::npos) << props;
    const size_t at = props.find("_NET_WM_PID(CARDINAL) = ");
    ASSERT_NE(at, std::string::npos) << props;
    const int pid = std::atoi(props.c_str() + at + 24);
    ASSERT_GT(pid, 1);
    kill(pid, SIGTERM);
  }
}

}  // namespace
}  // namespace kx::testing
