// Letter case of CP932 text: the ASCII letters, and (for the "Ansi" forms)
// the full-width Latin, Greek and Cyrillic letters. Double-byte characters
// are stepped over whole, so a trail byte is never taken for a letter.
#pragma once

#include <string>
#include <string_view>

namespace kx::text {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII letters only.
std::string UpperCaseAscii(std::string_view s);
std::string LowerCaseAscii(std::string_view s);
// Equal when the ASCII letters are compared without their case (bytes of
// double-byte characters compare exactly).
bool SameTextAscii(std::string_view a, std::string_view b);
bool StartsWithAscii(std::string_view s, std::string_view prefix);
bool ContainsAscii(std::string_view s, std::string_view needle);

// ASCII, full-width Latin, Greek and Cyrillic letters.
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Equal after AnsiUpperCase, without building the upper-case copies.
bool AnsiSameText(std::string_view a, std::string_view b);

}  // namespace kx::text
