// The start and stop times, tick by tick.
#include "player/schedule.h"

#include <gtest/gtest.h>

namespace kx::testing {
namespace {

platform::WallTime At(int day, int h, int m, int s) {
  return platform::WallTime{2026, 12, day, h, m, s, 0, 0};
}

TEST(Schedule, StartFiresOncePerMinuteAndAgainTheNextDay) {
  document::MacroSettings s;
  s.startTimer = true;
  s.startHour = 9;
  s.startMinute = 5;
  player::Schedule sched;
  std::vector<int> fired;  // seconds of the day
  // Every second from 9:04:58 to 9:06:01, then the next day at 9:05.
  for (int t = 9 * 3600 + 4 * 60 + 58; t <= 9 * 3600 + 6 * 60 + 1; ++t)
    if (sched.StartDue(At(12, t / 3600, t / 60 % 60, t % 60), s)) fired.push_back(t);
  EXPECT_EQ(fired, std::vector<int>{9 * 3600 + 5 * 60});
  EXPECT_TRUE(sched.StartDue(At(13, 9, 5, 0), s));
  // Off: nothing fires; switched on inside the minute, the next tick fires.
  player::Schedule late;
  s.startTimer = false;
  EXPECT_FALSE(late.StartDue(At(12, 9, 5, 10), s));
  s.startTimer = true;
  EXPECT_TRUE(late.StartDue(At(12, 9, 5, 11), s));
  EXPECT_FALSE(late.StartDue(At(12, 9, 5, 12), s));
}

TEST(Schedule, StopByItsMode) {
  document::MacroSettings s;
  s.stopTimer = true;
  s.stopHour = 17;
  s.stopMinute = 30;
  player::Schedule sched;
  EXPECT_EQ(sched.StopDue(At(12, 17, 29, 59), s), player::Schedule::Action::None);
  EXPECT_EQ(sched.StopDue(At(12, 17, 30, 0), s), player::Schedule::Action::StopAll);
  EXPECT_EQ(sched.StopDue(At(12, 17, 30, 1), s), player::Schedule::Action::None);
  s.stopAll = false;
  s.stopPlaysEnd = true;
  EXPECT_EQ(sched.StopDue(At(13, 17, 30, 0), s), player::Schedule::Action::StopPlayEnd);
}

}  // namespace
}  // namespace kx::testing
