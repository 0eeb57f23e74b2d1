/*
 * Drives the recorder with scripted mouse and keyboard hook events and checks the step lines it
 * writes, each shaped as wait, x, y, action and parameter. Helpers build event lists as JSON, and
 * RecordRig parses them as a scenario file, schedules them on the simulated hooks and plays them
 * by running the simulated clock, from which the recorder also reads its time. Settings must be
 * set before StartRecording. StopRecording hands the lines back, and they are converted to UTF-8
 * so they compare against readable literals. Separate tests cover the elapsed counter, key texts,
 * insertion of recorded lines and the checking of scenario input events.
 */
#include "input/recorder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document/step_record.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_hooks.h"
#include "text/cp932.h"

namespace kx::testing {
namespace {

using J = nlohmann::json;
using V = std::vector<std::string>;
using input::RecordWhat;

// Builds one button event. Releases carry x and y too, since the recorder writes a click at the
// release point.
J Button(int64_t at, bool down, int x, int y, const char* button = "left") {
  return {{"at", at}, {"button", button}, {"down", down}, {"x", x}, {"y", y}};
}
J Down(int64_t at, int x, int y, const char* button = "left") {
  return Button(at, true, x, y, button);
}
J Up(int64_t at, int x, int y, const char* button = "left") {
  return Button(at, false, x, y, button);
}
// A key event is a press by default; pass down=false for the release.
J Key(int64_t at, int vk, bool down = true) {
  return {{"at", at}, {"key", vk}, {"down", down}};
}
// The delta keeps its sign, and the recorder writes it unchanged as the line's parameter, e.g.
// -120 or 240.
J Wheel(int64_t at, int delta, int x, int y) {
  return {{"at", at}, {"wheel", delta}, {"x", x}, {"y", y}};
}

// Press and release 50 ms apart.
J Click(J events, int64_t at, int x, int y, const char* button = "left") {
  events.push_back(Down(at, x, y, button));
  events.push_back(Up(at + 50, x, y, button));
  return events;
}

// A key typed with `vk` held: press, key, releases.
J Chord(J events, int64_t at, int modifier, int vk) {
  // Steps 10 ms apart keep the four events in order. Only the key press at at+10 adds text, with
  // the held modifier as its prefix.
  events.push_back(Key(at, modifier));
  events.push_back(Key(at + 10, vk));
  events.push_back(Key(at + 20, vk, false));
  events.push_back(Key(at + 30, modifier, false));
  return events;
}

// Letters a..z over and over, one every 10 ms from `at`.
J Letters(J events, int64_t at, int count) {
  // i % 26 wraps past Z back to A, so 200 events give the alphabet seven times and then eighteen
  // more letters.
  for (int i = 0; i < count; ++i) events.push_back(Key(at + 10 * i, 'A' + i % 26));
  return events;
}

// Gives the lowercase text that Letters would type from letter index from. For example, from=190
// and count=10 start at 190 % 26 = 8 and give "ijklmnopqr".
std::string LettersText(int from, int count) {
  std::string s;
  for (int i = from; i < from + count; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Owns one recorder with its clock and hooks. Members are built in declaration order, so the clock
// exists before the hooks and the recorder take it.
struct RecordRig {
  sim::SimClock clock{platform::WallTime{2026, 3, 2, 10, 0, 0, 0, 1}};
  sim::SimHooks hooks{clock};
  // The third argument returns 500, and the double-click cases are measured against it: presses
  // 501 ms apart count as two clicks.
  input::Recorder rec{clock, &hooks, [] { return 500; }};

  // Records the scenario events (parsed as a scenario file would be) until
  // the last one or `until`.
  void Run(const J& events, const input::RecorderSettings& settings, int64_t until = -1) {
    // Wraps the list under "events" and dumps it, so the events pass the same parsing and checks
    // as a scenario file.
    const sim::Scenario sc = sim::ParseScenario(J{{"events", events}}.dump());
    rec.settings = settings;
    hooks.Schedule(sc.input);
    ASSERT_TRUE(rec.StartRecording());
    // A negative until sets no deadline, so every scheduled event plays. Otherwise play stops at
    // that time and the recording stays open.
    if (until >= 0) clock.SetDeadline(until);
    clock.Run();
  }
  // Reads the lines written so far without stopping the recording.
  V Buffer() const { return Utf8(rec.RecordingBuffer()); }
  // stopClick says a click ended the recording; the recorder then drops that click if it was
  // recording mouse events.
  V Stop(bool stopClick = false) { return Utf8(rec.StopRecording(stopClick)); }
  static V Utf8(const std::vector<std::string>& lines) {
    V out;
    for (const std::string& l : lines) out.push_back(text::ToUtf8(l));
    return out;
  }
};

// One recording scenario: the events, the lines expected after Stop, and the settings and stop
// kind to use, with default-built settings when none are given.
struct Case {
  const char* name;
  J events;
  V want;
  input::RecorderSettings settings = {};
  bool stopClick = false;
};

// Each case gets a fresh rig, so no state carries over. After stopping, the recorder must no
// longer be recording and its buffer must be empty, because Stop hands the lines over.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    RecordRig rig;
    rig.Run(c.events, c.settings);
    EXPECT_EQ(rig.Stop(c.stopClick), c.want) << c.name;
    EXPECT_FALSE(rig.rec.Recording()) << c.name;
    EXPECT_TRUE(rig.rec.RecordingBuffer().empty()) << c.name;
  }
}

// Turns off automatic waits, so every line gets seconds as its wait; the cases show the value
// capped at 9999.
input::RecorderSettings Fixed(int seconds, RecordWhat what = RecordWhat::All) {
  input::RecorderSettings s;
  s.autoInterval = false;
  s.fixedSeconds = seconds;
  s.what = what;
  return s;
}

// Keeps automatic waits and only narrows which kind of input is recorded.
input::RecorderSettings Only(RecordWhat what) {
  input::RecorderSettings s;
  s.what = what;
  return s;
}

// The counter stays 0 for the first 1200 ms after Reset and then rises by 1 each whole second.
// Reset at 1000, it reads 1 from 2200 and 2 from 3200, and a time before the reset reads 0.
TEST(Recorder, ElapsedCounterCountsFromTwelveHundredMilliseconds) {
  input::ElapsedCounter c;
  c.Reset(1000);
  const std::pair<int64_t, int> table[] = {{1000, 0}, {2199, 0}, {2200, 1}, {3199, 1}, {3200, 2},
                                           {4000, 2}, {4199, 2}, {4200, 3}, {500, 0}};
  for (auto [at, want] : table) EXPECT_EQ(c.Value(at), want) << at;
  // NextStepAt gives the time the value next rises: 2200 from 1000, and 3200 from 2200.
  EXPECT_EQ(c.NextStepAt(1000), 2200);
  EXPECT_EQ(c.NextStepAt(2200), 3200);
}

// Waits come from the elapsed counter, which restarts at the start and at every event. A press at
// 3200 gives 3 and one at 3000 only 2. In the two-click case the first release at 1250 restarts
// it, so the second press at 3450 comes 2200 ms later and gives 2. Waits are capped at 9999, and
// coordinates are padded to four characters, with a minus sign in the first.
TEST(Recorder, ClicksAndTheirWaits) {
  RunCases({
      // The press writes a drag line that the release replaces.
      {"click 3.2 s after the start", Click(J::array(), 3200, 120, 450), {"0003,0120,0450,左ｸﾘｯｸ,"}},
      {"three whole seconds count 2", Click(J::array(), 3000, 120, 450), {"0002,0120,0450,左ｸﾘｯｸ,"}},
      {"just inside 1.2 s", Click(J::array(), 1199, 5, 5), {"0000,0005,0005,左ｸﾘｯｸ,"}},
      // The counter restarts at every event, the release included.
      {"waits between events",
       Click(Click(J::array(), 1200, 10, 10), 1250 + 2200, 40, 40),
       {"0001,0010,0010,左ｸﾘｯｸ,", "0002,0040,0040,左ｸﾘｯｸ,"}},
      // The click is written at the release point (up to 3 pixels off).
      {"release 3 px away", J{Down(0, 100, 100), Up(80, 103, 97)}, {"0000,0103,0097,左ｸﾘｯｸ,"}},
      {"negative coordinates", Click(J::array(), 0, -5, -12), {"0000,-005,-012,左ｸﾘｯｸ,"}},
      {"right click", Click(J::array(), 0, 7, 8, "right"), {"0000,0007,0008,右ｸﾘｯｸ,"}},
      {"middle click", Click(J::array(), 0, 7, 8, "middle"), {"0000,0007,0008,中ｸﾘｯｸ,"}},
      {"fixed interval",
       Click(Click(J::array(), 0, 1, 1), 5000, 9, 9),
       {"0004,0001,0001,左ｸﾘｯｸ,", "0004,0009,0009,左ｸﾘｯｸ,"},
       Fixed(4)},
      {"a fixed wait above 9999", Click(J::array(), 0, 1, 1), {"9999,0001,0001,左ｸﾘｯｸ,"}, Fixed(12000)},
      {"three hours of waiting", Click(J::array(), 3 * 3600 * 1000, 1, 1), {"9999,0001,0001,左ｸﾘｯｸ,"}},
  });
}

// Two presses of the same button within the double-click time and less than 4 px apart make one
// double click. It is written at the second release point with the first press's wait. A press of
// another button, a press 4 px off or a press 501 ms later makes a new single click.
TEST(Recorder, DoubleClicksReplaceTheirSingleClick) {
  const J dbl = Click(Click(J::array(), 2500, 50, 60), 2700, 51, 62);
  RunCases({
      {"double click keeps the first press's wait", dbl, {"0002,0051,0062,Ｗｸﾘｯｸ,"}},
      {"right", Click(Click(J::array(), 0, 50, 60, "right"), 200, 50, 60, "right"), {"0000,0050,0060,RWｸﾘｯｸ,"}},
      {"middle", Click(Click(J::array(), 0, 50, 60, "middle"), 200, 50, 60, "middle"), {"0000,0050,0060,MWｸﾘｯｸ,"}},
      {"second press 4 px away",
       Click(Click(J::array(), 0, 50, 60), 200, 54, 60),
       {"0000,0050,0060,左ｸﾘｯｸ,", "0000,0054,0060,左ｸﾘｯｸ,"}},
      // The double-click time runs from press to press: 501 ms here.
      {"presses too far apart",
       Click(Click(J::array(), 0, 50, 60), 501, 50, 60),
       {"0000,0050,0060,左ｸﾘｯｸ,", "0000,0050,0060,左ｸﾘｯｸ,"}},
      {"left then right",
       Click(Click(J::array(), 0, 50, 60), 200, 50, 60, "right"),
       {"0000,0050,0060,左ｸﾘｯｸ,", "0000,0050,0060,右ｸﾘｯｸ,"}},
      // A third press starts a new click.
      {"triple click",
       Click(Click(Click(J::array(), 0, 5, 5), 150, 5, 5), 300, 5, 5),
       {"0000,0005,0005,Ｗｸﾘｯｸ,", "0000,0005,0005,左ｸﾘｯｸ,"}},
  });

  // Until the second release both lines are there.
  RecordRig rig;
  // The deadline 2710 falls after the second press at 2700 but before its release at 2750.
  rig.Run(dbl, {}, 2710);
  // The second press has already added the double-click line; the single-click line is removed
  // only at the release.
  EXPECT_EQ(rig.Buffer(), (V{"0002,0050,0060,左ｸﾘｯｸ,", "0002,0051,0062,Ｗｸﾘｯｸ,"}));
}

// A release far enough from its press (10 px here) makes a drag line at the press and a drop line
// at the release. The drop's wait counts from the press, so 1500 ms gives 1. Modifier keys change
// the action text even when only the mouse is recorded. The x buttons write on the press alone.
TEST(Recorder, DragsAndModifierVariants) {
  RunCases({
      {"drag of 10 px", J{Down(0, 100, 100), Up(1500, 110, 100)}, {"0000,0100,0100,ﾄﾞﾗｯｸﾞ,", "0001,0110,0100,ﾄﾞﾛｯﾌﾟ,"}},
      {"right drag with Shift",
       J{Key(0, 160), Down(10, 100, 100, "right"), Up(20, 100, 120, "right")},
       {"0000,0100,0100,右Drag,", "0000,0100,0120,右Drop,"},
       Only(RecordWhat::Mouse)},
      {"middle drag",
       J{Down(0, 1, 1, "middle"), Up(20, 9, 9, "middle")},
       {"0000,0001,0001,中Drag,", "0000,0009,0009,中Drop,"}},
      {"shift click",
       J{Key(0, 16), Down(10, 30, 40), Up(20, 30, 40), Key(30, 16, false)},
       {"0000,0030,0040,S+ｸﾘｯｸ,"},
       Only(RecordWhat::Mouse)},
      {"ctrl click",
       J{Key(0, 162), Down(10, 30, 40), Up(20, 30, 40)},
       {"0000,0030,0040,C+ｸﾘｯｸ,"},
       Only(RecordWhat::Mouse)},
      {"shift drag",
       J{Key(0, 161), Down(10, 30, 40), Up(20, 90, 40)},
       {"0000,0030,0040,S+Drag,", "0000,0090,0040,S+Drop,"},
       Only(RecordWhat::Mouse)},
      // The drop takes the modifiers held at the release.
      {"ctrl drag, Ctrl released first",
       J{Key(0, 17), Down(10, 30, 40), Key(15, 17, false), Up(20, 90, 40)},
       {"0000,0030,0040,C+Drag,", "0000,0090,0040,ﾄﾞﾛｯﾌﾟ,"},
       Only(RecordWhat::Mouse)},
      {"wheel towards the user",
       J{Wheel(0, -120, 300, 200), Wheel(1300, 240, 300, 200)},
       {"0000,0300,0200,MWheel,-120", "0001,0300,0200,MWheel,240"}},
      {"x buttons; their releases are ignored",
       Click(Click(J::array(), 0, 4, 5, "x1"), 100, 6, 7, "x2"),
       {"0000,0004,0005,戻ｸﾘｯｸ,", "0000,0006,0007,進ｸﾘｯｸ,"}},
      // A click after a wheel turn at the same point is still a click.
      {"wheel between presses",
       J{Down(0, 5, 5), Up(10, 5, 5), Wheel(20, 120, 5, 5), Down(30, 5, 5), Up(40, 5, 5)},
       {"0000,0005,0005,左ｸﾘｯｸ,", "0000,0005,0005,MWheel,120", "0000,0005,0005,左ｸﾘｯｸ,"}},
  });
}

// Each row gives a virtual-key code, the modifier state and the expected text. Only one prefix is
// written, with Shift checked first, then Ctrl, then Alt. Named keys come in braces, and codes
// with neither a name nor a character give an empty text.
TEST(Recorder, KeyTextsOfVirtualKeys) {
  struct Row {
    int vk;
    bool shift, ctrl, alt;
    const char* want;
  };
  const Row rows[] = {
      {'A', false, false, false, "a"},
      {'A', true, true, true, "+a"},  // one prefix, Shift first
      {'A', false, true, true, "^a"},
      {'A', false, false, true, "%a"},
      {'7', true, false, false, "+7"},
      {13, false, false, false, "{ENTER}"},
      {16, true, false, false, "{SHIFT}"},
      {160, false, true, false, "{SHIFT}"},
      {162, true, false, false, "{CTRL}"},
      {165, false, false, false, "{ALT}"},
      {161, false, false, false, "{RSHIFT}"},
      {163, true, false, false, "{RCTRL}"},
      {20, true, false, false, "{CAPSLOCK}"},
      {25, true, false, false, "{IME}"},
      {243, true, false, false, "{IMEOFF}"},
      {244, false, true, false, "{IMEON}"},
      {32, false, true, false, "^{SPACE}"},
      {44, true, false, false, "+{PRINTSCREEN}"},
      {92, false, false, false, "{WIN}"},
      {105, false, false, false, "{Num9}"},
      {107, true, false, false, "+{+}"},
      {108, false, false, false, "|"},
      {115, false, false, true, "%{F4}"},
      {135, false, false, false, "{F24}"},
      {145, false, false, false, "{SCROLLOCK}"},
      {186, false, false, false, ":"},
      {187, true, false, false, "+;"},
      {188, false, false, false, "{,}"},
      {192, false, false, false, "@"},
      {220, false, false, false, "\\"},
      {222, false, false, false, "{^}"},
      {226, false, false, false, "\\"},
      {226, true, false, false, "+_"},
      {242, false, false, false, "{HIRA}"},
      {42, false, false, false, "*"},  // no name: the code's character
      {61, false, false, false, "="},
      // Keys that add nothing: 240, and codes that are no character.
      {240, true, false, false, ""},
      {229, false, false, false, ""},
      {3, false, false, false, ""},
      {0xAD, true, false, false, ""},
      {300, false, false, false, ""},
  };
  // vk is streamed so that a failing row can be found.
  for (const Row& r : rows) EXPECT_EQ(input::KeyTextOfVk(r.vk, r.shift, r.ctrl, r.alt), r.want) << r.vk;
}

// Key presses gather into one key line until a mouse event flushes them, and the line takes the
// wait at its first key. A modifier's own text is dropped when the next key uses it as a prefix,
// so Shift then a gives "+a", but a modifier with nothing after it stays. Releases add nothing.
TEST(Recorder, KeysAreCollectedIntoOneLine) {
  RunCases({
      {"Shift then a", Chord(J::array(), 0, 16, 'A'), {"0000,0000,0000,ｷｰOnly,+a"}},
      {"Ctrl+Shift+a", J{Key(0, 162), Key(10, 160), Key(20, 'A')}, {"0000,0000,0000,ｷｰOnly,{CTRL}+a"}},
      {"right Shift is not folded", Chord(J::array(), 0, 161, 'A'), {"0000,0000,0000,ｷｰOnly,{RSHIFT}+a"}},
      {"Ctrl+c and Alt+F4", Chord(Chord(J::array(), 0, 17, 'C'), 100, 164, 115), {"0000,0000,0000,ｷｰOnly,^c%{F4}"}},
      {"a bare Shift stays", J{Key(0, 'A'), Key(10, 16)}, {"0000,0000,0000,ｷｰOnly,a{SHIFT}"}},
      // The wait is the one at the first key; the click flushes the keys.
      {"abc then a click",
       Click(J{Key(1500, 'A'), Key(1600, 'B'), Key(1700, 'C')}, 4000, 10, 20),
       {"0001,0000,0000,ｷｰOnly,abc", "0002,0010,0020,左ｸﾘｯｸ,"}},
      {"fixed interval keys", J{Key(1500, 'A'), Key(3600, 'B')}, {"0007,0000,0000,ｷｰOnly,ab"}, Fixed(7)},
      {"a wheel flushes the keys",
       J{Key(0, 'A'), Wheel(10, 120, 1, 2), Key(20, 'B')},
       {"0000,0000,0000,ｷｰOnly,a", "0000,0001,0002,MWheel,120", "0000,0000,0000,ｷｰOnly,b"}},
      // Keys that add nothing still restart the counter.
      {"key 240", J{Key(1000, 240), Key(1300, 'A')}, {"0000,0000,0000,ｷｰOnly,a"}},
      // The second press of a double click does not flush the keys.
      {"keys between the clicks of a double click",
       Click(J{Down(0, 5, 5), Up(10, 5, 5), Key(20, 'A')}, 100, 5, 5),
       {"0000,0005,0005,Ｗｸﾘｯｸ,", "0000,0000,0000,ｷｰOnly,a"}},
  });
}

// A key line is written once its parameter reaches 190 bytes, and a key whose text would take it
// past 200 bytes starts a new line; the cases below show both limits.
TEST(Recorder, LongKeyTextsAreCutBeforeTheParameterFieldEnds) {
  // 200 letters: the first 190 become a line as the 190th is typed.
  {
    RecordRig rig;
    // Letters come every 10 ms, so the deadline 1895 falls just after the 190th letter at 1890.
    rig.Run(Letters(J::array(), 0, 200), {}, 1895);
    EXPECT_EQ(rig.Buffer(), V{"0000,0000,0000,ｷｰOnly," + LettersText(0, 190)});
    // The cut empties the key buffer, so the next letters start a new line.
    EXPECT_TRUE(rig.rec.KeyBuffer().empty());
    // Clearing the deadline lets the clock play the remaining ten letters.
    rig.clock.SetDeadline(-1);
    rig.clock.Run();
    EXPECT_EQ(rig.rec.KeyBuffer(), LettersText(190, 10));
    EXPECT_EQ(rig.Stop(),
              (V{"0000,0000,0000,ｷｰOnly," + LettersText(0, 190), "0000,0000,0000,ｷｰOnly," + LettersText(190, 10)}));
  }
  // A key whose text would pass 200 bytes starts the next line whole.
  {
    J ev = Letters(J::array(), 0, 187);
    // 187 letters plus "+{PRINTSCREEN}" (14 bytes) would make 201, so the chord's text starts the
    // next line.
    ev = Chord(ev, 2000, 16, 44);
    RecordRig rig;
    rig.Run(ev, {});
    EXPECT_EQ(rig.Stop(), (V{"0000,0000,0000,ｷｰOnly," + LettersText(0, 187), "0000,0000,0000,ｷｰOnly,+{PRINTSCREEN}"}));
  }
  {
    J ev = Letters(J::array(), 0, 189);
    // 189 letters plus "{F1}" make 193 bytes, which is past 190 but within 200, so the key joins
    // the same line.
    ev.push_back(Key(2000, 112));
    RecordRig rig;
    rig.Run(ev, {});
    EXPECT_EQ(rig.Stop(), V{"0000,0000,0000,ｷｰOnly," + LettersText(0, 189) + "{F1}"});
  }
  // A held Shift repeats bare "{SHIFT}"s, which never end a line by
  // themselves; the lines still stop at 200 bytes, and the key that
  // follows takes the last one as its prefix.
  {
    J ev = J::array();
    // Forty presses of 160, which the table writes as "{SHIFT}", 7 bytes each.
    for (int i = 0; i < 40; ++i) ev.push_back(Key(10 * i, 160));
    ev.push_back(Key(500, 'A'));
    RecordRig rig;
    rig.Run(ev, {});
    std::string shifts;
    // Twenty-eight of them make 196 bytes. A 29th would make 203, so it opens the second line.
    for (int i = 0; i < 28; ++i) shifts += "{SHIFT}";
    std::string rest;
    // The second line gets the other 12, and the last of them gives way to "+a", which leaves 11.
    for (int i = 0; i < 11; ++i) rest += "{SHIFT}";
    const V lines = rig.Stop();
    EXPECT_EQ(lines, (V{"0000,0000,0000,ｷｰOnly," + shifts, "0000,0000,0000,ｷｰOnly," + rest + "+a"}));
    for (const std::string& l : lines) {
      // The prefix is 22 bytes in CP932: three four-character fields with their commas (15) and
      // the action with its comma (7), the half-width katakana taking one byte each.
      const document::ParsedStep p = document::ParseStep(text::ToCp932(l), document::ListKind::Begin);
      EXPECT_LE(p.values.param.size(), document::kTextWidth);
      EXPECT_EQ(p.values.param, text::ToCp932(l).substr(22));
    }
  }
  // Keys typed while a button is held stay when the release makes a click.
  {
    // A press at 0 and 190 letters from 10 ms on; the release at 3000 is at the press point, so it
    // makes a click.
    J ev = Letters(J{Down(0, 40, 40)}, 10, 190);
    ev.push_back(Up(3000, 40, 40));
    RecordRig rig;
    rig.Run(ev, {});
    // The click line comes first even though the letters were typed after the press.
    EXPECT_EQ(rig.Stop(), (V{"0000,0040,0040,左ｸﾘｯｸ,", "0000,0000,0000,ｷｰOnly," + LettersText(0, 190)}));
  }
}

// With stopClick set, the last click is left out when mouse events are recorded. When only keys
// are recorded, nothing is dropped and mouse events are not seen at all.
TEST(Recorder, WhatIsRecordedAndTheStopClick) {
  const J ev = Click(J{Key(0, 'A'), Key(10, 'B')}, 100, 10, 10);
  // The stop click comes 1850 ms after the first release at 150, so when it is kept its wait is 1.
  const J withStop = Click(ev, 2000, 1900, 1000);
  RunCases({
      {"all: the stop click is left out", withStop, {"0000,0000,0000,ｷｰOnly,ab", "0000,0010,0010,左ｸﾘｯｸ,"}, {}, true},
      {"mouse only: keys are not seen, the stop click is left out",
       withStop,
       {"0000,0010,0010,左ｸﾘｯｸ,"},
       Only(RecordWhat::Mouse),
       true},
      {"keys only keep every line",
       J{Key(0, 'A'), Down(5, 1, 1), Up(6, 1, 1), Key(10, 'B')},
       {"0000,0000,0000,ｷｰOnly,ab"},
       Only(RecordWhat::Keys),
       true},
      {"a stop that is no click keeps every line",
       withStop,
       {"0000,0000,0000,ｷｰOnly,ab", "0000,0010,0010,左ｸﾘｯｸ,", "0001,1900,1000,左ｸﾘｯｸ,"}},
      {"nothing recorded", J::array(), {}, Only(RecordWhat::Mouse), true},
  });

  // Pausing hands over the lines so far; resuming starts afresh (no double
  // click across the pause), and events meanwhile are not recorded.
  RecordRig rig;
  // Play stops at 100, after the release at 50.
  rig.Run(Click(J::array(), 0, 5, 5), {}, 100);
  EXPECT_EQ(rig.Stop(), V{"0000,0005,0005,左ｸﾘｯｸ,"});
  // Before StartRecording this key goes unrecorded.
  rig.hooks.Happen({.at = 0, .kind = sim::SimInputEvent::Key, .vk = 'Z'});
  rig.rec.StartRecording();
  // 100 ms is under 1200, so the click that follows still gets wait 0.
  rig.clock.Sleep(100);
  rig.hooks.Happen({.at = 0, .kind = sim::SimInputEvent::Button, .down = true, .x = 5, .y = 5});
  rig.hooks.Happen({.at = 0, .kind = sim::SimInputEvent::Button, .down = false, .x = 5, .y = 5});
  // The click is at the same point as the one before the pause, yet it stays a single click
  // because the resumed recording holds no earlier press.
  EXPECT_EQ(rig.Stop(), V{"0000,0005,0005,左ｸﾘｯｸ,"});
}

// Recorded lines go after the last selected index, or at the top when nothing is selected. select
// is the index of the last inserted line and position the index after it: inserted after "5" at
// index 4, the lines take indexes 5 and 6, giving 6 and 7.
TEST(Recorder, RecordedLinesGoAfterTheSelection) {
  const V recorded = {"r1", "r2"};
  struct Row {
    std::vector<int> selected;
    V want;
    int select, position;
  };
  const Row rows[] = {
      {{}, {"r1", "r2", "1", "2", "3", "4", "5", "6"}, 1, 2},
      {{2, 4}, {"1", "2", "3", "4", "5", "r1", "r2", "6"}, 6, 7},
      {{5}, {"1", "2", "3", "4", "5", "6", "r1", "r2"}, 7, 8},
  };
  for (const Row& r : rows) {
    document::Lines list = {"1", "2", "3", "4", "5", "6"};
    const document::EditResult e = input::InsertRecordedLines(list, r.selected, recorded);
    EXPECT_EQ(list, r.want);
    EXPECT_EQ(e.select, r.select);
    EXPECT_EQ(e.position, r.position);
  }
  document::Lines list = {"1"};
  // With no lines to insert, the list is left as it was and select is -1.
  const document::EditResult none = input::InsertRecordedLines(list, {0}, {});
  EXPECT_EQ(list, V{"1"});
  EXPECT_EQ(none.select, -1);
  EXPECT_EQ(none.position, 0);
}

// The clipboard event goes to the scenario's events, and the three input events go to input in
// order. An unknown button, a missing coordinate, key 0 or a string key, a fractional wheel, a
// negative time or a non-boolean down each throw.
TEST(Recorder, ScenarioInputEventsAreChecked) {
  const sim::Scenario sc = sim::ParseScenario(R"({"events": [
      {"at": 5, "clipboard": "x"},
      {"at": 10, "button": "x2", "down": false, "x": -3, "y": 4},
      {"at": 20, "key": 65},
      {"at": 30, "wheel": -120, "x": 1, "y": 2}]})");
  ASSERT_EQ(sc.events.size(), 1u);
  ASSERT_EQ(sc.input.size(), 3u);
  EXPECT_EQ(sc.input[0].kind, sim::SimInputEvent::Button);
  EXPECT_EQ(sc.input[0].button, platform::HookButton::X2);
  EXPECT_FALSE(sc.input[0].down);
  EXPECT_EQ(sc.input[0].x, -3);
  EXPECT_EQ(sc.input[1].vk, 65);
  EXPECT_TRUE(sc.input[1].down);
  EXPECT_EQ(sc.input[2].delta, -120);
  const char* bad[] = {
      R"({"events": [{"at": 1, "button": "top", "x": 1, "y": 1}]})",
      R"({"events": [{"at": 1, "button": "left", "x": 1}]})",
      R"({"events": [{"at": 1, "key": 0}]})",
      R"({"events": [{"at": 1, "key": "a"}]})",
      R"({"events": [{"at": 1, "wheel": 1.5, "x": 1, "y": 1}]})",
      R"({"events": [{"at": -1, "key": 65}]})",
      R"({"events": [{"at": 1, "key": 65, "down": "yes"}]})",
  };
  for (const char* s : bad) EXPECT_THROW(sim::ParseScenario(s), std::runtime_error) << s;
}

}  // namespace
}  // namespace kx::testing
