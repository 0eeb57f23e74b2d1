#include "platform/sim/trace.h"

namespace kx::sim {

void Trace::Emit(const std::string& op, nlohmann::json fields) {
  if (!out_ && !keep_) return;  // nobody listens
  nlohmann::json line = nlohmann::json::object();
  line["t"] = now_ ? now_() : 0;
  line["op"] = op;
  for (auto& [k, v] : fields.items()) line[k] = v;
  if (out_) {
    // Written with "t" and "op" first, then the fields by name.
    nlohmann::ordered_json ordered;
    ordered["t"] = line["t"];
    ordered["op"] = op;
    for (auto& [k, v] : fields.items()) ordered[k] = v;
    *out_ << ordered.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out_->flush();
  }
  if (keep_) lines_.push_back(std::move(line));
}

}  // namespace kx::sim
