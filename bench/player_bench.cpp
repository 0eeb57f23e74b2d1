// Simulated playback throughput: steps per second for a macro of zero-wait
// steps on the simulated desktop (virtual time, trace kept off).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/macro_file.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/trace.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player.h"
#include "text/cp932.h"

namespace {

void BM_SimulatedPlayback(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  kx::document::StepValues v;
  v.tag = kx::text::ToCp932("ﾉﾝｸﾘｯｸ");
  const std::string line = kx::document::ComposeStep(v, kx::document::ListKind::Repeat);
  for (auto _ : state) {
    kx::sim::SimClock clock(kx::platform::WallTime{2026, 1, 1, 0, 0, 0, 0, 4});
    kx::sim::Trace trace([&clock] { return clock.NowMs(); });
    trace.SetKeep(false);
    kx::sim::SimDesktop desktop({}, trace);
    // Every step appends its line to a real log file, as in a real run.
    const auto logDir = std::filesystem::temp_directory_path() / "kestrix-bench-log";
    std::filesystem::create_directories(logDir);
    kx::player::Logger logger(clock, logDir);
    kx::document::MacroDocument doc;
    doc.content.settings.postStepPause = 0;
    doc.content.countText = std::to_string(steps / 10);
    doc.content.List(kx::document::ListKind::Repeat).assign(10, line);
    kx::player::HeadlessHost host;
    kx::player::Player player(doc, clock, desktop, host, logger);
    player.Start();
    clock.Run();
    state.PauseTiming();
    std::filesystem::remove_all(logDir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_SimulatedPlayback)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
