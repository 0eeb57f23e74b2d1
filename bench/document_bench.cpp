// Loading and saving a large macro: 100,000 full 850-byte step lines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
    // i % 10 picks the list: 0 goes to Begin, 9 to End, 1–8 to Repeat. For example i = 20 is Begin
    // and i = 19 is End, giving 10,000 Begin, 10,000 End and 80,000 Repeat lines.
    ListKind list = i % 10 == 0 ? ListKind::Begin : (i % 10 == 9 ? ListKind::End : ListKind::Repeat);
    // wait cycles 0–9, x 0–1919 and y 0–1079, and param carries i, so each line differs from its
    // neighbours.
    v.wait = i % 10;
    v.x = i % 1920;
    v.y = i % 1080;
    v.param = "parameter text " + std::to_string(i);
    // ComposeStep is given the same list kind the line is stored under.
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
  // The content is built before timing, so only SaveMacroFile is measured; each iteration
  // overwrites the same file.
  const MacroContent content = BigMacro();
  const fs::path file = dir.path / "big.ksx";
  for (auto _ : state) {
    if (!SaveMacroFile(file, content, false)) state.SkipWithError("save failed");
  }
  // The saved file's size, taken after the loop, times iterations gives the byte rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_SaveMacroFile)->Unit(benchmark::kMillisecond);

void BM_LoadMacroFile(benchmark::State& state) {
  TempFolder dir;
  const fs::path file = dir.path / "big.ksx";
  // Saved once before timing; if that fails there is nothing to load, so the benchmark stops.
  if (!SaveMacroFile(file, BigMacro(), false)) {
    state.SkipWithError("setup save failed");
    return;
  }
  for (auto _ : state) {
    // A fresh MacroContent each iteration, so every load starts from empty content.
    MacroContent c;
    if (!LoadMacroFile(file, c)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_LoadMacroFile)->Unit(benchmark::kMillisecond);

// The peers, side by side: the file's bytes read into memory, and the same
// bytes written to a new file with fsync.
void BM_ReadBytes(benchmark::State& state) {
  TempFolder dir;
  const fs::path file = dir.path / "big.ksx";
  SaveMacroFile(file, BigMacro(), false);
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // The buffer is sized from the file inside the loop, so allocation is timed, as a load would
    // also allocate.
    std::string bytes(static_cast<size_t>(fs::file_size(file)), '\0');
    size_t done = 0;
    // read may return fewer bytes than asked, so the loop resumes at done until the buffer is
    // full; 0 at end of file or an error ends it early.
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

void BM_WriteBytesWithFsync(benchmark::State& state) {
  TempFolder dir;
  const fs::path file = dir.path / "big.ksx";
  SaveMacroFile(file, BigMacro(), false);
  std::ifstream in(file, std::ios::binary);
  // The file's bytes are read once with istreambuf_iterator, before timing.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path out = dir.path / "copy.ksx";
  for (auto _ : state) {
    // O_TRUNC empties the copy each time, so every iteration writes the whole file anew.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    // write may also take fewer bytes than given, so it loops the same way as the read.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
  }
  // bytes.size() is the file's size, the amount written per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_WriteBytesWithFsync)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
