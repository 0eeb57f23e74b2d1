// The CPU load: the counters of /proc/stat and of a simulated load curve,
// the load between two readings in whole percent, and the monitor's
// measurement and display.
#include "player/cpu_monitor.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/linux/cpu_linux.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_cpu.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

using platform::CpuTimes;

TEST(CpuLoad, PercentOfTheIntervalRoundsHalfToEven) {
  struct Case {
    CpuTimes previous, current;
    int percent;
  };
  const Case cases[] = {
      {{0, 0}, {50, 100}, 50},                 // the first reading compares with zero
      {{50, 100}, {50, 200}, 100},             // no idle time: fully loaded
      {{50, 100}, {150, 200}, 0},              // all idle
      {{0, 0}, {1, 8}, 88},                    // 87.5 -> 88
      {{0, 0}, {3, 8}, 62},                    // 62.5 -> 62
      {{0, 0}, {199, 200}, 0},                 // 0.5 -> 0
      {{0, 0}, {197, 200}, 2},                 // 1.5 -> 2
      {{0, 0}, {195, 200}, 2},                 // 2.5 -> 2
      {{0, 0}, {1, 200}, 100},                 // 99.5 -> 100
      {{0, 0}, {2, 3}, 33},                    // 33.3...
      {{10, 100}, {10, 100}, 0},               // no time has passed
      {{10, 100}, {10, 90}, 0},                // the counters went back
      {{10, 100}, {500, 200}, 0},              // more idle than time: 0, not negative
      {{500, 100}, {10, 200}, 100},            // idle went back: fully loaded
      {{0, 0}, {1ULL << 62, 1ULL << 63}, 50},  // large counters do not overflow
      {{1ULL << 62, 1ULL << 62}, {(1ULL << 62) + 1, (1ULL << 62) + 8}, 88},
  };
  for (const Case& c : cases)
    EXPECT_EQ(player::LoadPercent(c.previous, c.current), c.percent)
        << c.previous.idle << "/" << c.previous.total << " -> " << c.current.idle << "/" << c.current.total;
}

TEST(CpuLoad, ProcStatGivesProcessorZeroWithIowaitAsIdle) {
  TempDir dir;
  const auto stat = dir.path / "stat";
  std::ofstream(stat) << "cpu  900 90 300 4000 500 0 70 80 0 0\n"
                         "cpu0 100 20 30 400 50 6 7 8 9 10\n"
                         "cpu1 800 70 270 3600 450 0 63 72 0 0\n"
                         "intr 123\n";
  platform::linux_os::ProcStatCpu cpu(stat);
  CpuTimes t;
  std::string error;
  ASSERT_TRUE(cpu.Processor0Times(t, error)) << error;
  EXPECT_EQ(t.idle, 450u);   // idle + iowait
  EXPECT_EQ(t.total, 621u);  // user .. steal; guest is inside user
  CpuTimes old;              // a kernel with only four columns
  ASSERT_TRUE(platform::linux_os::ParseCpuLine("cpu0 1 2 3 4", old));
  EXPECT_EQ(old, (CpuTimes{4, 10}));
  EXPECT_FALSE(platform::linux_os::ParseCpuLine("cpu0 1 2 x 4", old));

  std::ofstream(stat) << "cpu  1 2 3 4\nintr 5\n";
  EXPECT_FALSE(cpu.Processor0Times(t, error));
  EXPECT_NE(error.find("no processor 0"), std::string::npos) << error;
  platform::linux_os::ProcStatCpu missing(dir.path / "none");
  EXPECT_FALSE(missing.Processor0Times(t, error));
  // The machine's own file has a processor 0.
  EXPECT_TRUE(platform::linux_os::ProcStatCpu().Processor0Times(t, error)) << error;
  EXPECT_LE(t.idle, t.total);
}

TEST(CpuLoad, SimulatedCurveAveragesOverTheInterval) {
  sim::SimClock clock{platform::WallTime{}};
  // Points in any order; idle before the first one.
  sim::SimCpu cpu(sim::ParseSimCpu(nlohmann::json::parse(
                      R"([{"at": 1500, "load": 50}, {"at": 1000, "load": 100}, {"at": 3000, "load": 12.5}])")),
                  clock);
  EXPECT_EQ(player::LoadPercent(cpu.TimesAt(0), cpu.TimesAt(1000)), 0);
  EXPECT_EQ(player::LoadPercent(cpu.TimesAt(1000), cpu.TimesAt(2000)), 75);
  EXPECT_EQ(player::LoadPercent(cpu.TimesAt(0), cpu.TimesAt(2000)), 38);  // 37.5
  EXPECT_EQ(player::LoadPercent(cpu.TimesAt(3000), cpu.TimesAt(4000)), 12);
  for (const char* bad :
       {R"({"at": 0})", R"([{"at": 0}])", R"([{"at": -1, "load": 5}])", R"([{"at": 0, "load": 101}])"})
    EXPECT_THROW(sim::ParseSimCpu(nlohmann::json::parse(bad)), std::runtime_error) << bad;
}

// Processor counters a test sets by hand.
struct ScriptedCpu : platform::Cpu {
  CpuTimes times;
  std::string failure;
  bool Processor0Times(CpuTimes& out, std::string& error) override {
    if (!failure.empty()) {
      error = failure;
      return false;
    }
    out = times;
    return true;
  }
};

TEST(CpuMonitor, ShowsTheLoadOncePerSecondWhileMeasuringAnd100Otherwise) {
  sim::SimClock clock{platform::WallTime{}};
  ScriptedCpu cpu;
  player::CpuMonitor monitor(clock, &cpu);
  int changes = 0;
  monitor.onChange = [&] { ++changes; };
  EXPECT_EQ(monitor.Displayed(), 100);
  EXPECT_FALSE(monitor.Measuring());

  cpu.times = {300, 1000};  // 70 % since the counters' origin
  monitor.Shown();
  EXPECT_TRUE(monitor.ShownByUser());
  EXPECT_TRUE(monitor.Measuring());
  clock.PumpFor(999);
  EXPECT_EQ(monitor.Displayed(), 100);  // the first tick comes after a second
  clock.PumpFor(1);
  EXPECT_EQ(monitor.Displayed(), 70);
  cpu.times = {1200, 2000};  // the next second: 10 %
  clock.PumpFor(1000);
  EXPECT_EQ(monitor.Displayed(), 10);

  // A failed sample keeps the display and says why; the next good one
  // compares with the last good reading.
  cpu.failure = "cannot read";
  clock.PumpFor(1000);
  EXPECT_EQ(monitor.Displayed(), 10);
  EXPECT_EQ(monitor.Error(), "cannot read");
  cpu.failure.clear();
  cpu.times = {1400, 3000};
  clock.PumpFor(1000);
  EXPECT_EQ(monitor.Displayed(), 80);
  EXPECT_EQ(monitor.Error(), "");

  monitor.Hidden();
  EXPECT_FALSE(monitor.Measuring());
  EXPECT_EQ(monitor.Displayed(), 100);
  EXPECT_GT(changes, 4);

  // Without counters the display stays at 100 and the reason is the error.
  player::CpuMonitor none(clock, nullptr, "no /proc here");
  none.StartMeasurement();
  clock.PumpFor(1000);
  EXPECT_EQ(none.Displayed(), 100);
  EXPECT_EQ(none.Error(), "no /proc here");
}

TEST(CpuMonitor, AConditionMeasuresHiddenUntilItEndsUnlessTheUserWatches) {
  sim::SimClock clock{platform::WallTime{}};
  ScriptedCpu cpu;
  player::CpuMonitor monitor(clock, &cpu);

  monitor.StartForCondition();
  EXPECT_TRUE(monitor.Measuring());
  EXPECT_FALSE(monitor.ShownByUser());
  // Closing the window meanwhile does not take the measurement from the
  // condition that waits on it.
  monitor.Shown();
  monitor.Hidden();
  EXPECT_TRUE(monitor.Measuring());
  monitor.EndForCondition();
  EXPECT_FALSE(monitor.Measuring());

  monitor.Shown();
  monitor.StartForCondition();
  monitor.EndForCondition();
  EXPECT_TRUE(monitor.Measuring());  // the user watches
  EXPECT_TRUE(monitor.ShownByUser());
}

}  // namespace
}  // namespace kx::testing
