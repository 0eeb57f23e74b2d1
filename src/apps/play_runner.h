// kestrix-play: headless playback of a macro file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kx::apps {

// Runs kestrix-play with `args` (without the program name). Returns the exit
// code: 0 playback ended, 1 the macro could not be loaded, 2 usage error.
int RunPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kx::apps
