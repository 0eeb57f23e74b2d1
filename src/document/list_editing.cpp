/*
 * Implements the step-list editing commands on plain string rows, using step_record helpers for
 * the comment fields. Copy writes the selected rows bottom-most first, and paste reverses that
 * order again, so a copy and paste keeps the rows in list order. Selections are walked bottom to
 * top, so an erase never shifts a row still to be visited. Row numbers outside the list are
 * skipped.
 */
#include "document/list_editing.h"

#include <algorithm>
#include <iterator>

#include "document/step_record.h"
#include "text/lines.h"

namespace kx::document {

bool HoldsSteps(std::string_view clip) {
  return clip.substr(0, kClipMarker.size()) == kClipMarker;
}

std::string CopyText(const Lines& list, const std::vector<int>& selected) {
  std::string out;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    if (*it < 0 || *it >= static_cast<int>(list.size())) continue;
    if (!out.empty()) out += "\r\n";
    out += kClipMarker;
    out += list[*it];
  }
  return out;
}

EditResult DeleteRows(Lines& list, const std::vector<int>& selected) {
  EditResult r;
  int top = -1;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    if (*it < 0 || *it >= static_cast<int>(list.size())) continue;
    list.erase(list.begin() + *it);
    // After the loop, top holds the smallest valid selected row.
    top = *it;
  }
  if (top < 0) return r;
  // If a row moved up into top's place, select it; otherwise select the row above. For example,
  // deleting rows {3,4} of 5 leaves 3 rows, so row 2 is selected and the position shows 3. An
  // emptied list selects nothing.
  if (top < static_cast<int>(list.size())) {
    r.select = top;
    r.position = top + 1;
  } else if (top > 0) {
    r.select = top - 1;
    r.position = top;
  }
  return r;
}

EditResult PasteSteps(Lines& list, const std::vector<int>& selected, std::string_view clip) {
  // Lines at CR LF, bare CR or bare LF (a break at the end adds no line);
  // every line loses its marker. A bare CR must not stay inside a step: the
  // file would read it as two.
  Lines lines;
  for (std::string_view line : text::SplitLines(clip))
    lines.emplace_back(line.size() > kClipMarker.size() ? line.substr(kClipMarker.size()) : std::string_view{});
  EditResult r;
  if (selected.empty()) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) list.push_back(*it);
    r.select = static_cast<int>(list.size()) - 1;
  } else {
    // The clamp sends a selection past the end to the end of the list: with 3 rows and selection
    // {5}, below is 3.
    int below = std::min(selected.back(), static_cast<int>(list.size()) - 1) + 1;
    // The clipboard holds the bottom-most line first: one insert of the
    // reversed lines gives the list order.
    list.insert(list.begin() + below, std::make_move_iterator(lines.rbegin()), std::make_move_iterator(lines.rend()));
    r.select = below;
  }
  if (r.select < 0 && !list.empty()) r.select = 0;
  // This gives 0, which clears the panel, when nothing is selected.
  r.position = r.select + 1;
  return r;
}

bool IsCommentedOut(std::string_view line) {
  // kColCommentedOut is a 1-based column, hence the -1.
  return line.size() >= document::kColCommentedOut && line[document::kColCommentedOut - 1] == '1';
}

void CommentOut(Lines& list, const std::vector<int>& selected, bool on) {
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    if (*it >= 0 && *it < static_cast<int>(list.size())) list[*it] = document::SetCommentedOut(list[*it], on);
}

void SetComments(Lines& list, const std::vector<int>& selected, std::string_view comment) {
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    if (*it >= 0 && *it < static_cast<int>(list.size())) list[*it] = document::SetComment(list[*it], comment);
}

int DropRow(Lines& list, int from, int target, bool copy) {
  const int n = static_cast<int>(list.size());
  if (from < 0 || from >= n) return -1;
  // A target outside the list means the last row.
  if (target < 0 || target >= n) target = n - 1;
  std::string line = list[from];
  if (copy) {
    // Dropped below its source, a copy goes after the target row: from 1 onto 3 inserts at 4.
    int at = target > from ? target + 1 : target;
    list.insert(list.begin() + at, line);
    return at;
  }
  list.erase(list.begin() + from);
  // After the erase, target is still a valid insert position, so from 1 onto 3 puts the line at
  // row 3, below the row that was target.
  list.insert(list.begin() + target, line);
  return target;
}

}  // namespace kx::document
