/*
 * Turns a scenario's JSON text into a Scenario. Every top-level key is optional; each one that is
 * present is checked, or handed to its own parser for the system, windows, events, dialogs and the
 * rest. Any failure ends as a std::runtime_error with a readable message, and nlohmann type errors
 * raised while reading are wrapped into one. LoadScenario reads a file whole and records its
 * folder as baseDir.
 */
#include "platform/sim/scenario.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/sim/json_values.h"
#include "text/cp932.h"

namespace kx::sim {

bool ParseIsoLocal(const std::string& s, platform::WallTime& out) {
  int y, mo, d, h, mi, se;
  char tail;
  // The trailing %c adds a seventh match when anything follows the seconds, so requiring exactly 6
  // refuses trailing text such as "Z".
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59 || h < 0 || mi < 0 || se < 0) return false;
  platform::WallTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = se;
  // Normalise (and reject dates such as 02-31).
  platform::WallTime n = platform::EpochMsToWall(platform::WallToEpochMs(t));
  // Only the day and month are compared with what was given; out receives the normalised time.
  if (n.day != d || n.month != mo) return false;
  out = n;
  return true;
}

Scenario ParseScenario(const std::string& jsonText) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(jsonText);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("scenario is not valid JSON: ") + e.what());
  }
  // A top-level array, string or number is refused here, before any key is looked up.
  if (!j.is_object()) throw std::runtime_error("scenario must be a JSON object");
  Scenario sc;
  // A get<> of the wrong type anywhere in this block, such as a number for "user", is rethrown as
  // one runtime_error at the end.
  try {
    if (j.contains("now")) {
      platform::WallTime t;
      if (!j["now"].is_string() || !ParseIsoLocal(j["now"].get<std::string>(), t))
        throw std::runtime_error("scenario \"now\" must be \"YYYY-MM-DDTHH:MM:SS\"");
      sc.now = t;
    }
    if (j.contains("screen")) {
      const auto& s = j["screen"];
      if (s.contains("width"))
        sc.config.screenWidth = static_cast<int>(ScenarioInt(s["width"], "screen width", 1, 16384));
      if (s.contains("height"))
        sc.config.screenHeight = static_cast<int>(ScenarioInt(s["height"], "screen height", 1, 16384));
      sc.screenImage = s.value("image", std::string());
      // ScenarioInt already bounds given sizes to at least 1, so this check only fails when a size
      // is left out and the config's default is not positive.
      if (sc.config.screenWidth <= 0 || sc.config.screenHeight <= 0)
        throw std::runtime_error("scenario \"screen\" needs a positive width and height");
    }
    if (j.contains("cursor")) {
      const auto& c = j["cursor"];
      if (!c.is_array() || c.size() != 2) throw std::runtime_error("scenario \"cursor\" must be [x, y]");
      // ScenarioCoord bounds each coordinate to plus or minus 1000000 and names it in its error.
      sc.config.cursor = {ScenarioCoord(c[0], "cursor x"), ScenarioCoord(c[1], "cursor y")};
    }
    if (j.contains("clipboard")) {
      // The flag is set even for an empty string, so an empty clipboard is told apart from none.
      sc.config.hasClipboard = true;
      // Converted with text::ToCp932 before it is stored, as engine text is CP932.
      sc.config.clipboard = text::ToCp932(j["clipboard"].get<std::string>());
    }
    if (j.contains("user")) sc.config.user = j["user"].get<std::string>();
    if (j.contains("computer")) sc.config.computer = j["computer"].get<std::string>();
    if (j.contains("doubleClickTime"))
      sc.config.doubleClickTime = static_cast<int>(ScenarioInt(j["doubleClickTime"], "doubleClickTime", 1, 60000));
    if (j.contains("system")) sc.system = ParseSimSystemConfig(j["system"]);
    if (j.contains("windows")) sc.windows = ParseSimWindows(j["windows"]);
    if (j.contains("events")) {
      // Input events go to the hooks, the others to the desktop's parts.
      const auto& all = j["events"];
      if (!all.is_array()) throw std::runtime_error("scenario \"events\" must be a list");
      nlohmann::json others = nlohmann::json::array();
      // Each event lands in exactly one list: the input check comes first, then the hotkey check,
      // and each list keeps the scenario's order.
      for (const auto& e : all) {
        if (IsSimInputEvent(e))
          sc.input.push_back(ParseSimInputEvent(e));
        else if (IsSimHotkeyEvent(e))
          sc.hotkeyPresses.push_back(ParseSimHotkeyEvent(e));
        else
          others.push_back(e);
      }
      // The remainder is parsed even when it is empty, so sc.events is replaced whenever "events"
      // is present.
      sc.events = ParseSimEvents(others);
    }
    if (j.contains("dialogs")) sc.dialogs = ParseSimDialogs(j["dialogs"]);
    if (j.contains("cpu")) sc.cpu = ParseSimCpu(j["cpu"]);
    if (j.contains("speech")) sc.speech = ParseSimSpeech(j["speech"]);
    if (j.contains("process")) sc.process = ParseSimProcess(j["process"]);
    if (j.contains("web")) sc.web = ParseSimWeb(j["web"]);
    if (j.contains("dialup")) sc.dialup = ParseSimDialup(j["dialup"]);
    if (j.contains("display_modes")) sc.display.modes = ParseSimDisplayModes(j["display_modes"]);
    if (j.contains("display_restart")) {
      // Checked here so that a non-boolean gets this message instead of the generic type error.
      if (!j["display_restart"].is_boolean())
        throw std::runtime_error("scenario \"display_restart\" must be true or false");
      sc.display.restart = j["display_restart"].get<bool>();
    }
    if (j.contains("heldHotkeys")) sc.heldHotkeys = ParseHeldHotkeys(j["heldHotkeys"]);
    if (j.contains("registry")) {
      const auto& r = j["registry"];
      if (r.is_string()) {
        sc.registryText = r.get<std::string>();
      } else if (r.is_array()) {
        // Every line, the last included, is followed by a newline; a line that is not a string
        // throws a type error, reported below.
        for (const auto& line : r) sc.registryText += line.get<std::string>() + "\n";
      } else {
        throw std::runtime_error("scenario \"registry\" must be the text of a .reg file or a list of its lines");
      }
    }
  } catch (const nlohmann::json::exception& e) {
    // Only nlohmann exceptions are rewrapped; the runtime_errors thrown above pass through with
    // their own messages.
    throw std::runtime_error(std::string("scenario has a value of the wrong type: ") + e.what());
  }
  return sc;
}

Scenario LoadScenario(const std::filesystem::path& path) {
  // Binary mode hands the bytes to the parser unchanged.
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read scenario " + path.string());
  std::stringstream ss;
  ss << f.rdbuf();
  Scenario sc = ParseScenario(ss.str());
  // baseDir is set only here, so ParseScenario alone leaves it at its default.
  sc.baseDir = path.parent_path();
  return sc;
}

}  // namespace kx::sim
