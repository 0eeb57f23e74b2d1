// One poll of a window condition over a desktop of 200 top-level windows:
// the window spec matches nothing, so every window's title (or class) is read and
// compared, the worst case of a wait that has not ended yet.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/macro_file.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "player/conditions.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player.h"
#include "text/cp932.h"
#include "windows/window_conditions.h"

namespace {

// range(0): the window spec, 0 = partial title, 1 = exact title, 2 = partial
// class (mode 2), 3 = title;class lookup (mode 4).
void BM_WindowConditionPoll(benchmark::State& state) {
  static const char* const kSpecs[] = {"Spreadsheet", "\"Spreadsheet\"", "2,SheetFrame", "4,Spreadsheet;SheetFrame"};
  kx::sim::SimClock clock(kx::platform::WallTime{2026, 1, 1, 0, 0, 0, 0, 4});
  kx::sim::Trace trace([&clock] { return clock.NowMs(); });
  trace.SetKeep(false);
  kx::sim::SimDesktop desktop({}, trace);
  std::vector<kx::sim::SimWindowSpec> specs;
  for (int i = 0; i < 200; ++i) {
    kx::sim::SimWindowSpec w;
    // Japanese titles of realistic length, so that the byte-safe search
    // steps over double-byte characters.
    w.title = "文書" + std::to_string(i) + ".txt - メモ帳 (編集中) - 作業フォルダ";
    w.className = "Notepad" + std::to_string(i % 7);
    w.visible = i % 5 != 0;
    specs.push_back(w);
  }
  kx::sim::SimWindows windows(specs, trace);
  const auto logDir = std::filesystem::temp_directory_path() / "kestrix-bench-log";
  std::filesystem::create_directories(logDir);
  kx::player::Logger logger(clock, logDir);
  kx::document::MacroDocument doc;
  kx::player::HeadlessHost host;
  kx::player::Player player(doc, clock, desktop, host, logger);
  kx::player::Conditions conditions(player, clock, &desktop, nullptr);
  kx::windows::WindowConditions windowConditions(&windows);
  windowConditions.Attach(conditions);
  kx::player::CurrentStep step;
  step.condOn = 1;
  step.condCode = '0';
  step.condParam = kSpecs[state.range(0)];
  conditions.BeginCondition(step);
  for (auto _ : state) {
    conditions.Poll();
    benchmark::DoNotOptimize(conditions.CondDone());
  }
  conditions.StopPolling();
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_WindowConditionPoll)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
