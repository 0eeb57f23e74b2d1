// The simulated processor: its load over virtual time comes from the
// scenario.
//
//   "cpu": [ {"at": ms, "load": percent}, ... ]
//
// From `at` on the load is `percent` (0-100, fractions allowed) until the
// next point; before the first point, and without "cpu", the processor is
// idle (0 %). The counters are the load curve integrated from virtual time
// 0, so the load between two readings is the curve's average over that
// interval.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/cpu.h"
#include "platform/sim/sim_clock.h"

namespace kx::sim {

struct SimCpuPoint {
  int64_t at = 0;
  double load = 0;  // percent
};

// Reads the scenario key; the points come back sorted by time. Throws
// std::runtime_error.
std::vector<SimCpuPoint> ParseSimCpu(const nlohmann::json& j);

class SimCpu : public platform::Cpu {
 public:
  SimCpu(std::vector<SimCpuPoint> curve, SimClock& clock) : curve_(std::move(curve)), clock_(clock) {}
  // Times in hundredths of a virtual millisecond.
  bool Processor0Times(platform::CpuTimes& out, std::string& error) override;
  // The counters at virtual time `ms`.
  platform::CpuTimes TimesAt(int64_t ms) const;

 private:
  std::vector<SimCpuPoint> curve_;
  SimClock& clock_;
};

}  // namespace kx::sim
