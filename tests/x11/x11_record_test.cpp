// Recording on a real X display: the hooks and kestrix-record, driven by
// XTest input made through the backend's own input.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/hooks.h"
#include "platform/input.h"
#include "platform/x11/x11_desktop.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

using platform::HookButton;
using platform::HookEvent;
using platform::HookKind;

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// kestrix-record with its output and errors in files.
struct Recording {
  pid_t pid = -1;
  std::filesystem::path out, err;

  Recording(const TempDir& dir, const std::vector<std::string>& options, const std::filesystem::path& macro)
      : out(dir.path / "record.out"), err(dir.path / "record.err") {
    std::vector<std::string> args = {KX_RECORD_BIN};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(macro.string());
    pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Recording() {
    if (pid > 0) WaitFor(pid, 5000);
  }
  // Waits until the hooks are on.
  bool Started() {
    for (int i = 0; i < 200; ++i) {
      if (ReadAll(err).find("recording") != std::string::npos) return true;
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      usleep(25000);
    }
    return false;
  }
  int Stop() {
    kill(pid, SIGINT);
    const int code = WaitFor(pid, 10000);
    pid = -1;
    return code;
  }
  int Wait() {
    const int code = WaitFor(pid, 20000);
    pid = -1;
    return code;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> v;
    std::istringstream in(ReadAll(out));
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
};

std::string F4(int v) {
  return document::FormatField4(v);
}
std::string At(int x, int y) {
  return F4(x) + "," + F4(y);
}

// The step lines of one list of a macro file, as UTF-8.
std::vector<std::string> ListOf(const std::filesystem::path& macro, document::ListKind k) {
  document::MacroDocument doc;
  EXPECT_TRUE(doc.Load(macro));
  std::vector<std::string> v;
  for (const std::string& l : doc.content.List(k)) v.push_back(text::ToUtf8(l));
  return v;
}

struct X11Record : ::testing::Test {
  void SetUp() override {
    std::string error;
    desk = x11::X11Desktop::Open("", error);
    ASSERT_TRUE(desk) << error;
  }
  void Press(uint32_t down, uint32_t up, int data = 0) {
    desk->Input().MouseEvent(down, 0, 0, data);
    desk->Input().MouseEvent(up, 0, 0, data);
  }
  std::unique_ptr<x11::X11Desktop> desk;
};

TEST_F(X11Record, WritesClicksDragsKeysAndTheWheelIntoTheMacro) {
  TempDir dir;
  Probe probe({"--title", "Record Probe", "--geometry", "600x400+200+150"});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();
  // A macro with a step of its own: the recorded lines go after it.
  auto macro = WriteMacro(dir, "rec.ksx", {{0, 5, 5, "左ｸﾘｯｸ", ""}});
  const std::vector<std::string> before = ListOf(macro, document::ListKind::Begin);

  Recording rec(dir, {"--interval", "1"}, macro);
  ASSERT_TRUE(rec.Started()) << ReadAll(rec.err);
  platform::Input& in = desk->Input();
  using namespace platform;
  const int ax = ox + 200, ay = oy + 150;  // below the probe's field and buttons
  in.SetCursorPos(ax, ay);
  Press(kMouseLeftDown, kMouseLeftUp);
  const int bx = ox + 300, by = oy + 200;
  in.SetCursorPos(bx, by);
  Press(kMouseLeftDown, kMouseLeftUp);
  Press(kMouseLeftDown, kMouseLeftUp);
  const int cx = ox + 100, cy = oy + 300;
  in.SetCursorPos(cx, cy);
  in.MouseEvent(kMouseLeftDown, 0, 0, 0);
  in.SetCursorPos(cx + 10, cy);
  in.MouseEvent(kMouseLeftUp, 0, 0, 0);
  in.PostChar("Hi, you.");
  const int dx = ox + 400, dy = oy + 250;
  in.SetCursorPos(dx, dy);
  in.MouseEvent(kMouseWheel, 0, 0, -120);

  // Nothing is taken from the window the input goes to.
  std::string typed;
  for (int i = 0; i < 8; ++i) {
    const Json c = probe.Next("char");
    ASSERT_FALSE(c.is_null()) << probe.Seen();
    typed += c["text"].get<std::string>();
  }
  EXPECT_EQ(typed, "Hi, you.");
  const Json wheel = probe.Next([](const Json& j) { return j.value("event", "") == "click" && j["button"] == 5; });
  ASSERT_FALSE(wheel.is_null()) << probe.Seen();
  EXPECT_EQ(wheel["root_x"], dx);

  ASSERT_EQ(rec.Stop(), 0) << ReadAll(rec.err);
  const std::vector<std::string> want = {
      "0001," + At(ax, ay) + ",左ｸﾘｯｸ,",         "0001," + At(bx, by) + ",Ｗｸﾘｯｸ,",
      "0001," + At(cx, cy) + ",ﾄﾞﾗｯｸﾞ,",         "0001," + At(cx + 10, cy) + ",ﾄﾞﾛｯﾌﾟ,",
      "0001,0000,0000,ｷｰOnly,+hi{,}{SPACE}you.", "0001," + At(dx, dy) + ",MWheel,-120",
  };
  EXPECT_EQ(rec.Lines(), want) << ReadAll(rec.err);
  std::vector<std::string> list = before;
  list.insert(list.end(), want.begin(), want.end());
  EXPECT_EQ(ListOf(macro, document::ListKind::Begin), list);
}

TEST_F(X11Record, MouseOnlyMeasuresWaitsAndEndsAfterItsDuration) {
  TempDir dir;
  Probe probe({"--title", "Record Probe 2", "--geometry", "400x300+300+200"});
  ASSERT_FALSE(probe.Ready().is_null());
  const int x = probe.X() + 200, y = probe.Y() + 200;
  const auto macro = dir.path / "new.ksx";  // created by the recording

  Recording rec(dir, {"--what", "mouse", "--list", "end", "--duration", "4"}, macro);
  ASSERT_TRUE(rec.Started()) << ReadAll(rec.err);
  const auto begun = std::chrono::steady_clock::now();
  // 1.7 s after the start the counter shows 1 (1.2 to 2.199 s).
  std::this_thread::sleep_until(begun + std::chrono::milliseconds(1700));
  desk->Input().SetCursorPos(x, y);
  Press(platform::kMouseRightDown, platform::kMouseRightUp);
  desk->Input().PostChar("ab");
  Press(platform::kMouseXDown, platform::kMouseXUp, 1);
  ASSERT_FALSE(probe.Next([](const Json& j) { return j.value("event", "") == "click" && j["button"] == 8; }).is_null())
      << probe.Seen();

  ASSERT_EQ(rec.Wait(), 0) << ReadAll(rec.err);
  const std::vector<std::string> want = {"0001," + At(x, y) + ",右ｸﾘｯｸ,", "0000," + At(x, y) + ",戻ｸﾘｯｸ,"};
  EXPECT_EQ(rec.Lines(), want) << ReadAll(rec.err);
  EXPECT_EQ(ListOf(macro, document::ListKind::End), want);
  EXPECT_TRUE(ListOf(macro, document::ListKind::Begin).empty());
}

// --simulate records a scenario's events in virtual time; the exit codes.
TEST(X11RecordSimulated, RecordsScenarioEventsAndSaysWhatWentWrong) {
  TempDir dir;
  const auto scenario = dir.path / "input.json";
  std::ofstream(scenario) << R"({"events": [
      {"at": 3200, "button": "left", "down": true, "x": 120, "y": 450},
      {"at": 3250, "button": "left", "down": false, "x": 120, "y": 450},
      {"at": 4000, "key": 16}, {"at": 4010, "key": 65}, {"at": 4020, "key": 16, "down": false},
      {"at": 9000, "wheel": -120, "x": 300, "y": 200}]})";
  auto macro = WriteMacro(dir, "sim.ksx", {});
  {
    Recording rec(dir, {"--simulate", scenario.string(), "--list", "repeat", "--duration", "8"}, macro);
    ASSERT_EQ(rec.Wait(), 0) << ReadAll(rec.err);
    const std::vector<std::string> want = {"0003,0120,0450,左ｸﾘｯｸ,", "0000,0000,0000,ｷｰOnly,+a"};
    EXPECT_EQ(rec.Lines(), want);
    EXPECT_EQ(ListOf(macro, document::ListKind::Repeat), want);
  }
  {
    std::ofstream(dir.path / "bad.ksx") << "not a macro\r\n";
    Recording rec(dir, {"--simulate", scenario.string()}, dir.path / "bad.ksx");
    EXPECT_EQ(rec.Wait(), 1);
    EXPECT_EQ(ReadAll(dir.path / "bad.ksx"), "not a macro\r\n");
  }
  const std::vector<std::vector<std::string>> misuse = {
      {"--what", "both"}, {"--interval", "-1"}, {"--list", "middle"}, {"--duration", "x"}, {"--simulate"}};
  for (const auto& options : misuse) {
    Recording rec(dir, options, dir.path / "never.ksx");
    EXPECT_EQ(rec.Wait(), 2) << options[0];
    EXPECT_FALSE(std::filesystem::exists(dir.path / "never.ksx"));
  }
  {
    std::ofstream(dir.path / "broken.json") << "{";
    Recording rec(dir, {"--simulate", (dir.path / "broken.json").string()}, dir.path / "never.ksx");
    EXPECT_EQ(rec.Wait(), 2);
  }
}

TEST_F(X11Record, HooksNameKeysAsAJapaneseKeyboardDoes) {
  Probe probe({"--title", "Hook Probe", "--geometry", "300x200+100+100"});
  ASSERT_FALSE(probe.Ready().is_null());
  std::vector<HookEvent> seen;
  platform::Hooks& hooks = desk->Hooks();
  ASSERT_TRUE(hooks.Start(platform::kHookMouse | platform::kHookKeyboard, [&seen](const HookEvent& e) {
    seen.push_back(e);
  })) << hooks.Error();
  EXPECT_TRUE(hooks.Active());
  platform::Input& in = desk->Input();
  using namespace platform;
  in.PostChar("a;:");
  in.KeyEvent(kVkReturn, 0, 0);
  in.KeyEvent(kVkReturn, 0, kKeyUp);
  in.KeyEvent(0x74, 0, 0);  // F5
  in.KeyEvent(0x74, 0, kKeyUp);
  in.KeyEvent(kVkControl, 0, kKeyExtended);  // right Ctrl held over c
  in.KeyEvent('C', 0, 0);
  in.KeyEvent('C', 0, kKeyUp);
  in.KeyEvent(kVkControl, 0, kKeyExtended | kKeyUp);
  // Keypad 1: End with Num Lock off, the digit with it on.
  in.KeyEvent(0x61, 0, 0);
  in.KeyEvent(0x61, 0, kKeyUp);
  const bool numLockWasOn = (in.KeyState(0x90) & 1) != 0;
  in.KeyEvent(0x90, 0, 0);
  in.KeyEvent(0x90, 0, kKeyUp);
  in.KeyEvent(0x61, 0, 0);
  in.KeyEvent(0x61, 0, kKeyUp);
  in.KeyEvent(0x90, 0, 0);
  in.KeyEvent(0x90, 0, kKeyUp);
  const int px = probe.X() + 150, py = probe.Y() + 150;
  in.SetCursorPos(px, py);
  Press(kMouseLeftDown, kMouseLeftUp);
  in.MouseEvent(kMouseWheel, 0, 0, 120);
  Press(kMouseXDown, kMouseXUp, 2);
  ASSERT_FALSE(probe.Next([](const Json& j) { return j.value("event", "") == "click" && j["button"] == 9; }).is_null())
      << probe.Seen();
  hooks.Stop();
  EXPECT_FALSE(hooks.Active());
  ASSERT_FALSE(numLockWasOn) << "Xvfb starts with Num Lock off";

  // Compare in a compact form: "vk[+s][+c]" for keys, "kind button x,y delta" for the mouse.
  auto compact = [](const HookEvent& e) {
    std::string s;
    if (e.kind == HookKind::KeyDown) {
      s = "k" + std::to_string(e.vk);
    } else {
      s = e.kind == HookKind::Wheel        ? "wheel" + std::to_string(e.wheelDelta)
          : e.kind == HookKind::ButtonDown ? "down" + std::to_string(static_cast<int>(e.button))
                                           : "up" + std::to_string(static_cast<int>(e.button));
      s += "@" + std::to_string(e.x) + "," + std::to_string(e.y);
    }
    if (e.shift) s += "+s";
    if (e.ctrl) s += "+c";
    if (e.alt) s += "+a";
    return s;
  };
  std::vector<std::string> got;
  for (const HookEvent& e : seen) {
    got.push_back(compact(e));
    EXPECT_GE(e.ageMs, 0);
    EXPECT_LT(e.ageMs, 5000);
  }
  const std::string at = "@" + std::to_string(px) + "," + std::to_string(py);
  const std::vector<std::string> expected = {
      "k65",  "k187", "k160", "k187+s",     "k13",      "k116",          "k163",       "k67+c",    "k35",
      "k144", "k97",  "k144", "down0" + at, "up0" + at, "wheel120" + at, "down4" + at, "up4" + at,
  };
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kx::x11test
