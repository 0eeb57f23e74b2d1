// Key-string throughput: top-level items typed per second against the
// simulated desktop with the trace kept nowhere (virtual time, so sleeps
// cost nothing).
#include <benchmark/benchmark.h>

#include <string>

#include "document/macro_file.h"
#include "input/key_string.h"
#include "input/recorder.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_hooks.h"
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

// Recording: events per second through the simulated hooks and the
// folding logic. One round is a session's worth of input: a click, a double
// click, a drag, a Shift+letter, a word, a wheel notch and an X button,
// with time moving on between them; the lines are handed over every 64
// rounds as a pause would.
void BM_RecorderEvents(benchmark::State& state) {
  using E = sim::SimInputEvent;
  sim::SimClock clock{platform::WallTime{2026, 1, 1, 0, 0, 0, 0, 4}};
  sim::SimHooks hooks{clock};
  input::Recorder rec{clock, &hooks, [] { return 500; }};
  auto button = [](bool down, int x, int y, platform::HookButton b = platform::HookButton::Left) {
    return E{.kind = E::Button, .button = b, .down = down, .x = x, .y = y};
  };
  auto key = [](int vk, bool down = true) { return E{.kind = E::Key, .down = down, .vk = vk}; };
  const E wheel{.kind = E::Wheel, .x = 300, .y = 200, .delta = -120};
  const std::vector<E> round = {
      // a click, a double click and a drag
      button(true, 120, 450),
      button(false, 120, 450),
      button(true, 300, 200),
      button(false, 300, 200),
      button(true, 301, 201),
      button(false, 301, 201),
      button(true, 10, 10),
      button(false, 60, 10),
      // Shift+a, a word and Enter
      key(16),
      key('A'),
      key('A', false),
      key(16, false),
      key('H'),
      key('E'),
      key('L'),
      key('L'),
      key('O'),
      key(13),
      // the wheel and the back button
      wheel,
      button(true, 5, 5, platform::HookButton::X1),
      button(false, 5, 5, platform::HookButton::X1),
  };
  rec.StartRecording();
  int64_t events = 0;
  int rounds = 0;
  for (auto _ : state) {
    for (const E& e : round) {
      hooks.Happen(e);
      clock.Sleep(40);
    }
    clock.Sleep(1500);
    events += static_cast<int64_t>(round.size());
    if (++rounds % 64 == 0) {
      benchmark::DoNotOptimize(rec.StopRecording(false));
      rec.StartRecording();
    }
  }
  benchmark::DoNotOptimize(rec.StopRecording(false));
  state.SetItemsProcessed(events);
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecorderEvents);

}  // namespace

BENCHMARK_MAIN();
