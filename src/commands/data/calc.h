// The expression evaluator of the "関　数" step and the date-time
// helpers it shares with the date-time step: serial date-times, the system
// notation of dates and times, format patterns and the general float text.
//
// All texts are CP932 bytes. See docs/expressions.md for the language.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kx::data {

// Value types; the numbers are the codes the function table uses.
enum class CalcType : int { Integer = 0, Float = 1, Boolean = 2, String = 3, DateTime = 4 };

// Where "now" comes from (the current year completes dates written without a
// year and places two-digit years). Tests inject a fixed time.
using TimeSource = std::function<platform::WallTime()>;

// ---- Date-time serials: days since 1899-12-30, fraction = time of day. ----
// Before 1899-12-30 the whole part counts days backwards and the fraction is
// still the time of day (so -1.25 is 1899-12-29 06:00).

// False for an impossible date or time (years 1..9999).
bool EncodeDate(int year, int month, int day, double& out);
bool EncodeTime(int hour, int minute, int second, int ms, double& out);
bool EncodeDateTime(const platform::WallTime& t, double& out);
// False when the serial lies outside the years 1..9999 (or is not finite).
bool DecodeDateTime(double serial, platform::WallTime& out);

// System notation (yyyy/mm/dd and hh:nn:ss).
std::string DateToStr(double serial);
std::string TimeToStr(double serial);
// Date, then " " and the time unless the time is exactly midnight.
std::string DateTimeToStr(double serial);

// Which parts a text must hold.
enum class DateTimeText { Date, Time, DateTime };
// Reads the system notation: dates y/m/d (a year of one or two digits is placed
// in the hundred years around now - 50 .. now + 49) or m/d (the current year);
// times h:n, h:n:s or h:n:s.zzz, with "AM"/"PM" or "午前"/"午後" before or after
// them (hours 0..12 then); blanks around the text are allowed. DateTimeText::
// DateTime accepts a date, a time, or a date, blanks and a time.
bool StrToDateTime(std::string_view text, DateTimeText kind, const platform::WallTime& now, double& out);

// Formats a date-time with a pattern: y/yy/yyyy, m/mm/mmm/mmmm, d/dd/ddd/dddd/
// ddddd/dddddd, aaa/aaaa, h/hh, n/nn, s/ss, z/zzz, t/tt, c, am/pm, a/p, ampm,
// "/" and ":", text in "..." or '...' copied; anything else is copied as is.
std::string FormatDateTime(std::string_view pattern, double serial);

// General float text: at most 15 significant digits, no trailing zeros,
// exponent form ("1.5E-7", "1E20") for very large or small values.
std::string FloatToStr(long double v);

class ExpressionEvaluator {
 public:
  explicit ExpressionEvaluator(TimeSource now);

  // The type of the whole expression; false on a syntax error or unknown name.
  bool TypeOf(std::string_view expr, CalcType& type) const;

  bool EvalInteger(std::string_view expr, int32_t& out) const;
  bool EvalFloat(std::string_view expr, long double& out) const;
  bool EvalBoolean(std::string_view expr, bool& out) const;
  bool EvalString(std::string_view expr, std::string& out) const;
  bool EvalDateTime(std::string_view expr, double& out) const;

  // Type query, evaluation as that type and the result text of the "関　数"
  // step: decimal, general float, "True"/"False", the text, DateTimeToStr.
  // False when the type query or the evaluation fails.
  bool EvaluateToText(std::string_view expr, std::string& out, CalcType* type = nullptr) const;

 private:
  TimeSource now_;
};

}  // namespace kx::data
