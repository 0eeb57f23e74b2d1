// A simulated desktop with a player on it, for playback tests.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/macro_file.h"
#include "document/step_record.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/trace.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player.h"
#include "text/cp932.h"

namespace kx::testing {

// A temporary folder removed at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("kx-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// One step line; `tag` and `param` are UTF-8.
inline std::string Step(int wait, int x, int y, const std::string& tag, const std::string& param = "",
                        document::ListKind list = document::ListKind::Begin) {
  document::StepValues v;
  v.wait = wait;
  v.x = x;
  v.y = y;
  v.tag = text::ToCp932(tag);
  v.param = text::ToCp932(param);
  return document::ComposeStep(v, list);
}

struct SimRig {
  TempDir dir;
  sim::SimClock clock{platform::WallTime{2026, 12, 12, 9, 30, 0, 0, 6}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimDesktop desktop{sim::SimConfig{}, trace};
  player::Logger logger{clock, dir.path};
  document::MacroDocument doc;
  player::HeadlessHost host;
  std::vector<std::string> titles;  // UTF-8
  std::unique_ptr<player::Player> player;

  SimRig() {
    host.onTitle = [this](const std::string& t) { titles.push_back(text::ToUtf8(t)); };
    host.onClose = [this] { clock.Quit(); };
    logger.observer = [this](const std::string& l) { trace.Emit("log", {{"line", text::ToUtf8(l)}}); };
    player = std::make_unique<player::Player>(doc, clock, desktop, host, logger);
    player->SeedRandom(1);
    clock.SetDeadline(24LL * 3600 * 1000);  // guards against a run that never ends
  }

  std::vector<std::string>& List(document::ListKind k) { return doc.content.List(k); }

  void Run() { clock.Run(); }

  // Trace lines of one op.
  std::vector<nlohmann::json> Ops(const std::string& op) const {
    std::vector<nlohmann::json> out;
    for (const auto& l : trace.Lines())
      if (l["op"] == op) out.push_back(l);
    return out;
  }
  // The log texts (after the bracket), UTF-8.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    for (const auto& l : Ops("log")) {
      std::string s = l["line"];
      auto p = s.find("] ");
      out.push_back(p == std::string::npos ? s : s.substr(p + 2));
    }
    return out;
  }
};

}  // namespace kx::testing
