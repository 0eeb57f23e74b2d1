/*
 * Tests the Qt-backed clock against a live Qt event loop. Timers start disabled with a 1000 ms
 * interval. An interval of zero stops ticking while the timer stays enabled. A handler that pumps
 * the loop itself is not entered again and may destroy its own timer. Sleep blocks without firing
 * timers, while Run keeps firing them until a handler calls Quit.
 */
#include "shell/qt_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "qt_app.h"

namespace kx::shell {
namespace {

// Runs the event loop for `ms` milliseconds.
void Pump(int ms) {
  // The loop is polled here instead of waiting in a blocking call, so due timers fire inside Pump;
  // each pass waits at most 5 ms.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(QtClock, TimersFireUntilStoppedAndZeroIntervalStops) {
  test::App();
  QtClock clock;
  int fired = 0;
  auto timer = clock.CreateTimer([&] { ++fired; });
  EXPECT_EQ(timer->Interval(), 1000);
  EXPECT_FALSE(timer->Enabled());
  timer->SetInterval(10);
  Pump(60);
  EXPECT_EQ(fired, 0);  // disabled
  timer->SetEnabled(true);
  Pump(80);
  EXPECT_GE(fired, 3);
  // A zero interval stops the ticks but leaves Enabled true, so setting a new interval later
  // starts the timer again without SetEnabled.
  timer->SetInterval(0);
  int atStop = fired;
  Pump(50);
  EXPECT_EQ(fired, atStop);
  EXPECT_TRUE(timer->Enabled());
  timer->SetInterval(10);  // enabled all along: starts again
  Pump(50);
  EXPECT_GT(fired, atStop);
}

TEST(QtClock, HandlerIsNotReenteredAndMayDeleteItsTimer) {
  test::App();
  QtClock clock;
  int depth = 0, maxDepth = 0, fired = 0;
  std::unique_ptr<platform::Timer> timer;
  timer = clock.CreateTimer([&] {
    ++fired;
    maxDepth = std::max(maxDepth, ++depth);
    // At a 5 ms interval, 15 ms of sleep makes the next tick due. The ProcessPending below would
    // then run the handler inside itself unless the clock blocks that, and maxDepth staying 1
    // shows it does.
    clock.Sleep(15);         // the next tick falls due meanwhile
    clock.ProcessPending();  // a modal wait pumps the loop
    --depth;
    // Resetting the unique_ptr destroys the timer while its own handler is still running; the test
    // needs this to end cleanly with no further ticks.
    if (fired == 3) timer.reset();
  });
  timer->SetInterval(5);
  timer->SetEnabled(true);
  Pump(150);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(timer, nullptr);
}

TEST(QtClock, SleepBlocksWithoutFiringAndRunReturnsOnQuit) {
  test::App();
  QtClock clock;
  int fired = 0;
  auto timer = clock.CreateTimer([&] { ++fired; });
  timer->SetInterval(1);
  timer->SetEnabled(true);
  int64_t t0 = clock.NowMs();
  // The 1 ms timer is due many times during these 30 ms, yet fired stays 0, so Sleep does not
  // dispatch timers.
  clock.Sleep(30);
  EXPECT_GE(clock.NowMs() - t0, 30);
  EXPECT_EQ(fired, 0);
  auto quitter = clock.CreateTimer([&] { clock.Quit(); });
  quitter->SetInterval(40);
  quitter->SetEnabled(true);
  // Run returns only when the quitter calls Quit, about 40 ms later; the 1 ms timer fires during
  // that time.
  clock.Run();
  EXPECT_GT(fired, 0);
  platform::WallTime w = clock.LocalNow();
  EXPECT_GE(w.year, 2020);
  EXPECT_TRUE(w.weekday >= 0 && w.weekday <= 6);
}

}  // namespace
}  // namespace kx::shell
