// The "高　度" step and the button search on the simulated desktop: the
// scenario's windows with their controls and menus, the trace of what the
// step did to them.
#include "windows/control_operation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_controls.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "player/variables.h"
#include "text/cp932.h"
#include "windows/string_cipher.h"

namespace kx::windows {
namespace {

// Two "Memo" windows (the second hidden), a settings dialog with tabs, a
// combo box, check boxes and a date picker, and this program's own window.
const char* kDesktop = R"([
  {"title": "Memo", "class": "Notepad",
   "controls": [{"class": "Edit", "text": "abc", "id": 15},
                {"class": "Static", "text": "Name"},
                {"class": "Edit", "text": "second"}],
   "menu": [{"caption": "ファイル", "items": [{"caption": "開く", "id": 101},
                                            {"caption": "最近", "items": [{"caption": "a.txt", "id": 201}]}]},
            {"caption": "ヘルプ", "items": [{"caption": "情報", "id": 300}]}]},
  {"title": "Hidden", "class": "HiddenClass", "visible": false,
   "controls": [{"class": "Edit", "text": "h"}], "menu": [{"caption": "x", "items": [{"caption": "y", "id": 7}]}]},
  {"title": "設定, 詳細", "class": "#32770",
   "controls": [{"class": "SysTabControl32", "tabs": [" 全般 ", "表示", "詳細", "abababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababababTAIL"], "tab": 0, "id": 12},
                {"class": "ComboBox", "items": ["apple", "Banana", "cherry", "band"], "selected": 0, "id": 40},
                {"class": "Button", "text": "有効", "checked": true},
                {"class": "Button", "text": "自動", "checked": false},
                {"class": "Button", "text": "OK", "children": [{"class": "Static", "text": "inner"}]},
                {"class": "Button", "text": "Cancel", "enabled": false},
                {"class": "SysDateTimePick32", "date": "2026-01-01T00:00:00", "id": 77}]},
  {"title": "Kestrix", "class": "TfrmKestrix", "own": "main",
   "controls": [{"class": "TButton", "text": "Mine"}]}
])";

struct Rig {
  sim::SimClock clock{platform::WallTime{2026, 12, 12, 9, 0, 0, 0, 6}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimDesktop desktop{sim::SimConfig{}, trace};
  sim::SimWindows wm{sim::ParseSimWindows(nlohmann::json::parse(kDesktop)), trace};
  sim::SimControls controls{wm, trace};
  player::Variables vars{&desktop};
  ControlOperations ops{wm, controls, clock, &desktop, vars};

  void Run(const std::string& utf8Param) { ops.ControlOperation(text::ToCp932(utf8Param)); }
  // "action[:detail]" of every control line, in order.
  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const auto& l : trace.Lines()) {
      if (l["op"] != "control") continue;
      std::string s = l["action"].get<std::string>();
      if (l.contains("text")) s += ":" + l["text"].get<std::string>();
      if (l.contains("state")) s += ":" + std::to_string(l["state"].get<int>());
      if (l.contains("index")) s += ":" + std::to_string(l["index"].get<int>());
      if (l.contains("notify")) s += l["notify"].get<bool>() ? "+notify" : "";
      if (l.contains("start")) s += ":" + std::to_string(l["start"].get<int>());
      if (l.contains("date")) s += ":" + l["date"].get<std::string>();
      if (l.contains("position")) s += ":" + std::to_string(l["position"].get<int>());
      if (l.contains("notches")) s += ":" + std::to_string(l["notches"].get<int>());
      if (l.contains("command")) s += ":" + std::to_string(l["command"].get<int>());
      if (l.contains("class") && l["action"] != "command") s += "@" + l["class"].get<std::string>();
      out.push_back(s);
    }
    return out;
  }
  std::string Clip() {
    std::string t;
    desktop.GetText(t);
    return text::ToUtf8(t);
  }
  std::string Var(const std::string& name) { return text::ToUtf8(vars.ExpandVariables(text::ToCp932(name))); }
};

TEST(ControlNameTest, NumbersLaterControlsOfATakenName) {
  std::vector<platform::ControlInfo> in;
  for (const char* c : {"Edit", "Button", "Edit", "Edit(2)", "Edit", "Static"}) {
    platform::ControlInfo i;
    i.className = c;
    in.push_back(i);
  }
  std::vector<std::string> names;
  for (const NamedControl& n : NameControls(in)) names.push_back(n.name);
  // A class literally named "Edit(2)" takes the next free number.
  EXPECT_EQ(names, (std::vector<std::string>{"Edit", "Button", "Edit(2)", "Edit(2)(2)", "Edit(3)", "Static"}));
  EXPECT_EQ(HandleText(0x1002A), "$0001002A");
}

TEST(ControlOperationTest, StepsOnTheSimulatedDesktop) {
  struct Case {
    const char* param;
    std::vector<std::string> ops;
  } cases[] = {
      // Kind and operation by text or by code; Edit(2) is the second Edit.
      {"ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作,Memo,Edit,文字列を送る(置換),xyz", {"settext:xyz@Edit"}},
      {"0,Memo,Edit,2,xyz", {"settext:xyz@Edit"}},
      {"0,Memo,Edit(2),2,two", {"settext:two@Edit"}},
      {"0,Memo,Edit,文字列を送る(追加),xyz", {"settext:abcxyz@Edit"}},
      {"0,Memo,Edit(3),2,x", {}},  // no such control
      {"0,Mem,Edit,2,x", {}},      // titles are matched whole
      {"9,Memo,Edit,2,x", {}},     // not a kind
      {"0,Memo,Edit,99,x", {}},    // not an operation
      {"ｸﾗｽ名でｵﾌﾞｼﾞｪｸﾄ操作,Notepad,Static,ﾌｫｰｶｽ", {"focus@Static"}},
      {"ﾀｲﾄﾙ名&ｸﾗｽ名でｵﾌﾞｼﾞｪｸﾄ操作,\"Memo\";\"Notepad\",Edit,ﾌｫｰｶｽ", {"focus@Edit"}},
      // Invisible windows only for the "(不可視含む)" kinds.
      {"0,Hidden,Edit,2,x", {}},
      {"2,Hidden,Edit,2,x", {"settext:x@Edit"}},
      {"ｸﾗｽ名(不可視含む)でｵﾌﾞｼﾞｪｸﾄ操作,HiddenClass,Edit,2,y", {"settext:y@Edit"}},
      // A comma in the title is written !COMMA!.
      {"0,設定!COMMA! 詳細,Button(3),0", {"focus@Button", "down@Button", "up@Button"}},
      {"0,設定!COMMA! 詳細,Static,ﾌｫｰｶｽ", {"focus@Static"}},  // a child of a child
      // Check boxes: the "2" forms click only when the state differs.
      {"0,設定!COMMA! 詳細,Button,ﾁｪｯｸｵﾝ2", {}},
      {"0,設定!COMMA! 詳細,Button(2),ﾁｪｯｸｵﾝ2", {"focus@Button", "down@Button", "up@Button"}},
      {"0,設定!COMMA! 詳細,Button,ﾁｪｯｸｵﾌ2", {"focus@Button", "down@Button", "up@Button"}},
      {"0,設定!COMMA! 詳細,Button(2),4", {"check:0@Button"}},
      {"0,設定!COMMA! 詳細,Button(2),3", {"check:1@Button"}},
      // Tabs: by number from 1, by trimmed caption; unknown captions do nothing.
      {"0,設定!COMMA! 詳細,SysTabControl32,ﾀﾌﾞ選択,3", {"tab:2@SysTabControl32"}},
      {"0,設定!COMMA! 詳細,SysTabControl32,ﾀﾌﾞ選択,全般", {"tab:0@SysTabControl32"}},
      {"0,設定!COMMA! 詳細,SysTabControl32,ﾀﾌﾞ選択,なし", {}},
      {"0,設定!COMMA! 詳細,SysTabControl32,ﾀﾌﾞ選択,0", {}},
      // Only a caption's first 126 bytes are compared.
      {"0,設定!COMMA! "
       "詳細,SysTabControl32,ﾀﾌﾞ選択,"
       "abababababababababababababababababababababababababababababababababababababababababababababababababababababababa"
       "bababababababab",
       {"tab:3@SysTabControl32"}},
      {"0,設定!COMMA! "
       "詳細,SysTabControl32,ﾀﾌﾞ選択,"
       "abababababababababababababababababababababababababababababababababababababababababababababababababababababababa"
       "babababababababTAIL",
       {}},
      // Combo boxes: exact entry (any letter case) with the notification; the
      // prefix search from the entry after the first.
      {"0,設定!COMMA! 詳細,ComboBox,ComboBox選択,CHERRY", {"select:2+notify@ComboBox"}},
      {"0,設定!COMMA! 詳細,ComboBox,ComboBox選択,cher", {}},
      {"0,設定!COMMA! 詳細,ComboBox,5,ban", {"select:1@ComboBox", "editsel:3@ComboBox"}},
      {"0,設定!COMMA! 詳細,ComboBox,5,app", {"select:0@ComboBox", "editsel:3@ComboBox"}},
      // Dates in the short notation; a value that is no date does nothing.
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,2027/03/04 05:06",
       {"date:2027-03-04T05:06:00@SysDateTimePick32"}},
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,2027/02/30", {}},
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,1899/12/30", {}},
      // Two-digit years fall into the hundred years around now (2026: 1976 .. 2075).
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,27/3/4 5:06:07",
       {"date:2027-03-04T05:06:07@SysDateTimePick32"}},
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,75/01/02",
       {"date:2075-01-02T00:00:00@SysDateTimePick32"}},
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,2027/ 3/ 4  5: 06",
       {"date:2027-03-04T05:06:00@SysDateTimePick32"}},  // blanks before the numbers
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,76/01/02",
       {"date:1976-01-02T00:00:00@SysDateTimePick32"}},
      // Signs, overlong numbers and trailing text are no date.
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,2027/3/4 +5:06", {}},
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,99999999999/1/1", {}},
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,2027/03/04 05:06:07x", {}},
      {"0,設定!COMMA! 詳細,SysDateTimePick32,DateTimePicker入力,2027/03/0405:06", {}},
      // Scroll positions and wheel notches are integers, 0 when not a number.
      {"0,Memo,Edit,7,12", {"scroll:12@Edit"}},
      {"0,Memo,Edit,8,abc", {"scroll:0@Edit"}},
      {"0,Memo,Edit,ﾎｲｰﾙ回転,-1", {"wheel:-1@Edit"}},
      {"0,Memo,Edit,IMEｵﾝ", {"ime@Edit"}},
      {"0,設定!COMMA! 詳細,Button(4),ｵﾌﾞｼﾞｪｸﾄ有効化", {"enable@Button"}},
      // Menus: the id is posted when it is 1 or more.
      {"ﾀｲﾄﾙ名でﾒﾆｭｰ操作,Memo,201", {"command:201"}},
      {"1,Memo,0", {}},
      {"1,Hidden,7", {}},
      {"3,Hidden,7", {"command:7"}},
      {"ｸﾗｽ名でﾒﾆｭｰ操作,Notepad,300", {"command:300"}},
      {"ﾀｲﾄﾙ名&ｸﾗｽ名でﾒﾆｭｰ操作, Memo;Notepad ,101", {"command:101"}},
      {"ﾀｲﾄﾙ名&ｸﾗｽ名でﾒﾆｭｰ操作,\"Memo\";\"Notepad\",101", {}},  // the quotes stay
      {"1,NoSuchWindow,abc", {}},                               // no window: the id is not read
  };
  for (const Case& c : cases) {
    Rig r;
    r.Run(c.param);
    EXPECT_EQ(r.Ops(), c.ops) << c.param;
  }
}

TEST(ControlOperationTest, ReadsGoToTheNamedVariableOrTheClipboard) {
  Rig r;
  r.vars.SetVariable("$state$", "old");
  r.Run("0,設定!COMMA! 詳細,Button,ﾁｪｯｸ状態取得,$state$");
  EXPECT_EQ(r.Var("$state$"), "True");
  r.Run("0,設定!COMMA! 詳細,Button(2),6");
  EXPECT_EQ(r.Clip(), "False");
  r.Run("0,Memo,Edit(2),文字列の取得,$t$");
  EXPECT_EQ(r.Var("$t$"), "second");
  r.Run("0,設定!COMMA! 詳細,Button(3),ｵﾌﾞｼﾞｪｸﾄ状態取得");
  EXPECT_EQ(r.Clip(), "True");
  r.Run("0,設定!COMMA! 詳細,Button(4),ｵﾌﾞｼﾞｪｸﾄ状態取得");
  EXPECT_EQ(r.Clip(), "False");
  // A click through "ﾁｪｯｸｵﾝ2" changes what is read back.
  r.Run("0,設定!COMMA! 詳細,Button(2),ﾁｪｯｸｵﾝ2");
  r.Run("0,設定!COMMA! 詳細,Button(2),6,$auto$");
  EXPECT_EQ(r.Var("$auto$"), "True");
}

TEST(ControlOperationTest, ValuesAreExpandedAndEncryptedTextsDecrypted) {
  Rig r;
  r.vars.SetVariable("$v$", "vv");
  r.Run("0,Memo,Edit,2,<$v$!COMMA!>");
  r.Run("0,Memo,Edit(2),暗号化文字列を送る," + text::ToUtf8(StringCipher::Encrypt(text::ToCp932("秘密,pw"))));
  EXPECT_EQ(r.Ops(), (std::vector<std::string>{"settext:<vv,>@Edit", "settext:秘密,pw@Edit"}));
}

TEST(ControlOperationTest, FailuresThatEscapeTheStep) {
  Rig r;
  // A menu id that is not a decimal number.
  EXPECT_THROW(r.Run("1,Memo,abc"), std::runtime_error);
  // An encrypted text shorter than one block fails before the lookup.
  try {
    r.Run("0,NoSuchWindow,Edit,11,AAAA");
    FAIL() << "no error";
  } catch (const CipherError& e) {
    EXPECT_STREQ(e.what(), "Blowfish: Input not valid - too short");
  }
  EXPECT_TRUE(r.Ops().empty());
}

TEST(ControlOperationTest, ClickHoldsTheButtonForTheClickLength) {
  Rig r;
  r.ops.clickLength = [] { return 3; };
  r.Run("0,Memo,Edit,ﾏｳｽｸﾘｯｸ");
  const auto& lines = r.trace.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2]["t"].get<int64_t>() - lines[1]["t"].get<int64_t>(), 300);
}

TEST(ControlOperationTest, OperaModeUsesATableKeptWhileItsWindowLives) {
  Rig r;
  sim::SimWindowSpec opera;
  opera.title = "Opera";
  opera.className = "ThunderRT6FormDC";
  opera.controls = sim::ParseSimControls(nlohmann::json::parse(R"([{"class": "Edit"}, {"class": "Edit"}])"));
  r.wm.Open(opera);
  r.Run("0,OPERA,Edit(2),2,a");
  EXPECT_TRUE(r.Ops().empty());  // the mode is off: no window titled OPERA
  r.ops.SetOperaMode(true);
  r.Run("0,OPERA,Edit(2),2,a");
  r.Run("4,ThunderRT6FormDC,Edit,2,b");
  EXPECT_EQ(r.Ops(), (std::vector<std::string>{"settext:a@Edit", "settext:b@Edit"}));
}

TEST(ButtonExistsTest, Forms) {
  struct Case {
    const char* spec;
    bool found;
  } cases[] = {
      {"\"OK\"", true},
      {"OK", true},
      {"\"Cancel\"", false},  // disabled
      {"\"有効\"", true},
      {"\"ok\"", false},
      {"\"Mine\"", false},                   // this program's own window
      {"\"Name\"", false},                   // not a button
      {"ﾀｲﾄﾙ,\"設定, 詳細\",\"OK\"", true},  // a comma inside quotes stays
      {"ﾀｲﾄﾙ,設定, 詳細,\"OK\"", false},     // outside quotes it splits
      {"ｸﾗｽ,\"#32770\",\"OK\"", true},
      {"ｸﾗｽ,\"Notepad\",\"OK\"", false},
      {"ﾀｲﾄﾙ&ｸﾗｽ,\"Memo\";\"Notepad\",\"OK\"", false},
      {"ｸﾗｽ,\"HiddenClass\",\"OK\"", false},
      {"ｸﾗｽ,\"TfrmKestrix\",\"Mine\"", false},
      {"ﾀｲﾄﾙ,\"#32770\"", false},
      {"", false},
  };
  Rig r;
  for (const Case& c : cases) EXPECT_EQ(r.ops.ButtonExists(text::ToCp932(c.spec)), c.found) << c.spec;
  // The title-and-class form finds the dialog by its exact title and class.
  sim::SimWindowSpec w;
  w.title = "Confirm";
  w.className = "#32770";
  w.controls = sim::ParseSimControls(nlohmann::json::parse(R"([{"class": "Button", "text": "はい"}])"));
  r.wm.Open(w);
  EXPECT_TRUE(r.ops.ButtonExists(text::ToCp932("ﾀｲﾄﾙ&ｸﾗｽ,\"Confirm\";\"#32770\",\"はい\"")));
  EXPECT_TRUE(r.ops.ButtonExists(text::ToCp932("ﾀｲﾄﾙ,Confirm,はい")));
  // The field quoted as a whole finds it too; a wrong class still finds nothing.
  EXPECT_TRUE(r.ops.ButtonExists(text::ToCp932("ﾀｲﾄﾙ&ｸﾗｽ,\"Confirm;#32770\",\"はい\"")));
  EXPECT_FALSE(r.ops.ButtonExists(text::ToCp932("ﾀｲﾄﾙ&ｸﾗｽ,\"Confirm;Edit\",\"はい\"")));
  // A hung window is not searched.
  r.wm.SetHung(r.wm.Find(std::nullopt, "Confirm"), true);
  EXPECT_FALSE(r.ops.ButtonExists(text::ToCp932("\"はい\"")));
}

}  // namespace
}  // namespace kx::windows
