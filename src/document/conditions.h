// The condition table's facts: each code's text, kind and how the step
// editor presents it. Declared once in document/condition_list.h.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "document/condition_list.h"

namespace kx::document {

#define KX_CONDITION_ONE(...) +1
inline constexpr size_t kConditionCount = 0 KX_CONDITIONS(KX_CONDITION_ONE);
#undef KX_CONDITION_ONE

// Wait: waits until it becomes true; ExecuteIf: runs the step if true
// (skips it otherwise); SkipIf: skips the step if true (runs it otherwise).
enum class CondKind : unsigned char { Wait, ExecuteIf, SkipIf };

// What the step editor's "..." button beside the condition parameter opens.
enum class CondAssistant : unsigned char {
  None,
  WindowList,
  FileDialog,
  DateTimeDialog,
  ColorPicker,
  FileSizeDialog,
  ButtonList,
  ImageDialog,
};

struct ConditionInfo {
  char code;
  std::string_view utf8;  // the text in UTF-8
  std::string text;       // CP932, as the editor and the log show it
  CondKind kind;
  std::string_view label;  // the parameter box's label (UTF-8)
  bool paramDisabled;      // the parameter box is not used
  CondAssistant assistant;
  bool maxWait;     // the maximum-wait box is on
  bool exempt;      // no variable pass when the step is parsed
  bool repeatOnly;  // offered for Repeat-list steps only
  bool offered;     // offered in the editor's condition box at all
};

// All codes in the editor's order.
const std::array<ConditionInfo, kConditionCount>& AllConditions();
// The entry of `code`, or null for a character that is not a condition code.
const ConditionInfo* FindCondition(char code);
// The text of `code`; "0" for a character that is not a condition code.
std::string ConditionTextOf(char code);
// The code whose text is `cp932`, or '0' for an unknown text.
char ConditionCodeOfText(std::string_view cp932);
// True when the parse-time variable pass leaves the code's parameter alone.
bool IsExemptCode(char code);

}  // namespace kx::document
