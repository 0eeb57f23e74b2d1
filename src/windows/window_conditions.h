// The window conditions 0-3: wait for a window to appear or to end, skip
// the step when one is shown or has ended. The parameter is a window spec,
// optionally with a mode ("mode,text"); a comma inside a title is written
// "!COMMA!".
#pragma once

#include <string>

#include "platform/windows.h"
#include "player/conditions.h"

namespace kx::windows {

class WindowConditions : public player::ConditionEvaluator {
 public:
  // `windows` may be null (no window manager): no window is ever found.
  explicit WindowConditions(platform::Windows* windows) : w_(windows) {}
  void Attach(player::Conditions& poller) { poller.RegisterEvaluator("0123", this); }
  void Evaluate(player::Conditions& poller, char code, const std::string& param) override;

 private:
  platform::Windows* w_;
};

// Every "!COMMA!" (any letter case) replaced by ",".
std::string ReplaceCommaTokens(const std::string& s);

}  // namespace kx::windows
