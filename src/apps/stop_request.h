// A request from outside to end a headless run: SIGINT, SIGTERM or SIGHUP.
// While caught, the signal is noted instead of ending the process, so the
// run can stop as the Stop button does and write what it must.
#pragma once

namespace kx::apps {

class StopSignals {
 public:
  // Catches the three signals until destroyed (the previous handlers come
  // back then); clears a signal noted before.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// The signal noted since the last StopSignals was made; 0 for none.
int StopSignal();

}  // namespace kx::apps
