#include "document/step_record.h"

#include <gtest/gtest.h>

#include "text/cp932.h"

namespace kx::document {
namespace {

using text::Cols;

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// A full step with every field set; `param` is three full-width kana.
StepValues FullValues() {
  StepValues v;
  v.wait = 12;
  v.x = -7;
  v.y = 1024;
  v.tag = KS("左ｸﾘｯｸ");
  v.param = KS("アイウ");
  v.repeatKeys = 'R';
  v.stepX = 10;
  v.stepY = -5;
  v.comment = KS("ログイン画面");
  v.condOn = 1;
  v.condCode = 'A';
  v.condParam = KS("無題 - メモ帳");
  v.condMaxWait = 30;
  v.commentedOut = 0;
  v.measureOn = 1;
  v.measurePoint = "point1";
  return v;
}

TEST(FormatField4, TableOfValues) {
  const std::pair<int, const char*> cases[] = {
      {0, "0000"},
      {7, "0007"},
      {42, "0042"},
      {512, "0512"},
      {1280, "1280"},
      {9999, "9999"},
      {-1, "-001"},
      {-5, "-005"},
      {-42, "-042"},
      {-512, "-512"},
      {-999, "-999"},
      // Out of range: clamped so the field stays four bytes wide.
      {10000, "9999"},
      {123456, "9999"},
      {-1000, "-999"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(FormatField4(value), text) << value;
}

TEST(PadText201, PadsShortTextsAndKeepsLongOnes) {
  EXPECT_EQ(PadText201(""), Repeat(' ', 201));
  EXPECT_EQ(PadText201("abc"), "abc" + Repeat(' ', 198));
  EXPECT_EQ(PadText201(Repeat('x', 201)), Repeat('x', 201));
  EXPECT_EQ(PadText201(Repeat('x', 250)), Repeat('x', 250));
}

TEST(ParseStep, ShortRecorderLines) {
  for (ListKind list : {ListKind::Begin, ListKind::Repeat, ListKind::End}) {
    ParsedStep p = ParseStep(KS("0005,-012,0300,左ｸﾘｯｸ,"), list);
    EXPECT_TRUE(p.numbersValid);
    EXPECT_EQ(p.values.wait, 5);
    EXPECT_EQ(p.values.x, -12);
    EXPECT_EQ(p.values.y, 300);
    EXPECT_EQ(p.values.tag, KS("左ｸﾘｯｸ"));
    EXPECT_EQ(p.values.param, "");
    EXPECT_EQ(p.values.condOn, 0);
    EXPECT_EQ(p.values.condMaxWait, 0);
    EXPECT_EQ(p.values.commentedOut, 0);
    EXPECT_EQ(p.values.measureOn, 0);
    EXPECT_EQ(p.values.repeatKeys, ',');
    EXPECT_EQ(p.values.stepX, 0);
    EXPECT_EQ(p.values.stepY, 0);
    // The condition code of a short line is "0", and composing the step
    // again writes "0" in its column.
    EXPECT_EQ(p.values.condCode, '0');
    EXPECT_EQ(Cols(ComposeStep(p.values, list), 439, 1), "0");
  }
  ParsedStep k = ParseStep(KS("0003,0000,0000,ｷｰOnly,abc   "), ListKind::Begin);
  EXPECT_TRUE(k.numbersValid);
  EXPECT_EQ(k.values.tag, KS("ｷｰOnly"));
  EXPECT_EQ(k.values.param, "abc");
}

TEST(ComposeStep, FieldsLandInTheirColumns) {
  StepValues v = FullValues();
  std::string line = ComposeStep(v, ListKind::Begin);
  ASSERT_EQ(line.size(), kLineLength);
  EXPECT_EQ(Cols(line, 1, 15), "0012,-007,1024,");
  EXPECT_EQ(Cols(line, 16, 6), KS("左ｸﾘｯｸ"));
  EXPECT_EQ(Cols(line, 22, 1), ",");
  // Three full-width kana take six bytes; the rest of the field is spaces.
  EXPECT_EQ(Cols(line, 23, 6), KS("アイウ"));
  EXPECT_EQ(Cols(line, 29, 195), Repeat(' ', 195));
  EXPECT_EQ(Cols(line, 224, 11), "          ,");
  EXPECT_EQ(Cols(line, 235, 12), KS("ログイン画面"));
  EXPECT_EQ(Cols(line, 435, 6), " ,1,A,");
  EXPECT_EQ(Cols(line, 441, 13), KS("無題 - メモ帳"));
  EXPECT_EQ(Cols(line, 641, 10), " 00300,1,p");
  EXPECT_EQ(Cols(line, 850, 1), " ");

  std::string rep = ComposeStep(v, ListKind::Repeat);
  ASSERT_EQ(rep.size(), kLineLength);
  EXPECT_EQ(Cols(rep, 224, 11), "R0010,-005,");
  EXPECT_EQ(rep.substr(0, 223), line.substr(0, 223));
  EXPECT_EQ(rep.substr(234), line.substr(234));

  // Round trip through the parser, per list.
  EXPECT_EQ(ParseStep(rep, ListKind::Repeat).values, v);
  StepValues noRepeat = v;
  noRepeat.repeatKeys = ',';
  noRepeat.stepX = noRepeat.stepY = 0;
  EXPECT_EQ(ParseStep(line, ListKind::Begin).values, noRepeat);
  EXPECT_EQ(ComposeStep(ParseStep(rep, ListKind::Repeat).values, ListKind::Repeat), rep);
}

TEST(ComposeStep, ShortTagIsPaddedAndOverlongTextsKeepTheColumns) {
  StepValues v;
  v.tag = "Ini";
  v.param = Repeat('p', 300);
  // 199 ASCII bytes and a double-byte character: cut before the character.
  v.comment = Repeat('c', 199) + KS("ア");
  v.condOn = 1;
  v.condCode = '3';
  std::string line = ComposeStep(v, ListKind::End);
  ASSERT_EQ(line.size(), kLineLength);
  EXPECT_EQ(Cols(line, 16, 6), "Ini   ");
  EXPECT_EQ(Cols(line, 23, 201), Repeat('p', 200) + " ");
  EXPECT_EQ(Cols(line, 235, 201), Repeat('c', 199) + "  ");
  EXPECT_EQ(Cols(line, 437, 1), "1");
  EXPECT_EQ(Cols(line, 439, 1), "3");

  // The extension rows (lead bytes 0xF0 to 0xFC) are cut the same way.
  for (const char* wide : {"\xFC\x4B", "\xF0\x40", "\xFA\x5C"}) {
    v.comment = Repeat('c', 199) + wide;
    EXPECT_EQ(Cols(ComposeStep(v, ListKind::End), 235, 201), Repeat('c', 199) + "  ") << wide;
  }

  // A line break in a text would split the step in the macro file.
  v.param = "a\r\nb";
  EXPECT_EQ(Cols(ComposeStep(v, ListKind::End), 23, 4), "a  b");
}

TEST(ParseStep, TextFieldsStripAsTheyShould) {
  // A 200-byte parameter ending in spaces: the trailing spaces go, leading
  // ones stay.
  std::string param = "  " + Repeat('x', 190) + Repeat(' ', 8);
  ASSERT_EQ(param.size(), 200u);
  std::string line = "0001,0002,0003," + KS("ｷｰOnly") + "," + param + " " + "          ," + PadText201("  note  ") +
                     ",0,0," + PadText201("  cond  ") + "00000,0," + PadText201("  mp  ");
  ASSERT_EQ(line.size(), kLineLength);
  StepValues v = ParseStep(line, ListKind::Begin).values;
  EXPECT_EQ(v.param, "  " + Repeat('x', 190));
  EXPECT_EQ(v.comment, "note");
  EXPECT_EQ(v.condParam, "  cond");
  EXPECT_EQ(v.measurePoint, "mp");
}

TEST(ParseStep, RepeatLayoutOnlyInTheRepeatList) {
  StepValues v = FullValues();
  std::string beginLine = ComposeStep(v, ListKind::Begin);
  std::string repeatLine = ComposeStep(v, ListKind::Repeat);

  // A BeginLayout line moved into the Repeat list: no RepeatKeys, no movement.
  StepValues moved = ParseStep(beginLine, ListKind::Repeat).values;
  EXPECT_EQ(moved.repeatKeys, ',');
  EXPECT_EQ(moved.stepX, 0);
  EXPECT_EQ(moved.stepY, 0);

  // A RepeatLayout line moved into the Begin list ignores those columns.
  StepValues inBegin = ParseStep(repeatLine, ListKind::Begin).values;
  EXPECT_EQ(inBegin.repeatKeys, ',');
  EXPECT_EQ(inBegin.stepX, 0);
  EXPECT_EQ(inBegin.stepY, 0);

  // One damaged amount: neither X nor Y moves.
  std::string damaged = repeatLine;
  damaged.replace(229, 4, "ab12");
  StepValues d = ParseStep(damaged, ListKind::Repeat).values;
  EXPECT_EQ(d.repeatKeys, 'R');
  EXPECT_EQ(d.stepX, 0);
  EXPECT_EQ(d.stepY, 0);
}

TEST(ParseStep, NumbersThatAreNotNumbersMakeTheStepInvalid) {
  const std::string tail = "," + KS("左ｸﾘｯｸ") + ",";
  const struct {
    std::string line;
    bool valid;
    const char* bad;
  } cases[] = {
      {"0007,0100,0200" + tail, true, ""},
      {"abcd,0100,0200" + tail, false, "Wait"},
      {"0007,01x0,zzzz" + tail, false, "X"},  // the first failing field is named
      {"0007,0100,    " + tail, false, "Y"},
      {"0007,0100,", false, "Y"},  // too short to hold Y
      {"00", false, "X"},          // a cut Wait field still reads
      {"", false, "Wait"},
  };
  for (const auto& c : cases) {
    ParsedStep p = ParseStep(c.line, ListKind::Begin);
    EXPECT_EQ(p.numbersValid, c.valid) << c.line;
    EXPECT_EQ(p.badField, c.bad) << c.line;
  }
}

TEST(ParseStep, FlagsAndMaxWaitReadAsZeroWhenNotNumeric) {
  std::string line = ComposeStep(FullValues(), ListKind::Begin);
  line[436] = '2';  // CondOn: only "1" means a condition
  line.replace(641, 4, "ab  ");
  line[645] = 'x';
  line[647] = ' ';
  StepValues v = ParseStep(line, ListKind::Begin).values;
  EXPECT_EQ(v.condOn, 0);
  EXPECT_EQ(v.condMaxWait, 0);
  EXPECT_EQ(v.commentedOut, 0);
  EXPECT_EQ(v.measureOn, 0);
}

TEST(SetCommentedOut, ChangesOnlyColumn646) {
  const std::string shortLine = KS("0003,0120,0450,左ｸﾘｯｸ,");
  std::string out = SetCommentedOut(shortLine, true);
  ASSERT_EQ(out.size(), 646u);
  EXPECT_EQ(out.substr(0, shortLine.size()), shortLine);
  EXPECT_EQ(out.substr(shortLine.size(), 645 - shortLine.size()), Repeat(' ', 645 - shortLine.size()));
  EXPECT_EQ(out.back(), '1');
  StepValues v = ParseStep(out, ListKind::Begin).values;
  EXPECT_EQ(v.commentedOut, 1);
  EXPECT_EQ(v.param, "");
  EXPECT_EQ(v.condOn, 0);

  const std::string full = ComposeStep(FullValues(), ListKind::Repeat);
  std::string on = SetCommentedOut(full, true);
  ASSERT_EQ(on.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i)
    if (i != 645) {
      ASSERT_EQ(on[i], full[i]) << "col " << i + 1;
    }
  EXPECT_EQ(on[645], '1');
  EXPECT_EQ(SetCommentedOut(on, false), full);
}

TEST(SetComment, ReplacesOnlyTheCommentColumns) {
  const std::string full = ComposeStep(FullValues(), ListKind::Begin);
  std::string out = SetComment(full, KS("新しい説明"));
  ASSERT_EQ(out.size(), full.size());
  EXPECT_EQ(out.substr(0, 234), full.substr(0, 234));
  EXPECT_EQ(out.substr(435), full.substr(435));
  EXPECT_EQ(ParseStep(out, ListKind::Begin).values.comment, KS("新しい説明"));

  // A short line gets its comment in the comment columns, not in the parameter.
  const std::string shortLine = KS("0003,0000,0000,ｷｰOnly,abc");
  std::string s = SetComment(shortLine, "hello");
  ASSERT_EQ(s.size(), 435u);
  StepValues v = ParseStep(s, ListKind::Begin).values;
  EXPECT_EQ(v.param, "abc");
  EXPECT_EQ(v.comment, "hello");
  EXPECT_EQ(v.condOn, 0);

  // An over-long comment cannot push the condition flag out of its column.
  std::string longer = SetComment(full, Repeat('z', 260));
  ASSERT_EQ(longer.size(), full.size());
  EXPECT_EQ(Cols(longer, 436, 2), ",1");
}

TEST(LineColorOf, SilverWinsOverRed) {
  StepValues v = FullValues();
  v.condOn = 0;
  std::string plain = ComposeStep(v, ListKind::Begin);
  v.condOn = 1;
  std::string cond = ComposeStep(v, ListKind::Begin);
  EXPECT_EQ(LineColorOf(plain), LineColor::Black);
  EXPECT_EQ(LineColorOf(cond), LineColor::Red);
  EXPECT_EQ(LineColorOf(SetCommentedOut(cond, true)), LineColor::Silver);
  EXPECT_EQ(LineColorOf(SetCommentedOut(plain, true)), LineColor::Silver);
  EXPECT_EQ(LineColorOf(KS("0003,0120,0450,左ｸﾘｯｸ,")), LineColor::Black);

  // Commented out with a condition: the parsed step still says both; the
  // player skips it without evaluating the condition.
  StepValues both = ParseStep(SetCommentedOut(cond, true), ListKind::Begin).values;
  EXPECT_EQ(both.condOn, 1);
  EXPECT_EQ(both.commentedOut, 1);
}

}  // namespace
}  // namespace kx::document
