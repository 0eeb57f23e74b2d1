#include "platform/sim/sim_hooks.h"

#include <stdexcept>

#include "platform/sim/json_values.h"
#include "platform/sim/sim_clock.h"

namespace kx::sim {
namespace {

using platform::HookButton;
using platform::HookEvent;
using platform::HookKind;

bool IsShift(int vk) {
  return vk == 16 || vk == 160 || vk == 161;
}
bool IsCtrl(int vk) {
  return vk == 17 || vk == 162 || vk == 163;
}
bool IsAlt(int vk) {
  return vk == 18 || vk == 164 || vk == 165;
}

int Coordinate(const nlohmann::json& j, const char* name) {
  if (!j.contains(name) || !j[name].is_number_integer())
    throw std::runtime_error(std::string("a scenario ") + (j.contains("wheel") ? "wheel" : "button") +
                             " event needs \"" + name + "\": a whole number of pixels");
  return ScenarioCoord(j[name], std::string("event ") + name);
}

}  // namespace

bool IsSimInputEvent(const nlohmann::json& j) {
  return j.is_object() && (j.contains("button") || j.contains("key") || j.contains("wheel"));
}

SimInputEvent ParseSimInputEvent(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("at"))
    throw std::runtime_error("a scenario event needs \"at\": a non-negative number of milliseconds");
  SimInputEvent e;
  e.at = ScenarioInt(j["at"], "event time", 0, INT64_MAX / 2);
  if (j.contains("down")) {
    if (!j["down"].is_boolean()) throw std::runtime_error("a scenario event's \"down\" must be true or false");
    e.down = j["down"].get<bool>();
  }
  if (j.contains("button")) {
    e.kind = SimInputEvent::Button;
    const std::string b = j["button"].is_string() ? j["button"].get<std::string>() : std::string();
    if (b == "left")
      e.button = HookButton::Left;
    else if (b == "right")
      e.button = HookButton::Right;
    else if (b == "middle")
      e.button = HookButton::Middle;
    else if (b == "x1")
      e.button = HookButton::X1;
    else if (b == "x2")
      e.button = HookButton::X2;
    else
      throw std::runtime_error(
          "a scenario button event needs \"button\": \"left\", \"right\", \"middle\", \"x1\" "
          "or \"x2\"");
    e.x = Coordinate(j, "x");
    e.y = Coordinate(j, "y");
  } else if (j.contains("key")) {
    e.kind = SimInputEvent::Key;
    if (!j["key"].is_number_integer())
      throw std::runtime_error("a scenario key event needs \"key\": a virtual-key code from 1 to 254");
    e.vk = static_cast<int>(ScenarioInt(j["key"], "key event's virtual-key code", 1, 254));
  } else {
    e.kind = SimInputEvent::Wheel;
    if (!j["wheel"].is_number_integer())
      throw std::runtime_error("a scenario wheel event needs \"wheel\": a whole number (120 per notch)");
    e.delta = static_cast<int>(ScenarioInt(j["wheel"], "wheel delta", -1200000, 1200000));
    e.x = Coordinate(j, "x");
    e.y = Coordinate(j, "y");
  }
  return e;
}

SimHooks::SimHooks(SimClock& clock) : clock_(clock) {}

bool SimHooks::Start(unsigned which, Sink sink) {
  which_ = which & (platform::kHookMouse | platform::kHookKeyboard);
  sink_ = std::move(sink);
  return true;
}

void SimHooks::Stop() {
  which_ = 0;
  sink_ = nullptr;
}

void SimHooks::Schedule(const std::vector<SimInputEvent>& events) {
  for (const SimInputEvent& e : events) clock_.At(e.at, [this, e] { Happen(e); });
}

void SimHooks::Happen(const SimInputEvent& e) {
  HookEvent h;
  h.shift = held_.count(16) || held_.count(160) || held_.count(161);
  h.ctrl = held_.count(17) || held_.count(162) || held_.count(163);
  h.alt = held_.count(18) || held_.count(164) || held_.count(165);
  unsigned needs = platform::kHookMouse;
  switch (e.kind) {
    case SimInputEvent::Key:
      if (IsShift(e.vk) || IsCtrl(e.vk) || IsAlt(e.vk)) {
        if (e.down)
          held_.insert(e.vk);
        else
          held_.erase(e.vk);
      }
      if (!e.down) return;
      h.kind = HookKind::KeyDown;
      h.vk = e.vk;
      needs = platform::kHookKeyboard;
      break;
    case SimInputEvent::Button:
      h.kind = e.down ? HookKind::ButtonDown : HookKind::ButtonUp;
      h.button = e.button;
      h.x = e.x;
      h.y = e.y;
      break;
    case SimInputEvent::Wheel:
      h.kind = HookKind::Wheel;
      h.wheelDelta = e.delta;
      h.x = e.x;
      h.y = e.y;
      break;
  }
  if ((which_ & needs) && sink_) {
    // The sink may stop the hooks; keep it alive for this call.
    Sink sink = sink_;
    sink(h);
  }
}

}  // namespace kx::sim
