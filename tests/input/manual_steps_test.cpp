/*
 * Checks the helpers that build manual step lines: the fixed 645-byte line for a new step, where
 * it goes in a list, rewriting only the coordinate fields, reading a line's point back, and the 0
 * to 99 counter.
 */
#include "input/manual_steps.h"

#include <gtest/gtest.h>

#include "document/step_record.h"
#include "text/cp932.h"

namespace kx::testing {
namespace {

using V = std::vector<std::string>;

// The 645-byte form of a new step as the list editing rules spell it out.
std::string Spelled(const std::string& head) {
  // Adds 624 bytes to the head, e.g. "0001,0489,0289,左ｸﾘｯｸ" is 15 bytes plus a 6-byte CP932 tag,
  // so 21 + 1 + 211 + 1 + 201 + 5 + 201 + 4 = 645.
  return text::ToCp932(head) + "," + std::string(211, ' ') + "," + std::string(201, ' ') + ",0,0," +
         std::string(201, ' ') + "0000";
}

TEST(ManualSteps, LinesOfMouseAndOtherTags) {
  struct Row {
    const char* tag;
    int wait, x, y;
    std::string want;
  };
  const Row rows[] = {
      {"左ｸﾘｯｸ", 1, 489, 289, Spelled("0001,0489,0289,左ｸﾘｯｸ")},
      {"RWｸﾘｯｸ", 99, 0, 1079, Spelled("0099,0000,1079,RWｸﾘｯｸ")},
      {"S+ﾉﾝｸﾘ", 0, 12, 7, Spelled("0000,0012,0007,S+ﾉﾝｸﾘ")},
      {"ｷｰOnly", 5, 100, 200, Spelled("0000,0000,0000,ｷｰOnly")},
  };
  for (const Row& r : rows) {
    const std::string line = input::ManualStepLine(text::ToCp932(r.tag), r.wait, r.x, r.y);
    EXPECT_EQ(line.size(), 645u) << r.tag;
    EXPECT_EQ(text::ToUtf8(line), text::ToUtf8(r.want)) << r.tag;
  }
}

TEST(ManualSteps, GoAfterTheOnlySelectedLineOrAtTheEnd) {
  struct Row {
    std::vector<int> selected;
    V want;
    int select;
  };
  const Row rows[] = {
      {{}, {"a", "b", "c", "new"}, 3},
      {{0}, {"a", "new", "b", "c"}, 1},
      {{2}, {"a", "b", "c", "new"}, 3},
      {{0, 1}, {"a", "b", "c", "new"}, 3},
  };
  for (const Row& r : rows) {
    document::Lines list = {"a", "b", "c"};
    const document::EditResult e = input::InsertManualLine(list, r.selected, "new");
    EXPECT_EQ(list, r.want);
    EXPECT_EQ(e.select, r.select);
    EXPECT_EQ(e.position, r.select + 1);
  }
}

TEST(ManualSteps, ConvertingCoordinatesKeepsEveryOtherByte) {
  // A full line with a condition, a comment and a measuring point.
  document::StepValues v;
  v.wait = 7;
  v.x = 10;
  v.y = 20;
  v.tag = KS("ﾄﾞﾗｯｸﾞ");
  v.param = "abc";
  v.comment = KS("ここ");
  v.condOn = 1;
  v.condCode = '2';
  v.condParam = "title";
  v.condMaxWait = 30;
  v.measureOn = 1;
  v.measurePoint = "P1";
  const std::string full = document::ComposeStep(v, document::ListKind::Repeat);
  const std::string converted = input::WithCoordinates(full, 489, 5);
  ASSERT_EQ(converted.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) {
    // Bytes 5–8 and 10–13 are the x and y fields of "wwww,xxxx,yyyy,"; every byte outside them
    // must stay as it was.
    const bool field = (i >= 5 && i < 9) || (i >= 10 && i < 14);
    if (!field) {
      EXPECT_EQ(converted[i], full[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(converted.substr(0, 15), "0007,0489,0005,");

  // A recorded line is padded to 645 bytes; one too short for the fields
  // gets them in their columns.
  const std::string recorded = input::WithCoordinates(KS("0003,0120,0450,左ｸﾘｯｸ,"), 1, 2);
  // The 22-byte recorded line is padded with 623 spaces; "0003,01" (7 bytes) gets both fields
  // written out to 14 bytes and then 631 spaces.
  EXPECT_EQ(recorded, KS("0003,0001,0002,左ｸﾘｯｸ,") + std::string(645 - 22, ' '));
  EXPECT_EQ(input::WithCoordinates("0003,01", 3, 4), "0003,0003,0004" + std::string(631, ' '));
}

TEST(ManualSteps, PointsOfLines) {
  int x = -1, y = -1;
  EXPECT_TRUE(input::LinePoint(KS("0001,-005,0289,左ｸﾘｯｸ,"), x, y));
  EXPECT_EQ(x, -5);
  EXPECT_EQ(y, 289);
  // A non-digit inside a field, a blank field, a line that ends before the y field and an empty
  // line all fail and leave x as it was (42).
  for (const char* bad : {"0001,00x5,0289,", "0001,0005,    ,", "0001,0005", ""}) {
    x = y = 42;
    EXPECT_FALSE(input::LinePoint(bad, x, y)) << bad;
    EXPECT_EQ(x, 42) << bad;
  }
}

TEST(ManualSteps, TheCounterStaysWithin0And99) {
  struct Row {
    int counter, delta, want;
  };
  // Only a delta of exactly ±120 moves the counter, by one, and it stops at 0 and 99; 240, 60 and
  // 0 leave it unchanged.
  const Row wheel[] = {{5, 120, 6}, {5, -120, 4}, {99, 120, 99}, {0, -120, 0}, {5, 240, 5}, {5, 60, 5}, {5, 0, 5}};
  for (const Row& r : wheel) EXPECT_EQ(input::CounterAfterWheel(r.counter, r.delta), r.want) << r.counter << r.delta;
  // Unlike the wheel, the per-second counter wraps from 99 back to 0.
  EXPECT_EQ(input::CounterAfterSecond(0), 1);
  EXPECT_EQ(input::CounterAfterSecond(98), 99);
  EXPECT_EQ(input::CounterAfterSecond(99), 0);
}

}  // namespace
}  // namespace kx::testing
