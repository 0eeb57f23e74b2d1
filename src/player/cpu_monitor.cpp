/*
 * Measures the load of processor 0 once a second and lets a wait condition poll it. CpuMonitor's
 * timer runs Tick, which keeps the last two counter readings and turns them into the displayed
 * percent. Two flags, the user's window and a waiting condition, each keep the measurement alive
 * until both are released. CpuCondition runs its own one-second check and resolves the wait when
 * the displayed load is at or below its parameter.
 */
#include "player/cpu_monitor.h"

#include "text/cp932.h"

namespace kx::player {

int LoadPercent(const platform::CpuTimes& previous, const platform::CpuTimes& current) {
  // Counters that did not advance give 0.
  if (current.total <= previous.total) return 0;
  const uint64_t total = current.total - previous.total;
  // An idle counter that went backwards counts as 0, and idle is capped at total, so the result
  // stays within 0-100.
  const uint64_t idle = current.idle > previous.idle ? current.idle - previous.idle : 0;
  const uint64_t busy = idle < total ? total - idle : 0;
  // 100 × busy ÷ total, exactly, with halves to the even neighbour.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(busy) * 100;
  auto percent = static_cast<uint64_t>(scaled / total);
  const auto rest = static_cast<uint64_t>(scaled % total);
  // For example, with total 1000: busy 5 gives 500 ÷ 1000, percent 0 and rest 500, a tie, and 0 is
  // even, so the result is 0. Busy 15 gives percent 1 and rest 500, and 1 is odd, so the result is
  // 2.
  if (rest > total - rest || (rest == total - rest && percent % 2 == 1)) ++percent;
  return static_cast<int>(percent);
}

// ---------------------------------------------------------------------------
// The monitor

CpuMonitor::CpuMonitor(platform::Clock& clock, platform::Cpu* cpu, std::string unavailable)
    : cpu_(cpu), unavailable_(std::move(unavailable)) {
  timer_ = clock.CreateTimer([this] { Tick(); });
  timer_->SetInterval(1000);
}

CpuMonitor::~CpuMonitor() = default;

bool CpuMonitor::Measuring() const {
  return timer_->Enabled();
}

void CpuMonitor::Changed() {
  if (onChange) onChange();
}

void CpuMonitor::StartMeasurement() {
  // Calling it while already measuring keeps the old error and sends no notification.
  if (Measuring()) return;
  error_.clear();
  timer_->SetEnabled(true);
  Changed();
}

void CpuMonitor::StopMeasurement() {
  timer_->SetEnabled(false);
  // The display is reset and onChange fires even when no measurement was running.
  displayed_ = 100;
  Changed();
}

void CpuMonitor::Shown() {
  shownByUser_ = true;
  if (!Measuring()) StartMeasurement();
}

void CpuMonitor::Hidden() {
  shownByUser_ = false;
  // A condition that still waits keeps measuring without the window.
  if (Measuring() && !heldByCondition_) StopMeasurement();
}

void CpuMonitor::StartForCondition() {
  heldByCondition_ = true;
  if (!Measuring()) StartMeasurement();
}

void CpuMonitor::EndForCondition() {
  heldByCondition_ = false;
  if (Measuring() && !shownByUser_) StopMeasurement();
}

void CpuMonitor::Tick() {
  platform::CpuTimes sample;
  std::string error;
  if (!cpu_) {
    error = unavailable_.empty() ? "no processor counters on this platform" : unavailable_;
  } else if (cpu_->Processor0Times(sample, error)) {
    // A failed read leaves both readings and the display untouched and only sets the error.
    previous_ = current_;
    current_ = sample;
    displayed_ = LoadPercent(previous_, current_);
    error.clear();
  }
  error_ = error;
  Changed();
}

// ---------------------------------------------------------------------------
// Condition code 4

CpuCondition::CpuCondition(Conditions& poller, CpuMonitor& monitor, platform::Clock& clock)
    : poller_(poller), monitor_(monitor) {
  check_ = clock.CreateTimer([this] { Check(); });
  check_->SetInterval(1000);
}

void CpuCondition::Evaluate(Conditions&, char, const std::string& param) {
  param_ = param;
  // A repeat call while waiting only replaces the limit.
  if (check_->Enabled()) return;
  // The measurement starts first: at each second its tick comes before the
  // check that reads it.
  monitor_.StartForCondition();
  check_->SetEnabled(true);
}

void CpuCondition::EndWait() {
  check_->SetEnabled(false);
  monitor_.EndForCondition();
}

void CpuCondition::Check() {
  // Ends the wait without success when the poller is done or playback has stopped, which also
  // releases the monitor.
  if (poller_.CondDone() || !poller_.PlayerRef().Playing()) {
    EndWait();
    return;
  }
  long long limit;
  // A bad parameter is reported, but the check keeps running.
  if (!text::ParseInt(param_, limit)) {
    poller_.ReportOnce(KS("CPU負荷率指定エラー ") + param_);
    return;
  }
  if (!monitor_.Error().empty()) poller_.ReportOnce(KS("CPU負荷率取得エラー ") + text::ToCp932(monitor_.Error()));
  // With a limit of 30, a display of 31 keeps waiting and 30 ends the wait. Until the first tick
  // the display is 100, so a limit of 100 or more succeeds at once.
  if (limit < monitor_.Displayed()) return;
  check_->SetEnabled(false);
  poller_.ResolveSuccess();
  monitor_.EndForCondition();
}

}  // namespace kx::player
