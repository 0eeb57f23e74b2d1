#include "commands/data/calc.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {

using platform::WallTime;

namespace {

// ---------------------------------------------------------------------------
// Date-time serials
// ---------------------------------------------------------------------------

constexpr int64_t kDayMs = 86400000;
// Days from 1970-01-01 back to 1899-12-30.
constexpr int64_t kSerialEpochOffset = -25569;

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Serial of a date (whole days) and a time of day (fraction) combined.
double Combine(double days, double time) {
  return days >= 0 ? days + time : days - time;
}

std::string Pad(long long v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  if (v < 0) s.insert(0, 1, '-');
  return s;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (text::AsciiLower(s[i]) != text::AsciiLower(prefix[i])) return false;
  return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && StartsWithNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// Reads 1..maxDigits decimal digits at s[i].
bool ReadNumber(std::string_view s, size_t& i, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    if (++digits > maxDigits) return false;
    value = value * 10 + (s[i] - '0');
    ++i;
  }
  return digits > 0;
}

// Date part: y/m/d or m/d; the whole of `s`.
bool ParseDatePart(std::string_view s, const WallTime& now, double& out) {
  int a = 0, b = 0, c = 0, da = 0, db = 0, dc = 0;
  size_t i = 0;
  if (!ReadNumber(s, i, 4, a, da) || i >= s.size() || s[i] != '/') return false;
  ++i;
  if (!ReadNumber(s, i, 2, b, db)) return false;
  if (i == s.size()) return now.year > 0 && da <= 2 && EncodeDate(now.year, a, b, out);
  if (s[i] != '/') return false;
  ++i;
  if (!ReadNumber(s, i, 2, c, dc) || i != s.size()) return false;
  int year = a;
  if (da <= 2) {
    if (now.year <= 0) return false;
    // Two-digit years fall into the hundred years around now.
    int pivot = now.year - 50;
    year = pivot / 100 * 100 + a;
    if (year < pivot) year += 100;
  }
  return EncodeDate(year, b, c, out);
}

// Time part: h:n, h:n:s or h:n:s.zzz with an optional AM/PM marker.
bool ParseTimePart(std::string_view s, double& out) {
  s = TrimBlanks(s);
  int marker = 0;  // 1 = AM, 2 = PM
  struct Mark {
    std::string_view text;
    int kind;
  };
  const Mark marks[] = {{"AM", 1}, {"PM", 2}, {KS("午前"), 1}, {KS("午後"), 2}};
  for (const Mark& m : marks) {
    if (StartsWithNoCase(s, m.text)) {
      marker = m.kind;
      s = TrimBlanks(s.substr(m.text.size()));
      break;
    }
    if (EndsWithNoCase(s, m.text)) {
      marker = m.kind;
      s = TrimBlanks(s.substr(0, s.size() - m.text.size()));
      break;
    }
  }
  int h = 0, n = 0, sec = 0, ms = 0, d = 0;
  size_t i = 0;
  if (!ReadNumber(s, i, 2, h, d) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!ReadNumber(s, i, 2, n, d)) return false;
  if (i < s.size()) {
    if (s[i] != ':') return false;
    ++i;
    if (!ReadNumber(s, i, 2, sec, d)) return false;
    if (i < s.size()) {
      if (s[i] != '.') return false;
      ++i;
      if (!ReadNumber(s, i, 3, ms, d) || i != s.size()) return false;
      while (d++ < 3) ms *= 10;
    }
  }
  if (marker != 0) {
    if (h > 12) return false;
    if (h == 12) h = 0;
    if (marker == 2) h += 12;
  }
  return EncodeTime(h, n, sec, ms, out);
}

// ---------------------------------------------------------------------------
// Float text
// ---------------------------------------------------------------------------

// Parses a whole text as a number: blanks, sign, digits with an optional
// "." and an optional exponent.
bool ParseFloatText(std::string_view s, long double& out) {
  s = TrimBlanks(s);
  std::string buf;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') buf.push_back('-');
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) buf.push_back(s[i++]), ++digits;
  if (i < s.size() && s[i] == '.') {
    buf.push_back(s[i++]);
    while (i < s.size() && IsDigit(s[i])) buf.push_back(s[i++]), ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    buf.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) buf.push_back(s[i++]);
    size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) buf.push_back(s[i++]), ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), out);
  return ec == std::errc() && ptr == buf.data() + buf.size() && std::isfinite(out);
}

// ---------------------------------------------------------------------------
// Letters
// ---------------------------------------------------------------------------

// Ordering of CompareStr: the Japanese collation of the Unicode collation
// algorithm, as the system's locale compares texts: symbols before digits
// before letters before kana; texts first compared without regard to case,
// width or kana type, then a lower-case letter before its upper case; texts
// that differ in any character (width, hiragana or katakana) are never equal.
int CompareLocale(std::string_view a, std::string_view b) {
  thread_local const std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("ja"), status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    c->setStrength(icu::Collator::IDENTICAL);
    return c;
  }();
  if (collator) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string ua = text::ToUtf8(a), ub = text::ToUtf8(b);
    const UCollationResult r = collator->compareUTF8(icu::StringPiece(ua), icu::StringPiece(ub), status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  }
  // Without the collation data: the bytes.
  const int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public date-time helpers
// ---------------------------------------------------------------------------

bool EncodeDate(int year, int month, int day, double& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  WallTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  out = static_cast<double>(platform::WallToEpochMs(t) / kDayMs - kSerialEpochOffset);
  return true;
}

bool EncodeTime(int hour, int minute, int second, int ms, double& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
    return false;
  out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + ms) / kDayMs;
  return true;
}

bool EncodeDateTime(const WallTime& t, double& out) {
  double date = 0, time = 0;
  if (!EncodeDate(t.year, t.month, t.day, date) || !EncodeTime(t.hour, t.minute, t.second, t.millisecond, time))
    return false;
  out = Combine(date, time);
  return true;
}

bool DecodeDateTime(double serial, WallTime& out) {
  if (!std::isfinite(serial) || serial < -693594.0 || serial > 2958466.0) return false;
  double whole = std::trunc(serial);
  double frac = std::fabs(serial - whole);
  int64_t ms = std::llround(frac * kDayMs);
  if (ms >= kDayMs) ms = kDayMs - 1;
  int64_t days = static_cast<int64_t>(whole) + kSerialEpochOffset;
  out = platform::EpochMsToWall(days * kDayMs + ms);
  return out.year >= 1 && out.year <= 9999;
}

std::string DateToStr(double serial) {
  WallTime t;
  if (!DecodeDateTime(serial, t)) return {};
  return Pad(t.year, 4) + "/" + Pad(t.month, 2) + "/" + Pad(t.day, 2);
}

std::string TimeToStr(double serial) {
  WallTime t;
  if (!DecodeDateTime(serial, t)) return {};
  return Pad(t.hour, 2) + ":" + Pad(t.minute, 2) + ":" + Pad(t.second, 2);
}

std::string DateTimeToStr(double serial) {
  WallTime t;
  if (!DecodeDateTime(serial, t)) return {};
  std::string s = DateToStr(serial);
  if (t.hour != 0 || t.minute != 0 || t.second != 0 || t.millisecond != 0) s += " " + TimeToStr(serial);
  return s;
}

bool StrToDateTime(std::string_view text, DateTimeText kind, const WallTime& now, double& out) {
  std::string_view s = TrimBlanks(text);
  if (s.empty()) return false;
  bool hasDate = text::FindChar(s, '/') != std::string_view::npos;
  if (!hasDate) {
    if (kind == DateTimeText::Date) return false;
    return ParseTimePart(s, out);
  }
  if (kind == DateTimeText::Time) return false;
  size_t blank = 0;
  while (blank < s.size() && !IsBlank(s[blank])) ++blank;
  double date = 0;
  if (!ParseDatePart(s.substr(0, blank), now, date)) return false;
  if (blank == s.size()) {
    out = date;
    return true;
  }
  if (kind == DateTimeText::Date) return false;
  double time = 0;
  if (!ParseTimePart(s.substr(blank), time)) return false;
  out = Combine(date, time);
  return true;
}

std::string FormatDateTime(std::string_view p, double serial) {
  WallTime t;
  if (!DecodeDateTime(serial, t)) return {};
  static const char* const kDayShort[7] = {"日", "月", "火", "水", "木", "金", "土"};
  auto dayShort = [&]() { return text::ToCp932(kDayShort[t.weekday]); };
  auto dayLong = [&]() { return dayShort() + KS("曜日"); };
  auto monthName = [&]() { return std::to_string(t.month) + KS("月"); };

  // Any AM/PM marker turns the hours into a 12-hour clock.
  bool twelve = false;
  for (size_t i = 0; i < p.size();) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (text::IsLeadByte(c) && i + 1 < p.size()) {
      i += 2;
    } else if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < p.size() && p[j] != p[i]) j += text::IsLeadByte(static_cast<unsigned char>(p[j])) ? 2 : 1;
      i = j + 1;
    } else {
      std::string_view rest = p.substr(i);
      if (StartsWithNoCase(rest, "am/pm") || StartsWithNoCase(rest, "a/p") || StartsWithNoCase(rest, "ampm"))
        twelve = true;
      ++i;
    }
  }
  int hour = t.hour;
  if (twelve) hour = hour % 12 == 0 ? 12 : hour % 12;

  std::string out;
  bool afterHour = false;
  size_t i = 0;
  while (i < p.size()) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (text::IsLeadByte(c) && i + 1 < p.size()) {
      out.append(p.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < p.size() && p[j] != p[i]) j += text::IsLeadByte(static_cast<unsigned char>(p[j])) ? 2 : 1;
      out.append(p.substr(i + 1, std::min(j, p.size()) - i - 1));
      i = j + 1;
      continue;
    }
    char lc = text::AsciiLower(static_cast<char>(c));
    size_t run = 1;
    while (i + run < p.size() && text::AsciiLower(p[i + run]) == lc) ++run;
    std::string_view rest = p.substr(i);
    switch (lc) {
      case 'y':
        out += run <= 2 ? Pad(t.year % 100, 2) : Pad(t.year, 4);
        afterHour = false;
        break;
      case 'm':
        if (afterHour && run <= 2) {
          out += run == 1 ? std::to_string(t.minute) : Pad(t.minute, 2);
        } else {
          out += run == 1 ? std::to_string(t.month) : run == 2 ? Pad(t.month, 2) : monthName();
        }
        afterHour = false;
        break;
      case 'd':
        if (run == 1)
          out += std::to_string(t.day);
        else if (run == 2)
          out += Pad(t.day, 2);
        else if (run == 3)
          out += dayShort();
        else if (run == 4)
          out += dayLong();
        else if (run == 5)
          out += DateToStr(serial);
        else
          out +=
              std::to_string(t.year) + KS("年") + std::to_string(t.month) + KS("月") + std::to_string(t.day) + KS("日");
        afterHour = false;
        break;
      case 'h':
        out += run == 1 ? std::to_string(hour) : Pad(hour, 2);
        afterHour = true;
        break;
      case 'n':
        out += run == 1 ? std::to_string(t.minute) : Pad(t.minute, 2);
        afterHour = false;
        break;
      case 's':
        out += run == 1 ? std::to_string(t.second) : Pad(t.second, 2);
        afterHour = false;
        break;
      case 'z':
        out += run >= 3 ? Pad(t.millisecond, 3) : std::to_string(t.millisecond);
        afterHour = false;
        break;
      case 't':
        out += run == 1 ? std::to_string(t.hour) + ":" + Pad(t.minute, 2) : TimeToStr(serial);
        afterHour = false;
        break;
      case 'c':
        out += DateTimeToStr(serial);
        run = 1;
        afterHour = false;
        break;
      case 'a':
        if (StartsWithNoCase(rest, "am/pm")) {
          bool upper = rest[0] == 'A';
          out += t.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
          run = 5;
        } else if (StartsWithNoCase(rest, "a/p")) {
          bool upper = rest[0] == 'A';
          out += t.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
          run = 3;
        } else if (StartsWithNoCase(rest, "ampm")) {
          out += t.hour < 12 ? KS("午前") : KS("午後");
          run = 4;
        } else if (run >= 4) {
          out += dayLong();
        } else if (run == 3) {
          out += dayShort();
        } else {
          out.append(rest.substr(0, run));
        }
        break;
      default:
        out.append(rest.substr(0, run));
        break;
    }
    i += run;
  }
  return out;
}

std::string FloatToStr(long double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (v == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool neg = sci.front() == '-';
  if (neg) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (IsDigit(c)) digits.push_back(c);
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  if (exp >= 15 || exp < -4) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp);
  } else if (exp < 0) {
    out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else {
    size_t intLen = static_cast<size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      out += digits + std::string(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The evaluator
// ---------------------------------------------------------------------------

namespace {

constexpr int kMaxDepth = 64;         // nesting of groups, calls, signs and conditionals
constexpr long kEvalBudget = 200000;  // node evaluations per query

using T = CalcType;

// Rank in the type combination: integer < float < date-time < string < boolean.
int Rank(T t) {
  switch (t) {
    case T::Integer:
      return 0;
    case T::Float:
      return 1;
    case T::DateTime:
      return 2;
    case T::String:
      return 3;
    case T::Boolean:
      return 4;
  }
  return 0;
}

T Higher(T a, T b) {
  return Rank(a) >= Rank(b) ? a : b;
}

bool IsNumeric(T t) {
  return t == T::Integer || t == T::Float || t == T::DateTime;
}

// Whether a value of type `from` can stand where `to` is wanted.
bool Converts(T from, T to) {
  if (from == to) return true;
  if (from == T::Integer) return to == T::Float || to == T::DateTime;
  if (from == T::Float) return to == T::DateTime;
  if (from == T::DateTime) return to == T::Float;
  return false;
}

struct Value {
  int32_t i = 0;
  long double f = 0;
  bool b = false;
  std::string s;
};

// ---- Tokens ----

enum class Tk { Int, Float, Str, Name, Op, LParen, RParen, Comma, End };

struct Token {
  Tk kind = Tk::End;
  std::string text;  // operator, lower-cased name, or literal text
  int32_t i = 0;
  long double f = 0;
};

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameChar(char c) {
  return IsNameStart(c) || IsDigit(c);
}

bool Tokenize(std::string_view s, std::vector<Token>& out) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c <= 0x20) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
      continue;
    }
    Token t;
    if (IsDigit(static_cast<char>(c))) {
      size_t b = i;
      bool isFloat = false;
      while (i < s.size() && IsDigit(s[i])) ++i;
      if (i + 1 < s.size() && s[i] == '.' && IsDigit(s[i + 1])) {
        isFloat = true;
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i;
      }
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(s[j])) {
          isFloat = true;
          i = j;
          while (i < s.size() && IsDigit(s[i])) ++i;
        }
      }
      std::string_view lit = s.substr(b, i - b);
      if (!isFloat) {
        long long v = 0;
        auto [p, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), v);
        if (ec == std::errc() && v <= std::numeric_limits<int32_t>::max()) {
          t.kind = Tk::Int;
          t.i = static_cast<int32_t>(v);
          out.push_back(std::move(t));
          continue;
        }
      }
      // Too large for an integer, or written as a float.
      auto [p, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), t.f);
      if (ec != std::errc() || !std::isfinite(t.f)) return false;
      t.kind = Tk::Float;
      out.push_back(std::move(t));
      continue;
    }
    if (c == '\'') {
      ++i;
      for (;;) {
        if (i >= s.size()) return false;  // unterminated
        unsigned char d = static_cast<unsigned char>(s[i]);
        if (text::IsLeadByte(d) && i + 1 < s.size()) {
          unsigned char tb = static_cast<unsigned char>(s[i + 1]);
          if (tb >= 0x40 && tb != 0x7F && tb <= 0xFC) {
            t.text.append(s.substr(i, 2));
            i += 2;
            continue;
          }
        }
        if (d == '\'') {
          if (i + 1 < s.size() && s[i + 1] == '\'') {  // '' is one apostrophe
            t.text.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text.push_back(static_cast<char>(d));
        ++i;
      }
      t.kind = Tk::Str;
      out.push_back(std::move(t));
      continue;
    }
    if (IsNameStart(static_cast<char>(c))) {
      while (i < s.size() && IsNameChar(s[i])) t.text.push_back(text::AsciiLower(s[i++]));
      t.kind = Tk::Name;
      out.push_back(std::move(t));
      continue;
    }
    switch (c) {
      case '(':
        t.kind = Tk::LParen;
        break;
      case ')':
        t.kind = Tk::RParen;
        break;
      case ',':
        t.kind = Tk::Comma;
        break;
      case '+':
      case '-':
      case '*':
      case '/':
      case '^':
      case '=':
        t.kind = Tk::Op;
        t.text = std::string(1, static_cast<char>(c));
        break;
      case '<':
        t.kind = Tk::Op;
        t.text = "<";
        if (i + 1 < s.size() && (s[i + 1] == '=' || s[i + 1] == '>')) t.text.push_back(s[++i]);
        break;
      case '>':
        t.kind = Tk::Op;
        t.text = ">";
        if (i + 1 < s.size() && s[i + 1] == '=') t.text.push_back(s[++i]);
        break;
      default:
        return false;  // reserved or unknown character
    }
    ++i;
    out.push_back(std::move(t));
  }
  out.push_back(Token{});
  return true;
}

// ---- Functions ----

struct Ctx;
using FnImpl = bool (*)(const Ctx&, const std::vector<Value>&, Value&);

struct Function {
  const char* name;  // lower case
  std::vector<T> params;
  T result;
  FnImpl impl;
};

const std::vector<Function>& Functions();

int FindFunction(std::string_view lowerName) {
  const auto& fns = Functions();
  for (size_t i = 0; i < fns.size(); ++i)
    if (lowerName == fns[i].name) return static_cast<int>(i);
  return -1;
}

// The current time, fetched at most once per query. Year 0 when there is no
// time source.
class NowCache {
 public:
  explicit NowCache(const TimeSource& src) : src_(src) {}
  const WallTime& Get() const {
    if (!have_) {
      if (src_)
        t_ = src_();
      else
        t_.year = 0;
      have_ = true;
    }
    return t_;
  }

 private:
  const TimeSource& src_;
  mutable bool have_ = false;
  mutable WallTime t_;
};

// ---- Syntax tree ----

enum class Nk { Int, Float, Str, Bool, Call, Neg, Plus, Chain, Compare, Logic, If };

struct Node {
  Nk kind = Nk::Int;
  int32_t i = 0;
  long double f = 0;
  bool b = false;
  std::string s;
  bool isDate = false;  // a string literal that reads as a date-time
  double date = 0;
  int fn = -1;
  std::vector<int> kids;
  std::vector<std::string> ops;  // Chain/Logic: ops[k] joins kids[k] and kids[k+1]; Compare: ops[0]
};

struct Ast {
  std::vector<Node> nodes;
  int root = -1;
};

class Parser {
 public:
  Parser(const std::vector<Token>& toks, const NowCache& now, Ast& ast) : t_(toks), now_(now), ast_(ast) {}

  bool Run() {
    int root = -1;
    if (!Logic(root) || Peek().kind != Tk::End) return false;
    ast_.root = root;
    return true;
  }

 private:
  const Token& Peek() const { return t_[pos_]; }
  bool IsOp(const char* op) const { return Peek().kind == Tk::Op && Peek().text == op; }
  bool IsName(const char* name) const { return Peek().kind == Tk::Name && Peek().text == name; }
  int Add(Node n) {
    ast_.nodes.push_back(std::move(n));
    return static_cast<int>(ast_.nodes.size() - 1);
  }

  struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
  };

  // logic := compare { (and|or|xor) compare }
  bool Logic(int& out) {
    DepthGuard g(depth_);
    if (depth_ > kMaxDepth) return false;
    int first = -1;
    if (!Compare(first)) return false;
    if (!(IsName("and") || IsName("or") || IsName("xor"))) {
      out = first;
      return true;
    }
    Node n;
    n.kind = Nk::Logic;
    n.kids.push_back(first);
    while (IsName("and") || IsName("or") || IsName("xor")) {
      n.ops.push_back(t_[pos_++].text);
      int k = -1;
      if (!Compare(k)) return false;
      n.kids.push_back(k);
    }
    out = Add(std::move(n));
    return true;
  }

  // compare := sum [ relop sum ]
  bool Compare(int& out) {
    int left = -1;
    if (!Chain(0, left)) return false;
    if (IsOp("=") || IsOp("<>") || IsOp("<") || IsOp(">") || IsOp("<=") || IsOp(">=")) {
      Node n;
      n.kind = Nk::Compare;
      n.ops.push_back(t_[pos_++].text);
      int right = -1;
      if (!Chain(0, right)) return false;
      n.kids = {left, right};
      out = Add(std::move(n));
      return true;
    }
    out = left;
    return true;
  }

  bool ChainOp(int level) const {
    switch (level) {
      case 0:
        return IsOp("+") || IsOp("-");
      case 1:
        return IsOp("*") || IsOp("/") || IsName("div") || IsName("mod");
      default:
        return IsOp("^");
    }
  }

  // level 0: + -, level 1: * / div mod, level 2: ^; left to right within a level.
  bool Chain(int level, int& out) {
    int first = -1;
    if (!(level < 2 ? Chain(level + 1, first) : Unary(first))) return false;
    if (!ChainOp(level)) {
      out = first;
      return true;
    }
    Node n;
    n.kind = Nk::Chain;
    n.kids.push_back(first);
    while (ChainOp(level)) {
      n.ops.push_back(t_[pos_++].text);
      int k = -1;
      if (!(level < 2 ? Chain(level + 1, k) : Unary(k))) return false;
      n.kids.push_back(k);
    }
    out = Add(std::move(n));
    return true;
  }

  bool Unary(int& out) {
    if (IsOp("-") || IsOp("+")) {
      DepthGuard g(depth_);
      if (depth_ > kMaxDepth) return false;
      Node n;
      n.kind = IsOp("-") ? Nk::Neg : Nk::Plus;
      ++pos_;
      int k = -1;
      if (!Unary(k)) return false;
      n.kids.push_back(k);
      out = Add(std::move(n));
      return true;
    }
    return Primary(out);
  }

  bool Expect(Tk kind) {
    if (Peek().kind != kind) return false;
    ++pos_;
    return true;
  }

  bool ExpectName(const char* name) {
    if (!IsName(name)) return false;
    ++pos_;
    return true;
  }

  bool Primary(int& out) {
    const Token& tok = Peek();
    Node n;
    switch (tok.kind) {
      case Tk::Int:
        n.kind = Nk::Int;
        n.i = tok.i;
        ++pos_;
        out = Add(std::move(n));
        return true;
      case Tk::Float:
        n.kind = Nk::Float;
        n.f = tok.f;
        ++pos_;
        out = Add(std::move(n));
        return true;
      case Tk::Str:
        n.kind = Nk::Str;
        n.s = tok.text;
        n.isDate = ReadsAsDate(n.s, n.date);
        ++pos_;
        out = Add(std::move(n));
        return true;
      case Tk::LParen: {
        ++pos_;
        if (!Logic(out)) return false;
        return Expect(Tk::RParen);
      }
      case Tk::Name:
        break;
      default:
        return false;
    }
    const std::string& name = tok.text;
    if (name == "true" || name == "false") {
      n.kind = Nk::Bool;
      n.b = name == "true";
      ++pos_;
      out = Add(std::move(n));
      return true;
    }
    if (name == "if") {
      // if <cond> then <value> else <value>; "else" is required.
      ++pos_;
      n.kind = Nk::If;
      int c = -1, a = -1, b = -1;
      if (!Logic(c) || !ExpectName("then") || !Logic(a) || !ExpectName("else") || !Logic(b)) return false;
      n.kids = {c, a, b};
      out = Add(std::move(n));
      return true;
    }
    int fn = FindFunction(name);
    if (fn < 0) return false;  // unknown name or a misplaced reserved word
    ++pos_;
    if (!Expect(Tk::LParen)) return false;
    DepthGuard g(depth_);
    if (depth_ > kMaxDepth) return false;
    n.kind = Nk::Call;
    n.fn = fn;
    if (Peek().kind != Tk::RParen) {
      for (;;) {
        int arg = -1;
        if (!Logic(arg)) return false;
        n.kids.push_back(arg);
        if (Peek().kind == Tk::Comma) {
          ++pos_;
          continue;
        }
        break;
      }
    }
    if (!Expect(Tk::RParen)) return false;
    out = Add(std::move(n));
    return true;
  }

  bool ReadsAsDate(const std::string& s, double& out) {
    // Only texts with a date or time separator can be date-time literals.
    if (s.find('/') == std::string::npos && s.find(':') == std::string::npos) return false;
    return StrToDateTime(s, DateTimeText::DateTime, now_.Get(), out);
  }

 private:
  const std::vector<Token>& t_;
  const NowCache& now_;
  Ast& ast_;
  size_t pos_ = 0;
  int depth_ = 0;
};

// ---- Evaluation ----

struct Ctx {
  const Ast& ast;
  const NowCache& now;
  mutable long budget = kEvalBudget;
};

T NodeType(const Ast& ast, int idx) {
  const Node& n = ast.nodes[static_cast<size_t>(idx)];
  switch (n.kind) {
    case Nk::Int:
      return T::Integer;
    case Nk::Float:
      return T::Float;
    case Nk::Str:
      return n.isDate ? T::DateTime : T::String;
    case Nk::Bool:
      return T::Boolean;
    case Nk::Call:
      return Functions()[static_cast<size_t>(n.fn)].result;
    case Nk::Neg:
    case Nk::Plus:
      return NodeType(ast, n.kids[0]);
    case Nk::Compare:
      return T::Boolean;
    case Nk::If:
      return Higher(NodeType(ast, n.kids[1]), NodeType(ast, n.kids[2]));
    case Nk::Chain:
    case Nk::Logic: {
      T t = T::Integer;
      for (int k : n.kids) t = Higher(t, NodeType(ast, k));
      // The power operator gives a float.
      for (const std::string& op : n.ops)
        if (op == "^") t = Higher(t, T::Float);
      return t;
    }
  }
  return T::Integer;
}

bool Eval(const Ctx& c, int idx, T want, Value& out);

// Delivers a value of type `have` as `want` (numeric widening only).
bool Deliver(const Value& v, T have, T want, Value& out) {
  if (!Converts(have, want)) return false;
  if (have == T::Integer && want != T::Integer) {
    out.f = v.i;
    return true;
  }
  out = v;
  return true;
}

bool InInt(long long v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

bool EvalChain(const Ctx& c, const Node& n, T want, Value& out) {
  if (want == T::Boolean) return false;
  if (want == T::String) {
    std::string acc;
    for (size_t k = 0; k < n.kids.size(); ++k) {
      if (k > 0 && n.ops[k - 1] != "+") return false;
      Value v;
      if (!Eval(c, n.kids[k], T::String, v)) return false;
      acc += v.s;
    }
    out.s = std::move(acc);
    return true;
  }
  if (want == T::Integer) {
    Value v;
    if (!Eval(c, n.kids[0], T::Integer, v)) return false;
    long long acc = v.i;
    for (size_t k = 1; k < n.kids.size(); ++k) {
      const std::string& op = n.ops[k - 1];
      if (op == "/" || op == "^") return false;  // not an integer operator
      if (!Eval(c, n.kids[k], T::Integer, v)) return false;
      long long r = v.i;
      if (op == "+")
        acc += r;
      else if (op == "-")
        acc -= r;
      else if (op == "*")
        acc *= r;
      else {
        if (r == 0) return false;
        acc = op == "div" ? acc / r : acc % r;
      }
      if (!InInt(acc)) return false;
    }
    out.i = static_cast<int32_t>(acc);
    return true;
  }
  // Float or date-time. A product level that uses div or mod is an integer
  // computation whose result is widened.
  for (const std::string& op : n.ops) {
    if (op == "div" || op == "mod") {
      Value v;
      if (!EvalChain(c, n, T::Integer, v)) return false;
      out.f = v.i;
      return true;
    }
  }
  Value v;
  if (!Eval(c, n.kids[0], want, v)) return false;
  long double acc = v.f;
  for (size_t k = 1; k < n.kids.size(); ++k) {
    const std::string& op = n.ops[k - 1];
    if (!Eval(c, n.kids[k], want, v)) return false;
    long double r = v.f;
    if (op == "+")
      acc += r;
    else if (op == "-")
      acc -= r;
    else if (op == "*")
      acc *= r;
    else if (op == "/") {
      if (r == 0) return false;
      acc /= r;
    } else {
      acc = std::pow(acc, r);
    }
    if (!std::isfinite(acc)) return false;
  }
  out.f = acc;
  return true;
}

bool EvalCompare(const Ctx& c, const Node& n, Value& out) {
  const std::string& op = n.ops[0];
  int cmp = 0;
  Value a, b;
  if (Eval(c, n.kids[0], T::Float, a) && Eval(c, n.kids[1], T::Float, b)) {
    cmp = a.f < b.f ? -1 : a.f > b.f ? 1 : 0;
  } else if (Eval(c, n.kids[0], T::String, a) && Eval(c, n.kids[1], T::String, b)) {
    int r = a.s.compare(b.s);
    cmp = r < 0 ? -1 : r > 0 ? 1 : 0;
  } else {
    return false;
  }
  if (op == "=")
    out.b = cmp == 0;
  else if (op == "<>")
    out.b = cmp != 0;
  else if (op == "<")
    out.b = cmp < 0;
  else if (op == ">")
    out.b = cmp > 0;
  else if (op == "<=")
    out.b = cmp <= 0;
  else
    out.b = cmp >= 0;
  return true;
}

bool Eval(const Ctx& c, int idx, T want, Value& out) {
  if (--c.budget < 0) return false;
  const Node& n = c.ast.nodes[static_cast<size_t>(idx)];
  switch (n.kind) {
    case Nk::Int: {
      Value v;
      v.i = n.i;
      return Deliver(v, T::Integer, want, out);
    }
    case Nk::Float: {
      Value v;
      v.f = n.f;
      return Deliver(v, T::Float, want, out);
    }
    case Nk::Str:
      if (want == T::String) {
        out.s = n.s;
        return true;
      }
      if (n.isDate && (want == T::DateTime || want == T::Float)) {
        out.f = n.date;
        return true;
      }
      return false;
    case Nk::Bool:
      if (want != T::Boolean) return false;
      out.b = n.b;
      return true;
    case Nk::Call: {
      const Function& fn = Functions()[static_cast<size_t>(n.fn)];
      if (!Converts(fn.result, want)) return false;
      if (n.kids.size() != fn.params.size()) return false;
      std::vector<Value> args(n.kids.size());
      for (size_t k = 0; k < n.kids.size(); ++k)
        if (!Eval(c, n.kids[k], fn.params[k], args[k])) return false;
      Value r;
      if (!fn.impl(c, args, r)) return false;
      if ((fn.result == T::Float || fn.result == T::DateTime) && !std::isfinite(r.f)) return false;
      return Deliver(r, fn.result, want, out);
    }
    case Nk::Neg:
    case Nk::Plus: {
      if (!IsNumeric(want)) return false;
      Value v;
      if (!Eval(c, n.kids[0], want, v)) return false;
      if (n.kind == Nk::Plus) {
        out = v;
      } else if (want == T::Integer) {
        if (v.i == std::numeric_limits<int32_t>::min()) return false;
        out.i = -v.i;
      } else {
        out.f = -v.f;
      }
      return true;
    }
    case Nk::Chain:
      return EvalChain(c, n, want, out);
    case Nk::Compare:
      if (want != T::Boolean) return false;
      return EvalCompare(c, n, out);
    case Nk::Logic: {
      if (want != T::Boolean) return false;
      Value v;
      if (!Eval(c, n.kids[0], T::Boolean, v)) return false;
      bool acc = v.b;
      for (size_t k = 1; k < n.kids.size(); ++k) {
        if (!Eval(c, n.kids[k], T::Boolean, v)) return false;
        const std::string& op = n.ops[k - 1];
        if (op == "and")
          acc = acc && v.b;
        else if (op == "or")
          acc = acc || v.b;
        else
          acc = acc != v.b;
      }
      out.b = acc;
      return true;
    }
    case Nk::If: {
      Value cond;
      if (!Eval(c, n.kids[0], T::Boolean, cond)) return false;
      return Eval(c, n.kids[cond.b ? 1 : 2], want, out);
    }
  }
  return false;
}

// ---- The function table ----

using Args = std::vector<Value>;

long double TruncToward(long double v) {
  return std::trunc(v);
}

// A float truncated toward zero and clamped into a safe integer range.
long long ClampIndex(long double v) {
  v = TruncToward(v);
  if (v > 1e12L) return 1000000000000LL;
  if (v < -1e12L) return -1000000000000LL;
  return static_cast<long long>(v);
}

#define FN(...)                                       \
  [](const Ctx& c, const Args& a, Value& r) -> bool { \
    (void)c;                                          \
    (void)a;                                          \
    __VA_ARGS__                                       \
  }
#define MATH1(...) FN(long double x = a[0].f; r.f = (__VA_ARGS__); return std::isfinite(r.f);)

const std::vector<Function>& Functions() {
  static const std::vector<Function> kTable = {
      {"dayofweek", {T::DateTime}, T::Integer, FN({
         WallTime t;
         if (!DecodeDateTime(static_cast<double>(a[0].f), t)) return false;
         r.i = t.weekday + 1;
         return true;
       })},
      {"pos", {T::String, T::String}, T::Integer, FN({
         if (a[0].s.empty()) {
           r.i = 0;
           return true;
         }
         size_t p = text::Find(a[1].s, a[0].s);
         r.i = p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
         return true;
       })},
      {"round", {T::Float}, T::Integer, FN({
         long double v = std::nearbyint(a[0].f);  // default rounding: halves to even
         if (!(v >= -2147483648.0L && v <= 2147483647.0L)) return false;
         r.i = static_cast<int32_t>(v);
         return true;
       })},
      {"length", {T::String}, T::Integer, FN({
         if (a[0].s.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
         r.i = static_cast<int32_t>(a[0].s.size());
         return true;
       })},
      {"strtoint", {T::String}, T::Integer, FN({
         long long v = 0;
         if (!text::ParseInt(a[0].s, v) || !InInt(v)) return false;
         r.i = static_cast<int32_t>(v);
         return true;
       })},
      {"iff", {T::Boolean, T::Float, T::Float}, T::Float, FN({
         r.f = a[0].b ? a[1].f : a[2].f;
         return true;
       })},
      {"frac", {T::Float}, T::Float, MATH1(x - std::trunc(x))},
      {"int", {T::Float}, T::Float, MATH1(std::trunc(x))},
      {"exp", {T::Float}, T::Float, MATH1(std::exp(x))},
      {"log", {T::Float, T::Float}, T::Float, FN({
         long double base = a[0].f, x = a[1].f;
         if (base <= 0 || base == 1 || x <= 0) return false;
         r.f = std::log(x) / std::log(base);
         return std::isfinite(r.f);
       })},
      {"ln", {T::Float}, T::Float, MATH1(x > 0 ? std::log(x) : NAN)},
      {"sin", {T::Float}, T::Float, MATH1(std::sin(x))},
      {"cos", {T::Float}, T::Float, MATH1(std::cos(x))},
      {"tan", {T::Float}, T::Float, MATH1(std::tan(x))},
      {"cotan", {T::Float}, T::Float, MATH1(std::tan(x) == 0 ? NAN : 1 / std::tan(x))},
      {"arcsin", {T::Float}, T::Float, MATH1(std::asin(x))},
      {"arccos", {T::Float}, T::Float, MATH1(std::acos(x))},
      {"arctan", {T::Float}, T::Float, MATH1(std::atan(x))},
      {"sinh", {T::Float}, T::Float, MATH1(std::sinh(x))},
      {"cosh", {T::Float}, T::Float, MATH1(std::cosh(x))},
      {"tanh", {T::Float}, T::Float, MATH1(std::tanh(x))},
      {"arcsinh", {T::Float}, T::Float, MATH1(std::asinh(x))},
      {"arccosh", {T::Float}, T::Float, MATH1(std::acosh(x))},
      {"arctanh", {T::Float}, T::Float, MATH1(std::atanh(x))},
      {"sqr", {T::Float}, T::Float, MATH1(x * x)},
      {"sqrt", {T::Float}, T::Float, MATH1(std::sqrt(x))},
      {"abs", {T::Float}, T::Float, MATH1(std::fabs(x))},
      {"strtofloat", {T::String}, T::Float, FN(return ParseFloatText(a[0].s, r.f);)},
      {"not", {T::Boolean}, T::Boolean, FN(r.b = !a[0].b; return true;)},
      {"isleapyear", {T::Integer}, T::Boolean, FN(r.b = IsLeap(a[0].i); return true;)},
      {"ansilowercase", {T::String}, T::String, FN(r.s = text::AnsiLowerCase(a[0].s); return true;)},
      {"ansiuppercase", {T::String}, T::String, FN(r.s = text::AnsiUpperCase(a[0].s); return true;)},
      {"lowercase", {T::String}, T::String, FN(r.s = text::LowerCaseAscii(a[0].s); return true;)},
      {"uppercase", {T::String}, T::String, FN(r.s = text::UpperCaseAscii(a[0].s); return true;)},
      {"copy", {T::String, T::Float, T::Float}, T::String, FN({
         const std::string& s = a[0].s;
         long long from = ClampIndex(a[1].f), count = ClampIndex(a[2].f);
         if (from < 1) from = 1;
         if (count <= 0 || from > static_cast<long long>(s.size())) {
           r.s.clear();
           return true;
         }
         r.s = s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
         return true;
       })},
      {"inttostr", {T::Integer}, T::String, FN(r.s = std::to_string(a[0].i); return true;)},
      {"floattostr", {T::Float}, T::String, FN(r.s = FloatToStr(a[0].f); return true;)},
      {"datetimetostr", {T::DateTime}, T::String, FN({
         r.s = DateTimeToStr(static_cast<double>(a[0].f));
         return !r.s.empty();
       })},
      {"datetostr", {T::DateTime}, T::String, FN({
         r.s = DateToStr(static_cast<double>(a[0].f));
         return !r.s.empty();
       })},
      {"timetostr", {T::DateTime}, T::String, FN({
         r.s = TimeToStr(static_cast<double>(a[0].f));
         return !r.s.empty();
       })},
      {"formatdatetime", {T::String, T::DateTime}, T::String, FN({
         WallTime t;
         if (!DecodeDateTime(static_cast<double>(a[1].f), t)) return false;
         r.s = FormatDateTime(a[0].s, static_cast<double>(a[1].f));
         return true;
       })},
      {"encodedate", {T::Integer, T::Integer, T::Integer}, T::DateTime, FN({
         double d = 0;
         if (!EncodeDate(a[0].i, a[1].i, a[2].i, d)) return false;
         r.f = d;
         return true;
       })},
      {"encodetime", {T::Integer, T::Integer, T::Integer, T::Integer}, T::DateTime, FN({
         double d = 0;
         if (!EncodeTime(a[0].i, a[1].i, a[2].i, a[3].i, d)) return false;
         r.f = d;
         return true;
       })},
      {"incmonth", {T::DateTime, T::Integer}, T::DateTime, FN({
         double serial = static_cast<double>(a[0].f);
         WallTime t;
         if (!DecodeDateTime(serial, t)) return false;
         long long months = static_cast<long long>(t.year) * 12 + (t.month - 1) + a[1].i;
         long long y = months >= 0 ? months / 12 : (months - 11) / 12;
         int m = static_cast<int>(months - y * 12) + 1;
         if (y < 1 || y > 9999) return false;
         int d = std::min(t.day, DaysInMonth(static_cast<int>(y), m));
         double date = 0;
         if (!EncodeDate(static_cast<int>(y), m, d, date)) return false;
         double whole = std::trunc(serial);
         r.f = Combine(date, std::fabs(serial - whole));
         return true;
       })},
      {"strtodate", {T::String}, T::DateTime, FN({
         double d = 0;
         if (!StrToDateTime(a[0].s, DateTimeText::Date, c.now.Get(), d)) return false;
         r.f = d;
         return true;
       })},
      {"strtodatetime", {T::String}, T::DateTime, FN({
         double d = 0;
         if (!StrToDateTime(a[0].s, DateTimeText::DateTime, c.now.Get(), d)) return false;
         r.f = d;
         return true;
       })},
      {"strtotime", {T::String}, T::DateTime, FN({
         double d = 0;
         if (!StrToDateTime(a[0].s, DateTimeText::Time, c.now.Get(), d)) return false;
         r.f = d;
         return true;
       })},
      {"isincludezenkaku", {T::String}, T::Boolean, FN({
         const std::string& s = a[0].s;
         r.b = false;
         for (size_t i = 0; i < s.size(); ++i)
           if (text::IsLeadByte(static_cast<unsigned char>(s[i]))) {
             r.b = true;
             break;
           }
         return true;
       })},
      {"comparestr", {T::String, T::String}, T::Integer, FN(r.i = CompareLocale(a[0].s, a[1].s); return true;)},
      {"isnumeric", {T::String}, T::Boolean, FN({
         long double v = 0;
         r.b = ParseFloatText(a[0].s, v);
         return true;
       })},
      {"trim", {T::String}, T::String, FN(r.s = text::Trim(a[0].s); return true;)},
      {"isascii", {T::String}, T::Boolean, FN({
         r.b = std::all_of(a[0].s.begin(), a[0].s.end(), [](char ch) {
           unsigned char u = static_cast<unsigned char>(ch);
           return u >= 33 && u <= 126;
         });
         return true;
       })},
      {"isdatetimestr", {T::String}, T::Boolean, FN({
         double d = 0;
         r.b = StrToDateTime(a[0].s, DateTimeText::DateTime, c.now.Get(), d);
         return true;
       })},
      {"line", {T::String, T::Float}, T::String, FN({
         long long n = ClampIndex(a[1].f);
         r.s.clear();
         if (n <= 0) return true;
         // "!CR!" at a character boundary is a line end; the text is walked
         // once, a double-byte character at a time.
         const std::string& in = a[0].s;
         std::string s;
         s.reserve(in.size());
         for (size_t i = 0; i < in.size();) {
           if (in.compare(i, 4, "!CR!") == 0) {
             s += "\r\n";
             i += 4;
             continue;
           }
           const size_t width = text::IsLeadByte(static_cast<unsigned char>(in[i])) && i + 1 < in.size() ? 2 : 1;
           s.append(in, i, width);
           i += width;
         }
         // Lines end at CR LF, LF or CR; a final line end adds no line.
         long long line = 1;
         size_t start = 0;
         for (size_t i = 0; i <= s.size(); ++i) {
           bool end = i == s.size();
           if (!end && s[i] != '\r' && s[i] != '\n') continue;
           if (end && start == s.size() && line > 1) break;
           if (line == n) {
             r.s = s.substr(start, i - start);
             return true;
           }
           if (end) break;
           if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
           start = i + 1;
           ++line;
         }
         return true;
       })},
  };
  return kTable;
}

#undef MATH1
#undef FN

bool Parse(std::string_view expr, const NowCache& now, Ast& ast) {
  std::vector<Token> toks;
  if (!Tokenize(expr, toks)) return false;
  Parser p(toks, now, ast);
  return p.Run();
}

template <typename Fn>
bool EvalAs(std::string_view expr, const TimeSource& src, T want, Fn take) {
  NowCache now(src);
  Ast ast;
  if (!Parse(expr, now, ast)) return false;
  Ctx ctx{ast, now};
  Value v;
  if (!Eval(ctx, ast.root, want, v)) return false;
  take(v);
  return true;
}

}  // namespace

ExpressionEvaluator::ExpressionEvaluator(TimeSource now) : now_(std::move(now)) {
  Functions();
}

bool ExpressionEvaluator::TypeOf(std::string_view expr, CalcType& type) const {
  NowCache now(now_);
  Ast ast;
  if (!Parse(expr, now, ast)) return false;
  type = NodeType(ast, ast.root);
  return true;
}

bool ExpressionEvaluator::EvalInteger(std::string_view expr, int32_t& out) const {
  return EvalAs(expr, now_, T::Integer, [&](const Value& v) { out = v.i; });
}

bool ExpressionEvaluator::EvalFloat(std::string_view expr, long double& out) const {
  return EvalAs(expr, now_, T::Float, [&](const Value& v) { out = v.f; });
}

bool ExpressionEvaluator::EvalBoolean(std::string_view expr, bool& out) const {
  return EvalAs(expr, now_, T::Boolean, [&](const Value& v) { out = v.b; });
}

bool ExpressionEvaluator::EvalString(std::string_view expr, std::string& out) const {
  return EvalAs(expr, now_, T::String, [&](const Value& v) { out = v.s; });
}

bool ExpressionEvaluator::EvalDateTime(std::string_view expr, double& out) const {
  long double v = 0;
  if (!EvalAs(expr, now_, T::DateTime, [&](const Value& r) { v = r.f; })) return false;
  out = static_cast<double>(v);
  return true;
}

bool ExpressionEvaluator::EvaluateToText(std::string_view expr, std::string& out, CalcType* typeOut) const {
  NowCache now(now_);
  Ast ast;
  if (!Parse(expr, now, ast)) return false;
  const T type = NodeType(ast, ast.root);
  if (typeOut) *typeOut = type;
  Ctx ctx{ast, now};
  Value v;
  if (!Eval(ctx, ast.root, type, v)) return false;
  switch (type) {
    case T::Integer:
      out = std::to_string(v.i);
      return true;
    case T::Float:
      out = FloatToStr(v.f);
      return true;
    case T::Boolean:
      out = v.b ? "True" : "False";
      return true;
    case T::String:
      out = std::move(v.s);
      return true;
    case T::DateTime:
      out = DateTimeToStr(static_cast<double>(v.f));
      return !out.empty();
  }
  return false;
}

}  // namespace kx::data
