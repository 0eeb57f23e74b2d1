// Finding a control by its generated name in a window of 200 controls, on
// the simulated desktop and on the accessibility bus (a zenity form of 100
// labelled entries, when a desktop with the bus is there: run under
// scripts/xvfb-session.sh -- scripts/services-session.sh --), and the
// string cipher's throughput.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/platform_factory.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_controls.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "player/variables.h"
#include "text/cp932.h"
#include "windows/control_operation.h"
#include "windows/string_cipher.h"

namespace {

using kx::windows::ControlKinds;
using kx::windows::ControlOperations;

// The last of 100 labels and 100 entries, the worst case of the lookup.
void BM_FindControlSimulated(benchmark::State& state) {
  // The simulated clock gives virtual time to the trace's timestamps and to ControlOperations, so
  // any wait inside the lookup costs no real time.
  kx::sim::SimClock clock(kx::platform::WallTime{2026, 1, 1, 0, 0, 0, 0, 4});
  kx::sim::Trace trace([&clock] { return clock.NowMs(); });
  trace.SetKeep(false);
  kx::sim::SimDesktop desktop({}, trace);
  kx::sim::SimWindowSpec form;
  form.title = "Form";
  form.className = "#32770";
  // Labels and entries alternate, label first, so the form ends with 200 controls and the
  // hundredth entry is the very last of them.
  for (int i = 0; i < 100; ++i) {
    kx::sim::SimControl label, entry;
    label.info.className = "Static";
    // Only labels get text, "Field 0" through "Field 99"; the entries set nothing but their class.
    label.info.text = "Field " + std::to_string(i);
    entry.info.className = "Edit";
    form.controls.push_back(label);
    form.controls.push_back(entry);
  }
  // Windows, controls and the operations object are all built once, outside the timed loop, so
  // each iteration measures only FindTargetControl.
  kx::sim::SimWindows windows({form}, trace);
  kx::sim::SimControls controls(windows, trace);
  kx::player::Variables vars;
  ControlOperations ops(windows, controls, clock, &desktop, vars);
  // ControlKinds()[0] is the first control kind in the list; DoNotOptimize keeps the search result
  // live so the call is not dropped.
  for (auto _ : state) benchmark::DoNotOptimize(ops.FindTargetControl(ControlKinds()[0], "Form", "Edit(100)"));
}
BENCHMARK(BM_FindControlSimulated);

// The same on the accessibility bus against zenity's form.
void BM_FindControlOnTheBus(benchmark::State& state) {
  // MakeRealPlatform takes error, but it is not read here: the skip reason depends only on which
  // part is missing.
  std::string error;
  std::unique_ptr<kx::apps::Platform> platform = kx::apps::MakeRealPlatform(error);
  // A null platform is reported as no X display and a platform without controls as no bus; either
  // way the benchmark is skipped, not failed.
  if (!platform || !platform->Set().controls) {
    state.SkipWithError(platform ? "no accessibility bus" : "no X display");
    return;
  }
  // exec makes the backgrounded shell become zenity, so the pid that echo $! prints is zenity's
  // own and SIGTERM later reaches the form itself.
  std::string command = "exec zenity --forms --title=KxBench --text=Bench";
  // The wait loop below expects at least 200 controls from these 100 entries.
  for (int i = 0; i < 100; ++i) command += " --add-entry=Field" + std::to_string(i);
  // Output goes to /dev/null and the command runs in the background, so popen's stream carries
  // only the pid.
  FILE* zenity = popen((command + " >/dev/null 2>&1 & echo $!").c_str(), "r");
  int pid = 0;
  // If popen fails or no integer is read, the pid is unknown, so nothing is killed and the
  // benchmark is skipped.
  if (!zenity || std::fscanf(zenity, "%d", &pid) != 1) {
    state.SkipWithError("zenity did not start");
    return;
  }
  // pclose waits for the shell, which ends at once because zenity runs in the background.
  pclose(zenity);
  kx::platform::Windows& windows = *platform->Set().windows;
  kx::platform::Controls& controls = *platform->Set().controls;
  kx::platform::WindowHandle h = 0;
  // Polls up to 150 times at 100 ms, about 15 seconds, until the window exists and enumerates at
  // least 200 controls; a window found too early is reset to 0 so polling goes on.
  for (int i = 0; i < 150 && h == 0; ++i) {
    h = windows.Find(std::nullopt, "KxBench");
    if (h == 0 || controls.Enumerate(h).size() < 200) {
      h = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (h == 0) {
    // The form is closed before skipping so a failed wait leaves nothing running.
    kill(pid, SIGTERM);
    state.SkipWithError("zenity's form did not appear");
    return;
  }
  // Reports the count actually enumerated, which may be more than 200.
  state.counters["controls"] = static_cast<double>(controls.Enumerate(h).size());
  kx::player::Variables vars;
  ControlOperations ops(windows, controls, *platform->Set().clock, platform->Set().clipboard, vars);
  // The last entry of the form.
  std::string last;
  // Each Edit overwrites last, so it ends as the generated name of the final entry in enumeration
  // order; with no Edit it stays empty.
  for (const kx::windows::NamedControl& n : kx::windows::NameControls(controls.Enumerate(h)))
    if (n.info.className == "Edit") last = n.name;
  for (auto _ : state) {
    auto t = ops.FindTargetControl(ControlKinds()[0], "KxBench", last);
    if (!t) state.SkipWithError("not found");
    benchmark::DoNotOptimize(t);
  }
  // The form stays open for all iterations and is closed only after the timed loop.
  kill(pid, SIGTERM);
}
// Reported in milliseconds, and MinTime(2.0) keeps measuring for at least two seconds.
BENCHMARK(BM_FindControlOnTheBus)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CipherEncrypt(benchmark::State& state) {
  // The plaintext is range(0) copies of 'k'; the registered sizes are 16, 200 and 64 << 10 =
  // 65,536 bytes.
  const std::string plain(static_cast<size_t>(state.range(0)), 'k');
  for (auto _ : state) benchmark::DoNotOptimize(kx::windows::StringCipher::Encrypt(plain));
  // Bytes counted are plaintext bytes, so the rate does not depend on how long the ciphertext is.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CipherEncrypt)->Arg(16)->Arg(200)->Arg(64 << 10);

void BM_CipherDecrypt(benchmark::State& state) {
  // Encryption happens once before the loop; only Decrypt is timed.
  const std::string cipher = kx::windows::StringCipher::Encrypt(std::string(static_cast<size_t>(state.range(0)), 'k'));
  for (auto _ : state) benchmark::DoNotOptimize(kx::windows::StringCipher::Decrypt(cipher));
  // Also counted in plaintext bytes, so both directions are on the same scale.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CipherDecrypt)->Arg(16)->Arg(200)->Arg(64 << 10);

}  // namespace

BENCHMARK_MAIN();
