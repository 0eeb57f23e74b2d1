// The "!COMMA!" escape of step parameters: fields are separated by ",", so a
// comma inside a field (a window title, a path, a text) is written
// "!COMMA!". CP932: double-byte characters stay whole.
#pragma once

#include <string>

namespace kx::text {

// Every "," written "!COMMA!".
std::string EscapeCommas(const std::string& s);
// Every "!COMMA!" (exact case) back to ",".
std::string UnescapeCommas(std::string s);

}  // namespace kx::text
