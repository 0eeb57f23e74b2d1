// kestrix-record: records mouse and keyboard input into a macro file.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "apps/record_runner.h"

namespace {

void OnStopSignal(int) {
  kx::apps::RequestRecordStop();
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  return kx::apps::RunRecord(args, std::cout, std::cerr);
}
