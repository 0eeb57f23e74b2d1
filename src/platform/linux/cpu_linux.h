// The processor counters on Linux: the "cpu0" line of /proc/stat, in clock
// ticks since boot. Idle time is the idle and iowait columns; the total is
// every column up to steal (guest time is already counted in user time).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/cpu.h"

namespace kx::platform::linux_os {

// The counters of one "cpuN ..." line; false when the line is not one.
bool ParseCpuLine(std::string_view line, CpuTimes& out);

class ProcStatCpu : public platform::Cpu {
 public:
  explicit ProcStatCpu(std::filesystem::path file = "/proc/stat") : file_(std::move(file)) {}
  bool Processor0Times(CpuTimes& out, std::string& error) override;
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace kx::platform::linux_os
