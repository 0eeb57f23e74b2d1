#include "platform/sim/trace.h"

namespace kx::sim {

void Trace::Emit(const std::string& op, nlohmann::json fields) {
  nlohmann::json line = nlohmann::json::object();
  line["t"] = now_ ? now_() : 0;
  line["op"] = op;
  for (auto& [k, v] : fields.items()) line[k] = v;
  if (out_) {
    *out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out_->flush();
  }
  if (keep_) lines_.push_back(std::move(line));
}

}  // namespace kx::sim
