#include "apps/power_companion.h"

#include <ctime>

#include "commands/data/calc.h"
#include "text/cp932.h"

namespace kx::apps {
namespace {

// Seconds since the epoch of a local wall time (daylight saving time as the
// time zone has it on that day).
int64_t LocalSeconds(const platform::WallTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

bool ReadPart(const std::string& text, data::DateTimeText kind, const platform::WallTime& now,
              platform::WallTime& out) {
  double serial = 0;
  return data::StrToDateTime(text, kind, now, serial) && data::DecodeDateTime(serial, out);
}

}  // namespace

bool ParsePowerRequest(const std::string& argument, const platform::WallTime& now, PowerRequest& out,
                       std::string& error) {
  const size_t comma = text::FindChar(argument, ',');
  const std::string kind = argument.substr(0, comma);
  if (comma == std::string::npos || (kind != KS("ｽﾀﾝﾊﾞｲ") && kind != KS("休止"))) {
    error = "the argument must begin with \"ｽﾀﾝﾊﾞｲ,\" or \"休止,\"";
    return false;
  }
  out = {};
  out.hibernate = kind == KS("休止");
  const std::string option = argument.substr(comma + 1);
  if (text::Trim(option).empty()) return true;
  const std::vector<std::string> f = text::Split(option, ',');
  platform::WallTime time, date;
  if (f.size() != 2 || !ReadPart(f[1], data::DateTimeText::Time, now, time)) {
    error = "the wake-up option \"" + text::ToUtf8(option) + "\" is not \"毎日,time\" or \"date,time\"";
    return false;
  }
  const bool daily = text::Trim(f[0]) == KS("毎日");
  if (daily) {
    date = now;
  } else if (!ReadPart(f[0], data::DateTimeText::Date, now, date)) {
    error = "the wake-up date \"" + text::ToUtf8(f[0]) + "\" is not a date";
    return false;
  }
  platform::WallTime at = date;
  at.hour = time.hour;
  at.minute = time.minute;
  at.second = time.second;
  at.millisecond = 0;
  int64_t wait = LocalSeconds(at) - LocalSeconds(now);
  if (daily && wait <= 0) {
    at = platform::EpochMsToWall(platform::WallToEpochMs(at) + 86'400'000);
    wait = LocalSeconds(at) - LocalSeconds(now);
  }
  if (wait <= 0) {
    error = "the wake-up time " + text::ToUtf8(option) + " has passed";
    return false;
  }
  out.wakeInSeconds = wait;
  return true;
}

}  // namespace kx::apps
