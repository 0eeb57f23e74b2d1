// The step record: one fixed-column CP932 line per macro step.
//
// Columns are 1-based byte positions. A full line is 850 bytes; shorter lines
// (written by the recorder) are valid and read every missing field as empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::document {

enum class ListKind { Begin = 0, Repeat = 1, End = 2 };

// 1 Begin, 2 Repeat, 3 End: the numbers used in titles, logs and jumps.
inline int ListNumber(ListKind k) {
  return static_cast<int>(k) + 1;
}

// Column layout of a full line.
inline constexpr size_t kLineLength = 850;
inline constexpr size_t kColWait = 1, kColPosX = 6, kColPosY = 11, kColTag = 16, kColParam = 23;
inline constexpr size_t kColLayout = 224, kColStepX = 225, kColStepY = 230;
inline constexpr size_t kColComment = 235, kColCondOn = 437, kColCondCode = 439;
inline constexpr size_t kColCondParam = 441, kColCondMaxWait = 642, kColCommentedOut = 646;
inline constexpr size_t kColMeasureOn = 648, kColMeasurePoint = 650;
inline constexpr size_t kTagWidth = 6, kTextWidth = 200;

// The values of one step.
struct StepValues {
  int wait = 0;
  int x = 0;
  int y = 0;
  std::string tag;        // 6 bytes as stored
  std::string param;      // trailing spaces removed
  char repeatKeys = ',';  // 'R' = on (Repeat list only)
  int stepX = 0;          // Repeat list only
  int stepY = 0;          // Repeat list only
  std::string comment;    // trimmed
  int condOn = 0;         // 1 = the step has a condition
  char condCode = '0';
  std::string condParam;  // trailing spaces removed
  int condMaxWait = 0;    // seconds, 0 = no limit
  int commentedOut = 0;
  int measureOn = 0;
  std::string measurePoint;  // trimmed

  bool operator==(const StepValues&) const = default;
};

// Result of ParseStep. `numbersValid` is false when Wait, X or Y is not a
// decimal number (a hand-edited line); such a step must not be run.
struct ParsedStep {
  StepValues values;
  bool numbersValid = true;
  // Which of the three number fields failed, for the report ("Wait", "X", "Y").
  std::string badField;
};

ParsedStep ParseStep(std::string_view line, ListKind list);
std::string ComposeStep(const StepValues& v, ListKind list);
std::string SetCommentedOut(std::string_view line, bool on);
std::string SetComment(std::string_view line, std::string_view text);

// Four characters: 0007, 0042, -005, 9999.
std::string FormatField4(int value);
// Text padded with spaces to 201 bytes; 201 bytes or more stay as they are.
std::string PadText201(std::string_view text);

// How a line is drawn in its list.
enum class LineColor { Black, Red, Silver };
LineColor LineColorOf(std::string_view line);

}  // namespace kx::document
