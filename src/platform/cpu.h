// The processor's time counters: how much of the first processor's time
// has passed, and how much of it the processor spent idle. The load over an
// interval is worked out from two readings (player/cpu_monitor.h).
#pragma once

#include <cstdint>
#include <string>

namespace kx::platform {

// Cumulative times of processor 0 since an origin of the implementation's
// choice (boot, the start of a simulation), both in the same unit.
struct CpuTimes {
  uint64_t idle = 0;
  uint64_t total = 0;
  bool operator==(const CpuTimes&) const = default;
};

class Cpu {
 public:
  virtual ~Cpu() = default;
  // Reads the counters now. False, with `error` saying why, when they
  // cannot be read.
  virtual bool Processor0Times(CpuTimes& out, std::string& error) = 0;
};

}  // namespace kx::platform
