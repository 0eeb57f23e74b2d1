// kestrix-play: plays a macro file without a window.
#include <iostream>
#include <string>
#include <vector>

#include "apps/play_runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kx::apps::RunPlay(args, std::cout, std::cerr);
}
