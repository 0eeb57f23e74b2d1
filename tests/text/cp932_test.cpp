#include "text/cp932.h"

#include <gtest/gtest.h>

namespace kx::text {
namespace {

TEST(Cp932, ConvertsBothWaysWithWindowsRows) {
  // "ソ" ends in 0x5C; "①" and "髙" live only in the NEC/IBM rows.
  const std::string utf8 = "ソ表①髙ｱｲｳ\\~";
  const std::string cp = ToCp932(utf8);
  EXPECT_EQ(cp, std::string("\x83\x5C\x95\x5C\x87\x40\xFB\xFC\xB1\xB2\xB3\x5C\x7E"));
  EXPECT_EQ(ToUtf8(cp), utf8);
}

TEST(Cp932, UnrepresentableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(ToCp932("a😀b"), "a?b");
  EXPECT_EQ(ToCp932("a\xE3\x81z"), "a?z");  // truncated sequence
  EXPECT_EQ(ToUtf8("a\x81"), "a?");         // lone lead byte at the end
  EXPECT_EQ(ToUtf8("\x85\x40x"), "?x");     // unassigned double-byte code
}

TEST(Cp932, ByteSafeSearchStepsOverTrailBytes) {
  const std::string s = ToCp932("ソ\\表,x");
  EXPECT_EQ(FindChar(s, '\\'), 2u);  // not the trail byte of "ソ"
  EXPECT_EQ(FindLastChar(s, '\\'), 2u);
  auto parts = Split(ToCp932("ソ,表,"), ',');
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], ToCp932("ソ"));
  EXPECT_EQ(parts[2], "");
  EXPECT_EQ(Split("", ',').size(), 1u);
  EXPECT_EQ(Find(ToCp932("表示"), "\x5C"), std::string::npos);
}

TEST(Cp932, ExtensionRowsF0ToFCAreDoubleByte) {
  // 0xFA 0x5C and 0xF0 0x5C end in the byte of "\\"; 0xFC 0x4B is the last
  // character of the table.
  const std::string s = "\xFA\x5C\\\xF0\x5C,\xFC\x4Bx";
  EXPECT_EQ(FindChar(s, '\\'), 2u);
  EXPECT_EQ(FindLastChar(s, '\\'), 2u);
  EXPECT_EQ(Find(s, "\\"), 2u);
  EXPECT_EQ(Find(s, "\x5C,"), std::string::npos);
  EXPECT_EQ(Split(s, ','), (std::vector<std::string>{"\xFA\x5C\\\xF0\x5C", "\xFC\x4Bx"}));
  EXPECT_EQ(ToUtf8("\xFA\x5C\xFC\x4B"), "纊黑");
}

TEST(Cp932, TrimColsAndNumbers) {
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Cols("abcdef", 3, 2), "cd");
  EXPECT_EQ(Cols("abc", 3, 5), "c");
  EXPECT_EQ(Cols("abc", 9, 5), "");
  struct Case {
    const char* in;
    bool ok;
    long long v;
  };
  for (const Case& c : {Case{"-005", true, -5}, Case{"0042", true, 42}, Case{"+7", true, 7}, Case{"", false, 0},
                        Case{"-", false, 0}, Case{"--5", false, 0}, Case{"+-5", false, 0}, Case{"1a", false, 0},
                        Case{"0x10", false, 0}, Case{" 12 ", true, 12}}) {
    long long v = 0;
    EXPECT_EQ(ParseInt(c.in, v), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.in;
    }
  }
  EXPECT_EQ(IntOr("abc", 1), 1);
  EXPECT_EQ(IntOr("99999999999", 3), 3);
}

TEST(Cp932, LiteralMacroConvertsOnce) {
  const std::string& a = KS("無題");
  EXPECT_EQ(a, "\x96\xB3\x91\xE8");
}

}  // namespace
}  // namespace kx::text
