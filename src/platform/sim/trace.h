// The trace: one JSON object per line for every platform action, each with
// "t" (virtual ms since playback start) and "op".
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace kx::sim {

class Trace {
 public:
  // `now` gives the time stamp of each line.
  explicit Trace(std::function<int64_t()> now) : now_(std::move(now)) {}

  // Lines go to `out` (may be null) and are kept in memory for tests.
  void SetOutput(std::ostream* out) { out_ = out; }
  void SetKeep(bool keep) { keep_ = keep; }
  // Whether a line would go anywhere; the busiest emitters ask first, so a
  // run without a trace does not build their fields.
  bool Listening() const { return out_ != nullptr || keep_; }

  // Adds "t" and "op" to `fields` and writes the line. Text fields must be UTF-8.
  void Emit(const std::string& op, nlohmann::json fields = nlohmann::json::object());

  const std::vector<nlohmann::json>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  std::function<int64_t()> now_;
  std::ostream* out_ = nullptr;
  bool keep_ = true;
  std::vector<nlohmann::json> lines_;
};

}  // namespace kx::sim
