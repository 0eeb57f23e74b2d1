// Scenario files of the simulated desktop: the loader either builds a
// scenario the simulated desktop starts from or throws its readable error.
#include <stdexcept>

#include "fuzz_util.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::sim::Scenario scenario;
  try {
    scenario = kx::sim::ParseScenario(std::string(kx::fuzz::Bytes(data, size)));
  } catch (const std::runtime_error&) {
    return 0;
  }
  // The scripted events are not started: they may write files.
  kx::sim::Trace trace([] { return int64_t{0}; });
  trace.SetKeep(false);
  try {
    kx::sim::SimPlatform platform(scenario, trace, kx::platform::WallTime{2026, 1, 1, 0, 0, 0, 0, 4});
  } catch (const std::runtime_error&) {
  }
  return 0;
}
