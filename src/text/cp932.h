// CP932 (Windows-31J) text helpers.
//
// All text inside the engine is a std::string of CP932 bytes. Conversion to
// and from UTF-8 happens only at the edges (files names, the OS, the GUI).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::text {

// UTF-8 -> CP932. Characters CP932 cannot hold (and malformed UTF-8) become '?'.
std::string ToCp932(std::string_view utf8);
// CP932 -> UTF-8. Bytes that are not valid CP932 become '?'.
std::string ToUtf8(std::string_view cp932);

// True for the first byte of a double-byte CP932 character.
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Byte-safe search: finds the single-byte character `ch` at a character
// boundary at or after `from` (trail bytes of double-byte characters are
// never matched). Returns npos when absent.
size_t FindChar(std::string_view s, char ch, size_t from = 0);
// The same search when `boundary` is already known to start a character (0,
// or just past a character found before): it scans from there, so walking a
// long text field by field stays linear.
size_t FindCharFromBoundary(std::string_view s, char ch, size_t boundary);
// Last occurrence of `ch` at a character boundary, or npos.
size_t FindLastChar(std::string_view s, char ch);
// Byte-safe substring search (the match must start at a character boundary).
size_t Find(std::string_view s, std::string_view needle, size_t from = 0);

// Splits at every `delim` that stands at a character boundary. An empty
// input gives one empty field.
std::vector<std::string> Split(std::string_view s, char delim);

// Trimming of half-width spaces and control characters (bytes <= 0x20).
std::string TrimRight(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string Trim(std::string_view s);

// Byte range [from, from+len) clipped to the string (1-based `col`).
std::string_view Cols(std::string_view s, size_t col, size_t width);

// Parses an optionally signed decimal integer that fills the whole text
// (leading/trailing spaces allowed). Returns false when it is not a number.
bool ParseInt(std::string_view s, long long& out);
// Like ParseInt but answers `fallback` for non-numbers.
int IntOr(std::string_view s, int fallback);
// `v` held to the range of int (a coordinate sum that does not fit stays at
// the edge instead of wrapping round).
inline int ClampToInt(long long v) {
  return v > 2147483647LL ? 2147483647 : v < -2147483647LL - 1 ? -2147483647 - 1 : static_cast<int>(v);
}

}  // namespace kx::text

// A CP932 copy of a UTF-8 source literal, converted once.
#define KS(lit)                                                     \
  ([]() -> const std::string& {                                     \
    static const std::string kConverted = ::kx::text::ToCp932(lit); \
    return kConverted;                                              \
  }())
