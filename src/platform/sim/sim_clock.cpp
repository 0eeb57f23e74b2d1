#include "platform/sim/sim_clock.h"

#include <algorithm>

namespace kx::sim {

struct SimClock::TimerRec {
  int interval = 1000;
  bool enabled = false;
  bool inHandler = false;
  bool alive = true;
  int64_t due = 0;
  int64_t seq = 0;  // arming order breaks ties between timers due together
  std::function<void()> handler;
};

class SimTimer : public platform::Timer {
 public:
  SimTimer(SimClock& clock, std::shared_ptr<SimClock::TimerRec> rec) : clock_(clock), rec_(std::move(rec)) {}
  ~SimTimer() override { rec_->alive = false; rec_->enabled = false; }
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
    rec_->due = clock_.now_ + rec_->interval;
    rec_->seq = clock_.seq_++;
  }
  SimClock& clock_;
  std::shared_ptr<SimClock::TimerRec> rec_;
};

SimClock::SimClock(platform::WallTime startWall) : startEpochMs_(platform::WallToEpochMs(startWall)) {}
SimClock::~SimClock() = default;

platform::WallTime SimClock::LocalNow() { return platform::EpochMsToWall(startEpochMs_ + now_); }

void SimClock::Sleep(int ms) {
  if (ms > 0) now_ += ms;
}

std::unique_ptr<platform::Timer> SimClock::CreateTimer(std::function<void()> handler) {
  auto rec = std::make_shared<TimerRec>();
  rec->handler = std::move(handler);
  timers_.push_back(rec);
  return std::make_unique<SimTimer>(*this, rec);
}

void SimClock::At(int64_t at, std::function<void()> fn) { events_.push_back({at, seq_++, std::move(fn)}); }

// Fires the earliest due timer or event. With `onlyDueNow`, only what is
// due at the current time. Returns false when nothing fired.
bool SimClock::FireNext(bool onlyDueNow) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->alive; }),
                timers_.end());
  std::shared_ptr<TimerRec> best;
  for (const auto& t : timers_) {
    if (!t->enabled || t->interval <= 0 || t->inHandler) continue;
    if (!best || t->due < best->due || (t->due == best->due && t->seq < best->seq)) best = t;
  }
  const Event* ev = nullptr;
  for (const auto& e : events_)
    if (!ev || e.at < ev->at || (e.at == ev->at && e.seq < ev->seq)) ev = &e;

  bool eventFirst = ev && (!best || ev->at <= best->due);
  int64_t when = eventFirst ? ev->at : best ? best->due : -1;
  if (when < 0 && !eventFirst) return false;
  if (onlyDueNow && when > now_) return false;
  if (deadline_ >= 0 && when > deadline_) {
    deadlineHit_ = true;
    return false;
  }
  if (when > now_) now_ = when;
  if (eventFirst) {
    auto fn = std::move(const_cast<Event*>(ev)->fn);
    events_.erase(events_.begin() + (ev - events_.data()));
    fn();
    return true;
  }
  best->due = now_ + best->interval;
  best->seq = seq_++;
  best->inHandler = true;
  auto keep = best;  // the handler may destroy its timer
  keep->handler();
  keep->inHandler = false;
  return true;
}

void SimClock::Run() {
  quit_ = false;
  while (!quit_) {
    bool anyTimer = std::any_of(timers_.begin(), timers_.end(),
                                [](const auto& t) { return t->alive && t->enabled && t->interval > 0; });
    if (!anyTimer && events_.empty()) break;  // nothing left to do
    if (!FireNext(false)) break;
  }
}

void SimClock::ProcessPending() {
  int guard = 0;
  while (guard++ < 1000 && FireNext(true)) {
  }
}

}  // namespace kx::sim
