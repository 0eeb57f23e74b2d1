#include "document/list_editing.h"

#include <gtest/gtest.h>

#include "document/step_record.h"

namespace kx::document {
namespace {

Lines Five() {
  return {"L1", "L2", "L3", "L4", "L5"};
}

TEST(ListEditing, CopyPutsTheBottomMostLineFirst) {
  EXPECT_EQ(CopyText(Five(), {1, 4}), "KSXDATA>L5\r\nKSXDATA>L2");
  EXPECT_EQ(CopyText(Five(), {}), "");
  EXPECT_TRUE(HoldsSteps("KSXDATA>x"));
  EXPECT_FALSE(HoldsSteps("KSXDAT"));
  EXPECT_FALSE(HoldsSteps(" KSXDATA>x"));
}

TEST(ListEditing, PasteRestoresTheListOrder) {
  const std::string clip = CopyText(Five(), {1, 4});
  // No selection: appended, line 2 then line 5; the last inserted is selected.
  Lines a = {"A"};
  EditResult r = PasteSteps(a, {}, clip);
  EXPECT_EQ(a, (Lines{"A", "L2", "L5"}));
  EXPECT_EQ(r.select, 2);
  EXPECT_EQ(r.position, 3);
  // Lines 3 and 7 selected: inserted below line 7, in list order.
  Lines b = {"1", "2", "3", "4", "5", "6", "7", "8"};
  r = PasteSteps(b, {2, 6}, clip);
  EXPECT_EQ(b, (Lines{"1", "2", "3", "4", "5", "6", "7", "L2", "L5", "8"}));
  EXPECT_EQ(r.select, 7);
  EXPECT_EQ(r.position, 8);
  // Three lines below the last line.
  Lines d = {"1", "2"};
  r = PasteSteps(d, {1}, CopyText(Five(), {0, 2, 3}));
  EXPECT_EQ(d, (Lines{"1", "2", "L1", "L3", "L4"}));
  EXPECT_EQ(r.select, 2);
}

// Clipboard lines end at CR LF, a bare CR or a bare LF (a break at the end
// adds no line); a line shorter than the marker gives an empty step.
TEST(ListEditing, PasteSplitsTheClipboardAtEveryLineEnd) {
  const std::pair<std::string_view, Lines> cases[] = {
      {"KSXDATA>x\r\nKSX", {"", "x"}},
      {"KSXDATA>A\rKSXDATA>B", {"B", "A"}},
      {"KSXDATA>A\nKSXDATA>B\r\n", {"B", "A"}},
      {"KSXDATA>A\r\rKSXDATA>Repeat\r", {"Repeat", "", "A"}},
  };
  for (const auto& [clip, want] : cases) {
    Lines a;
    PasteSteps(a, {}, clip);
    EXPECT_EQ(a, want) << clip;
  }
}

TEST(ListEditing, DeleteSelectsTheLineThatTookThePlace) {
  struct Case {
    std::vector<int> selected;
    Lines left;
    int select, position;
  } cases[] = {
      {{1, 3}, {"L1", "L3", "L5"}, 1, 2},          // top-most deleted row still inside
      {{3, 4}, {"L1", "L2", "L3"}, 2, 3},          // deleted the tail: the new last line
      {{0, 1, 2, 3, 4}, {}, -1, 0},                // everything: nothing selected, panel cleared
      {{}, {"L1", "L2", "L3", "L4", "L5"}, -1, 0}  // nothing selected: nothing happens
  };
  for (const auto& c : cases) {
    Lines l = Five();
    EditResult r = DeleteRows(l, c.selected);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(r.select, c.select);
    EXPECT_EQ(r.position, c.position);
  }
}

TEST(ListEditing, CommentOutPadsShortLinesAndKeepsTheRest) {
  std::string full(850, 'x');
  Lines l = {"0001,0000,0000,Key", full};
  CommentOut(l, {0, 1}, true);
  ASSERT_EQ(l[0].size(), 646u);
  EXPECT_EQ(l[0][645], '1');
  EXPECT_EQ(l[0].substr(0, 20), std::string("0001,0000,0000,Key") + "  ");
  EXPECT_EQ(l[1].size(), 850u);
  EXPECT_EQ(l[1][645], '1');
  EXPECT_EQ(l[1].substr(646), full.substr(646));
  EXPECT_TRUE(IsCommentedOut(l[1]));
  CommentOut(l, {1}, false);
  EXPECT_FALSE(IsCommentedOut(l[1]));
}

TEST(ListEditing, CommentEditKeepsTheMeasuringPoint) {
  std::string line(850, ' ');
  line.replace(647, 1, "1");
  line.replace(649, 5, "point");
  Lines l = {line};
  SetComments(l, {0}, "note");
  EXPECT_EQ(l[0].size(), 850u);
  EXPECT_EQ(l[0].substr(234, 4), "note");
  EXPECT_EQ(l[0].substr(647), line.substr(647));
}

TEST(ListEditing, DropMovesOrCopies) {
  Lines l = Five();
  EXPECT_EQ(DropRow(l, 1, 1, false), 1);  // on itself: unchanged
  EXPECT_EQ(l, Five());
  EXPECT_EQ(DropRow(l, 1, 3, false), 3);
  EXPECT_EQ(l, (Lines{"L1", "L3", "L4", "L2", "L5"}));
  l = Five();
  EXPECT_EQ(DropRow(l, 1, 1, true), 1);  // Ctrl on itself duplicates
  EXPECT_EQ(l, (Lines{"L1", "L2", "L2", "L3", "L4", "L5"}));
  l = Five();
  EXPECT_EQ(DropRow(l, 1, 3, true), 4);  // below the source: after the target
  EXPECT_EQ(l, (Lines{"L1", "L2", "L3", "L4", "L2", "L5"}));
  l = Five();
  EXPECT_EQ(DropRow(l, 3, 0, true), 0);  // above: at the target
  EXPECT_EQ(l, (Lines{"L4", "L1", "L2", "L3", "L4", "L5"}));
  l = Five();
  EXPECT_EQ(DropRow(l, 0, -1, false), 4);  // below all lines: the last line
  EXPECT_EQ(l, (Lines{"L2", "L3", "L4", "L5", "L1"}));
}

}  // namespace
}  // namespace kx::document
