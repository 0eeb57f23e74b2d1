#include "commands/data/calc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "text/cp932.h"

namespace kx::data {
namespace {

using text::ToCp932;
using text::ToUtf8;

platform::WallTime FixedNow() {
  platform::WallTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 12;
  t.hour = 10;
  return t;
}

ExpressionEvaluator MakeCalc() {
  return ExpressionEvaluator([] { return FixedNow(); });
}

const char* TypeName(CalcType t) {
  switch (t) {
    case CalcType::Integer:
      return "Integer";
    case CalcType::Float:
      return "Float";
    case CalcType::Boolean:
      return "Boolean";
    case CalcType::String:
      return "String";
    case CalcType::DateTime:
      return "DateTime";
  }
  return "?";
}

struct Case {
  const char* expr;  // UTF-8 here, evaluated as CP932
  CalcType type;
  const char* result;  // the "関　数" step's text, UTF-8 here
};

constexpr CalcType kInt = CalcType::Integer, kFlt = CalcType::Float, kBool = CalcType::Boolean, kStr = CalcType::String,
                   kDate = CalcType::DateTime;

const Case kCases[] = {
    // Priorities and associativity.
    {"1+2*3", kInt, "7"},
    {"(1+2)*3", kInt, "9"},
    {"8-3-2", kInt, "3"},
    {"2^3^2", kFlt, "64"},
    {"2*3^2", kFlt, "18"},
    {"-2^2", kFlt, "4"},
    {"2^-1", kFlt, "0.5"},
    {"10 div 3", kInt, "3"},
    {"10 mod 3", kInt, "1"},
    {"-7 div 2", kInt, "-3"},
    {"-7 mod 2", kInt, "-1"},
    {"3 * -2", kInt, "-6"},
    {"100 div 10 div 5", kInt, "2"},
    // Integer versus float.
    {"7.0/2", kFlt, "3.5"},
    {"10 div 3 + 0.5", kFlt, "3.5"},
    {"1e3", kFlt, "1000"},
    {"2147483647", kInt, "2147483647"},
    {"3000000000", kFlt, "3000000000"},
    {"0.1+0.2", kFlt, "0.3"},
    {"1/3.0", kFlt, "0.333333333333333"},
    {"2/3.0", kFlt, "0.666666666666667"},
    {"1e20*1", kFlt, "1E20"},
    {"1.5e-7", kFlt, "1.5E-7"},
    {"0.0001*1", kFlt, "0.0001"},
    {"0.00001*1", kFlt, "1E-5"},
    {"123456789012345.0", kFlt, "123456789012345"},
    {"1234567890123456.0", kFlt, "1.23456789012346E15"},
    {"-0.5*3", kFlt, "-1.5"},
    // Comments, blanks and case.
    {"1 + 2 // the rest\r\n+ 4", kInt, "7"},
    {"1 + 2 // + 4", kInt, "3"},
    {"LENGTH('abc') + length('d') + LeNgTh('')", kInt, "4"},
    {"10 DIV 3 + 10 Mod 4", kInt, "5"},
    // Strings.
    {"'ab' + 'cd'", kStr, "abcd"},
    {"'it''s'", kStr, "it's"},
    {"'a//b' + 'ソ表'", kStr, "a//bソ表"},
    {"('a' + 'b') + 'c'", kStr, "abc"},
    // Booleans and comparisons.
    {"1 < 2 and 3 > 4", kBool, "False"},
    {"1 < 2 or 3 > 4 and 5 > 6", kBool, "False"},
    {"true xor false", kBool, "True"},
    {"TRUE and not(False)", kBool, "True"},
    {"1 <> 2", kBool, "True"},
    {"2 <= 2", kBool, "True"},
    {"3 >= 4", kBool, "False"},
    {"1.5 = 1.50", kBool, "True"},
    {"Length('ab') = 2", kBool, "True"},
    {"1 + 1 = 2 and 2 * 3 > 5", kBool, "True"},
    {"(1 < 2) and (2 < 3)", kBool, "True"},
    {"'abc' < 'abd'", kBool, "True"},
    {"'B' < 'a'", kBool, "True"},                 // byte order, case-sensitive
    {"'10' < '9'", kBool, "True"},                // quoted numbers compare as text
    {"'2024/1/10' > '2024/1/9'", kBool, "True"},  // dates compare as numbers
    {"'x' = 'x'", kBool, "True"},
    // Conditional.
    {"if 1 < 2 then 3 else 4", kInt, "3"},
    {"if 1 > 2 then 'a' else 'b'", kStr, "b"},
    {"if 1 > 2 then 1 div 0 else 2.5", kFlt, "2.5"},
    // Functions.
    {"DayOfWeek('2024/06/16')", kInt, "1"},
    {"DayOfWeek('1899/12/30')", kInt, "7"},
    {"Pos('本', '日本')", kInt, "3"},
    {"Pos('x', 'abc') + Pos('', 'abc')", kInt, "0"},
    {"Pos('\\', 'ソ\\')", kInt, "3"},  // the trail byte of ソ is not a match
    {"Round(2.5)", kInt, "2"},
    {"Round(3.5)", kInt, "4"},
    {"Round(-2.5)", kInt, "-2"},
    {"Round(2.6)", kInt, "3"},
    {"Length('日本')", kInt, "4"},
    {"StrToInt(' 42') + 1", kInt, "43"},
    {"StrToInt('-7')", kInt, "-7"},
    {"Iff(1 < 2, 10, 20)", kFlt, "10"},
    {"Iff(false, 10, 2.5)", kFlt, "2.5"},
    {"Frac(2.75)", kFlt, "0.75"},
    {"Int(-2.75)", kFlt, "-2"},
    {"Exp(0)", kFlt, "1"},
    {"Log(10, 1000)", kFlt, "3"},
    {"Log(2, 8)", kFlt, "3"},
    {"Ln(1)", kFlt, "0"},
    {"Sin(0) + Cos(0) + Tan(0)", kFlt, "1"},
    {"Cotan(ArcTan(1))", kFlt, "1"},
    {"ArcSin(1) * 2", kFlt, "3.14159265358979"},
    {"ArcCos(1)", kFlt, "0"},
    {"ArcTan(1) * 4", kFlt, "3.14159265358979"},
    {"Sinh(0) + Cosh(0) + Tanh(0)", kFlt, "1"},
    {"ArcSinh(0) + ArcCosh(1) + ArcTanh(0)", kFlt, "0"},
    {"Sqr(1.5)", kFlt, "2.25"},
    {"Sqrt(16)", kFlt, "4"},
    {"Abs(-3)", kFlt, "3"},
    {"StrToFloat('1.5e2')", kFlt, "150"},
    {"StrToFloat(' -.5 ')", kFlt, "-0.5"},
    {"Not(1 = 1)", kBool, "False"},
    {"IsLeapYear(2024)", kBool, "True"},
    {"IsLeapYear(1900)", kBool, "False"},
    {"IsLeapYear(2000)", kBool, "True"},
    {"AnsiUpperCase('abｃαж')", kStr, "ABＣΑЖ"},
    {"AnsiLowerCase('ABＣΩОЯ')", kStr, "abｃωоя"},
    {"UpperCase('abｃ')", kStr, "ABｃ"},
    {"LowerCase('ABＣ')", kStr, "abＣ"},
    {"UpperCase('テスト') + AnsiUpperCase('テ')", kStr, "テストテ"},  // テ = 83 65
    {"Copy('abcdef', 2, 3)", kStr, "bcd"},
    {"Copy('abc', 0, 2)", kStr, "ab"},
    {"Copy('abc', 2.9, 10)", kStr, "bc"},
    {"Copy('abc', 5, 1) + Copy('abc', 1, -1)", kStr, ""},
    {"IntToStr(5) + 'x'", kStr, "5x"},
    {"IntToStr(-12)", kStr, "-12"},
    {"FloatToStr(2.5) + FloatToStr(10)", kStr, "2.510"},
    {"DateTimeToStr('2024/01/02 03:04:05')", kStr, "2024/01/02 03:04:05"},
    {"DateTimeToStr('2024/1/2')", kStr, "2024/01/02"},
    {"DateToStr('2024/01/02 03:04')", kStr, "2024/01/02"},
    {"TimeToStr('3:04 PM')", kStr, "15:04:00"},
    {"FormatDateTime('yyyy\"年\"mm\"月\"dd\"日\"', '2024/03/05')", kStr, "2024年03月05日"},
    {"FormatDateTime('yyyy/m/d(aaa)', EncodeDate(2024, 6, 16))", kStr, "2024/6/16(日)"},
    {"FormatDateTime('AM/PMh:nn', '2024/1/1 13:05')", kStr, "PM1:05"},
    {"FormatDateTime('yy/mm/dd hh:nn:ss', '2024/1/2 3:4:5')", kStr, "24/01/02 03:04:05"},
    {"FormatDateTime('hh:mm', '2024/1/2 3:4:5')", kStr, "03:04"},
    {"EncodeDate(2024, 2, 29)", kDate, "2024/02/29"},
    {"EncodeTime(13, 30, 0, 0)", kDate, "1899/12/30 13:30:00"},
    {"IncMonth('2024/01/31', 1)", kDate, "2024/02/29"},
    {"IncMonth('2024/01/31 10:00', -2)", kDate, "2023/11/30 10:00:00"},
    {"IncMonth('2024/05/15', 12)", kDate, "2025/05/15"},
    {"StrToDate('2024/6/1')", kDate, "2024/06/01"},
    {"StrToDateTime('2024/6/1 10:00')", kDate, "2024/06/01 10:00:00"},
    {"StrToTime('10:00:30')", kDate, "1899/12/30 10:00:30"},
    {"IsIncludeZenkaku('abc日本')", kBool, "True"},
    {"IsIncludeZenkaku('ｱｲｳabc')", kBool, "False"},
    {"CompareStr('a', 'b') < 0", kBool, "True"},
    {"CompareStr('b', 'a') > 0 and CompareStr('a', 'B') < 0", kBool, "True"},
    {"CompareStr('a', 'a')", kInt, "0"},
    // Symbols before digits before letters before kana, wherever their codes stand.
    {"CompareStr('{', '0') < 0 and CompareStr(':', '1') < 0 and CompareStr('9', 'A') < 0", kBool, "True"},
    {"CompareStr('z', 'あ') < 0 and CompareStr('ab', 'AA') > 0 and CompareStr('a', 'A') < 0", kBool, "True"},
    // Width and kana type tell texts apart.
    {"CompareStr('あ', 'ア') <> 0 and CompareStr('ｱ', 'ア') <> 0 and CompareStr('A', 'Ａ') <> 0", kBool, "True"},
    {"IsNumeric(' -1.5e3 ')", kBool, "True"},
    {"IsNumeric('1,000')", kBool, "False"},
    {"Trim('  x y  ')", kStr, "x y"},
    {"IsAscii('a b')", kBool, "False"},
    {"IsAscii('')", kBool, "True"},
    {"IsAscii('abc~!')", kBool, "True"},
    {"IsDateTimeStr('2024/13/01')", kBool, "False"},
    {"IsDateTimeStr('2024/12/01 23:59')", kBool, "True"},
    {"Line('a!CR!b!CR!c', 2)", kStr, "b"},
    {"Line('a!CR!b', 2.7)", kStr, "b"},
    {"Line('a', 3)", kStr, ""},
    {"Line('a!CR!b', 0) + Line('a!CR!b', -1)", kStr, ""},
    {"Line('a!CR!!CR!c', 3)", kStr, "c"},
    {"Line('a!cr!b!CR', 1)", kStr, "a!cr!b!CR"},
    // Date-time literals and arithmetic.
    {"'2024/01/02' + 1", kDate, "2024/01/03"},
    {"'2024/03/01' - 1", kDate, "2024/02/29"},
    {"'2024/1/2 12:00' + 0.5", kDate, "2024/01/03"},
    {"Int('2024/1/3' - '2024/1/1')", kFlt, "2"},
    {"'6/15'", kDate, "2026/06/15"},    // the current year
    {"'24/1/2'", kDate, "2024/01/02"},  // two-digit years: 1976..2075
    {"'76/1/2'", kDate, "1976/01/02"},
    {"'75/1/2'", kDate, "2075/01/02"},
    {"'12:30'", kDate, "1899/12/30 12:30:00"},
    {"'午後1:00'", kDate, "1899/12/30 13:00:00"},
    {"'12:00 am'", kDate, "1899/12/30"},
    {"'2024/1/2 10:00:00.5'", kDate, "2024/01/02 10:00:00"},
    {"'2024/1/2' + 'x'", kStr, "2024/1/2x"},  // in a text, the literal is its text
    {"'2024/13/2'", kStr, "2024/13/2"},       // not a date
};

TEST(ExpressionEvaluator, TableOfExpressions) {
  ExpressionEvaluator calc = MakeCalc();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expr);
    std::string expr = ToCp932(c.expr);
    CalcType type{};
    ASSERT_TRUE(calc.TypeOf(expr, type));
    EXPECT_STREQ(TypeName(type), TypeName(c.type));
    std::string out;
    CalcType evaluated{};
    ASSERT_TRUE(calc.EvaluateToText(expr, out, &evaluated));
    EXPECT_EQ(ToUtf8(out), c.result);
  }
}

// Each must fail cleanly: either the type query or the evaluation.
const char* const kMalformed[] = {
    "", "   ", "// only a comment", "1+", "(1", "1)", "()", "foo", "foo(1)", "1 2", "'abc", "1 < 2 < 3", "\"a\"", "1;2",
    ".5", "1.2.3", "1e", "param", "param + 1", "then", "and", "1 and", "if 1<2 then 3", "if 1<2 else 3", "Length",
    "Length(", "Copy('a',,1)", "1 <", "1 +* 2", "日本", "1　+ 2", "Length('a'", "Length('a'))", "Not 1", "1 =< 2",
    "1 !", "#", "{1}",
    // Evaluation errors.
    "7/2", "1 div 0", "1 mod 0", "1.0/0", "2147483647 + 1", "-2147483647 - 2", "65536 * 65536", "-(-2147483647 - 1)",
    "'a' + 1", "1 + 'a'", "'a' - 'b'", "-'a'", "true + 1", "StrToInt('x')", "StrToInt('2147483648')", "StrToInt('1.5')",
    "StrToFloat('1.5x')", "StrToFloat('')", "Sqrt(-1)", "Ln(0)", "Log(1, 10)", "Log(10, -1)", "ArcSin(2)", "10.0^5000",
    "(-8.0)^(1/3.0)", "Round(1e10)", "Length(1)", "Copy('a', 1)", "Pos('a')", "Not(1)", "Iff(1, 2, 3)", "Abs('x')",
    "EncodeDate(2023, 2, 29)", "EncodeDate(0, 1, 1)", "EncodeTime(24, 0, 0, 0)", "StrToDate('2024/1/2 10:00')",
    "StrToTime('2024/1/2')", "StrToDateTime('abc')", "StrToDateTime('13:00 PM')", "IncMonth('9999/12/1', 1)", "1 < 'a'",
    "(1 < 2) = true", "DateTimeToStr(1e9)", "FormatDateTime('yyyy', -1e9)", "DayOfWeek(5e6)", "if 1 then 2 else 3"};

TEST(ExpressionEvaluator, LineEndMarkersStandAtCharacterBoundaries) {
  ExpressionEvaluator calc = MakeCalc();
  // 0x81 takes the "!" after it as its second byte.
  const struct {
    const char* expr;
    const char* result;
  } cases[] = {
      {"Line('x\x81!CR!y', 1)", "x\x81!CR!y"},
      {"Line('\x81!!CR!z', 2)", "z"},
      {"Line('\x81!CR!!CR!y', 2)", "y"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(calc.EvaluateToText(c.expr, out)) << c.expr;
    EXPECT_EQ(out, c.result) << c.expr;
  }
}

TEST(ExpressionEvaluator, MalformedExpressionsFailCleanly) {
  ExpressionEvaluator calc = MakeCalc();
  for (const char* e : kMalformed) {
    SCOPED_TRACE(e);
    std::string out = "untouched";
    EXPECT_FALSE(calc.EvaluateToText(ToCp932(e), out));
  }
}

TEST(ExpressionEvaluator, SyntaxErrorsFailTheTypeQuery) {
  ExpressionEvaluator calc = MakeCalc();
  CalcType t{};
  EXPECT_FALSE(calc.TypeOf("1+", t));
  EXPECT_FALSE(calc.TypeOf("Nope(1)", t));
  EXPECT_FALSE(calc.TypeOf("param", t));
  // Wrong types only show when evaluating.
  EXPECT_TRUE(calc.TypeOf("7/2", t));
  EXPECT_EQ(t, CalcType::Integer);
  EXPECT_TRUE(calc.TypeOf("'a' + 1", t));
  EXPECT_EQ(t, CalcType::String);
}

TEST(ExpressionEvaluator, TypedEvaluations) {
  ExpressionEvaluator calc = MakeCalc();
  long double f = 0;
  EXPECT_TRUE(calc.EvalFloat("1+2", f));
  EXPECT_EQ(f, 3);
  EXPECT_TRUE(calc.EvalFloat("'2024/1/2'", f));  // a date is its day number
  EXPECT_EQ(f, 45293);
  int32_t i = 0;
  EXPECT_FALSE(calc.EvalInteger("1.5", i));
  EXPECT_FALSE(calc.EvalInteger("Int(1.5)", i));
  double d = 0;
  EXPECT_TRUE(calc.EvalDateTime("'2024/01/02 18:00'", d));
  EXPECT_DOUBLE_EQ(d, 45293.75);
  EXPECT_TRUE(calc.EvalDateTime("EncodeDate(1899, 12, 29) ", d));
  EXPECT_EQ(d, -1);
  std::string s;
  EXPECT_TRUE(calc.EvalString("'2024/01/02'", s));
  EXPECT_EQ(s, "2024/01/02");
  EXPECT_FALSE(calc.EvalString("1", s));
  bool b = false;
  EXPECT_FALSE(calc.EvalBoolean("1", b));
  EXPECT_TRUE(calc.EvalBoolean("'2024/1/2' = 45293", b));
  EXPECT_TRUE(b);
}

TEST(ExpressionEvaluator, TheClockOnlyMattersForDatesWithoutAFullYear) {
  platform::WallTime now = FixedNow();
  ExpressionEvaluator calc([&] { return now; });
  std::string out;
  ASSERT_TRUE(calc.EvaluateToText("'1/2'", out));
  EXPECT_EQ(out, "2026/01/02");
  now.year = 2090;  // the two-digit window moves along: 2040..2139
  ASSERT_TRUE(calc.EvaluateToText("'39/1/2'", out));
  EXPECT_EQ(out, "2139/01/02");
  ASSERT_TRUE(calc.EvaluateToText("'1/2'", out));
  EXPECT_EQ(out, "2090/01/02");

  // Without a clock those texts are no dates; full dates still are.
  ExpressionEvaluator noClock(nullptr);
  CalcType t{};
  ASSERT_TRUE(noClock.TypeOf("'1/2'", t));
  EXPECT_EQ(t, CalcType::String);
  ASSERT_TRUE(noClock.EvaluateToText("'2024/1/2'", out));
  EXPECT_EQ(out, "2024/01/02");
}

TEST(ExpressionEvaluator, DeepOrExplosiveExpressionsEndQuickly) {
  ExpressionEvaluator calc = MakeCalc();
  std::string out;
  // Nesting beyond the limit fails instead of exhausting the stack.
  for (std::string open : {"(", "-", "Abs(", "Not(", "if true then "}) {
    std::string e;
    for (int k = 0; k < 5000; ++k) e += open;
    e += "1";
    EXPECT_FALSE(calc.EvaluateToText(e, out)) << open;
  }
  // Moderate nesting works.
  std::string e = std::string(30, '(') + "1" + std::string(30, ')');
  EXPECT_TRUE(calc.EvaluateToText(e, out));
  // Long flat chains are no nesting.
  std::string chain = "0";
  for (int k = 0; k < 20000; ++k) chain += "+1";
  ASSERT_TRUE(calc.EvaluateToText(chain, out));
  EXPECT_EQ(out, "20000");
  // Each level evaluates the one inside twice (as a number, then as a
  // text); the work budget stops it.
  std::string x = "1<2";
  for (int k = 0; k < 10; ++k) x = "(if " + x + " then 'a' else 1) = 'a'";
  ASSERT_TRUE(calc.EvaluateToText(x, out));
  EXPECT_EQ(out, "True");
  for (int k = 10; k < 25; ++k) x = "(if " + x + " then 'a' else 1) = 'a'";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(calc.EvaluateToText(x, out));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(DateTimeText, SystemNotation) {
  platform::WallTime now = FixedNow();
  double v = 0;
  ASSERT_TRUE(StrToDateTime("  2024/1/2  ", DateTimeText::Date, now, v));
  EXPECT_EQ(v, 45293);
  EXPECT_FALSE(StrToDateTime("2024-01-02", DateTimeText::DateTime, now, v));
  EXPECT_FALSE(StrToDateTime("2024/1/2/3", DateTimeText::DateTime, now, v));
  EXPECT_FALSE(StrToDateTime("12:60", DateTimeText::Time, now, v));
  EXPECT_FALSE(StrToDateTime("2024/1/2x10:00", DateTimeText::DateTime, now, v));
  ASSERT_TRUE(StrToDateTime("PM 12:30", DateTimeText::Time, now, v));
  EXPECT_EQ(TimeToStr(v), "12:30:00");
  ASSERT_TRUE(StrToDateTime("12:30AM", DateTimeText::Time, now, v));
  EXPECT_EQ(TimeToStr(v), "00:30:00");
  // Days before 1899-12-30 count backwards; the fraction is still the time.
  ASSERT_TRUE(StrToDateTime("1899/12/29 06:00", DateTimeText::DateTime, now, v));
  EXPECT_EQ(v, -1.25);
  EXPECT_EQ(DateTimeToStr(v), "1899/12/29 06:00:00");
  EXPECT_EQ(FormatDateTime(ToCp932("dddd ddd aaaa ampm h"), 45293.75), ToCp932("火曜日 火 火曜日 午後 6"));
  EXPECT_EQ(FormatDateTime(ToCp932("ddddd|dddddd|c|tt|am/pm"), 45293.75),
            ToCp932("2024/01/02|2024年1月2日|2024/01/02 18:00:00|18:00:00|pm"));
  // The second byte of ソ (0x5C) or of テ (0x65 'e') is never a pattern letter.
  EXPECT_EQ(FormatDateTime(ToCp932("ソテd"), 45293), ToCp932("ソテ2"));
}

}  // namespace
}  // namespace kx::data
