// Numbers read from a scenario, checked: a value that is not a whole number
// inside its range is a readable error, never an overflowing conversion.
#pragma once

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kx::sim {

inline int64_t ScenarioInt(const nlohmann::json& v, const std::string& what, int64_t min, int64_t max) {
  auto fail = [&]() -> int64_t {
    throw std::runtime_error("scenario " + what + " must be a whole number from " + std::to_string(min) + " to " +
                             std::to_string(max));
  };
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    return u <= static_cast<uint64_t>(max) && static_cast<int64_t>(u) >= min ? static_cast<int64_t>(u) : fail();
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    return i >= min && i <= max ? i : fail();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max))
      return fail();
    return static_cast<int64_t>(d);
  }
  return fail();
}

// A screen coordinate or size.
inline int ScenarioCoord(const nlohmann::json& v, const std::string& what) {
  return static_cast<int>(ScenarioInt(v, what, -1000000, 1000000));
}

}  // namespace kx::sim
