#include "player/schedule.h"

#include <cstdint>

namespace kx::player {
namespace {

// The minute of a tick, with its date: a machine that slept from one day
// to the same minute of the next still fires.
int64_t MinuteOf(const platform::WallTime& t) {
  return ((static_cast<int64_t>(t.year) * 13 + t.month) * 32 + t.day) * 1440 + t.hour * 60 + t.minute;
}

// The flag clears at the first tick whose time differs from the one it was
// set at; it is set when the time matches and it is clear.
bool Due(int64_t& firedAt, bool on, int hour, int minute, const platform::WallTime& now) {
  const int64_t m = MinuteOf(now);
  if (firedAt >= 0 && firedAt != m) firedAt = -1;
  if (!on || now.hour != hour || now.minute != minute || firedAt >= 0) return false;
  firedAt = m;
  return true;
}

}  // namespace

bool Schedule::StartDue(const platform::WallTime& now, const document::MacroSettings& s) {
  return Due(startFiredAt_, s.startTimer, s.startHour, s.startMinute, now);
}

Schedule::Action Schedule::StopDue(const platform::WallTime& now, const document::MacroSettings& s) {
  if (!Due(stopFiredAt_, s.stopTimer, s.stopHour, s.stopMinute, now)) return Action::None;
  return s.stopPlaysEnd ? Action::StopPlayEnd : Action::StopAll;
}

}  // namespace kx::player
