/*
 * Converts between UTF-8 and CP932 with one iconv converter per thread and direction, writing '?'
 * for each unit it cannot convert. It also searches, splits, trims and parses CP932 bytes,
 * stepping over whole double-byte characters so that a trail byte is never taken for an ASCII
 * character. Split builds on the boundary search, Trim on the two trims, and IntOr on ParseInt.
 */
#include "text/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace kx::text {
namespace {

// Length of the UTF-8 sequence that starts with `c` (1 for invalid bytes).
size_t Utf8SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  // Lead-byte patterns: 110xxxxx starts 2 bytes, 1110xxxx 3 (0xE3 gives 3) and 11110xxx 4;
  // continuation bytes and other bytes count as 1.
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; an unconvertible input unit of `skip(in)` bytes becomes '?'.
  template <typename SkipFn>
  std::string Run(std::string_view in, SkipFn skip) {
    std::string out;
    out.reserve(in.size() * 3 / 2 + 4);
    // Resets the shift state, because the thread_local converter is reused from call to call.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1)) {
        // E2BIG only means buf is full; the loop drains it and goes on.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: replace one input unit.
        size_t n = skip(std::string_view(src, left));
        // A skip of 0 or past the end would stall or overrun, so exactly one byte is dropped
        // instead.
        if (n == 0 || n > left) n = left < 1 ? left : 1;
        src += n;
        left -= n;
        out.push_back('?');
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string ToCp932(std::string_view utf8) {
  // Built on first use in each thread; if iconv_open fails, the throw happens here.
  thread_local Converter conv("CP932", "UTF-8");
  return conv.Run(utf8, [](std::string_view rest) {
    // E.g. 0xE3 followed by 'A': n is 3, but the loop stops at 'A', so only 0xE3 becomes '?' and
    // 'A' is converted next.
    size_t n = Utf8SeqLen(static_cast<unsigned char>(rest[0]));
    // Do not swallow bytes that are not continuation bytes.
    size_t i = 1;
    while (i < n && i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) ++i;
    return i;
  });
}

std::string ToUtf8(std::string_view cp932) {
  thread_local Converter conv("UTF-8", "CP932");
  return conv.Run(cp932, [](std::string_view rest) {
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (IsLeadByte(c) && rest.size() >= 2) {
      unsigned char t = static_cast<unsigned char>(rest[1]);
      // A lead byte with a trail in 0x40–0xFC other than 0x7F is replaced as one character: one
      // '?' for two bytes.
      if (t >= 0x40 && t <= 0xFC && t != 0x7F) return size_t{2};
    }
    return size_t{1};
  });
}

size_t FindChar(std::string_view s, char ch, size_t from) {
  // The walk always starts at 0 so that each i is a known character start; positions before `from`
  // are only stepped over.
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (i >= from && s[i] == ch) return i;
    i += (IsLeadByte(c) && i + 1 < s.size()) ? 2 : 1;
  }
  return std::string_view::npos;
}

size_t FindCharFromBoundary(std::string_view s, char ch, size_t boundary) {
  size_t i = boundary;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (s[i] == ch) return i;
    i += (IsLeadByte(c) && i + 1 < s.size()) ? 2 : 1;
  }
  return std::string_view::npos;
}

size_t FindLastChar(std::string_view s, char ch) {
  size_t found = std::string_view::npos;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (s[i] == ch) found = i;
    i += (IsLeadByte(c) && i + 1 < s.size()) ? 2 : 1;
  }
  return found;
}

size_t Find(std::string_view s, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= s.size() ? from : std::string_view::npos;
  size_t i = 0;
  while (i < s.size()) {
    // compare clips its range at the end of s, so a needle running past the end never matches.
    if (i >= from && s.compare(i, needle.size(), needle) == 0) return i;
    unsigned char c = static_cast<unsigned char>(s[i]);
    i += (IsLeadByte(c) && i + 1 < s.size()) ? 2 : 1;
  }
  return std::string_view::npos;
}

std::vector<std::string> Split(std::string_view s, char delim) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = FindCharFromBoundary(s, delim, start);
    if (p == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, p - start));
    // p is a single-byte delimiter, so p + 1 starts a character; e.g. "a,b," gives "a", "b" and
    // "".
    start = p + 1;
  }
}

std::string TrimRight(std::string_view s) {
  // The eight-byte skip runs first, then the byte loop: ten trailing blanks take one block step
  // and two single steps.
  size_t e = s.size();
  // Step fields are padded with runs of blanks: skip them eight at a time.
  static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (e >= 8 && std::memcmp(s.data() + e - 8, kBlanks, 8) == 0) e -= 8;
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(0, e));
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  return std::string(s.substr(b));
}

std::string Trim(std::string_view s) {
  return TrimLeft(TrimRight(s));
}

std::string_view Cols(std::string_view s, size_t col, size_t width) {
  // col is 1-based: Cols("abcdef", 2, 3) gives "bcd". col 0 wraps to the largest size_t and so
  // gives an empty view.
  size_t from = col - 1;
  if (from >= s.size()) return {};
  return s.substr(from, width);
}

bool ParseInt(std::string_view s, long long& out) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  if (b == e) return false;
  std::string_view t = s.substr(b, e - b);
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  // A digit must follow the optional sign, so "+-5" fails; from_chars must then consume every
  // byte, so "12a" fails.
  if (t.empty() || t[0] < '0' || t[0] > '9') return false;
  // Only decimal digits are accepted.
  long long v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return false;
  out = neg ? -v : v;
  return true;
}

int IntOr(std::string_view s, int fallback) {
  long long v = 0;
  if (!ParseInt(s, v) || v > 2147483647LL || v < -2147483648LL) return fallback;
  return static_cast<int>(v);
}

}  // namespace kx::text
