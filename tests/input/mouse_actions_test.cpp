/*
 * Runs MouseActions on the simulated desktop of InputRig and compares the compact trace to exact
 * timed event lists. PerformMouseAction jumps the pointer, pauses, then presses the buttons for
 * the tag; the tests cover the left-handed swap, click length, modifier tags, the 9999 point,
 * relative moves, random points and client coordinates. WheelAction and TakeTextUnderCursor are
 * checked on their own: where the wheel turns, and whether the window text goes to a variable or
 * the clipboard.
 */
#include "input/mouse_actions.h"

#include <gtest/gtest.h>

#include <set>

#include "input_rig.h"

namespace kx::testing {
namespace {

using V = std::vector<std::string>;

// Defaults: MoveClickInterval 50 (500 ms), MouseOpInterval 10 (100 ms),
// double-click time 500 ms. Every case acts at (100, 200) with no window
// under the point, so dx, dy are the screen point.
struct MouseCase {
  const char* tag;
  bool leftHanded;
  // In 100 ms units: a length of 5 holds a single click from 500 to 1000.
  int clickLength;
  V buttons;  // the events after the two pointer jumps at 0 and 500
};

TEST(MouseAction, ButtonActionsOfEveryTag) {
  const MouseCase cases[] = {
      {"左ｸﾘｯｸ", false, 0, {"500 mouse 2 @100,200", "500 mouse 4 @100,200"}},
      {"左ｸﾘｯｸ", true, 0, {"500 mouse 8 @100,200", "500 mouse 16 @100,200"}},
      {"左ｸﾘｯｸ", false, 5, {"500 mouse 2 @100,200", "1000 mouse 4 @100,200"}},
      {"右ｸﾘｯｸ", false, 0, {"500 mouse 8 @100,200", "500 mouse 16 @100,200"}},
      {"右ｸﾘｯｸ", true, 0, {"500 mouse 2 @100,200", "500 mouse 4 @100,200"}},
      {"Ｗｸﾘｯｸ",
       false,
       0,
       {"500 mouse 2 @100,200", "500 mouse 4 @100,200", "750 mouse 2 @100,200", "750 mouse 4 @100,200"}},
      // A double click holds each press 100 ms whatever the click length.
      {"Ｗｸﾘｯｸ",
       false,
       5,
       {"500 mouse 2 @100,200", "600 mouse 4 @100,200", "850 mouse 2 @100,200", "950 mouse 4 @100,200"}},
      {"RWｸﾘｯｸ",
       true,
       0,
       {"500 mouse 2 @100,200", "500 mouse 4 @100,200", "750 mouse 2 @100,200", "750 mouse 4 @100,200"}},
      {"RWｸﾘｯｸ",
       false,
       1,
       {"500 mouse 8 @100,200", "600 mouse 16 @100,200", "850 mouse 8 @100,200", "950 mouse 16 @100,200"}},
      {"ﾄﾞﾗｯｸﾞ", false, 5, {"500 mouse 2 @100,200"}},
      {"ﾄﾞﾗｯｸﾞ", true, 0, {"500 mouse 8 @100,200"}},
      {"ﾄﾞﾛｯﾌﾟ", false, 0, {"500 mouse 4 @100,200"}},
      {"ﾄﾞﾛｯﾌﾟ", true, 0, {"500 mouse 16 @100,200"}},
      {"右Drag", false, 0, {"500 mouse 8 @100,200"}},
      {"右Drop", true, 0, {"500 mouse 4 @100,200"}},
      // Modifier actions swap only the button, never the key.
      {"S+ｸﾘｯｸ", false, 0, {"500 +16 s0", "600 mouse 2 @100,200", "600 mouse 4 @100,200", "700 -16 s0"}},
      {"S+ｸﾘｯｸ", true, 2, {"500 +16 s0", "600 mouse 8 @100,200", "800 mouse 16 @100,200", "900 -16 s0"}},
      {"C+ｸﾘｯｸ", false, 0, {"500 +17 s0", "600 mouse 2 @100,200", "600 mouse 4 @100,200", "700 -17 s0"}},
      {"S+Drag", false, 0, {"500 +16 s0", "600 mouse 2 @100,200"}},
      {"S+Drop", false, 0, {"500 mouse 4 @100,200", "600 -16 s0"}},
      {"C+Drag", true, 0, {"500 +17 s0", "600 mouse 8 @100,200"}},
      {"C+Drop", true, 0, {"500 mouse 16 @100,200", "600 -17 s0"}},
      // Middle and X buttons are never swapped.
      {"中ｸﾘｯｸ", true, 0, {"500 mouse 32 @100,200", "500 mouse 64 @100,200"}},
      {"MWｸﾘｯｸ",
       true,
       0,
       {"500 mouse 32 @100,200", "500 mouse 64 @100,200", "750 mouse 32 @100,200", "750 mouse 64 @100,200"}},
      {"中Drag", false, 0, {"500 mouse 32 @100,200"}},
      {"中Drop", false, 0, {"500 mouse 64 @100,200"}},
      {"戻ｸﾘｯｸ", true, 0, {"500 mouse 128 d1 @100,200", "500 mouse 256 d1 @100,200"}},
      {"進ｸﾘｯｸ", false, 3, {"500 mouse 128 d2 @100,200", "800 mouse 256 d2 @100,200"}},
      {"ﾉﾝｸﾘｯｸ", false, 0, {}},
      {"XYZ   ", false, 0, {}},
  };
  // Each case gets a fresh rig, so every clock and trace starts at 0.
  for (const MouseCase& c : cases) {
    InputRig rig;
    rig.leftHanded = c.leftHanded;
    rig.settings.clickLength = c.clickLength;
    int x = 100, y = 200;
    rig.mouse.PerformMouseAction(text::ToCp932(c.tag), x, y);
    // The pointer is set at 0 and again after the 500 ms move-to-click pause; button events start
    // only after the second jump.
    V want = {"0 cur 100,200", "500 cur 100,200"};
    want.insert(want.end(), c.buttons.begin(), c.buttons.end());
    EXPECT_EQ(rig.Events(), want) << c.tag << (c.leftHanded ? " left-handed" : "");
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
  }
}

// These tags press their key 100 ms before the pointer moves and never release it, so a second
// call leaves Shift (16) and Ctrl (17) both down.
TEST(MouseAction, NoClickTagsPressTheirKeyFirstAndLeaveItDown) {
  InputRig rig;
  int x = 100, y = 200;
  rig.mouse.PerformMouseAction(KS("S+ﾉﾝｸﾘ"), x, y);
  rig.mouse.PerformMouseAction(KS("C+ﾉﾝｸﾘ"), x, y);
  EXPECT_EQ(rig.Events(), (V{"0 +16 s0", "100 cur 100,200", "600 cur 100,200",  //
                             "600 +17 s0", "700 cur 100,200", "1200 cur 100,200"}));
  EXPECT_TRUE(rig.desktop.KeyDown(16));
  EXPECT_TRUE(rig.desktop.KeyDown(17));
}

TEST(MouseAction, ShiftDragHoldsShiftUntilTheDrop) {
  InputRig rig;
  // 5 gives a 50 ms gap between Shift and the press (500 to 550) and between the release and Shift
  // up (1050 to 1100).
  rig.settings.mouseOpInterval = 5;
  int x = 10, y = 20;
  rig.mouse.PerformMouseAction(KS("S+Drag"), x, y);
  EXPECT_TRUE(rig.desktop.KeyDown(16));
  x = 300, y = 40;
  rig.mouse.PerformMouseAction(KS("S+Drop"), x, y);
  EXPECT_FALSE(rig.desktop.KeyDown(16));
  EXPECT_EQ(rig.Events(), (V{"0 cur 10,20", "500 cur 10,20", "500 +16 s0", "550 mouse 2 @10,20",  //
                             "550 cur 300,40", "1050 cur 300,40", "1050 mouse 4 @300,40", "1100 -16 s0"}));
}

TEST(MouseAction, CurrentPositionForNineNineNineNine) {
  InputRig rig;
  rig.SetCursor(300, 400);
  // 9999, 9999 skips the first jump; the point comes from the cursor and is written back into x
  // and y.
  int x = 9999, y = 9999;
  rig.mouse.PerformMouseAction(KS("左ｸﾘｯｸ"), x, y);
  EXPECT_EQ(rig.Events(), (V{"500 cur 300,400", "500 mouse 2 @300,400", "500 mouse 4 @300,400"}));
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 400);
}

TEST(MouseAction, RelativeMoveUsesParamAsTheAction) {
  {
    InputRig rig;
    rig.SetCursor(300, 300);
    int x = 10, y = -5;
    // The pointer moves by (10, -5) from (300, 300) to (310, 295); the param "Ｗｸﾘｯｸ" picks the
    // double click, and x, y come back absolute.
    rig.mouse.PerformMouseAction(KS("相　対"), x, y, KS("Ｗｸﾘｯｸ"));
    EXPECT_EQ(rig.Events(), (V{"0 cur 310,295", "500 cur 310,295", "500 mouse 2 @310,295", "500 mouse 4 @310,295",
                               "750 mouse 2 @310,295", "750 mouse 4 @310,295"}));
    EXPECT_EQ(x, 310);
    EXPECT_EQ(y, 295);
  }
  // An empty param, an unknown one, or the relative tag itself only moves the pointer.
  for (const char* param : {"", "abc", "相　対"}) {
    InputRig rig;
    rig.SetCursor(300, 300);
    int x = -20, y = 7;
    rig.mouse.PerformMouseAction(KS("相　対"), x, y, text::ToCp932(param));
    EXPECT_EQ(rig.Events(), (V{"0 cur 280,307", "500 cur 280,307"})) << param;
  }
}

TEST(MouseAction, RandomCoordinatesWinOverEverything) {
  // A one-point range makes the draw exact; the pointer is not moved before the pause.
  for (const char* tag : {"左ｸﾘｯｸ", "相　対"}) {
    InputRig rig;
    rig.settings.randomPos = true;
    rig.settings.randomXMin = rig.settings.randomXMax = 50;
    rig.settings.randomYMin = rig.settings.randomYMax = 60;
    int x = 9999, y = 9999;
    // With random coordinates the relative tag moves to the drawn point and ignores its "左ｸﾘｯｸ"
    // param; only the tag "左ｸﾘｯｸ" itself clicks.
    rig.mouse.PerformMouseAction(text::ToCp932(tag), x, y, KS("左ｸﾘｯｸ"));
    V want = {"500 cur 50,60"};
    if (std::string(tag) == "左ｸﾘｯｸ") want.insert(want.end(), {"500 mouse 2 @50,60", "500 mouse 4 @50,60"});
    EXPECT_EQ(rig.Events(), want) << tag;
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
  }
  // Both ends of the ranges are reachable, nothing outside them.
  InputRig rig;
  rig.settings.randomPos = true;
  rig.settings.randomXMin = 0;
  rig.settings.randomXMax = 3;
  rig.settings.randomYMin = 10;
  rig.settings.randomYMax = 12;
  std::set<int> xs, ys;
  // 200 draws from the rig's seeded generator must cover all four x values and all three y values,
  // with none outside the ranges.
  for (int i = 0; i < 200; ++i) {
    int x = 9999, y = 9999;
    rig.mouse.PerformMouseAction(KS("ﾉﾝｸﾘｯｸ"), x, y);
    xs.insert(x);
    ys.insert(y);
  }
  EXPECT_EQ(xs, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(ys, (std::set<int>{10, 11, 12}));
}

// The window at (100, 100) turns the point (150, 220) into (50, 120) in the button events.
TEST(MouseAction, ButtonEventsCarryClientCoordinates) {
  InputRig rig;
  rig.desktop.AddPointWindow({100, 100, 400, 400, KS("Edit")});
  int x = 150, y = 220;
  rig.mouse.PerformMouseAction(KS("右ｸﾘｯｸ"), x, y);
  EXPECT_EQ(rig.Events(), (V{"0 cur 150,220", "500 cur 150,220", "500 mouse 8 @50,120", "500 mouse 16 @50,120"}));

  // Another window model may answer instead of the configured windows.
  InputRig other;
  // The lookup callback replaces the added windows: its rectangle starts at (140, 200), so the
  // same point gives (10, 20).
  other.desktop.SetWindowLookup([](int, int) { return sim::SimPointWindow{140, 200, 160, 240, "x"}; });
  other.mouse.PerformMouseAction(KS("左ｸﾘｯｸ"), x, y);
  EXPECT_EQ(other.Events(), (V{"0 cur 150,220", "500 cur 150,220", "500 mouse 2 @10,20", "500 mouse 4 @10,20"}));
}

TEST(WheelAction, TurnsAtThePointOrWhereThePointerIs) {
  struct Case {
    int x, y;
    const char* amount;
    V want;
  };
  // A zero x or y means no move, so the wheel turns where the pointer already is. 9999 is taken as
  // a real point and ends at 1919,1079. A non-numeric or overflowing amount gives a wheel event
  // with no data.
  const Case cases[] = {
      {300, 200, "-240", {"0 cur 300,200", "500 mouse 2048 d-240 @0,0"}},
      {0, 200, "120", {"500 mouse 2048 d120 @0,0"}},
      {300, 0, "120", {"500 mouse 2048 d120 @0,0"}},
      // 9999, 9999 has no meaning here.
      {9999, 9999, "120", {"0 cur 1919,1079", "500 mouse 2048 d120 @0,0"}},
      {5, 5, "abc", {"0 cur 5,5", "500 mouse 2048 @0,0"}},
      {5, 5, "99999999999", {"0 cur 5,5", "500 mouse 2048 @0,0"}},
  };
  for (const Case& c : cases) {
    InputRig rig;
    rig.mouse.WheelAction(c.x, c.y, c.amount);
    EXPECT_EQ(rig.Events(), c.want) << c.x << "," << c.y << " " << c.amount;
  }
}

TEST(TakeTextUnderCursor, VariableOrClipboard) {
  struct Case {
    const char* target;
    bool setter;
    V want;
    const char* variable;  // expected name, nullptr when none is set
  };
  // Among these targets only "$cap$" with a setter reaches the setter; any other target, or no
  // setter at all, puts the window text on the clipboard.
  const Case cases[] = {
      {"$cap$", true, {}, "$cap$"},
      {"$cap$", false, {"0 clip メモ帳"}, nullptr},  // no variables: the clipboard
      {"", true, {"0 clip メモ帳"}, nullptr},
      {"cap", true, {"0 clip メモ帳"}, nullptr},
      {"$", true, {"0 clip メモ帳"}, nullptr},
  };
  for (const Case& c : cases) {
    InputRig rig;
    rig.desktop.AddPointWindow({0, 0, 200, 200, KS("メモ帳")});
    rig.SetCursor(50, 60);
    std::vector<std::pair<std::string, std::string>> set;
    if (c.setter) rig.mouse.setVariable = [&](const std::string& n, const std::string& v) { set.emplace_back(n, v); };
    rig.mouse.TakeTextUnderCursor(text::ToCp932(c.target));
    EXPECT_EQ(rig.Events(), c.want) << c.target;
    if (c.variable) {
      ASSERT_EQ(set.size(), 1u) << c.target;
      EXPECT_EQ(set[0].first, text::ToCp932(c.variable));
      EXPECT_EQ(set[0].second, KS("メモ帳"));
    } else {
      EXPECT_TRUE(set.empty()) << c.target;
    }
  }
}

TEST(TakeTextUnderCursor, NoWindowAndLongTexts) {
  InputRig rig;
  rig.SetCursor(500, 500);
  rig.mouse.TakeTextUnderCursor("");
  // A long title is cut at 511 bytes, never inside a double-byte character.
  std::string kana;
  for (int i = 0; i < 300; ++i) kana += KS("あ");
  rig.desktop.AddPointWindow({400, 400, 600, 600, kana});
  rig.mouse.TakeTextUnderCursor("");
  // With no window under the pointer the first call puts empty text on the clipboard; the second
  // call adds one more line, two in all.
  ASSERT_EQ(rig.trace.Lines().size(), 2u);
  EXPECT_EQ(Compact(rig.trace.Lines()[0]), "0 clip ");
  std::string got;
  rig.desktop.GetText(got);
  // 300 two-byte characters make 600 bytes; cutting at 511 would split the 256th character, so 510
  // bytes (255 characters) are kept.
  EXPECT_EQ(got, kana.substr(0, 510));
}

}  // namespace
}  // namespace kx::testing
