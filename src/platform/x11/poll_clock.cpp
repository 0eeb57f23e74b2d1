#include "platform/x11/poll_clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace kx::x11 {

struct PollClock::TimerRec {
  int interval = 1000;
  bool enabled = false;
  bool inHandler = false;
  bool alive = true;
  int64_t due = 0;
  int64_t seq = 0;
  std::function<void()> handler;
};

class PollTimer : public platform::Timer {
 public:
  PollTimer(PollClock& clock, std::shared_ptr<PollClock::TimerRec> rec) : clock_(clock), rec_(std::move(rec)) {}
  ~PollTimer() override {
    rec_->alive = false;
    rec_->enabled = false;
  }
  void SetInterval(int ms) override {
    rec_->interval = ms;
    if (rec_->enabled) Restart();
  }
  int Interval() const override { return rec_->interval; }
  void SetEnabled(bool on) override {
    if (on == rec_->enabled) return;
    rec_->enabled = on;
    if (on) Restart();
  }
  bool Enabled() const override { return rec_->enabled; }

 private:
  void Restart() {
    rec_->due = clock_.NowMs() + rec_->interval;
    rec_->seq = clock_.seq_++;
  }
  PollClock& clock_;
  std::shared_ptr<PollClock::TimerRec> rec_;
};

PollClock::PollClock() = default;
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
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm t{};
  localtime_r(&secs, &t);
  platform::WallTime w;
  w.year = t.tm_year + 1900;
  w.month = t.tm_mon + 1;
  w.day = t.tm_mday;
  w.hour = t.tm_hour;
  w.minute = t.tm_min;
  w.second = t.tm_sec;
  w.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  w.weekday = t.tm_wday;
  return w;
}

void PollClock::WaitAndService(int ms) {
  if (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, ms);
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
  auto rec = std::make_shared<TimerRec>();
  rec->handler = std::move(handler);
  timers_.push_back(rec);
  return std::make_unique<PollTimer>(*this, rec);
}

int64_t PollClock::NextDue() {
  int64_t best = -1;
  for (const auto& t : timers_)
    if (t->alive && t->enabled && t->interval > 0 && !t->inHandler && (best < 0 || t->due < best)) best = t->due;
  return best;
}

bool PollClock::FireDue() {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->alive; }),
                timers_.end());
  const int64_t now = NowMs();
  std::shared_ptr<TimerRec> best;
  for (const auto& t : timers_) {
    if (!t->enabled || t->interval <= 0 || t->inHandler || t->due > now) continue;
    if (!best || t->due < best->due || (t->due == best->due && t->seq < best->seq)) best = t;
  }
  if (!best) return false;
  // The next count starts now: a handler that blocked longer than the
  // interval does not make the timer fire in a burst afterwards.
  best->due = now + best->interval;
  best->seq = seq_++;
  best->inHandler = true;
  auto keep = best;  // the handler may destroy its timer
  keep->handler();
  keep->inHandler = false;
  return true;
}

void PollClock::Run() {
  quit_ = false;
  while (!quit_) {
    bool any = std::any_of(timers_.begin(), timers_.end(),
                           [](const auto& t) { return t->alive && t->enabled && t->interval > 0; });
    if (!any) break;
    if (FireDue()) {
      if (service_) service_();
      continue;
    }
    const int64_t due = NextDue();
    int wait = 50;  // every enabled timer is inside its handler (a nested loop)
    if (due >= 0) wait = static_cast<int>(std::clamp<int64_t>(due - NowMs(), 0, INT_MAX));
    WaitAndService(wait);
  }
}

void PollClock::ProcessPending() {
  if (service_) service_();
  int guard = 0;
  while (guard++ < 1000 && FireDue()) {
  }
}

}  // namespace kx::x11
