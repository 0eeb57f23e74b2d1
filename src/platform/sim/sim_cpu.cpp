/*
 * Reads the load curve from the scenario and turns it into cumulative processor counters at the
 * clock's current virtual time.
 */
#include "platform/sim/sim_cpu.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/sim/json_values.h"

namespace kx::sim {

std::vector<SimCpuPoint> ParseSimCpu(const nlohmann::json& j) {
  if (!j.is_array()) throw std::runtime_error("scenario \"cpu\" must be a list of {\"at\": ms, \"load\": percent}");
  std::vector<SimCpuPoint> out;
  for (const auto& p : j) {
    if (!p.is_object() || !p.contains("at") || !p.contains("load"))
      throw std::runtime_error("scenario \"cpu\" points need \"at\" and \"load\"");
    SimCpuPoint point{ScenarioInt(p["at"], "cpu point time", 0, INT64_MAX / 2), p["load"].get<double>()};
    if (point.at < 0 || !(point.load >= 0 && point.load <= 100))
      throw std::runtime_error("scenario \"cpu\" needs \"at\" >= 0 and \"load\" from 0 to 100");
    out.push_back(point);
  }
  // A stable sort keeps points with equal times in list order; the earlier one then spans no time,
  // so the last one listed takes effect.
  std::stable_sort(out.begin(), out.end(), [](const SimCpuPoint& a, const SimCpuPoint& b) { return a.at < b.at; });
  return out;
}

platform::CpuTimes SimCpu::TimesAt(int64_t ms) const {
  if (ms < 0) ms = 0;
  double busy = 0;  // hundredths of a millisecond
  // Each point contributes its span in ms times its percent, which is hundredths of a busy
  // millisecond: points 0→50 and 1000→100 read at 1500 give busy 100000, total 150000 and idle
  // 50000.
  for (size_t i = 0; i < curve_.size() && curve_[i].at < ms; ++i) {
    const int64_t end = i + 1 < curve_.size() ? std::min(curve_[i + 1].at, ms) : ms;
    busy += static_cast<double>(end - curve_[i].at) * curve_[i].load;
  }
  platform::CpuTimes t;
  t.total = static_cast<uint64_t>(ms) * 100;
  t.idle = t.total - std::min<uint64_t>(t.total, static_cast<uint64_t>(std::llround(busy)));
  return t;
}

bool SimCpu::Processor0Times(platform::CpuTimes& out, std::string&) {
  out = TimesAt(clock_.NowMs());
  return true;
}

}  // namespace kx::sim
