// Loading and saving a large macro: 100,000 full 850-byte step lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "document/macro_file.h"
#include "document/step_record.h"

namespace {

namespace fs = std::filesystem;
using namespace kx::document;

constexpr int kLines = 100000;

MacroContent BigMacro() {
  MacroContent c;
  StepValues v;
  v.tag = "MsgBox";
  v.comment = "a comment that fills a bit of its column";
  v.condParam = "window title";
  for (int i = 0; i < kLines; ++i) {
    ListKind list = i % 10 == 0 ? ListKind::Begin : (i % 10 == 9 ? ListKind::End : ListKind::Repeat);
    v.wait = i % 10;
    v.x = i % 1920;
    v.y = i % 1080;
    v.param = "parameter text " + std::to_string(i);
    c.List(list).push_back(ComposeStep(v, list));
  }
  c.countText = "5";
  return c;
}

class TempFolder {
 public:
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "kx_bench_XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

void BM_SaveMacroFile(benchmark::State& state) {
  TempFolder dir;
  const MacroContent content = BigMacro();
  const fs::path file = dir.path / "big.ksx";
  for (auto _ : state) {
    if (!SaveMacroFile(file, content, false)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_SaveMacroFile)->Unit(benchmark::kMillisecond);

void BM_LoadMacroFile(benchmark::State& state) {
  TempFolder dir;
  const fs::path file = dir.path / "big.ksx";
  if (!SaveMacroFile(file, BigMacro(), false)) {
    state.SkipWithError("setup save failed");
    return;
  }
  for (auto _ : state) {
    MacroContent c;
    if (!LoadMacroFile(file, c)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_LoadMacroFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
