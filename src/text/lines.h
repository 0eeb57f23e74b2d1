// Lines of a text as the system's files and clipboard texts hold them.
#pragma once

#include <string_view>
#include <vector>

namespace kx::text {

// Splits at CR LF, bare CR or bare LF. A final line without a line end
// counts; a line end at the very end adds no empty line. The views point
// into `bytes`.
std::vector<std::string_view> SplitLines(std::string_view bytes);

}  // namespace kx::text
