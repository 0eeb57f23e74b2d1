// Key-string throughput: top-level items typed per second against the
// simulated desktop with the trace kept nowhere (virtual time, so sleeps
// cost nothing).
#include <benchmark/benchmark.h>

#include <string>

#include "document/macro_file.h"
#include "input/key_string.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace {

using namespace kx;

// The simulated desktop without the cost of its trace lines: what remains
// is the parsing and the layout look-ups.
class QuietDesktop : public sim::SimDesktop {
 public:
  using sim::SimDesktop::SimDesktop;
  void KeyEvent(int, int, uint32_t) override {}
  void PostChar(const std::string&) override {}
};

template <class Desktop>
struct Rig {
  sim::SimClock clock{platform::WallTime{2026, 1, 1, 0, 0, 0, 0, 4}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  Desktop desktop{sim::SimConfig{}, trace};
  document::MacroSettings settings;
  input::KeyStringEngine keys{desktop, desktop, clock, [this]() -> const document::MacroSettings& { return settings; }};
  Rig() { trace.SetKeep(false); }
};

// Top-level items of a key string, as the engine cuts them.
template <class R>
size_t CountItems(R& rig, const std::string& text) {
  const std::string t = input::RewriteCommas(text);
  size_t n = 0;
  for (size_t pos = 0; pos < t.size(); ++n) pos = rig.keys.SendKeyItem(t, pos);
  return n;
}

template <class Desktop = sim::SimDesktop>
void Typing(benchmark::State& state, const std::string& unit) {
  Rig<Desktop> rig;
  std::string text;
  for (int i = 0; i < 200; ++i) text += unit;
  const size_t items = CountItems(rig, text);
  for (auto _ : state) rig.keys.SendKeyString(text, 0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items));
  state.counters["bytes"] = static_cast<double>(text.size());
}

const std::string& Mixed() {
  static const std::string s =
      text::ToCp932("Hello, World! {TAB}+(abc){ENTER 2}あいう^a{F5}~{a 3}%{DEL}ｱ{SHIFTDOWN}x{SHIFTUP}");
  return s;
}

void BM_KeyStringMixed(benchmark::State& state) {
  Typing(state, Mixed());
}
BENCHMARK(BM_KeyStringMixed);

void BM_KeyStringMixedNoTrace(benchmark::State& state) {
  Typing<QuietDesktop>(state, Mixed());
}
BENCHMARK(BM_KeyStringMixedNoTrace);

void BM_KeyStringPlain(benchmark::State& state) {
  Typing(state, "the quick brown fox jumps over 13 lazy dogs ");
}
BENCHMARK(BM_KeyStringPlain);

}  // namespace

BENCHMARK_MAIN();
