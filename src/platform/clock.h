// Time, sleeping, timers and the loop that fires them.
//
// The engine has no threads of its own: everything runs from timer handlers
// called by one loop. A handler may block (Sleep) and may pump the loop from a
// modal wait (ProcessPending).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kx::platform {

// Local wall-clock time broken into fields.
struct WallTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 0;  // 0 = Sunday
};

// A repeating timer. An interval of 0 stops it; setting the interval or
// enabling it (re)starts the count from now. It fires every interval while
// enabled, and never while its own handler is running.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds.
  virtual int64_t NowMs() = 0;
  // Local wall time now.
  virtual WallTime LocalNow() = 0;
  // Blocks the caller; no timer fires meanwhile.
  virtual void Sleep(int ms) = 0;
  // A new, disabled timer with interval 1000 that calls `handler`.
  virtual std::unique_ptr<Timer> CreateTimer(std::function<void()> handler) = 0;
  // Runs the loop until Quit.
  virtual void Run() = 0;
  virtual void Quit() = 0;
  // Lets due timers and pending events run once (used by modal waits).
  virtual void ProcessPending() = 0;
  // True for a clock whose time is simulated: it runs as fast as the work
  // allows, not with the wall clock.
  virtual bool IsVirtual() const { return false; }
};

// Milliseconds since 1970-01-01 of a wall time taken as local time (for
// differences between wall times; not tied to a time zone here).
int64_t WallToEpochMs(const WallTime& t);
// The operating system's local time now (real clocks share it).
WallTime SystemLocalNow();
WallTime EpochMsToWall(int64_t ms);

}  // namespace kx::platform
