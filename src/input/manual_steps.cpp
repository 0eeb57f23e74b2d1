/*
 * Builds and edits the lines made by hand from the pointer window. ManualStepLine composes a
 * Begin-list line and cuts it to kManualLineLength, and InsertManualLine places such a line in a
 * list. WithCoordinates and LinePoint write and read the X and Y fields of any line. The two
 * counter functions step the window's wait counter within 0 to 99.
 */
#include "input/manual_steps.h"

#include <algorithm>

#include "document/commands.h"
#include "document/step_record.h"
#include "text/cp932.h"

namespace kx::input {

std::string ManualStepLine(const std::string& tag6, int wait, int x, int y) {
  document::StepValues v;
  v.tag = tag6;
  const document::CommandInfo* c = document::FindCommand(tag6);
  // A tag FindCommand does not know, or one that is not a mouse tag, keeps the StepValues defaults
  // for wait, X and Y.
  if (c && c->kind == document::CommandKind::Mouse) {
    v.wait = wait;
    v.x = x;
    v.y = y;
  }
  v.condOn = 0;
  v.condCode = '0';
  v.condMaxWait = 0;
  return document::ComposeStep(v, document::ListKind::Begin).substr(0, kManualLineLength);
}

document::EditResult InsertManualLine(document::Lines& list, const std::vector<int>& selected, std::string line) {
  int row = static_cast<int>(list.size());
  // With one row selected the line goes after it, clamped to the list: row 4 of 10 inserts at 5,
  // and a row 12 of 10 appends at 10.
  if (selected.size() == 1) row = std::clamp(selected[0] + 1, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + row, std::move(line));
  return document::EditResult{row, row + 1};
}

std::string WithCoordinates(std::string_view line, int x, int y) {
  // A line too short to hold the fields gets blanks up to them, so that the
  // new X and Y land in their columns.
  std::string old(line);
  // Padding to kColPosY + 3 keeps the substr after Y valid for any input, even an empty one.
  if (old.size() < document::kColPosY + 3) old.resize(document::kColPosY + 3, ' ');
  std::string out = old.substr(0, document::kColPosX - 1);
  out += document::FormatField4(x);
  out += ',';
  out += document::FormatField4(y);
  out += old.substr(document::kColPosY + 3);
  if (out.size() < kManualLineLength) out.resize(kManualLineLength, ' ');
  return out;
}

bool LinePoint(std::string_view line, int& x, int& y) {
  long long px = 0, py = 0;
  if (!text::ParseInt(text::Cols(line, document::kColPosX, 4), px)) return false;
  if (!text::ParseInt(text::Cols(line, document::kColPosY, 4), py)) return false;
  // x and y are written only after both fields parse, so on false they keep their old values.
  x = static_cast<int>(px);
  y = static_cast<int>(py);
  return true;
}

int CounterAfterWheel(int counter, int delta) {
  // At 99 a further notch away stays 99, and at 0 a further notch towards the user stays 0. A
  // delta of 240 from two notches at once changes nothing.
  if (delta == 120) return std::min(counter + 1, kMaxPointerWait);
  if (delta == -120) return std::max(counter - 1, 0);
  return counter;
}

int CounterAfterSecond(int counter) {
  const int next = counter + 1;
  // 98 becomes 99, and 99 wraps to 0.
  return next > kMaxPointerWait ? 0 : next;
}

}  // namespace kx::input
