#include "platform/sim/sim_hotkeys.h"

#include <algorithm>
#include <stdexcept>

#include "platform/sim/json_values.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/trace.h"

namespace kx::sim {
namespace {

platform::KeyCombo ComboOf(const std::string& text) {
  const auto combo = platform::ParseShortcutText(text);
  if (!combo) throw std::runtime_error("scenario hotkey \"" + text + "\" names no key combination");
  return *combo;
}

}  // namespace

bool IsSimHotkeyEvent(const nlohmann::json& j) {
  return j.is_object() && j.contains("hotkey");
}

SimHotkeyPress ParseSimHotkeyEvent(const nlohmann::json& j) {
  SimHotkeyPress p;
  p.at = j.contains("at") ? ScenarioInt(j["at"], "hotkey event time", 0, INT64_MAX / 2) : 0;
  p.key = j["hotkey"].get<std::string>();
  ComboOf(p.key);
  return p;
}

std::vector<platform::KeyCombo> ParseHeldHotkeys(const nlohmann::json& j) {
  if (!j.is_array()) throw std::runtime_error("scenario \"heldHotkeys\" must be a list of key texts");
  std::vector<platform::KeyCombo> out;
  for (const auto& k : j) out.push_back(ComboOf(k.get<std::string>()));
  return out;
}

SimHotkeys::SimHotkeys(SimClock& clock, Trace& trace, std::vector<platform::KeyCombo> held)
    : clock_(clock), trace_(trace), held_(std::move(held)) {}

bool SimHotkeys::Register(int id, const platform::KeyCombo& key) {
  if (id < 0) return false;
  Unregister(id);
  const std::string text = platform::ShortcutText(key);
  if (std::find(held_.begin(), held_.end(), key) != held_.end()) {
    error_ = text + " is held by another program";
    trace_.Emit("hotkey", {{"action", "refused"}, {"id", id}, {"key", text}});
    return false;
  }
  if (std::find(registered_.begin(), registered_.end(), key) != registered_.end()) {
    error_ = text + " is already registered";
    trace_.Emit("hotkey", {{"action", "refused"}, {"id", id}, {"key", text}});
    return false;
  }
  if (registered_.size() <= static_cast<size_t>(id)) registered_.resize(static_cast<size_t>(id) + 1);
  registered_[static_cast<size_t>(id)] = key;
  error_.clear();
  trace_.Emit("hotkey", {{"action", "register"}, {"id", id}, {"key", text}});
  return true;
}

void SimHotkeys::Unregister(int id) {
  if (id < 0 || static_cast<size_t>(id) >= registered_.size() || !registered_[static_cast<size_t>(id)]) return;
  trace_.Emit(
      "hotkey",
      {{"action", "unregister"}, {"id", id}, {"key", platform::ShortcutText(*registered_[static_cast<size_t>(id)])}});
  registered_[static_cast<size_t>(id)].reset();
}

void SimHotkeys::Schedule(const std::vector<SimHotkeyPress>& presses) {
  for (const SimHotkeyPress& p : presses) {
    const platform::KeyCombo key = ComboOf(p.key);
    clock_.At(p.at, [this, key] { Press(key); });
  }
}

void SimHotkeys::Press(const platform::KeyCombo& key) {
  nlohmann::json id = nullptr;
  for (size_t i = 0; i < registered_.size(); ++i)
    if (registered_[i] && *registered_[i] == key) id = static_cast<int>(i);
  trace_.Emit("hotkey", {{"action", "press"}, {"id", id}, {"key", platform::ShortcutText(key)}});
  if (!id.is_null() && sink_) sink_(id.get<int>());
}

}  // namespace kx::sim
