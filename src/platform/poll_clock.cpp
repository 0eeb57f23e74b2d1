#include "platform/poll_clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace kx::platform {

PollClock::PollClock() : timers_([this] { return NowMs(); }) {}
PollClock::~PollClock() = default;

void PollClock::Watch(int fd, std::function<void()> service) {
  fd_ = fd;
  service_ = std::move(service);
}

int64_t PollClock::NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

platform::WallTime PollClock::LocalNow() {
  return platform::SystemLocalNow();
}

void PollClock::WaitAndService(int ms) {
  if (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    // A connection the server has closed stays readable for ever: it is
    // serviced once more (its owner sees the loss) and no longer watched,
    // or the loop would spin.
    if (poll(&p, 1, ms) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) fd_ = -1;
  } else if (ms > 0) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
  }
  if (service_) service_();
}

void PollClock::Sleep(int ms) {
  if (service_) service_();
  if (ms <= 0) return;
  const int64_t end = NowMs() + ms;
  for (int64_t left = ms; left > 0; left = end - NowMs()) WaitAndService(static_cast<int>(left));
}

std::unique_ptr<platform::Timer> PollClock::CreateTimer(std::function<void()> handler) {
  return timers_.Create(std::move(handler));
}

void PollClock::Run() {
  quit_ = false;
  while (!quit_) {
    if (!timers_.AnyArmed()) break;
    if (timers_.FireDue(NowMs())) {
      if (service_) service_();
      continue;
    }
    const int64_t due = timers_.NextDue();
    int wait = 50;  // every enabled timer is inside its handler (a nested loop)
    if (due >= 0) wait = static_cast<int>(std::clamp<int64_t>(due - NowMs(), 0, INT_MAX));
    WaitAndService(wait);
  }
}

void PollClock::ProcessPending() {
  if (service_) service_();
  int guard = 0;
  while (guard++ < 1000 && timers_.FireDue(NowMs())) {
  }
}

}  // namespace kx::platform
