// Steps made by hand with the pointer window: a step at the window's point,
// where it goes in the list, the coordinates of existing lines rewritten or
// read, and the window's wait counter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/list_editing.h"

namespace kx::input {

// The length of a line made by hand: the Begin list's layout cut after the
// condition's maximum wait.
inline constexpr size_t kManualLineLength = 645;

// The line of a manual step: for a mouse tag `wait`, `x` and `y`, for every
// other tag "0000,0000,0000"; then the 6-byte tag, an empty parameter and
// comment and no condition (645 bytes).
std::string ManualStepLine(const std::string& tag6, int wait, int x, int y);

// Inserts a manual step after the only selected row, or appends it when no
// row or several rows are selected. The answer selects the new line.
document::EditResult InsertManualLine(document::Lines& list, const std::vector<int>& selected, std::string line);

// The line with X and Y (columns 6-9 and 11-14) replaced by `x` and `y` and
// every other byte kept; padded with blanks to 645 bytes when shorter.
std::string WithCoordinates(std::string_view line, int x, int y);

// X and Y of a line; false when either field is not a number.
bool LinePoint(std::string_view line, int& x, int& y);

// The counter of the pointer window, 0 to 99.
inline constexpr int kMaxPointerWait = 99;
// The counter after a wheel turn over the window: one notch away from the
// user (+120) adds 1, towards the user (-120) takes 1 away, within 0..99;
// any other amount changes nothing.
int CounterAfterWheel(int counter, int delta);
// The counter after one second of the automatic interval timer: 100
// starts again at 0.
int CounterAfterSecond(int counter);

}  // namespace kx::input
