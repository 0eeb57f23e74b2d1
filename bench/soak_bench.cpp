// Soak: a macro that runs for 24 hours of virtual time on the simulated
// desktop (variables, typing, clicks, an INI read, a label, a link that
// comes back, a long wait in every repetition, the daily log on), played by
// kestrix-play's own runner in this process. Prints the resident memory
// while it plays (the curve must stay flat) and checks that the log holds
// one line for every step played: none lost.
//
//   bench_soak [HOURS]      (default 24)
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/play_runner.h"
#include "document/macro_file.h"
#include "text/cp932.h"

namespace {

namespace fs = std::filesystem;
using kx::document::ListKind;

std::string Line(ListKind list, int wait, int x, int y, const char* tag, const std::string& param) {
  kx::document::StepValues v;
  v.wait = wait;
  v.x = x;
  v.y = y;
  v.tag = kx::text::ToCp932(tag);
  v.param = kx::text::ToCp932(param);
  return kx::document::ComposeStep(v, list);
}

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
    std::getline(in, key);
  }
  return -1;
}

// Plays macro A `count` times; the number of lines of the day's log. The
// count is stored in the file: the link back to A loads it again.
size_t Play(const fs::path& dir, kx::document::MacroContent a, int count, bool sample) {
  a.countText = std::to_string(count);
  kx::document::SaveMacroFile(dir / "A.ksx", a, false);
  const fs::path logDir = dir / ("log" + std::to_string(count));
  fs::create_directories(logDir);
  std::atomic<bool> done{false};
  int code = -1;
  std::ostringstream out, err;
  std::thread player([&] {
    code = kx::apps::RunPlay(
        {"--simulate", "--log-dir", logDir.string(), "--count", std::to_string(count), (dir / "A.ksx").string()}, out,
        err);
    done = true;
  });
  const auto start = std::chrono::steady_clock::now();
  long first = -1, peak = 0;
  while (!done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(sample ? 250 : 20));
    const long rss = RssKb();
    if (first < 0) first = rss;
    peak = std::max(peak, rss);
    if (sample) {
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("  %6.2f s  RSS %ld kB\n", s, rss);
    }
  }
  player.join();
  if (code != 0 || getenv("KX_SOAK_VERBOSE"))
    std::fprintf(stderr, "kestrix-play ended with %d: %s%s\n", code, out.str().c_str(), err.str().c_str());
  if (sample) std::printf("RSS first %ld kB, peak %ld kB, at the end %ld kB\n", first, peak, RssKb());
  size_t lines = 0;
  for (const auto& e : fs::directory_iterator(logDir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::string l;
    while (std::getline(in, l)) {
      if (getenv("KX_SOAK_VERBOSE") && lines < 40) std::printf("%s\n", kx::text::ToUtf8(l).c_str());
      ++lines;
    }
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const int hours = argc > 1 ? std::atoi(argv[1]) : 24;
  std::string t = (fs::temp_directory_path() / "kx_soak_XXXXXX").string();
  if (!::mkdtemp(t.data())) return 1;
  const fs::path dir = t;
  std::ofstream(dir / "data.ini", std::ios::binary) << "[s]\r\nk=value\r\n";

  // B: two steps, then back to A.
  kx::document::MacroContent b;
  b.List(ListKind::Begin) = {Line(ListKind::Begin, 0, 0, 0, "ﾉﾝｸﾘｯｸ", ""),
                             Line(ListKind::Begin, 0, 0, 0, "定　義", "$b$,2")};
  kx::document::SaveMacroFile(dir / "B.ksx", b, false);
  // A: each repetition plays ten steps and waits five seconds.
  kx::document::MacroContent a;
  a.List(ListKind::Begin) = {Line(ListKind::Begin, 0, 0, 0, "定　義", "$a$,1")};
  a.List(ListKind::Repeat) = {
      Line(ListKind::Repeat, 0, 0, 0, "定　義", "$a$,2"),
      Line(ListKind::Repeat, 0, 0, 0, "ｷｰOnly", "ab$a${ENTER}"),
      Line(ListKind::Repeat, 0, 100, 200, "左ｸﾘｯｸ", ""),
      Line(ListKind::Repeat, 0, 300, 400, "ﾉﾝｸﾘｯｸ", ""),
      Line(ListKind::Repeat, 0, 0, 0, "Ini   ", "read," + (dir / "data.ini").string() + ",s,k,0,$v$"),
      Line(ListKind::Repeat, 0, 0, 0, "ﾗﾍﾞﾙ  ", "L"),
      Line(ListKind::Repeat, 0, 0, 0, "連携Ｃ", (dir / "B.ksx").string()),
      Line(ListKind::Repeat, 5, 0, 0, "ﾉﾝｸﾘｯｸ", ""),
  };
  a.List(ListKind::End) = {Line(ListKind::End, 0, 0, 0, "ﾉﾝｸﾘｯｸ", "")};

  // Lines per repetition, from two short runs.
  const size_t three = Play(dir, a, 3, false), four = Play(dir, a, 4, false);
  const size_t perRep = four - three;
  // A repetition takes five seconds and the steps' intervals.
  const int count = hours * 3600 / 5;
  std::printf("%d repetitions (%zu log lines each) for %d hours of virtual time\n", count, perRep, hours);
  const auto start = std::chrono::steady_clock::now();
  const size_t lines = Play(dir, a, count, true);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t want = three + (static_cast<size_t>(count) - 3) * perRep;
  std::printf("played in %.1f s; log lines %zu, expected %zu: %s\n", s, lines, want,
              lines == want ? "none lost" : "LINES LOST");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return lines == want ? 0 : 1;
}
