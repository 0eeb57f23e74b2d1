#include "platform/timer_queue.h"

#include <algorithm>

namespace kx::platform {

struct TimerQueue::Rec {
  int interval = 1000;
  bool enabled = false;
  bool inHandler = false;
  bool alive = true;
  int64_t due = 0;
  int64_t seq = 0;  // arming order breaks ties between timers due together
  std::function<void()> handler;

  bool Armed() const { return alive && enabled && interval > 0; }
};

class TimerQueue::QueueTimer : public Timer {
 public:
  QueueTimer(TimerQueue& queue, std::shared_ptr<Rec> rec) : queue_(queue), rec_(std::move(rec)) {}
  ~QueueTimer() override {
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
    rec_->due = queue_.now_() + rec_->interval;
    rec_->seq = queue_.seq_++;
  }
  TimerQueue& queue_;
  std::shared_ptr<Rec> rec_;
};

TimerQueue::TimerQueue(std::function<int64_t()> now) : now_(std::move(now)) {}
TimerQueue::~TimerQueue() = default;

std::unique_ptr<Timer> TimerQueue::Create(std::function<void()> handler) {
  auto rec = std::make_shared<Rec>();
  rec->handler = std::move(handler);
  timers_.push_back(rec);
  return std::make_unique<QueueTimer>(*this, rec);
}

bool TimerQueue::AnyArmed() const {
  return std::any_of(timers_.begin(), timers_.end(), [](const auto& t) { return t->Armed(); });
}

int64_t TimerQueue::NextDue() const {
  int64_t best = -1;
  for (const auto& t : timers_)
    if (t->Armed() && !t->inHandler && (best < 0 || t->due < best)) best = t->due;
  return best;
}

bool TimerQueue::FireDue(int64_t now) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->alive; }), timers_.end());
  std::shared_ptr<Rec> best;
  for (const auto& t : timers_) {
    if (!t->Armed() || t->inHandler || t->due > now) continue;
    if (!best || t->due < best->due || (t->due == best->due && t->seq < best->seq)) best = t;
  }
  if (!best) return false;
  best->due = now + best->interval;
  best->seq = seq_++;
  best->inHandler = true;
  auto keep = best;  // the handler may destroy its timer
  keep->handler();
  keep->inHandler = false;
  return true;
}

}  // namespace kx::platform
