/*
 * Keeps virtual time as milliseconds since construction and fires scenario events and timers in
 * due order, moving time forward to each one. Wall time is the start time plus that offset. Run,
 * PumpFor and ProcessPending all go through FireNext, which also enforces the deadline.
 */
#include "platform/sim/sim_clock.h"

#include <algorithm>

namespace kx::sim {

SimClock::SimClock(platform::WallTime startWall)
    : startEpochMs_(platform::WallToEpochMs(startWall)), timers_([this] { return now_; }) {}
SimClock::~SimClock() = default;

platform::WallTime SimClock::LocalNow() {
  return platform::EpochMsToWall(startEpochMs_ + now_);
}

void SimClock::Sleep(int ms) {
  if (ms > 0) now_ += ms;
}

std::unique_ptr<platform::Timer> SimClock::CreateTimer(std::function<void()> handler) {
  return timers_.Create(std::move(handler));
}

// seq_ breaks ties, so events at the same time fire in the order they were added.
void SimClock::At(int64_t at, std::function<void()> fn) {
  events_.push_back({at, seq_++, std::move(fn)});
}

// Fires the earliest due timer or event. With `onlyDueNow`, only what is
// due at the current time. Returns false when nothing fired.
bool SimClock::FireNext(bool onlyDueNow) {
  const int64_t timerDue = timers_.NextDue();
  const Event* ev = nullptr;
  for (const auto& e : events_)
    if (!ev || e.at < ev->at || (e.at == ev->at && e.seq < ev->seq)) ev = &e;

  // On a tie the event fires before the timer; a negative timer due counts as no timer.
  const bool eventFirst = ev && (timerDue < 0 || ev->at <= timerDue);
  const int64_t when = eventFirst ? ev->at : timerDue;
  if (when < 0) return false;
  if (onlyDueNow && when > now_) return false;
  if (deadline_ >= 0 && when > deadline_) {
    deadlineHit_ = true;
    return false;
  }
  if (when > now_) now_ = when;
  if (eventFirst) {
    // The handler is moved out and its entry erased before it is called, so a handler that adds
    // events with At cannot invalidate ev.
    auto fn = std::move(const_cast<Event*>(ev)->fn);
    events_.erase(events_.begin() + (ev - events_.data()));
    fn();
    return true;
  }
  return timers_.FireDue(now_);
}

int64_t SimClock::NextDue() const {
  int64_t due = timers_.NextDue();
  for (const auto& e : events_)
    if (due < 0 || e.at < due) due = e.at;
  return due;
}

void SimClock::PumpFor(int64_t ms) {
  int64_t target = now_ + std::max<int64_t>(0, ms);
  if (deadline_ >= 0 && target > deadline_) {
    target = deadline_;
    deadlineHit_ = true;
  }
  for (;;) {
    const int64_t due = NextDue();
    if (due < 0 || due > target) break;
    if (!FireNext(false)) break;
  }
  now_ = std::max(now_, target);
}

void SimClock::Run() {
  quit_ = false;
  while (!quit_) {
    if (!timers_.AnyArmed() && events_.empty()) break;  // nothing left to do
    if (!FireNext(false)) break;
  }
}

void SimClock::ProcessPending() {
  int guard = 0;
  // The cap of 1000 stops a handler that keeps scheduling work at the current time from looping
  // forever.
  while (guard++ < 1000 && FireNext(true)) {
  }
}

}  // namespace kx::sim
