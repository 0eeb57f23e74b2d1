/*
 * Escapes each single-byte ',' of CP932 text as "!COMMA!" and turns it back, so "a,b" and
 * "a!COMMA!b" map to each other; both walk whole characters.
 */
#include "text/commas.h"

#include "text/cp932.h"

namespace kx::text {

std::string EscapeCommas(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (n == 1 && s[i] == ',')
      out += "!COMMA!";
    else
      out.append(s, i, n);
    i += n;
  }
  return out;
}

std::string UnescapeCommas(std::string s) {
  std::string out;
  size_t from = 0;
  for (size_t p; (p = Find(s, "!COMMA!", from)) != std::string::npos; from = p + 7) {
    out.append(s, from, p - from);
    out += ',';
  }
  // With no match, from stays 0, so the input is returned as it came.
  if (from == 0) return s;
  out.append(s, from, std::string::npos);
  return out;
}

}  // namespace kx::text
