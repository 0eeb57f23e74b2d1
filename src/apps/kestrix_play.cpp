// kestrix-play: plays a macro file without a window.
#include <iostream>
#include <string>
#include <vector>

#include "apps/play_runner.h"
#include "platform/picture_reader.h"

int main(int argc, char** argv) {
  kx::platform::LimitPictureSize();
  std::vector<std::string> args(argv + 1, argv + argc);
  return kx::apps::RunPlay(args, std::cout, std::cerr);
}
