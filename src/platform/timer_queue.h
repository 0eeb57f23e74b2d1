// The timers of a loop, with the semantics every Clock shares: an interval
// of 0 stops a timer, setting the interval of an enabled timer or enabling it
// restarts its count, a timer never fires while its own handler runs, and
// timers due together fire in the order they were armed. A loop asks for the
// next due time and fires what is due; how it waits (virtual time, poll())
// is its own business.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"

namespace kx::platform {

class TimerQueue {
 public:
  // `now` gives the loop's current time in milliseconds.
  explicit TimerQueue(std::function<int64_t()> now);
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  // A new, disabled timer with interval 1000.
  std::unique_ptr<Timer> Create(std::function<void()> handler);
  // True while some timer is enabled with an interval above 0.
  bool AnyArmed() const;
  // The earliest due time of a timer that may fire now or later; -1 when none.
  int64_t NextDue() const;
  // Fires the earliest timer due at or before `now`; its next count starts
  // at `now`, so a handler that blocked longer than the interval does not
  // make it fire in a burst. False when nothing is due.
  bool FireDue(int64_t now);

  struct Rec;

 private:
  class QueueTimer;
  std::function<int64_t()> now_;
  int64_t seq_ = 0;
  std::vector<std::shared_ptr<Rec>> timers_;
};

}  // namespace kx::platform
