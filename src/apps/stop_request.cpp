#include "apps/stop_request.h"

#include <csignal>

namespace kx::apps {
namespace {

volatile std::sig_atomic_t noted = 0;
const int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];

extern "C" void Note(int signal) {
  noted = signal;
}

}  // namespace

StopSignals::StopSignals() {
  noted = 0;
  struct sigaction sa = {};
  sa.sa_handler = Note;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &previous[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

int StopSignal() {
  return noted;
}

}  // namespace kx::apps
