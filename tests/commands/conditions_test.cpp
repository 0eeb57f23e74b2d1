/*
 * Drives the player's condition poller on a simulated desktop, clock and file system, and checks
 * when each conditioned step's action runs. It also checks the error code and log lines each step
 * leaves and the result and picture files it writes. CondRig wires a Conditions object to the
 * player, to window and file condition handlers and to a plain variable map. It binds the step tag
 * to a handler that records the virtual time and one-based repetition of each performed action.
 * Each test builds a fresh rig, schedules events or clock callbacks, plays a list and reads back
 * runs, variables and the log. In the shown expectations an action runs 12 ms after the log line
 * that ends its wait, so a condition already true runs at the first poll, 1022.
 */
#include "player/conditions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "commands/data/file_conditions.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_windows.h"
#include "player/sim_rig.h"
#include "windows/window_conditions.h"

namespace kx::testing {
namespace {

using document::ListKind;

// The tag of the test steps ("ﾗﾍﾞﾙ  " does nothing of its own); the test
// registers a handler that records each performed step.
const std::string& Tag() {
  return KS("ﾗﾍﾞﾙ  ");
}

// A step with a condition; texts are UTF-8.
std::string CondStep(char code, const std::string& condParam, int maxWait = 0, const std::string& point = "",
                     ListKind list = ListKind::Begin, int wait = 1) {
  document::StepValues v;
  v.wait = wait;
  v.tag = Tag();
  v.condOn = 1;
  v.condCode = code;
  // Parameters and measure points are stored as CP932, so the UTF-8 test texts are converted here
  // and callers always pass UTF-8.
  v.condParam = text::ToCp932(condParam);
  v.condMaxWait = maxWait;
  v.measureOn = point.empty() ? 0 : 1;
  v.measurePoint = text::ToCp932(point);
  return document::ComposeStep(v, list);
}

// A step without a condition.
std::string Line(int wait) {
  // Only the wait and the tag are set, so the condition stays off.
  document::StepValues v;
  v.wait = wait;
  v.tag = Tag();
  return document::ComposeStep(v, ListKind::Begin);
}

// The class name defaults to Cls and visible to true, so only tests about class names or hidden
// windows pass them.
sim::SimWindowSpec Win(const std::string& title, const std::string& cls = "Cls", bool visible = true) {
  sim::SimWindowSpec w;
  w.title = title;
  w.className = cls;
  w.visible = visible;
  return w;
}

// A player with the condition poller on the simulated desktop. Variables
// live in a map (CP932 names and values).
struct CondRig {
  // Declared first because every later member reads from rig in its initializer, and members are
  // built in declaration order.
  SimRig rig;
  sim::SimWindows wm{{}, rig.trace};
  sim::SimSystem system{rig.desktop.Config(), {}};
  // cond borrows the rig's player, clock and desktop and the simulated system; windowConditions
  // and fileConditions below are built from it, so it must come before them.
  player::Conditions cond{*rig.player, rig.clock, &rig.desktop, &system};
  windows::WindowConditions windowConditions{&wm};
  data::FileConditions fileConditions{cond, rig.clock};
  std::map<std::string, std::string> vars;
  std::vector<std::pair<int64_t, int>> runs;  // (time, repetition) of each performed action
  // Paths handed to saveScreenJpeg, recorded instead of writing images.
  std::vector<std::filesystem::path> pictures;

  CondRig() {
    // The variable callbacks go straight to vars, so tests can preset or change variables
    // directly, even from clock callbacks.
    cond.setVariable = [this](const std::string& n, const std::string& v) { vars[n] = v; };
    cond.isDefined = [this](const std::string& n) { return vars.count(n) > 0; };
    cond.expandVariables = [this](const std::string& t) {
      std::string out = t;
      // Each name is replaced at every occurrence, names taken in the map's sorted order. The
      // empty-name guard keeps find from matching at position 0 forever. Example: with $w$ set to
      // Memo, "1,$w$" becomes "1,Memo".
      for (const auto& [n, v] : vars)
        for (size_t p; !n.empty() && (p = out.find(n)) != std::string::npos;) out.replace(p, n.size(), v);
      return out;
    };
    cond.saveScreenJpeg = [this](const std::filesystem::path& f) { pictures.push_back(f); };
    // Connects the poller to the player and lets the window and file condition handlers register
    // with it.
    rig.player->SetConditionPoller(&cond);
    windowConditions.Attach(cond);
    fileConditions.Attach();
    rig.player->Bind(document::CommandId::Label, [this](player::StepContext& c) {
      // The stored repetition is offset by one, so the first repetition records 1.
      runs.emplace_back(rig.clock.NowMs(), c.player.State().repetition + 1);
    });
  }

  // Replaces the Begin list, starts the player and runs the simulated clock until the rig's Run
  // returns.
  void Play(std::vector<std::string> begin) {
    rig.List(ListKind::Begin) = std::move(begin);
    rig.player->Start();
    rig.Run();
  }
  std::vector<int64_t> RunTimes() const {
    std::vector<int64_t> t;
    for (const auto& r : runs) t.push_back(r.first);
    return t;
  }
  // Virtual time of the first log line whose text is `utf8` (-1: none).
  int64_t LogAt(const std::string& utf8) const {
    // Scans log entries in order and returns the time of the first whose line ends with utf8, so
    // any prefix before the text does not matter.
    for (const auto& l : rig.Ops("log")) {
      std::string s = l["line"];
      if (s.size() >= utf8.size() && s.compare(s.size() - utf8.size(), utf8.size(), utf8) == 0) return l["t"];
    }
    return -1;
  }
  std::string Var(const std::string& n) const {
    auto it = vars.find(n);
    // Unset variables read as <unset>, so an absent error code stays distinct from an empty value
    // in failure messages.
    return it == vars.end() ? "<unset>" : it->second;
  }
  // Builds a path in the test folder as CP932, the encoding step parameters are stored in.
  std::string PathOf(const std::string& name) const { return text::ToCp932((rig.dir.path / name).string()); }
  void WriteFile(const std::string& name, const std::string& content) const {
    // Binary mode writes content byte for byte, so line-break tests see exactly the breaks given.
    std::ofstream(rig.dir.path / name, std::ios::binary) << content;
  }
};

// An unquoted title matches part of a window title, so My Memo opening at 2500 ends the wait and
// the action runs at 2512. The quoted specs wait for the exact Memo at 4000 and run at 4012.
TEST(ConditionsTest, WaitEndsWhenAWindowOpensAtAScriptedTime) {
  struct Case {
    const char* spec;
    int64_t run;
  } cases[] = {{"Memo", 2512}, {"\"Memo\"", 4012}, {"1,\"Memo\"", 4012}};
  for (const Case& c : cases) {
    CondRig r;
    sim::ScheduleSimEvents({{2500, sim::SimEvent::Open, Win("My Memo")}, {4000, sim::SimEvent::Open, Win("Memo")}},
                           r.rig.clock, r.wm, r.rig.desktop);
    r.Play({CondStep('0', c.spec)});
    EXPECT_EQ(r.LogAt("条件判断'次のｳｨﾝﾄﾞｳが表示されるまで待機'を開始"), 1000) << c.spec;
    EXPECT_EQ(r.LogAt("!ERROR_CODE!=NO_ERROR"), c.run - 12) << c.spec;
    EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{c.run}) << c.spec;
    EXPECT_EQ(r.Var("!ERROR_CODE!"), "NO_ERROR");
  }
}

// Memo is open from the start and code 1 never resolves here, so the 5 s maximum counted from 1000
// expires at 6000 and the action still runs at 6012. The picture name comes from the wall clock,
// 09:30:00 plus 6 s. timeoutValue only changes the third results field: the maximum wait, 5, or
// the word timeout.
TEST(ConditionsTest, MaximumWaitExpiresWithTimeoutCodeLogLineAndPicture) {
  for (int timeoutValue : {0, 1}) {
    CondRig r;
    r.wm.Open(Win("Memo"));
    r.cond.Settings().resultsFolder = r.rig.dir.path;
    r.cond.Settings().logPictureFolder = r.rig.dir.path;
    r.cond.Settings().timeoutValue = timeoutValue;
    r.Play({CondStep('1', "Memo", 5, "pt")});
    EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{6012});
    EXPECT_EQ(r.Var("!ERROR_CODE!"), "ERROR_TIMEOUT");
    EXPECT_EQ(r.LogAt("!ERROR_CODE!=ERROR_TIMEOUT 20261212_09-30-06.jpg"), 6000);
    ASSERT_EQ(r.pictures.size(), 1u);
    EXPECT_EQ(r.pictures[0], r.rig.dir.path / "20261212_09-30-06.jpg");
    std::ifstream f(r.rig.dir.path / "kxresult.csv", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), timeoutValue ? "pt 0 5\r\n" : "pt 0 timeout\r\n");
  }
}

// The picture folder does not exist, so no picture is taken, yet the 1 s maximum still expires at
// 2000 and the action runs at 2012.
TEST(ConditionsTest, NoPictureWithoutTheFolder) {
  CondRig r;
  r.cond.Settings().logPictureFolder = r.rig.dir.path / "missing";
  r.Play({CondStep('0', "Memo", 1)});
  EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{2012});
  EXPECT_TRUE(r.pictures.empty());
}

// Memo opens at 2500, 1.500 s after the wait began at 1000. The existing LF line comes back with
// CR LF, and nothing stays in the in-memory results after the append.
TEST(ConditionsTest, ResponseTimeResultIsAppendedToTheResultsFile) {
  CondRig r;
  r.cond.Settings().resultsFolder = r.rig.dir.path;
  r.WriteFile("kxresult.csv", "old line\n");
  sim::ScheduleSimEvents({{2500, sim::SimEvent::Open, Win("Memo")}}, r.rig.clock, r.wm, r.rig.desktop);
  r.Play({CondStep('0', "Memo", 0, "login")});
  std::ifstream f(r.rig.dir.path / "kxresult.csv", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "old line\r\nlogin 100 1.500\r\n");
  EXPECT_TRUE(r.cond.Results().empty());
}

// Each case runs on a fresh rig and expects the action either exactly once at the first poll,
// 1022, or not at all.
TEST(ConditionsTest, ExecuteIfAndSkipIfCodes) {
  struct Case {
    char code;
    std::string param;  // "@" stands for the test folder
    std::function<void(CondRig&)> setup;
    bool runs;
  };
  auto windows = [](CondRig& r) {
    r.wm.Open(Win("Hidden", "H", false));
    r.wm.Open(Win("Memo", "Notepad"));
  };
  auto clip = [](std::string t) { return [t](CondRig& r) { r.rig.desktop.SetText(text::ToCp932(t)); }; };
  auto files = [](CondRig& r) {
    r.WriteFile("a.txt", "12345");
    std::filesystem::create_directory(r.rig.dir.path / "sub");
  };
  auto none = [](CondRig&) {};
  const std::vector<Case> cases = {
      {'2', "Memo", windows, false},
      {'2', "Memo", none, true},
      {'3', "Memo", windows, true},
      {'3', "Memo", none, false},
      {'2', "4,Memo;Notepad", windows, false},
      {'2', "4,Hidden;H", windows, true},
      {'2', "5,\"Hidden\";\"H\"", windows, false},
      {'3', "1,Hidden", windows, true},
      {'3', "Hidden", windows, false},
      {'3', "2,Note", windows, true},
      {'3', "7,Memo", windows, true},
      {'3', "1,Memo!COMMA! Inc", [](CondRig& r) { r.wm.Open(Win("Memo, Inc")); }, true},
      {'3', "Memo, Inc", [](CondRig& r) { r.wm.Open(Win("Memo, Inc")); }, true},  // not a mode: a title
      {'7', "@/a.txt", files, true},
      {'7', "@/?.t*", files, true},
      {'7', "@/sub", files, false},
      {'8', "@/b.txt", files, true},
      {'8', "@/a.txt", files, false},
      {'M', "@/a.txt,4", files, true},
      {'M', "@/a.txt,5", files, false},
      {'N', "@/a.txt,6", files, true},
      {'N', "@/b.txt,6", files, false},
      {'O', "abc", clip("abc"), true},
      {'O', "abc", none, false},
      {'P', "abc", clip("abc"), false},
      {'P', "abc", none, true},
      {'5', "^ab+c$", clip("abbc"), true},
      {'5', "^ab+c$", clip("ac"), false},
      {'5', "x", none, false},
      {'6', "^ab+c$", clip("abbc"), false},
      // Patterns that make a backtracking engine run for minutes or overflow
      // its stack answer at once.
      {'5', "a**b", clip(std::string(30, 'a')), false},
      {'6', "(a|b)*c", clip(std::string(100000, 'a')), true},
      {'5', "^.{3}$", clip("日本語"), true},  // "." is a character
      {'5', "[[:digit:]]+\\t", clip("12\t"), true},
      {'6', "x", none, true},
      {'Q', "a,a", none, true},
      {'Q', "a,b", none, false},
      {'R', "a,b", none, true},
      {'R', "a,a", none, false},
      {'W', "$x$", [](CondRig& r) { r.vars["$x$"] = "1"; }, true},
      {'W', "$x$", none, false},
      {'X', "$x$", none, true},
      {'D', "user", none, true},
      {'D', "User", none, false},
      {'C', "2026,12,12,土,9,30", none, true},
      {'C', "n,n,n,月水,n,n", none, false},
      {'C', "2026,12,n,n,9,31", none, false},
      {'A', "1", none, false},  // outside the Repeat list
  };
  for (const Case& c : cases) {
    CondRig r;
    c.setup(r);
    std::string p = c.param;
    // A leading @ is replaced by the test folder, so file cases work wherever the temporary folder
    // lies.
    if (p.rfind("@", 0) == 0) p = r.rig.dir.path.string() + p.substr(1);
    r.Play({CondStep(c.code, p)});
    EXPECT_EQ(r.runs.size(), c.runs ? 1u : 0u) << c.code << " " << c.param;
    if (c.runs) {
      EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{1022}) << c.code << " " << c.param;  // the first poll
    }
  }
}

// Three comparisons in one list: equal, unequal, and a parameter without a comma, which is logged
// as an error. Only the equal one performs its action.
TEST(ConditionsTest, StringCompareLogLines) {
  CondRig r;
  r.Play({CondStep('Q', "a,a"), CondStep('Q', "a,b"), CondStep('Q', "a")});
  EXPECT_GE(r.LogAt("文字列一致(a,a)"), 0);
  EXPECT_GE(r.LogAt("文字列不一致(a,b)"), 0);
  EXPECT_GE(r.LogAt("文字列指定エラー a"), 0);
  EXPECT_EQ(r.runs.size(), 1u);
}

// countText 6 plays the Repeat list six times; the step's list matches repetitions 1, 2, 3 and 5,
// and playback has ended afterwards.
TEST(ConditionsTest, RepetitionListInTheRepeatList) {
  CondRig r;
  r.rig.doc.content.countText = "6";
  r.rig.List(ListKind::Repeat) = {CondStep('A', "2|5n|奇数", 0, "", ListKind::Repeat)};
  r.rig.player->Start();
  r.rig.Run();
  std::vector<int> reps;
  for (const auto& run : r.runs) reps.push_back(run.second);
  EXPECT_EQ(reps, (std::vector<int>{1, 2, 3, 5}));
  EXPECT_FALSE(r.rig.player->Playing());
}

// nN counts like n and a negative multiple still matches. For 5, the list 0n|xn|n matches nothing;
// an empty list, and 01 for repetition 1, match nothing either.
TEST(ConditionsTest, RepetitionListItems) {
  struct Case {
    const char* list;
    int rep;
    bool match;
  } cases[] = {{"2|5n|奇数", 10, true}, {"2|5n|奇数", 4, false}, {"偶数", 4, true},
               {"3N", 9, true},         {"0n|xn|n", 5, false},   {"", 1, false},
               {"-2n", 4, true},        {"-2n", 3, false},       {"01", 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(player::MatchRepetitionList(text::ToCp932(c.list), c.rep), c.match) << c.list << " " << c.rep;
}

TEST(ConditionsTest, DateSpecsAtScriptedClockTimes) {
  // The clock starts on Saturday 2026-12-12 09:30:00.
  struct Case {
    const char* spec;
    int64_t run;
  } cases[] = {{"n,n,n,n,9,31", 60012}, {"2026,12,12,n,9,30", 1022}, {"n,n,n,土,10,0", 30 * 60000 + 12}};
  for (const Case& c : cases) {
    CondRig r;
    r.Play({CondStep('B', c.spec)});
    EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{c.run}) << c.spec;
  }
  // The last WallTime field is the weekday: 1 for Monday 2024-03-04, and 3 and 5 for that
  // Wednesday and Friday.
  platform::WallTime mon{2024, 3, 4, 12, 0, 0, 0, 1}, wed{2024, 3, 6, 8, 5, 0, 0, 3}, fri{2024, 3, 8, 8, 5, 0, 0, 5};
  EXPECT_TRUE(*player::MatchDateSpec(text::ToCp932("2024,3,n,月水,n,n"), mon));
  EXPECT_TRUE(*player::MatchDateSpec(text::ToCp932("2024,3,n,月水,n,n"), wed));
  EXPECT_FALSE(*player::MatchDateSpec(text::ToCp932("2024,3,n,月水,n,n"), fri));
  EXPECT_FALSE(*player::MatchDateSpec("2024,03,n,n,n,n", mon));  // no leading zeros
  // Five fields are malformed and yield no value, unlike a well-formed spec that simply does not
  // match.
  EXPECT_FALSE(player::MatchDateSpec("2024,3,n,n,n", mon).has_value());
}

TEST(ConditionsTest, FileWaits) {
  {  // 9: the file-creation check runs once a second
    CondRig r;
    sim::SimEvent write;
    write.at = 2500;
    write.kind = sim::SimEvent::Write;
    write.path = (r.rig.dir.path / "made.txt").string();
    write.text = "x";
    sim::ScheduleSimEvents({write}, r.rig.clock, r.wm, r.rig.desktop);
    r.Play({CondStep('9', r.PathOf("made.txt"))});
    // The file appears at 2500, but only the next once-a-second check sees it, so the action runs
    // at 3022. This wait leaves no NO_ERROR log line.
    EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{3022});
    EXPECT_EQ(r.Var("!ERROR_CODE!"), "NO_ERROR");
    EXPECT_EQ(r.LogAt("!ERROR_CODE!=NO_ERROR"), -1);
  }
  {  // L: a changed time stamp ends the wait
    CondRig r;
    r.WriteFile("log.txt", "x");
    const auto file = r.rig.dir.path / "log.txt";
    r.rig.clock.At(3000, [file] {
      // Moves the stamp an hour forward at 3000, so the L wait sees a change at that poll.
      std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::hours(1));
    });
    r.Play({CondStep('L', r.PathOf("log.txt"))});
    EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{3012});
    EXPECT_EQ(r.LogAt("!ERROR_CODE!=NO_ERROR"), 3000);
  }
  {  // L on a missing file resolves at the first poll
    CondRig r;
    r.Play({CondStep('L', r.PathOf("none.txt"))});
    EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{1022});
  }
  {  // a wait that timed out leaves no stamp behind: the next L wait, on a
     // file with another stamp that does not change, waits its full time
    CondRig r;
    r.WriteFile("a.txt", "a");
    r.WriteFile("b.txt", "b");
    const auto b = r.rig.dir.path / "b.txt";
    // b.txt gets a stamp different from a.txt's, so a stamp kept from the first wait would end the
    // second one at once.
    std::filesystem::last_write_time(b, std::filesystem::last_write_time(b) + std::chrono::hours(1));
    // The first wait has a 1 s maximum and the second a 2 s maximum; both are expected to expire.
    r.Play({CondStep('L', r.PathOf("a.txt"), 1), CondStep('L', r.PathOf("b.txt"), 2)});
    EXPECT_EQ(r.LogAt("!ERROR_CODE!=NO_ERROR"), -1);
    EXPECT_EQ(r.Var("!ERROR_CODE!"), "ERROR_TIMEOUT");
  }
}

TEST(ConditionsTest, ClipboardPatternWait) {
  CondRig r;
  sim::SimEvent e;
  e.at = 2000;
  e.kind = sim::SimEvent::Clipboard;
  e.text = "order 12345";
  sim::ScheduleSimEvents({e}, r.rig.clock, r.wm, r.rig.desktop);
  // The clipboard holds no digits until 2000, so the pattern first matches then and the action
  // runs at 2012.
  r.rig.desktop.SetText("no digits");
  r.Play({CondStep('V', "[0-9]+$")});
  EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{2012});
}

TEST(ConditionsTest, WindowSpecWithoutCommaIsExpandedAtEveryPoll) {
  {
    CondRig r;
    r.wm.Open(Win("Memo"));
    r.vars["$w$"] = "Nothing";
    // The variable changes at 2000. Without a comma the spec is expanded anew at each poll, so the
    // wait ends then.
    r.rig.clock.At(2000, [&r] { r.vars["$w$"] = "Memo"; });
    r.Play({CondStep('0', "$w$")});
    EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{2012});
  }
  {  // with a mode the text is taken as it stands
    CondRig r;
    r.wm.Open(Win("Memo"));
    r.vars["$w$"] = "Memo";
    // With mode 1 the literal $w$ is sought, no window has that title, and the 3 s maximum expires
    // at 4000.
    r.Play({CondStep('0', "1,$w$", 3)});
    EXPECT_EQ(r.RunTimes(), std::vector<int64_t>{4012});
    EXPECT_EQ(r.Var("!ERROR_CODE!"), "ERROR_TIMEOUT");
  }
}

// Each case gets a 2 s maximum and a 60 s deadline. The deadline catches hangs, and runs records
// whether the action ran despite the bad parameter.
TEST(ConditionsTest, MalformedParametersNeverCrashOrHang) {
  struct Case {
    char code;
    const char* param;
    bool runs;
  } cases[] = {
      {'B', "1,2,3", true},  // never matches: the maximum wait ends it
      {'C', "", false},       {'V', "([", true},      {'5', "((", false},    {'6', "((", true}, {'Q', "a,b,c", false},
      {'R', "", false},       {'M', "x", false},      {'N', "x,abc", false}, {'A', "", false},  {'L', "", true},
      {'0', "4,a;b;c", true}, {'0', "abc,def", true}, {'0', "", true},       {'1', "", true},   {'2', "5,;", true},
      {'4', "50", true},      {'z', "", true},        {'W', "", false},      {'0', "\"", true},
  };
  for (const Case& c : cases) {
    CondRig r;
    r.rig.desktop.SetText("text");
    r.rig.clock.SetDeadline(60000);
    r.Play({CondStep(c.code, c.param, 2)});
    EXPECT_FALSE(r.rig.clock.DeadlinePassed()) << c.code << " " << c.param;
    EXPECT_FALSE(r.rig.player->Playing()) << c.code << " " << c.param;
    EXPECT_EQ(r.runs.size(), c.runs ? 1u : 0u) << c.code << " " << c.param;
  }
  CondRig r;
  r.rig.desktop.SetText("text");
  // Both bad parameters play in one list, to check their error log lines.
  r.Play({CondStep('V', "([", 1), CondStep('B', "1,2", 1)});
  EXPECT_GE(r.LogAt("正規表現指定エラー (["), 0);
  EXPECT_GE(r.LogAt("日時指定エラー 1,2"), 0);
}

TEST(ConditionsTest, UserResumeEndsTheFileCreationCheckToo) {
  // Resuming by hand ends the wait; a file that appears later must not
  // pause the player again in the middle of the next step's wait.
  CondRig r;
  // The toggle at 1500 is the hand resume that ends the file-creation wait. The file then appears
  // at 2500, inside the following Line(3) step's wait.
  r.rig.clock.At(1500, [&r] { r.rig.player->PauseToggle(); });
  r.rig.clock.At(2500, [&r] { r.WriteFile("late.txt", "x"); });
  r.rig.clock.SetDeadline(60000);
  r.Play({CondStep('9', r.PathOf("late.txt")), Line(3)});
  EXPECT_EQ(r.runs.size(), 2u);
  EXPECT_FALSE(r.rig.player->Playing());
  EXPECT_FALSE(r.rig.clock.DeadlinePassed());
}

TEST(ConditionsTest, StopDuringAWaitEndsPolling) {
  CondRig r;
  // Stopping at 1500 ends the wait; the clock ending at 1500 shows that nothing else was left
  // scheduled after it.
  r.rig.clock.At(1500, [&r] { r.rig.player->Stop(); });
  r.Play({CondStep('0', "Memo", 0)});
  EXPECT_TRUE(r.runs.empty());
  EXPECT_EQ(r.rig.clock.NowMs(), 1500);
}

}  // namespace
}  // namespace kx::testing
