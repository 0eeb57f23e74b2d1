// The real loop's timers: the rules of platform/clock.h on real time.
#include "platform/poll_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kx::platform {
namespace {

TEST(PollClock, FiresTimersUntilNoneIsEnabled) {
  PollClock clock;
  std::string order;
  int fastFired = 0;
  std::unique_ptr<platform::Timer> fast, slow;
  fast = clock.CreateTimer([&] {
    order += "f";
    if (++fastFired == 3) fast->SetInterval(0);  // an interval of 0 stops it
  });
  slow = clock.CreateTimer([&] {
    order += "s";
    slow->SetEnabled(false);
  });
  slow->SetInterval(200);
  fast->SetInterval(10);
  fast->SetEnabled(true);
  slow->SetEnabled(true);
  const int64_t start = clock.NowMs();
  clock.Run();  // ends once no timer is enabled
  EXPECT_EQ(order, "fffs");
  EXPECT_GE(clock.NowMs() - start, 200);
  EXPECT_LT(clock.NowMs() - start, 2000);
}

TEST(PollClock, NeverReentersAHandlerAndSleepFiresNothing) {
  PollClock clock;
  int fired = 0, depth = 0, maxDepth = 0;
  std::unique_ptr<platform::Timer> t;
  t = clock.CreateTimer([&] {
    ++fired;
    maxDepth = std::max(maxDepth, ++depth);
    clock.Sleep(30);         // past the interval: nothing fires meanwhile
    clock.ProcessPending();  // a modal wait: this timer is running, so it does not fire
    --depth;
    if (fired == 2) clock.Quit();
  });
  t->SetInterval(5);
  t->SetEnabled(true);
  clock.Run();
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(maxDepth, 1);
}

TEST(PollClock, SettingTheIntervalRestartsTheCount) {
  PollClock clock;
  int64_t firedAt = -1;
  auto t = clock.CreateTimer([&] {
    firedAt = clock.NowMs();
    clock.Quit();
  });
  EXPECT_FALSE(t->Enabled());
  EXPECT_EQ(t->Interval(), 1000);
  t->SetInterval(40);
  t->SetEnabled(true);
  clock.Sleep(30);
  const int64_t restarted = clock.NowMs();
  t->SetInterval(40);  // counts 40 ms from now, not from the first arming
  clock.Run();
  EXPECT_GE(firedAt - restarted, 40);
}

TEST(PollClock, LocalTimeIsPlausible) {
  PollClock clock;
  platform::WallTime w = clock.LocalNow();
  EXPECT_GE(w.year, 2024);
  EXPECT_GE(w.month, 1);
  EXPECT_LE(w.month, 12);
  EXPECT_GE(w.weekday, 0);
  EXPECT_LE(w.weekday, 6);
}

}  // namespace
}  // namespace kx::platform
