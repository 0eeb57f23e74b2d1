/*
 * Converts and compares letter case in CP932 byte strings, one character at a time, so the trail
 * byte of a double-byte character is never cased as ASCII. ConvertCase drives the four case
 * functions, and WideCase maps full-width letters only when asked. MatchAt drives the ASCII
 * comparisons, and AnsiSameText walks both strings together, comparing their upper-case forms.
 */
#include "text/case.h"

#include "text/cp932.h"

namespace kx::text {
namespace {

enum class CaseTo { Upper, Lower };

// Case of the second byte of a double-byte letter: full-width Latin
// (8260-8279 / 8281-829A), Greek (839F-83B6 / 83BF-83D6) and Cyrillic
// (8440-8460 / 8470-8491 without 847F).
unsigned char WideCase(unsigned char lead, unsigned char t, CaseTo to) {
  if (lead == 0x82) {
    // Upper and lower forms differ by a fixed offset here: trail 0x81 becomes 0x60, and 0x60
    // becomes 0x81.
    if (to == CaseTo::Upper && t >= 0x81 && t <= 0x9A) return static_cast<unsigned char>(t - 0x21);
    if (to == CaseTo::Lower && t >= 0x60 && t <= 0x79) return static_cast<unsigned char>(t + 0x21);
  } else if (lead == 0x83) {
    if (to == CaseTo::Upper && t >= 0xBF && t <= 0xD6) return static_cast<unsigned char>(t - 0x20);
    if (to == CaseTo::Lower && t >= 0x9F && t <= 0xB6) return static_cast<unsigned char>(t + 0x20);
  } else if (lead == 0x84) {
    // Lower-case Cyrillic skips 0x7F, so trails past it shift down one more: 0x7E maps to 0x4E,
    // 0x80 to 0x4F, and 0x91 to 0x60.
    if (to == CaseTo::Upper && t >= 0x70 && t <= 0x91 && t != 0x7F)
      return static_cast<unsigned char>(0x40 + t - 0x70 - (t > 0x7F ? 1 : 0));
    if (to == CaseTo::Lower && t >= 0x40 && t <= 0x60) {
      int b = 0x70 + (t - 0x40);
      // This mirrors that gap: t 0x4F gives b 0x7F, which is bumped to 0x80.
      return static_cast<unsigned char>(b >= 0x7F ? b + 1 : b);
    }
  }
  // Trails outside these ranges, and any other lead byte, come back unchanged.
  return t;
}

unsigned char AsciiCase(unsigned char c, CaseTo to) {
  return static_cast<unsigned char>(to == CaseTo::Upper ? AsciiUpper(static_cast<char>(c))
                                                        : AsciiLower(static_cast<char>(c)));
}

std::string ConvertCase(std::string_view s, CaseTo to, bool wide) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // A lead byte that is the last byte has no trail and goes to AsciiCase alone. With wide false,
    // the trail byte is kept as is.
    if (IsLeadByte(c) && i + 1 < out.size()) {
      if (wide) out[i + 1] = static_cast<char>(WideCase(c, static_cast<unsigned char>(out[i + 1]), to));
      i += 2;
      continue;
    }
    out[i] = static_cast<char>(AsciiCase(c, to));
    ++i;
  }
  return out;
}

// Compares a[i..] with b at character boundaries of `a`, ASCII letters
// without case.
bool MatchAt(std::string_view a, size_t i, std::string_view b) {
  // i must not exceed a.size(). Callers pass 0, or a start that leaves room for b.
  if (a.size() - i < b.size()) return false;
  for (size_t k = 0; k < b.size(); ++k) {
    unsigned char ca = static_cast<unsigned char>(a[i + k]);
    // Boundaries come from a only: a double-byte pair must match byte for byte, but a lead byte in
    // b's last position falls through to the single-byte compare.
    if (IsLeadByte(ca) && k + 1 < b.size()) {
      if (a[i + k] != b[k] || a[i + k + 1] != b[k + 1]) return false;
      ++k;
      continue;
    }
    if (AsciiLower(a[i + k]) != AsciiLower(b[k])) return false;
  }
  return true;
}

}  // namespace

std::string AnsiUpperCase(std::string_view s) {
  return ConvertCase(s, CaseTo::Upper, true);
}
std::string AnsiLowerCase(std::string_view s) {
  return ConvertCase(s, CaseTo::Lower, true);
}
std::string UpperCaseAscii(std::string_view s) {
  return ConvertCase(s, CaseTo::Upper, false);
}
std::string LowerCaseAscii(std::string_view s) {
  return ConvertCase(s, CaseTo::Lower, false);
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && MatchAt(a, 0, b);
}

bool StartsWithAscii(std::string_view s, std::string_view prefix) {
  return MatchAt(s, 0, prefix);
}

bool ContainsAscii(std::string_view s, std::string_view needle) {
  if (needle.empty()) return true;
  for (size_t i = 0; i + needle.size() <= s.size();) {
    if (MatchAt(s, i, needle)) return true;
    // Advancing by whole characters of s means a match never starts on a trail byte.
    i += IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
  return false;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    bool wa = IsLeadByte(ca) && i + 1 < a.size();
    bool wb = IsLeadByte(cb) && i + 1 < b.size();
    // A double-byte character never equals single bytes, even when the byte values agree.
    if (wa != wb) return false;
    if (wa) {
      // Lead bytes must match exactly, and trails compare after folding to upper case, so 82 81
      // equals 82 60.
      if (ca != cb || WideCase(ca, static_cast<unsigned char>(a[i + 1]), CaseTo::Upper) !=
                          WideCase(cb, static_cast<unsigned char>(b[i + 1]), CaseTo::Upper))
        return false;
      i += 2;
    } else {
      if (AsciiCase(ca, CaseTo::Upper) != AsciiCase(cb, CaseTo::Upper)) return false;
      ++i;
    }
  }
  return true;
}

}  // namespace kx::text
