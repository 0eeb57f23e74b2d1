#include "document/step_record.h"

#include <algorithm>

#include "text/cp932.h"

namespace kx::document {
namespace {

using text::Cols;

// A number field that must hold a decimal integer.
bool ReadNumber(std::string_view field, int& out) {
  long long v = 0;
  if (!text::ParseInt(field, v) || v < -2147483648LL || v > 2147483647LL) return false;
  out = static_cast<int>(v);
  return true;
}

// The longest prefix of `s` of at most `maxBytes` bytes that does not cut a
// double-byte character in two.
std::string_view CutAtCharBoundary(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t i = 0;
  while (i < s.size()) {
    size_t n = (text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    if (i + n > maxBytes) break;
    i += n;
  }
  return s.substr(0, i);
}

// A text field as written into a line. Texts longer than the field are cut
// to 200 bytes: an unpadded longer text would shift every following column
// (the condition flag, the commented-out flag) and change what the step does.
// A line break would split the step in two in the macro file; it is written
// as a space.
std::string TextField(std::string_view text) {
  std::string t = PadText201(CutAtCharBoundary(text, kTextWidth));
  for (char& c : t)
    if (c == '\r' || c == '\n') c = ' ';
  return t;
}

// One-byte flags are written as their digit; anything else as "0".
char FlagChar(int v) {
  return (v >= 0 && v <= 9) ? static_cast<char>('0' + v) : '0';
}

}  // namespace

std::string FormatField4(int value) {
  // Values outside the representable range are clamped so the field keeps
  // its four bytes and the columns after it stay in place.
  value = std::clamp(value, -999, 9999);
  char buf[8];
  if (value < 0) {
    int a = -value;
    buf[0] = '-';
    buf[1] = static_cast<char>('0' + a / 100);
    buf[2] = static_cast<char>('0' + a / 10 % 10);
    buf[3] = static_cast<char>('0' + a % 10);
  } else {
    buf[0] = static_cast<char>('0' + value / 1000);
    buf[1] = static_cast<char>('0' + value / 100 % 10);
    buf[2] = static_cast<char>('0' + value / 10 % 10);
    buf[3] = static_cast<char>('0' + value % 10);
  }
  return std::string(buf, 4);
}

std::string PadText201(std::string_view text) {
  std::string out(text);
  if (out.size() < kTextWidth + 1) out.append(kTextWidth + 1 - out.size(), ' ');
  return out;
}

ParsedStep ParseStep(std::string_view line, ListKind list) {
  ParsedStep r;
  StepValues& v = r.values;

  struct NumberField {
    size_t col;
    int* target;
    const char* name;
  };
  const NumberField numbers[] = {{kColWait, &v.wait, "Wait"}, {kColPosX, &v.x, "X"}, {kColPosY, &v.y, "Y"}};
  for (const NumberField& f : numbers) {
    if (!ReadNumber(Cols(line, f.col, 4), *f.target)) {
      *f.target = 0;
      if (r.numbersValid) {
        r.numbersValid = false;
        r.badField = f.name;
      }
    }
  }

  v.tag = std::string(Cols(line, kColTag, kTagWidth));
  v.param = text::TrimRight(Cols(line, kColParam, kTextWidth));

  if (list == ListKind::Repeat) {
    v.repeatKeys = Cols(line, kColLayout, 1) == "R" ? 'R' : ',';
    // Per-repetition movement only when both amounts are numbers; a
    // BeginLayout line (spaces) or a damaged one moves nothing.
    int sx = 0, sy = 0;
    if (ReadNumber(Cols(line, kColStepX, 4), sx) && ReadNumber(Cols(line, kColStepY, 4), sy)) {
      v.stepX = sx;
      v.stepY = sy;
    }
  }

  v.comment = text::Trim(Cols(line, kColComment, kTextWidth));
  v.condOn = Cols(line, kColCondOn, 1) == "1" ? 1 : 0;
  std::string_view code = Cols(line, kColCondCode, 1);
  if (!code.empty()) v.condCode = code[0];
  v.condParam = text::TrimRight(Cols(line, kColCondParam, kTextWidth));
  v.condMaxWait = text::IntOr(Cols(line, kColCondMaxWait, 4), 0);
  v.commentedOut = text::IntOr(Cols(line, kColCommentedOut, 1), 0);
  v.measureOn = text::IntOr(Cols(line, kColMeasureOn, 1), 0);
  v.measurePoint = text::Trim(Cols(line, kColMeasurePoint, kTextWidth));
  return r;
}

std::string ComposeStep(const StepValues& v, ListKind list) {
  std::string out;
  out.reserve(kLineLength);
  out += FormatField4(v.wait);
  out += ',';
  out += FormatField4(v.x);
  out += ',';
  out += FormatField4(v.y);
  out += ',';
  std::string tag = v.tag.substr(0, kTagWidth);
  tag.resize(kTagWidth, ' ');
  out += tag;
  out += ',';
  out += TextField(v.param);
  if (list == ListKind::Repeat) {
    out += v.repeatKeys == 'R' ? 'R' : ',';
    out += FormatField4(v.stepX);
    out += ',';
    out += FormatField4(v.stepY);
    out += ',';
  } else {
    out += "          ,";
  }
  out += TextField(v.comment);
  out += ',';
  out += v.condOn == 1 ? '1' : '0';
  out += ',';
  out += v.condCode;
  out += ',';
  out += TextField(v.condParam);
  out += FormatField4(std::clamp(v.condMaxWait, 0, 9999));
  out += FlagChar(v.commentedOut);
  out += ',';
  out += FlagChar(v.measureOn);
  out += ',';
  out += TextField(v.measurePoint);
  return out;
}

std::string SetCommentedOut(std::string_view line, bool on) {
  std::string out(line.substr(0, kColCommentedOut - 1));
  out.resize(kColCommentedOut - 1, ' ');
  out += on ? '1' : '0';
  if (line.size() > kColCommentedOut) out.append(line.substr(kColCommentedOut));
  return out;
}

std::string SetComment(std::string_view line, std::string_view text) {
  // The first 234 bytes, then the comment, then everything from the
  // separator at col 436. A short line is padded with spaces to 234 bytes
  // first, so the comment lands in its own columns and not in the parameter.
  std::string out(line.substr(0, std::min(line.size(), kColComment - 1)));
  out.resize(kColComment - 1, ' ');
  out += TextField(text);
  constexpr size_t kAfterComment = kColComment + kTextWidth + 1;  // col 436
  if (line.size() >= kAfterComment) out.append(line.substr(kAfterComment - 1));
  return out;
}

LineColor LineColorOf(std::string_view line) {
  if (text::Cols(line, kColCommentedOut, 1) == "1") return LineColor::Silver;
  if (text::Cols(line, kColCondOn, 1) == "1") return LineColor::Red;
  return LineColor::Black;
}

}  // namespace kx::document
