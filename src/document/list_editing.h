// The editing commands of the three step lists, on plain lines and row
// numbers (0-based, ascending selections), without widgets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::document {

using Lines = std::vector<std::string>;

// "KSXDATA>": the marker that starts every copied step on the clipboard.
inline constexpr std::string_view kClipMarker = "KSXDATA>";

// Where the selection goes after a command: the row to select (-1 none)
// and the 1-based line number for the position panel (0 clears it).
struct EditResult {
  int select = -1;
  int position = 0;
};

// True when `clip` holds copied steps.
bool HoldsSteps(std::string_view clip);

// The clipboard text of the selected rows: bottom-most first, one
// marker + record per line, CR LF between lines, no trailing line end.
std::string CopyText(const Lines& list, const std::vector<int>& selected);

// Deletes the selected rows bottom to top (cut and delete).
EditResult DeleteRows(Lines& list, const std::vector<int>& selected);

// Inserts the steps of a clipboard text: without a selection they are
// appended last line first; with one, each line in clipboard order goes
// directly below the last selected row. Either way the list order of the
// copied steps comes back.
EditResult PasteSteps(Lines& list, const std::vector<int>& selected, std::string_view clip);

// Comments the selected rows out (`on`) or back in.
void CommentOut(Lines& list, const std::vector<int>& selected, bool on);

// Writes `comment` into the comment field of the selected rows.
void SetComments(Lines& list, const std::vector<int>& selected, std::string_view comment);

// True when the line's commented-out flag is "1".
bool IsCommentedOut(std::string_view line);

// Moves (or with `copy` duplicates) row `from` onto row `target`; returns
// the row of the moved or new line.
int DropRow(Lines& list, int from, int target, bool copy);

}  // namespace kx::document
