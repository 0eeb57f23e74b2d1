// The step editor's model, without widgets: a step record split into the
// editor's fields, the exact line the editor writes back, the commit rules
// and their messages, and the items of its command and condition boxes.
// Texts are CP932.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/commands.h"
#include "document/conditions.h"
#include "document/step_record.h"

namespace kx::shell {

struct StepForm {
  int wait = 0;              // 0-9999
  int x = 0, y = 0;          // -999-9999
  std::string tag;           // 6 bytes, kept as loaded when not a box item
  std::string param;         // at most 200 bytes, trimmed
  bool repeatKeys = false;   // Repeat list only
  int stepX = 0, stepY = 0;  // Repeat list only
  std::string comment;
  bool condOn = false;
  char condCode = '0';
  std::string condParam;
  int condMaxWait = 0;
  bool commentedOut = false;
  bool measureOn = false;
  std::string measurePoint;
};

// The fields of line `line` of `list`. Unreadable numbers load as 0, an
// unreadable condition flag as off; outside the Repeat list the
// per-repetition fields are zero and unticked.
StepForm LoadStepForm(std::string_view line, document::ListKind list);

// The line the editor writes: every field rebuilt from the form (outside the
// Repeat list the ten columns after the parameter are spaces).
std::string BuildStepLine(const StepForm& f, document::ListKind list);

// Checks the form before it is written (previous, next, OK). Answers the
// message to show, or "" when the form may be written; the form may change
// (a condition without a parameter is switched off, a CPU load that is not a
// whole number is emptied and switched off). A failed check keeps the
// editor on the step.
struct CommitCheck {
  bool ok = true;
  std::string message;  // CP932; may be set with ok (a correction was made)
};
CommitCheck CheckForCommit(StepForm& f);

// Ticking "response time" with a wait above 0 is refused with this message.
const std::string& MeasureNeedsZeroWaitMessage();

// The command box: mouse actions and command tags in their order, each
// command only when `visible` says its insert item is shown; the Repeat-only
// tags for a Repeat-list step.
std::vector<const document::CommandInfo*> CommandBoxItems(
    document::ListKind list, const std::function<bool(const document::CommandInfo&)>& visible);

// The condition box: the codes in their order, "A" for a Repeat-list step.
std::vector<const document::ConditionInfo*> ConditionBoxItems(document::ListKind list);

// "項目の編集 - 最初の処理の3行目" (line is 0-based).
std::string EditorCaption(document::ListKind list, int line);
// "最初の処理", "繰り返し処理", "最後の処理".
const std::string& ListName(document::ListKind list);
// The messages at the ends of the list.
std::string FirstLineMessage(document::ListKind list);
std::string LastLineMessage(document::ListKind list);

// The response-time box is on only for a condition that waits.
bool ConditionWaits(char code);

}  // namespace kx::shell
