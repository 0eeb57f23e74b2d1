/*
 * Reads processor 0's counters from a /proc/stat-style file. Processor0Times finds the first line
 * starting with "cpu0 " and hands it to ParseCpuLine, which reads up to eight numeric columns,
 * sums them into the total and adds the fourth and fifth into idle.
 */
#include "platform/linux/cpu_linux.h"

#include <charconv>
#include <fstream>

namespace kx::platform::linux_os {

bool ParseCpuLine(std::string_view line, CpuTimes& out) {
  if (line.substr(0, 3) != "cpu") return false;
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  // user nice system idle iowait irq softirq steal [guest guest_nice]
  uint64_t v[8] = {};
  int n = 0;
  const char* p = line.data() + space;
  const char* end = line.data() + line.size();
  while (n < 8) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    auto [next, ec] = std::from_chars(p, end, v[n]);
    if (ec != std::errc()) return false;
    p = next;
    ++n;
  }
  if (n < 4) return false;
  // v is zero-filled, so a four-column line counts no iowait. For example, "cpu0 10 2 3 40 5"
  // gives n = 5, idle 45 and total 60.
  out.idle = v[3] + v[4];
  out.total = 0;
  for (int i = 0; i < n; ++i) out.total += v[i];
  return true;
}

bool ProcStatCpu::Processor0Times(CpuTimes& out, std::string& error) {
  std::ifstream in(file_);
  if (!in) {
    error = "cannot read " + file_.string();
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("cpu0 ", 0) != 0) continue;
    if (ParseCpuLine(line, out)) return true;
    // A malformed "cpu0 " line ends the search; later lines are not tried.
    break;
  }
  error = "no processor 0 in " + file_.string();
  return false;
}

}  // namespace kx::platform::linux_os
