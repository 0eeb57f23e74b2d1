// Expression evaluation over a mixed set, and INI reads and writes of a
// 10,000-line file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/data/calc.h"
#include "io/ini_file.h"
#include "text/cp932.h"

namespace {

namespace fs = std::filesystem;
using namespace kx::data;

// The set is built on the first call and held in a function-local static, so the conversion never
// falls inside a timed loop.
const std::vector<std::string>& MixedExpressions() {
  static const std::vector<std::string> kSet = [] {
    // Each expression goes through ToCp932, so the Japanese ones reach the evaluator as CP932
    // bytes.
    std::vector<std::string> v;
    for (const char* e : {
             "1+2*3-4 div 2",
             "(12.5 * 3 + 7.0/2) ^ 2",
             "'abc' + 'def' + IntToStr(42)",
             "1 < 2 and 3 > 4 or Length('abc') = 3",
             "Copy('abcdef', 2, 3) + UpperCase('xyz')",
             "Round(2.5) + StrToInt('17') mod 5",
             "FormatDateTime('yyyy/mm/dd hh:nn:ss', '2024/06/16 13:45:00')",
             "IncMonth('2024/01/31', 1) + 1",
             "Line('a!CR!b!CR!c', 2) + Trim('  x  ')",
             "Sqrt(2) * Sin(1) + Log(10, 1000) // a comment",
             "Pos('本', '日本語のテキスト') + Length('日本')",
             "if IsNumeric('1.5e3') then StrToFloat('1.5e3') else 0",
         })
      v.push_back(kx::text::ToCp932(e));
    return v;
  }();
  return kSet;
}

void BM_EvaluateMixed(benchmark::State& state) {
  // The evaluator is given a lambda as its time source; it sets only the year.
  ExpressionEvaluator calc([] {
    kx::platform::WallTime t;
    t.year = 2026;
    return t;
  });
  const auto& set = MixedExpressions();
  // out is declared once, outside both loops, and reused for every expression.
  std::string out;
  for (auto _ : state) {
    for (const std::string& e : set) {
      // A failed evaluation errors the whole benchmark; DoNotOptimize keeps out live either way.
      if (!calc.EvaluateToText(e, out)) state.SkipWithError("evaluation failed");
      benchmark::DoNotOptimize(out);
    }
  }
  // Items are single expressions: the set holds 12, so each iteration counts 12.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * set.size()));
}
BENCHMARK(BM_EvaluateMixed);

// mkdtemp replaces the XXXXXX in place, which is why t.data() is passed; if it fails, path stays
// empty. The destructor uses the error_code overload so removal cannot throw.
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

// 100 sections of 99 entries: 10,000 lines.
void WriteBigIni(const fs::path& file) {
  // Binary mode writes the explicit "\r\n" endings unchanged.
  std::ofstream out(file, std::ios::binary);
  for (int s = 0; s < 100; ++s) {
    out << "[Section" << s << "]\r\n";
    for (int k = 0; k < 99; ++k) out << "Key" << k << "=value of key " << k << " in section " << s << "\r\n";
  }
}

void BM_IniOpenAndRead(benchmark::State& state) {
  TempFolder dir;
  const fs::path file = dir.path / "big.ini";
  WriteBigIni(file);
  for (auto _ : state) {
    // The IniFile is built inside the loop, so each iteration includes opening and parsing the
    // whole file.
    kx::io::IniFile ini(file);
    // Asks in lower case for what the file spells Section99/Key98, the last key of the last
    // section; an empty result counts as not found.
    std::string v = ini.ReadString("section99", "key98", "");
    if (v.empty()) state.SkipWithError("not found");
    benchmark::DoNotOptimize(v);
  }
  // Each iteration reads the whole file, so bytes are its size times iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_IniOpenAndRead)->Unit(benchmark::kMillisecond);

void BM_IniOpenWriteAndRewrite(benchmark::State& state) {
  TempFolder dir;
  const fs::path file = dir.path / "big.ini";
  WriteBigIni(file);
  // n makes each written value differ from the one before.
  int n = 0;
  for (auto _ : state) {
    kx::io::IniFile ini(file);
    ini.WriteString("Section50", "Key50", "changed " + std::to_string(n++));
    if (!ini.UpdateFile()) state.SkipWithError("rewrite failed");
  }
  // The size is taken after the loop, from the rewritten file.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_IniOpenWriteAndRewrite)->Unit(benchmark::kMillisecond);

void BM_IniReadEveryKey(benchmark::State& state) {
  TempFolder dir;
  const fs::path file = dir.path / "big.ini";
  WriteBigIni(file);
  // Opened once outside the loop, so only the 9,900 lookups are timed.
  kx::io::IniFile ini(file);
  for (auto _ : state) {
    for (int s = 0; s < 100; ++s)
      for (int k = 0; k < 99; ++k)
        benchmark::DoNotOptimize(ini.ReadString("Section" + std::to_string(s), "Key" + std::to_string(k), ""));
  }
  // 9,900 = 100 sections × 99 keys, each read once per iteration.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 9900);
}
BENCHMARK(BM_IniReadEveryKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
