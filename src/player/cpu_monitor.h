// The CPU monitor without its window: a measurement that shows the load of
// the first processor in whole percent once a second, and the condition
// "wait until the CPU load is at most" (code 4), which measures with it
// without showing the window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "player/conditions.h"

namespace kx::player {

// The load between two readings in whole percent: 100 × (1 − idle ÷ total)
// over the interval, rounded to the nearest integer with halves going to
// the even neighbour and kept within 0-100; 0 when no time has passed.
int LoadPercent(const platform::CpuTimes& previous, const platform::CpuTimes& current);

class CpuMonitor {
 public:
  // `cpu` may be null when the platform has none; `unavailable` then says
  // why, a measurement reports it as its error and the display stays at 100.
  CpuMonitor(platform::Clock& clock, platform::Cpu* cpu, std::string unavailable = {});
  ~CpuMonitor();
  CpuMonitor(const CpuMonitor&) = delete;
  CpuMonitor& operator=(const CpuMonitor&) = delete;

  // The start and stop operations: the measurement tick runs every second
  // while measuring; stopping shows 100 again.
  void StartMeasurement();
  void StopMeasurement();
  bool Measuring() const;
  // The load shown, 0-100; 100 while no measurement runs.
  int Displayed() const { return displayed_; }

  // The window was shown by the user (a measurement starts if none runs) or
  // hidden (the measurement stops, unless a condition still waits on it).
  void Shown();
  void Hidden();
  bool ShownByUser() const { return shownByUser_; }

  // A condition measures: starts the measurement if none runs and keeps it
  // while the condition waits.
  void StartForCondition();
  // The condition's wait has ended (met, timed out, stopped): the
  // measurement ends unless the user shows the monitor.
  void EndForCondition();

  // Why the last sample failed; empty after a good one. A failed sample
  // leaves the display as it was.
  const std::string& Error() const { return error_; }

  // One measurement tick: a new sample, and the display set to the load
  // since the previous one (the first sample of the program compares with
  // zero, the counters' origin).
  void Tick();

  // Called after each change of the display, the measuring state or the
  // error.
  std::function<void()> onChange;

 private:
  void Changed();

  platform::Cpu* cpu_;
  std::string unavailable_;
  std::unique_ptr<platform::Timer> timer_;
  // The sampler: one pair of readings per program.
  platform::CpuTimes previous_, current_;
  int displayed_ = 100;
  bool shownByUser_ = false;
  bool heldByCondition_ = false;
  std::string error_;
};

// Condition code 4: its parameter is a whole percent; the wait ends once a
// second's check finds the displayed load at or below it.
class CpuCondition : public ConditionEvaluator {
 public:
  CpuCondition(Conditions& poller, CpuMonitor& monitor, platform::Clock& clock);
  void Attach() { poller_.RegisterEvaluator("4", this); }
  void Evaluate(Conditions& poller, char code, const std::string& param) override;
  // The check ends with the wait, and so does a measurement the user does
  // not watch.
  void EndWait() override;

 private:
  void Check();

  Conditions& poller_;
  CpuMonitor& monitor_;
  std::unique_ptr<platform::Timer> check_;
  std::string param_;
};

}  // namespace kx::player
