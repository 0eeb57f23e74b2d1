#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/scenario.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "text/cp932.h"
#include "windows/window_commands.h"
#include "windows/window_match.h"

namespace kx::windows {
namespace {

using platform::WindowHandle;

sim::SimWindowSpec Win(const std::string& title, const std::string& cls = "Edit", bool visible = true) {
  sim::SimWindowSpec w;
  w.title = title;
  w.className = cls;
  w.visible = visible;
  return w;
}

// A desktop of windows (top first) with the trace of window operations.
struct Desk {
  sim::SimClock clock{platform::WallTime{2026, 12, 12, 9, 0, 0, 0, 6}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimWindows wm;
  WindowCommands cmds{wm, clock};

  explicit Desk(std::vector<sim::SimWindowSpec> ws) : wm(ws, trace) {}

  // "action:title" of every window operation, in order.
  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const auto& l : trace.Lines())
      if (l["op"] == "window") out.push_back(l["action"].get<std::string>() + ":" + l["title"].get<std::string>());
    return out;
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (WindowHandle h : wm.TopLevelWindows()) out.push_back(text::ToUtf8(wm.Title(h)));
    return out;
  }
  WindowHandle ByTitle(const std::string& t) { return wm.Find(std::nullopt, text::ToCp932(t)); }
};

TEST(WindowSpecTest, ModePrefixRecognition) {
  struct Case {
    const char* param;
    int mode;
    const char* text;
  } cases[] = {
      {"Memo", 0, "Memo"},       {"1,Memo", 1, "Memo"}, {"3,\"Edit\"", 3, "\"Edit\""},
      {"7,Memo", 0, "Memo"},     {"9,", 0, ""},         {"0,Memo", 0, "0,Memo"},
      {"12,Memo", 0, "12,Memo"}, {"5,a;b", 5, "a;b"},   {"1", 0, "1"},
  };
  for (const Case& c : cases) {
    WindowSpec s = RecognizeSpec(c.param);
    EXPECT_EQ(s.mode, c.mode) << c.param;
    EXPECT_EQ(s.text, c.text) << c.param;
  }
}

TEST(WindowSpecTest, NameMatching) {
  struct Case {
    std::string name, spec;
    bool match;
  } cases[] = {
      {"Memo - Notes", "Memo", true},
      {"Memo - Notes", "\"Memo\"", false},
      {"Memo", "\"Memo\"", true},
      {"Memo", "memo", false},  // case-sensitive
      {"", "Memo", false},      // an empty title never matches
      {"", "\"\"", false},
      {"Memo", "", false},          // nor does an empty spec
      {"\"", "\"", true},           // a lone quote is not a pair of quotes
      {KS("ソフト"), "\\", false},  // 0x5C as the trail byte of a double-byte character
      {KS("メモ帳 - 無題"), KS("無題"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchName(c.name, c.spec), c.match) << text::ToUtf8(c.name) << " / " << c.spec;
}

TEST(WindowSpecTest, MatchWindowByModeAndTitleClassLookup) {
  Desk d({Win("Memo", "Notepad"), Win("Hidden Memo", "Notepad", false), Win("Calc", "CalcFrame")});
  const WindowHandle memo = d.ByTitle("Memo"), hidden = d.ByTitle("Hidden Memo");
  EXPECT_TRUE(MatchWindow(d.wm, memo, "Memo", 0));
  EXPECT_FALSE(MatchWindow(d.wm, hidden, "Memo", 0));
  EXPECT_TRUE(MatchWindow(d.wm, hidden, "Memo", 1));
  EXPECT_TRUE(MatchWindow(d.wm, memo, "Note", 2));
  EXPECT_FALSE(MatchWindow(d.wm, hidden, "\"Notepad\"", 2));
  EXPECT_TRUE(MatchWindow(d.wm, hidden, "\"Notepad\"", 3));
  EXPECT_TRUE(MatchWindow(d.wm, memo, "\"Memo\";\"Notepad\"", 4));
  EXPECT_FALSE(MatchWindow(d.wm, hidden, "Hidden Memo;Notepad", 4));
  EXPECT_TRUE(MatchWindow(d.wm, hidden, "Hidden Memo;Notepad", 5));
  EXPECT_EQ(FindByTitleAndClass(d.wm, "Memo;Notepad;x"), 0u);  // three fields
  EXPECT_EQ(FindByTitleAndClass(d.wm, "Memo"), 0u);
  EXPECT_EQ(FindByTitleAndClass(d.wm, "Memo;Note"), 0u);  // exact, not contained
}

TEST(WindowCommandsTest, ActivateByTitleClassAndMode) {
  struct Case {
    const char* param;
    std::vector<std::string> ops;
  } cases[] = {
      {"Memo", {"activate:Memo pad", "activate:Memo"}},
      {"  \"Memo\" ", {"activate:Memo"}},
      {"7,Memo", {"activate:Memo pad", "activate:Memo"}},
      {"1,\"Secret Memo\"", {"show:Secret Memo", "activate:Secret Memo"}},
      {"2,Edit", {"activate:Memo pad"}},
      {"4,\"Secret Memo\";\"Hid\"", {}},
      {"5,\"Secret Memo\";\"Hid\"", {"activate:Secret Memo"}},
      {"Nothing", {}},
  };
  for (const Case& c : cases) {
    Desk d({Win("Top", "Top"), Win("Memo pad", "RichEdit"), Win("memo", "Other"), Win("Memo", "Notepad"),
            Win("Secret Memo", "Hid", false)});
    d.cmds.ActivateWindow(c.param);
    EXPECT_EQ(d.Ops(), c.ops) << c.param;
  }
}

TEST(WindowCommandsTest, ActivateRestoresMinimisedAndSkipsOwnAppWindow) {
  sim::SimWindowSpec app = Win("Memo - Kestrix", "TApplication");
  app.own = "app";
  sim::SimWindowSpec mini = Win("Memo", "Notepad");
  mini.minimized = true;
  Desk d({Win("Top", "Top"), app, mini});
  d.cmds.ActivateWindow("Memo");
  // Restoring activates it: no further request is needed.
  EXPECT_EQ(d.Ops(), (std::vector<std::string>{"restore:Memo"}));
  EXPECT_EQ(d.wm.Foreground(), d.ByTitle("Memo"));
  EXPECT_FALSE(d.wm.IsMinimized(d.ByTitle("Memo")));
}

TEST(WindowCommandsTest, ActivateWithPlacementMovesForegroundWindow100msLater) {
  for (const char* param : {"Memo,0,0,640,480", "1,Memo,0,0,640,480"}) {
    Desk d({Win("Top", "Top"), Win("Memo", "Notepad")});
    d.cmds.ActivateWindow(param);
    const auto& lines = d.trace.Lines();
    ASSERT_EQ(lines.size(), 3u) << param;
    EXPECT_EQ(lines[0]["action"], "activate");
    EXPECT_EQ(lines[0]["t"], 0);
    EXPECT_EQ(lines[1]["action"], "restore");
    EXPECT_EQ(lines[2]["action"], "move");
    EXPECT_EQ(lines[2]["t"], 100);
    EXPECT_EQ(lines[2]["title"], "Memo");
    EXPECT_EQ(lines[2]["rect"], nlohmann::json({0, 0, 640, 480}));
  }
}

TEST(WindowCommandsTest, CloseAsksOnlyAnsweringWindowsAndForceQuits) {
  sim::SimWindowSpec hung = Win("Memo (hung)", "Notepad");
  hung.hung = true;
  sim::SimWindowSpec own = Win("Memo - Kestrix", "TfrmKestrix");
  own.own = "main";
  std::vector<sim::SimWindowSpec> ws = {Win("Memo", "Notepad"), hung, own, Win("Calc", "CalcFrame"),
                                        Win("Memo hidden", "Notepad", false)};
  {
    Desk d(ws);
    d.cmds.CloseWindow("Memo");
    EXPECT_EQ(d.Ops(), (std::vector<std::string>{"close:Memo"}));
    EXPECT_EQ(d.Titles(), (std::vector<std::string>{"Memo (hung)", "Memo - Kestrix", "Calc", "Memo hidden"}));
  }
  {
    Desk d(ws);
    d.cmds.CloseWindow("1,Memo,f");
    EXPECT_EQ(d.Ops(), (std::vector<std::string>{"quit:Memo", "quit:Memo (hung)", "quit:Memo hidden"}));
  }
  {
    Desk d(ws);
    d.cmds.CloseWindow("\"Memo\",,F");  // runs of commas collapse
    EXPECT_EQ(d.Ops(), (std::vector<std::string>{"quit:Memo"}));
  }
  {
    Desk d(ws);
    d.cmds.CloseWindow("2,CalcFrame");
    EXPECT_EQ(d.Ops(), (std::vector<std::string>{"close:Calc"}));
  }
  {
    Desk d(ws);
    d.cmds.CloseWindow("4,\"Memo hidden\";\"Notepad\"");
    d.cmds.CloseWindow("4,\"Memo - Kestrix\";\"TfrmKestrix\"");
    EXPECT_TRUE(d.Ops().empty());
    d.cmds.CloseWindow("5,\"Memo hidden\";\"Notepad\"");
    EXPECT_EQ(d.Ops(), (std::vector<std::string>{"close:Memo hidden"}));
  }
  // A title with a comma, as the window list writes it.
  const std::pair<const char*, const char*> commas[] = {{"\"Memo!comma! Inc\"", "close:Memo, Inc"},
                                                        {"1,Memo!COMMA! Inc,F", "quit:Memo, Inc"},
                                                        {"4,\"Memo!COMMA! Inc\";\"Notepad\"", "close:Memo, Inc"}};
  for (const auto& [param, op] : commas) {
    Desk d({Win("Memo, Inc", "Notepad"), Win("Memo", "Notepad")});
    d.cmds.CloseWindow(param);
    EXPECT_EQ(d.Ops(), (std::vector<std::string>{op})) << param;
  }
}

TEST(WindowCommandsTest, AdjustPlacesForegroundOrTitledWindow) {
  struct Case {
    const char* param;
    std::vector<std::string> ops;
  } cases[] = {
      {"0,0,9999,9999", {"maximize:Front"}},
      {"10,10,0,0", {"minimize:Front"}},
      {"100,50,800,600", {"restore:Front", "move:Front"}},
      {"100,50,800,600,Memo", {"restore:Memo", "move:Memo"}},
      {"100,50,800,600,Mem", {}},  // exact title only
      {"100,50,800,600,a,b", {"restore:a,b", "move:a,b"}},
      {"100,50,800,600,a!COMMA!b", {"restore:a,b", "move:a,b"}},
      {"1,2,3", {}},
      {"x,y,800,600,Memo", {"restore:Memo", "move:Memo"}},
  };
  for (const Case& c : cases) {
    Desk d({Win("Front", "F"), Win("Memo", "Notepad"), Win("a,b", "C")});
    d.cmds.AdjustWindow(c.param);
    EXPECT_EQ(d.Ops(), c.ops) << c.param;
  }
  Desk d({Win("Front", "F")});
  d.cmds.AdjustWindow("x,y,800,600,Front");
  EXPECT_EQ(d.wm.Rect(d.ByTitle("Front")), (platform::WindowRect{0, 0, 800, 600}));
}

TEST(WindowCommandsTest, AdjustLeavesThisProgramsWindowsAlone) {
  sim::SimWindowSpec main = Win("Kestrix", "TfrmKestrix");
  main.own = "main";
  Desk d({main, Win("Memo", "Notepad")});
  d.cmds.AdjustWindow("0,0,9999,9999");
  d.cmds.AdjustWindow("0,0,100,100,Kestrix");
  EXPECT_TRUE(d.Ops().empty());
  // Another program's window of the same class is not this program's.
  Desk other({Win("m.ksx - Kestrix", "TfrmKestrix")});
  other.cmds.AdjustWindow("0,0,100,100,m.ksx - Kestrix");
  EXPECT_EQ(other.Ops(), (std::vector<std::string>{"restore:m.ksx - Kestrix", "move:m.ksx - Kestrix"}));
}

// A window manager with a foreground lock: a foreground request is refused
// unless the input of the two threads is joined or the lock's time-out is 0.
struct LockedWindows : sim::SimWindows {
  using SimWindows::SimWindows;
  bool attachWorks = false;
  bool attached = false;
  std::vector<int> timeouts;
  bool HasForegroundLock() override { return true; }
  bool AttachInput(WindowHandle, WindowHandle, bool on) override {
    if (!attachWorks) return false;
    attached = on;
    return true;
  }
  void SetForegroundLockTimeout(int ms) override {
    timeouts.push_back(ms);
    SimWindows::SetForegroundLockTimeout(ms);
  }
  bool SetForeground(WindowHandle w) override {
    if (!attached && ForegroundLockTimeout() != 0) return false;
    return SimWindows::SetForeground(w);
  }
};

TEST(WindowCommandsTest, ForceForegroundGetsPastTheForegroundLock) {
  for (bool attachWorks : {true, false}) {
    sim::SimClock clock{platform::WallTime{}};
    sim::Trace trace{[&clock] { return clock.NowMs(); }};
    LockedWindows wm({Win("Front"), Win("Back")}, trace);
    wm.attachWorks = attachWorks;
    const WindowHandle back = wm.Find(std::nullopt, "Back");
    EXPECT_TRUE(ForceForeground(wm, back, false)) << attachWorks;
    EXPECT_EQ(wm.Foreground(), back);
    EXPECT_FALSE(wm.attached);
    // Without the joined input the time-out is lifted and put back.
    EXPECT_EQ(wm.timeouts, attachWorks ? std::vector<int>{} : (std::vector<int>{0, 200000})) << attachWorks;
  }
}

TEST(WindowPickerTest, RowsAndComposedSpecs) {
  sim::SimWindowSpec maxed = Win("Big, wide", "BigClass");
  maxed.maximized = true;
  sim::SimWindowSpec mini = Win("Small", "SmallClass", true);
  mini.minimized = true;
  mini.maximized = true;  // minimised from the maximised state
  sim::SimWindowSpec hung = Win("Hung", "H");
  hung.hung = true;
  sim::SimWindowSpec placed = Win("  Placed  ", "P");
  placed.rect = {10, 20, 300, 200};
  Desk d({maxed, mini, hung, placed, Win("", "NoTitle"), Win("Me", "TfrmKestrix"), Win("Hidden", "Hid", false)});

  std::vector<PickerRow> rows = ListPickerRows(d.wm, false);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].title, "Big!COMMA! wide");
  EXPECT_EQ(rows[0].placement, "0,0,9999,9999");
  EXPECT_EQ(rows[1].placement, "0,0,0,0");
  EXPECT_EQ(rows[2].title, "Placed");
  EXPECT_EQ(rows[2].placement, "10,20,300,200");
  EXPECT_EQ(rows[2].mark, KS("○"));
  EXPECT_EQ(rows[3].mark, KS("×"));
  EXPECT_EQ(ListPickerRows(d.wm, true).size(), 3u);

  const PickerRow& r = rows[2];
  EXPECT_EQ(ComposeSpec(r, PickBy::Title, true, true, false), "\"Placed\"");
  EXPECT_EQ(ComposeSpec(r, PickBy::Title, true, false, false), "1,\"Placed\"");
  EXPECT_EQ(ComposeSpec(r, PickBy::Class, true, true, false), "2,\"P\"");
  EXPECT_EQ(ComposeSpec(r, PickBy::Class, false, false, false), "3,P");
  EXPECT_EQ(ComposeSpec(r, PickBy::TitleAndClass, true, true, false), "4,\"Placed\";\"P\"");
  EXPECT_EQ(ComposeSpec(r, PickBy::TitleAndClass, true, false, false), "5,\"Placed\";\"P\"");
  EXPECT_EQ(ComposeSpec(r, PickBy::Title, false, true, true), "Placed,10,20,300,200");
  EXPECT_EQ(ComposeAdjust(r, false), "10,20,300,200");
  EXPECT_EQ(ComposeAdjust(rows[0], true), "0,0,9999,9999,Big!COMMA! wide");
}

TEST(SimWindowsTest, ScenarioWindowsAndEvents) {
  sim::Scenario sc = sim::ParseScenario(R"({
    "windows": [{"title": "隠し", "visible": false},
                {"title": "メモ帳", "class": "Notepad", "rect": [1, 2, 3, 4]},
                {"title": "Back"}],
    "events": [{"at": 500, "open": {"title": "New", "class": "N"}},
               {"at": 700, "close": "メモ帳"},
               {"at": 900, "clipboard": "x"}]
  })");
  sim::SimClock clock{platform::WallTime{}};
  sim::Trace trace{[&clock] { return clock.NowMs(); }};
  sim::SimWindows wm(sc.windows, trace);
  ASSERT_EQ(wm.TopLevelWindows().size(), 3u);
  EXPECT_EQ(wm.Foreground(), wm.Find(std::nullopt, KS("メモ帳")));
  EXPECT_EQ(wm.Rect(wm.Foreground()), (platform::WindowRect{1, 2, 3, 4}));

  struct Clip : platform::Clipboard {
    std::string text;
    bool GetText(std::string& t) override {
      t = text;
      return true;
    }
    void SetText(const std::string& t) override { text = t; }
  } clip;
  sim::ScheduleSimEvents(sc.events, clock, wm, clip);
  clock.SetDeadline(600);
  clock.Run();
  EXPECT_EQ(text::ToUtf8(wm.Title(wm.Foreground())), "New");
  clock.SetDeadline(-1);
  clock.Run();
  EXPECT_EQ(clock.NowMs(), 900);
  EXPECT_EQ(wm.Find(std::nullopt, KS("メモ帳")), 0u);
  EXPECT_EQ(wm.TopLevelWindows().size(), 3u);
  EXPECT_EQ(clip.text, "x");

  for (const char* bad :
       {R"({"windows": {}})", R"({"windows": [{"rect": [1, 2]}]})", R"({"events": [{"open": {}}]})",
        R"({"events": [{"at": 1}]})", R"({"events": [{"at": 1, "write": {"text": "x"}}]})",
        // Numbers out of range or not whole: an error, never an overflowing conversion.
        R"({"screen": {"width": 2e21}})", R"({"screen": {"height": -1}})", R"({"cursor": [1e300, 0]})",
        R"({"cursor": [0.5, 0]})", R"({"doubleClickTime": 1e10})", R"({"windows": [{"pid": 1e20}]})",
        R"({"windows": [{"rect": [0, 0, 1e12, 1]}]})", R"({"events": [{"at": 1, "key": 4294967361}]})",
        R"({"events": [{"at": 1e30, "hotkey": "Ctrl+A"}]})", R"({"events": [{"at": 9e30, "clipboard": "x"}]})"})
    EXPECT_THROW(sim::ParseScenario(bad), std::runtime_error) << bad;
}

}  // namespace
}  // namespace kx::windows
