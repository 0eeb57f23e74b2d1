// The real clock and loop: monotonic time, timers fired from a loop that
// waits in poll() and also services one watched descriptor (the desktop's
// connection: X11 or Wayland). Timer semantics are those of platform/clock.h: an interval
// of 0 stops a timer, setting the interval or enabling restarts its count,
// a timer never fires while its own handler runs, and timers due together
// fire in the order they were armed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_queue.h"

namespace kx::platform {

class PollClock : public platform::Clock {
 public:
  PollClock();
  ~PollClock() override;

  // The descriptor to watch and the function that services it; `service`
  // is called whenever it is readable and at every turn of the loop (it must
  // not block). Sleep services it too: a sleeping player still answers
  // clipboard requests and pings.
  void Watch(int fd, std::function<void()> service);

  int64_t NowMs() override;
  platform::WallTime LocalNow() override;
  void Sleep(int ms) override;
  std::unique_ptr<platform::Timer> CreateTimer(std::function<void()> handler) override;
  // Runs until Quit or until no timer is enabled.
  void Run() override;
  void Quit() override { quit_ = true; }
  void ProcessPending() override;

 private:
  // Waits for the descriptor or until `ms` passes (-1: no limit), then services it.
  void WaitAndService(int ms);

  int fd_ = -1;
  std::function<void()> service_;
  bool quit_ = false;
  platform::TimerQueue timers_;
};

}  // namespace kx::platform
