// A simulated desktop with the key-string engine and the mouse actions on it,
// and a compact form of the trace for exact comparisons.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "document/macro_file.h"
#include "input/key_string.h"
#include "input/mouse_actions.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::testing {

// One trace line as "<t> <what>":
//   key      "+vk" down, "-vk" up, then " x" when extended and " s<scan>"
//            when the scan code is not the layout's scan code of vk
//   char     "char <text>"        cursor "cur x,y"
//   mouse    "mouse <flags>[ d<data>] @dx,dy"
//   clipboard "clip <text>"       message "msg <msg> <wparam> <lparam>"
//   ime      "ime on|off"
inline std::string Compact(const nlohmann::json& l) {
  std::string t = std::to_string(l["t"].get<long long>()) + " ";
  const std::string op = l["op"];
  if (op == "key") {
    int vk = l["vk"];
    std::string s = t + (l["up"].get<bool>() ? "-" : "+") + std::to_string(vk);
    if (l["ext"].get<bool>()) s += " x";
    int scan = l["scan"];
    if (static_cast<unsigned>(scan) != sim::Jp106MapVirtualKey(static_cast<unsigned>(vk), 0))
      s += " s" + std::to_string(scan);
    return s;
  }
  if (op == "char") return t + "char " + l["text"].get<std::string>();
  if (op == "cursor") return t + "cur " + std::to_string(l["x"].get<int>()) + "," + std::to_string(l["y"].get<int>());
  if (op == "mouse") {
    std::string s = t + "mouse " + std::to_string(l["flags"].get<int>());
    if (l["data"].get<int>() != 0) s += " d" + std::to_string(l["data"].get<int>());
    return s + " @" + std::to_string(l["dx"].get<int>()) + "," + std::to_string(l["dy"].get<int>());
  }
  if (op == "clipboard") return t + "clip " + l["text"].get<std::string>();
  if (op == "message")
    return t + "msg " + std::to_string(l["msg"].get<long long>()) + " " + std::to_string(l["wparam"].get<long long>()) +
           " " + std::to_string(l["lparam"].get<long long>());
  if (op == "ime") return t + "ime " + (l["open"].get<bool>() ? "on" : "off");
  return t + op;
}

inline std::vector<std::string> CompactAll(const sim::Trace& trace) {
  std::vector<std::string> out;
  for (const auto& l : trace.Lines())
    if (l["op"] != "log" && l["op"] != "title") out.push_back(Compact(l));
  return out;
}

struct InputRig {
  explicit InputRig(sim::SimConfig config = {}) : desktop(std::move(config), trace), system(desktop.Config(), {}) {}

  sim::SimClock clock{platform::WallTime{2026, 3, 2, 10, 0, 0, 0, 1}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimDesktop desktop;
  sim::SimSystem system;
  document::MacroSettings settings;
  bool leftHanded = false;
  std::mt19937 rng{7};
  input::SettingsSource source = [this]() -> const document::MacroSettings& { return settings; };
  input::KeyStringEngine keys{desktop, desktop, clock, source, &system};
  input::MouseActions mouse{desktop,
                            desktop,
                            clock,
                            source,
                            [this] { return leftHanded; },
                            [this](int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }};

  // Puts the clipboard text (UTF-8) and the pointer in place without
  // leaving them in the trace.
  void SetClipboard(const std::string& utf8) {
    desktop.SetText(text::ToCp932(utf8));
    trace.Clear();
  }
  void SetCursor(int x, int y) {
    desktop.SetCursorPos(x, y);
    trace.Clear();
  }
  std::vector<std::string> Events() const { return CompactAll(trace); }
};

}  // namespace kx::testing
