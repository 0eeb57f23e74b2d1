// The text and number steps: "Ｔ処理" (quote, enclose or reflow the selected
// text of the active application), "関　数" (evaluate an expression),
// "乱　数" (random number), "連　番"/"変　数" (serial number) and "日　時"
// (formatted date and time). See docs/text-commands.md.
//
// All texts are CP932 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "input/key_string.h"
#include "platform/clipboard.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::data {

// ---- Text transformations of "Ｔ処理" --------------------------------------

// The characters that never begin a row, the ones that never end a row and
// the punctuation that may hang beyond the row width.
const std::string& NoBeginChars();
const std::string& NoEndChars();
const std::string& HangingChars();

// Every line of `text` (CR LF line ends) with `mark` in front, joined by
// CR LF without a line end after the last line.
std::string QuoteLines(std::string_view text, std::string_view mark);

// Removes the line breaks (CR LF) of `text` except: pairs of consecutive
// breaks when `keepParagraphs`, a break followed by a character of
// `noJoinBefore`, and a break preceded by a character of `noJoinAfter`.
std::string JoinLines(std::string_view text, bool keepParagraphs, std::string_view noJoinBefore,
                      std::string_view noJoinAfter);

// Wraps `text` (CR LF line ends) into rows of at most `width` bytes (at
// least 2) with the wrap rules: a line break always ends a row, the
// no-begin characters never begin a row and the no-end characters never end
// one, the hanging punctuation and blanks may hang beyond the width, and a
// run of ASCII letters and digits is kept whole when it fits on a row of its
// own (a longer one is cut at the width).
std::vector<std::string> WrapRows(std::string_view text, int width);

// The "整形" result of the step's fields (field 2 width, 3 join, 4 keep
// paragraphs, 5 and 6 the two character sets, 7 the row prefix).
std::string Reflow(std::string_view text, const std::vector<std::string>& fields);

// The result of the "Ｔ処理" step for its fields and the selection: enclose
// (the selection byte for byte), quote or reflow (its lines at CR LF; an
// empty selection gives nothing); empty for an unknown operation.
std::string TransformSelection(const std::vector<std::string>& fields, std::string_view selection);

// ---- Serial numbers ---------------------------------------------------------

enum class SerialResult { Text, RunOut, Invalid };

// The serial-number text of the "連　番" fields for repetition n (0-based).
// RunOut when a count down goes below zero.
SerialResult SerialText(const std::vector<std::string>& fields, int n, std::string& out);

// ---- The steps ----------------------------------------------------------------

class TextCommands {
 public:
  // `clipboard` may be null: clipboard destinations then receive nothing
  // and "Ｔ処理" does nothing.
  TextCommands(player::Player& player, player::Variables& vars, input::KeyStringEngine& keys,
               platform::Clipboard* clipboard);

  // Registers "Ｔ処理", "関　数", "乱　数", "連　番", "変　数" and "日　時".
  void Attach(player::Player& player);

  void RunTextStep(const std::string& param);
  void RunFunctionStep(const std::string& param);
  void RunRandomStep(const std::string& param);
  // `list` and `stepRun`: nothing happens in the Begin and End lists.
  void RunSerialStep(const std::string& param, document::ListKind list, bool stepRun);
  void RunDateTimeStep(const std::string& param);

  // How long "Ｔ処理" waits for the copied selection to reach the
  // clipboard, and how often it looks.
  static constexpr int kCopyWaitMs = 500;
  static constexpr int kCopyPollMs = 25;

 private:
  void ToClipboard(const std::string& text);
  // The data has run out in the Repeat list: play the End list next.
  void EndRepeatList();
  int KeyIntervalMs() const;

  player::Player& player_;
  player::Variables& vars_;
  input::KeyStringEngine& keys_;
  platform::Clipboard* clipboard_;
};

}  // namespace kx::data
