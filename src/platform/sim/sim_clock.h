// A virtual clock and loop: time moves only when the loop jumps to the next
// due timer or when a handler sleeps. A three-hour macro plays in
// milliseconds and every time is exact.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_queue.h"

namespace kx::sim {

class SimClock : public platform::Clock {
 public:
  // `startWall`: local wall time at virtual time 0.
  explicit SimClock(platform::WallTime startWall);
  ~SimClock() override;

  int64_t NowMs() override { return now_; }
  platform::WallTime LocalNow() override;
  void Sleep(int ms) override;
  std::unique_ptr<platform::Timer> CreateTimer(std::function<void()> handler) override;
  // Runs until Quit, until no timer is enabled, or past the deadline.
  void Run() override;
  void Quit() override { quit_ = true; }
  void ProcessPending() override;
  bool IsVirtual() const override { return true; }

  // Run stops before firing anything due after `ms` (virtual); -1 = none.
  void SetDeadline(int64_t ms) { deadline_ = ms; }
  bool DeadlinePassed() const { return deadlineHit_; }
  // Virtual-time events (scenario events): called once when time reaches `at`.
  void At(int64_t at, std::function<void()> fn);
  // What a modal box's own loop does meanwhile: time moves on by `ms`, and
  // the events and enabled timers due within it fire (not past the
  // deadline).
  void PumpFor(int64_t ms);
  int64_t Deadline() const { return deadline_; }

 private:
  bool FireNext(bool onlyDueNow);
  // The earliest due time of a timer or event; -1 when none.
  int64_t NextDue() const;
  int64_t now_ = 0;
  int64_t startEpochMs_ = 0;
  int64_t seq_ = 0;
  bool quit_ = false;
  int64_t deadline_ = -1;
  bool deadlineHit_ = false;
  platform::TimerQueue timers_;
  struct Event {
    int64_t at;
    int64_t seq;
    std::function<void()> fn;
  };
  std::vector<Event> events_;
};

}  // namespace kx::sim
