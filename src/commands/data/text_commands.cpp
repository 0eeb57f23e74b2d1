/*
 * Implements the text, function, random, date-time and serial steps. TransformSelection encloses,
 * quotes or reflows a CP932 selection. A reflow optionally runs JoinLines, then WrapRows and
 * WrapLine, then JoinRows. All of this works on CR LF breaks, and a selection that used bare LF is
 * turned back to LF. SerialText computes the nth value of a decimal or hexadecimal sequence.
 * TextCommands binds the steps to the player and delivers results to the clipboard, a variable or
 * keystrokes; clipboard and key exceptions are swallowed in its catch blocks.
 */
#include "commands/data/text_commands.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "commands/data/calc.h"
#include "document/commands.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {

namespace {

constexpr std::string_view kCrLf = "\r\n";

size_t CharLen(std::string_view s, size_t i) {
  // A lead byte counts as two bytes only when a trail byte follows it; a lead byte at the very end
  // counts as one.
  return text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// True when `ch` (one character) is one of the characters of `set`.
bool InSet(std::string_view set, std::string_view ch) {
  if (ch.empty()) return false;
  // The set is walked character by character, so the trail byte of a double-byte character never
  // matches a one-byte `ch`.
  for (size_t i = 0; i < set.size();) {
    const size_t n = CharLen(set, i);
    if (set.substr(i, n) == ch) return true;
    i += n;
  }
  return false;
}

// Only ASCII letters and digits join into word units; every double-byte character stays a unit of
// its own in WrapLine.
bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const std::string& Field(const std::vector<std::string>& f, size_t i) {
  static const std::string kEmpty;
  return i < f.size() ? f[i] : kEmpty;
}

// CR LF, lone LF and lone CR all become CR LF.
std::string NormalizeBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += kCrLf;
      // A CR followed by LF consumes both bytes, so "a\r\nb\rc\nd" becomes "a\r\nb\r\nc\r\nd".
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (s[i] == '\n') {
      out += kCrLf;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // Matches do not overlap and are found left to right: replacing "aa" in "aaa" makes one
    // replacement and keeps the last "a".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

// The lines of `s` at CR LF (an empty text has one empty line).
std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = s.find(kCrLf, pos);
    if (hit == std::string_view::npos) break;
    out.push_back(s.substr(pos, hit - pos));
    pos = hit + 2;
  }
  // The text after the last break is always added, so "a\r\n" gives "a" and an empty line.
  out.push_back(s.substr(pos));
  return out;
}

std::string JoinRows(const std::vector<std::string>& rows, std::string_view prefix) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out += kCrLf;
    // The prefix goes before every row, the first included.
    out += prefix;
    out += rows[i];
  }
  return out;
}

// One line (no breaks) cut into rows.
void WrapLine(std::string_view line, size_t width, std::vector<std::string>& rows) {
  // Units: a run of ASCII letters and digits, or one character.
  std::vector<std::string_view> units;
  // For example, "ab12 x" becomes the units "ab12", " " and "x".
  for (size_t i = 0; i < line.size();) {
    size_t n = CharLen(line, i);
    if (n == 1 && IsWordByte(static_cast<unsigned char>(line[i]))) {
      while (i + n < line.size() && IsWordByte(static_cast<unsigned char>(line[i + n]))) ++n;
    }
    units.push_back(line.substr(i, n));
    i += n;
  }
  auto noBegin = [](std::string_view u) { return u == " " || InSet(NoBeginChars(), u); };
  auto noEnd = [](std::string_view u) { return InSet(NoEndChars(), u); };

  std::vector<std::string_view> cur;
  size_t curW = 0;
  // Emit moves the first k units into a finished row. It recomputes curW from the units left over,
  // which begin the next row.
  auto emit = [&](size_t k) {
    std::string row;
    for (size_t i = 0; i < k; ++i) row.append(cur[i]);
    rows.push_back(std::move(row));
    cur.erase(cur.begin(), cur.begin() + static_cast<std::ptrdiff_t>(k));
    curW = 0;
    for (auto u : cur) curW += u.size();
  };

  for (size_t u = 0; u < units.size();) {
    const std::string_view t = units[u];
    // Width counts bytes, so a double-byte character takes two columns.
    if (curW + t.size() <= width) {
      cur.push_back(t);
      curW += t.size();
      ++u;
      continue;
    }
    if (cur.empty()) {
      // A word wider than a row: cut it at the width (ASCII, any cut is safe).
      cur.push_back(t.substr(0, width));
      // The rest of the word goes back in place to be placed again. With width 4, "abcdefghij"
      // gives the rows "abcd" and "efgh", and "ij" starts the next row.
      units[u] = t.substr(width);
      emit(cur.size());
      continue;
    }
    // Blanks always hang; the hanging punctuation hangs once per row.
    if (t == " " || (curW <= width && InSet(HangingChars(), t))) {
      cur.push_back(t);
      curW += t.size();
      ++u;
      continue;
    }
    // Break: move units to the next row until it does not begin with a
    // no-begin character and this one does not end with a no-end character.
    size_t k = cur.size();
    // k starts at cur.size(), so the first pair tested is the row's last unit followed by t
    // itself.
    while (k > 0) {
      const std::string_view first = k == cur.size() ? t : cur[k];
      if (noBegin(first) || noEnd(cur[k - 1])) {
        --k;
        continue;
      }
      break;
    }
    if (k == 0) {
      // A no-begin t joins the row only while curW is still within width. Otherwise the whole row
      // is emitted and t starts the next one.
      if (noBegin(t) && curW <= width) {
        // Nowhere to break: the character stays at the end of this row.
        cur.push_back(t);
        curW += t.size();
        ++u;
        continue;
      }
      k = cur.size();
    }
    // Emit does not consume t; the loop tries t again after the units left in cur.
    emit(k);
  }
  if (!cur.empty()) emit(cur.size());
}

}  // namespace

// Used by WrapLine, which also treats a blank as unable to begin a row.
const std::string& NoBeginChars() {
  return KS("、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』!),.:;?]}｡｣､･ｰﾞﾟぁぃぅぇぉゃゅょっァィゥェォャュョッｧｨｩｪｫｬｭｮｯ");
}
const std::string& NoEndChars() {
  return KS("（［｛「『([{｢");
}
const std::string& HangingChars() {
  return KS("、。，．,.｡､");
}

// Each line gets the mark, an empty last line included.
std::string QuoteLines(std::string_view text, std::string_view mark) {
  std::string out;
  const auto lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += kCrLf;
    out += mark;
    out += lines[i];
  }
  return out;
}

std::string JoinLines(std::string_view s, bool keepParagraphs, std::string_view noJoinBefore,
                      std::string_view noJoinAfter) {
  std::string out;
  out.reserve(s.size());
  std::string_view prev;   // the character before the current place (empty after a break)
  bool prevTaken = false;  // that character already keeps the break before it
  bool nextTaken = false;  // the character at the current place keeps the break before it
  size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, kCrLf) != 0) {
      const size_t n = CharLen(s, i);
      out.append(s.substr(i, n));
      prev = s.substr(i, n);
      prevTaken = nextTaken;
      nextTaken = false;
      i += n;
      continue;
    }
    // A run of k breaks.
    size_t j = i, k = 0;
    while (s.compare(j, 2, kCrLf) == 0) {
      j += 2;
      ++k;
    }
    // With keepParagraphs, pairs of breaks survive: a run of 3 keeps 2, and a run of 1 keeps 0
    // before the exceptions below.
    const size_t paired = keepParagraphs ? k / 2 * 2 : 0;
    const std::string_view next = j < s.size() ? s.substr(j, CharLen(s, j)) : std::string_view();
    for (size_t r = 0; r < k; ++r) {
      bool keep = r < paired;
      // The last break of a run stays when the next character is in noJoinBefore. That character
      // is then flagged, so its own noJoinAfter test will not also keep the following break.
      if (!keep && r == k - 1 && InSet(noJoinBefore, next)) {
        keep = true;
        nextTaken = true;
      }
      // The first break of a run stays after a noJoinAfter character, unless that character is
      // alone between breaks and already kept the break before it.
      if (!keep && r == 0 && !prevTaken && InSet(noJoinAfter, prev)) keep = true;
      if (keep) out += kCrLf;
    }
    prev = {};
    prevTaken = false;
    i = j;
  }
  return out;
}

std::vector<std::string> WrapRows(std::string_view text, int width) {
  // Width is at least 2, so the cut branch in WrapLine cannot split a double-byte character across
  // rows.
  const size_t w = static_cast<size_t>(std::max(width, 2));
  std::vector<std::string> rows;
  for (std::string_view line : SplitLines(text)) {
    // An empty line gives an empty row, so blank lines survive wrapping.
    if (line.empty())
      rows.emplace_back();
    else
      WrapLine(line, w, rows);
  }
  return rows;
}

std::string Reflow(std::string_view text, const std::vector<std::string>& fields) {
  int width = 68;
  long long v = 0;
  // The width is 68 when field 1 is missing or not a number; other values are clamped to 2 through
  // INT_MAX.
  if (text::ParseInt(Field(fields, 1), v)) width = static_cast<int>(std::clamp<long long>(v, 2, INT_MAX));
  std::string body(text);
  // Lines are joined only when field 2 is exactly "True"; the match is case-sensitive.
  if (Field(fields, 2) == "True")
    body = JoinLines(body, Field(fields, 3) == "True", Field(fields, 4), Field(fields, 5));
  return JoinRows(WrapRows(body, width), Field(fields, 6));
}

std::string TransformSelection(const std::vector<std::string>& fields, std::string_view selection) {
  const std::string& op = Field(fields, 0);
  // Enclosing keeps the selection byte for byte.
  if (op == KS("挟む")) return Field(fields, 1) + std::string(selection) + Field(fields, 2);
  // No selection has no lines to quote or wrap.
  if (selection.empty()) return {};
  // The selection counts as LF-only when it has LF but no CR LF; the result is turned back to bare
  // LF at the end. A text that mixes CR LF and LF stays CR LF.
  const bool lfOnly = selection.find('\n') != std::string_view::npos && selection.find(kCrLf) == std::string_view::npos;
  std::string sel = NormalizeBreaks(selection);
  std::string result;
  if (op == KS("引用") || op == KS("整形")) {
    // A selection of whole lines keeps its final line break.
    const bool endBreak = sel.size() >= 2 && sel.compare(sel.size() - 2, 2, kCrLf) == 0;
    if (endBreak) sel.resize(sel.size() - 2);
    result = op == KS("引用") ? QuoteLines(sel, Field(fields, 1)) : Reflow(sel, fields);
    if (endBreak) result += kCrLf;
  } else {
    return {};
  }
  return lfOnly ? ReplaceAll(result, kCrLf, "\n") : result;
}

// ---------------------------------------------------------------------------

namespace {

bool ParseHex(std::string_view s, long long& out) {
  const std::string t = text::Trim(s);
  // At most 15 hex digits are accepted, so v stays below 2^60 and cannot overflow.
  if (t.empty() || t.size() > 15) return false;
  long long v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * 16 + d;
  }
  out = v;
  return true;
}

std::string ToHex(long long v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // The do-while makes 0 give "0". SerialText reaches this only with a value of zero or more.
  do {
    s.insert(s.begin(), kDigits[v % 16]);
    v /= 16;
  } while (v > 0);
  return s;
}

}  // namespace

// The value is start plus or minus step times n, and a negative n counts as 0. Start 1, step 1, n
// 4 and 3 digits give "005". Step "16" counts by 1 in hexadecimal: start "FF" with n 2 gives
// "101".
SerialResult SerialText(const std::vector<std::string>& fields, int n, std::string& out) {
  auto given = [&](size_t i) { return i < fields.size() && !text::Trim(fields[i]).empty(); };
  const std::string startText = given(0) ? fields[0] : "1";
  const int digits = std::clamp(given(1) ? text::IntOr(fields[1], 1) : 1, 1, 255);
  const std::string stepText = given(2) ? fields[2] : "1";
  std::string dir = Field(fields, 3);
  const bool down = text::LowerCaseAscii(dir) == "d";
  const bool hex = stepText == "16";

  long long start = 1, step = 1;
  if (hex) {
    if (!ParseHex(startText, start)) start = 1;
  } else {
    if (!text::ParseInt(startText, start)) start = 1;
    if (!text::ParseInt(stepText, step)) step = 1;
  }
  // Whole numbers beyond 64 bits are refused rather than wrapped.
  const __int128 delta = static_cast<__int128>(hex ? 1 : step) * std::max(n, 0);
  const __int128 value = down ? start - delta : start + delta;
  // Counting down past zero ends the sequence: start 3 down with n 4 gives -1, which is RunOut. A
  // negative decimal value reached while counting up is still valid.
  if (value < 0 && down) return SerialResult::RunOut;
  if (value > INT64_MAX || value < INT64_MIN) return SerialResult::Invalid;
  if (hex && value < 0) return SerialResult::Invalid;
  std::string body = hex ? ToHex(static_cast<long long>(value)) : std::to_string(static_cast<long long>(value));
  // Zeros go in front of the whole text, a minus sign included ("0-4").
  const size_t want = static_cast<size_t>(digits);
  if (body.size() < want) body.insert(0, want - body.size(), '0');
  out = body;
  return SerialResult::Text;
}

// ---------------------------------------------------------------------------

TextCommands::TextCommands(player::Player& player, player::Variables& vars, input::KeyStringEngine& keys,
                           platform::Clipboard* clipboard)
    : player_(player), vars_(vars), keys_(keys), clipboard_(clipboard) {}

void TextCommands::Attach(player::Player& player) {
  using document::CommandId;
  player.Bind(CommandId::TextProcess, [this](player::StepContext& c) { RunTextStep(c.step.param); });
  player.Bind(CommandId::Function, [this](player::StepContext& c) { RunFunctionStep(c.step.param); });
  player.Bind(CommandId::Random, [this](player::StepContext& c) { RunRandomStep(c.step.param); });
  player.Bind(CommandId::DateTime, [this](player::StepContext& c) { RunDateTimeStep(c.step.param); });
  // Serial and Variable share one handler, which also receives the list kind and whether this is a
  // single step run.
  for (CommandId id : {CommandId::Serial, CommandId::Variable})
    player.Bind(id, [this](player::StepContext& c) { RunSerialStep(c.step.param, c.list, c.stepRun); });
}

void TextCommands::ToClipboard(const std::string& text) {
  if (!clipboard_) return;
  try {
    clipboard_->SetText(text);
  } catch (...) {
  }
}

void TextCommands::EndRepeatList() {
  // The Repeat list ends here and the End list plays; the player ends the
  // tick without advancing the Repeat list.
  player_.EnterEndPhase();
}

// The setting counts hundreds of milliseconds: 3 gives 300 ms.
int TextCommands::KeyIntervalMs() const {
  return player_.Settings().keyInterval * 100;
}

void TextCommands::RunTextStep(const std::string& param) {
  // Without a clipboard, the step neither copies nor pastes.
  if (!clipboard_) return;
  const std::vector<std::string> fields = vars_.SplitAndExpand(param, ',', -1);
  const std::string& op = Field(fields, 0);
  // An unknown operation leaves the application's text alone.
  if (op != KS("挟む") && op != KS("引用") && op != KS("整形")) return;
  const bool keys = text::UpperCaseAscii(Field(fields, 7)) == "KEY";
  try {
    // Copy (or, with the key method, cut) the selection and wait for the
    // application to hand it to the clipboard.
    clipboard_->SetText("");
    keys_.SendKeyString(keys ? "^x" : "^c", 0);
    std::string selection;
    // The clipboard is polled every kCopyPollMs until text appears or kCopyWaitMs has passed. An
    // empty selection then still goes to TransformSelection, where enclosing yields just the two
    // marks and the other operations yield empty text.
    for (int waited = 0;; waited += kCopyPollMs) {
      if (clipboard_->GetText(selection) && !selection.empty()) break;
      selection.clear();
      if (waited >= kCopyWaitMs) break;
      player_.ClockRef().Sleep(kCopyPollMs);
    }
    // The result replaces the clipboard and is pasted over the selection; with the key method, ^x
    // has already removed it.
    clipboard_->SetText(TransformSelection(fields, selection));
    if (keys)
      keys_.SendKeyString("^v", 0);
    else
      keys_.PasteViaApi();
  } catch (...) {
  }
}

void TextCommands::RunFunctionStep(const std::string& param) {
  static const std::string kErr = "!ERROR_CODE!";
  if (param.empty()) {
    vars_.SetVariable(kErr, "ERROR_KANSU_EMPTY");
    return;
  }
  const std::vector<std::string> fields = vars_.SplitAndExpand(param, ';', 1);
  if (fields.size() < 2) {
    vars_.SetVariable(kErr, "ERROR_KANSU_ELEMENTS");
    return;
  }
  std::string expr = fields[0];
  // When the expression mentions "line" in any case, its CR LF breaks become "!CR!" before
  // evaluation.
  if (player::ContainsNoCase(expr, "line")) expr = ReplaceAll(expr, kCrLf, "!CR!");
  ExpressionEvaluator calc([this] { return player_.ClockRef().LocalNow(); });
  CalcType type;
  if (!calc.TypeOf(expr, type)) {
    vars_.SetVariable(kErr, "ERROR_KANSU_NOTYPE");
    return;
  }
  std::string result;
  // A failed evaluation or an empty result sets neither the error code nor the destination.
  if (!calc.EvaluateToText(expr, result) || result.empty()) return;
  vars_.SetVariable(kErr, "SUCCESS_KANSU");
  if (fields[1] == "!CLIP!")
    ToClipboard(result);
  else
    vars_.SetVariable(fields[1], result);
}

void TextCommands::RunRandomStep(const std::string& param) {
  const std::vector<std::string> fields = vars_.SplitAndExpand(param, ',', -1);
  if (fields.size() < 3) return;
  long long lo = 0, hi = 0;
  if (!text::ParseInt(fields[0], lo) || !text::ParseInt(fields[1], hi)) return;
  // The range the dialog allows; reversed bounds are taken in order.
  constexpr long long kLimit = 999999999;
  lo = std::clamp(lo, -kLimit, kLimit);
  hi = std::clamp(hi, -kLimit, kLimit);
  if (hi < lo) std::swap(lo, hi);
  // hi - lo + 1 is at most 1999999999 after clamping, so it fits the int argument.
  const long long value = lo + player_.Random(static_cast<int>(hi - lo + 1));
  const std::string text = std::to_string(value);
  try {
    if (fields[2] == KS("ﾍﾟｰｽﾄ"))
      keys_.PasteStep(text);
    else if (fields[2] == KS("ｾﾝﾄﾞｷｰ"))
      keys_.SendKeyString(text, KeyIntervalMs());
    else
      ToClipboard(text);
  } catch (...) {
  }
}

void TextCommands::RunSerialStep(const std::string& param, document::ListKind list, bool stepRun) {
  // Outside a single step run, the step acts only in the Repeat list.
  if (!stepRun && list != document::ListKind::Repeat) return;
  const std::vector<std::string> fields = vars_.SplitAndExpand(param, ',', 4);
  std::string text;
  switch (SerialText(fields, player_.State().repetition, text)) {
    case SerialResult::RunOut:
      // A sequence that has run out ends the Repeat list, but not during a single step run.
      if (!stepRun) EndRepeatList();
      return;
    case SerialResult::Invalid:
      return;
    case SerialResult::Text:
      break;
  }
  // An empty destination types the text as keys, with the configured key interval.
  const std::string& dest = Field(fields, 4);
  try {
    if (dest == "!CLIP!")
      ToClipboard(text);
    else if (!dest.empty())
      vars_.SetVariable(dest, text);
    else
      keys_.SendKeyString(text, KeyIntervalMs());
  } catch (...) {
  }
}

void TextCommands::RunDateTimeStep(const std::string& param) {
  const std::vector<std::string> fields = vars_.SplitAndExpand(param, ',', 2);
  const platform::WallTime now = player_.ClockRef().LocalNow();
  double base = 0;
  if (!EncodeDateTime(now, base)) return;
  if (fields.size() >= 4) {
    double given = 0;
    // A date in field 3 replaces the current time when it parses; otherwise now stays the base.
    if (StrToDateTime(fields[3], DateTimeText::DateTime, now, given)) base = given;
  }
  long long minutes = 0;
  if (fields.size() >= 2 && text::ParseInt(fields[1], minutes) && minutes != 0) {
    // Whole minutes move the wall time; a result outside the years
    // 1..9999 gives no text.
    platform::WallTime t;
    // This bound, about 10000 years of minutes, keeps minutes * 60000 far from 64-bit overflow.
    constexpr long long kMaxMinutes = 10000LL * 366 * 24 * 60;
    if (!DecodeDateTime(base, t) || minutes > kMaxMinutes || minutes < -kMaxMinutes) return;
    const platform::WallTime moved = platform::EpochMsToWall(platform::WallToEpochMs(t) + minutes * 60000);
    if (!EncodeDateTime(moved, base)) return;
  }
  // A blank pattern falls back to "yy/mm/dd".
  const std::string pattern = text::Trim(fields[0]).empty() ? std::string("yy/mm/dd") : fields[0];
  const std::string text = FormatDateTime(pattern, base);
  const std::string& dest = Field(fields, 2);
  if (dest == "!CLIP!") {
    ToClipboard(text);
  } else if (dest.size() >= 2 && dest.front() == '$' && dest.back() == '$') {
    vars_.SetVariable(dest, text);
  } else {
    try {
      keys_.PasteText(text, 0, false);
    } catch (...) {
    }
  }
}

}  // namespace kx::data
