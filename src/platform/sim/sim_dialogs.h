// The boxes of a simulated run: the scenario answers them, in order.
//
//   "dialogs": [ {"button": "ok" | "abort" | "close", "after": ms, "text": "typed"} ]
//
// A box takes `after` virtual milliseconds (the clock moves on as under a
// modal box); an input box answers "ok" with `text`, anything else is Cancel.
// A message box whose auto-close comes first is auto-closed. A box with no
// answer left waits for its auto-close, else for the run's time limit.
// Trace: {"op":"dialog","kind":"message"|"input",...,"result":...}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/trace.h"

namespace kx::sim {

struct SimDialogAnswer {
  std::string button = "ok";  // "ok", "abort", "close"
  int after = 0;
  std::string text;  // UTF-8
};

std::vector<SimDialogAnswer> ParseSimDialogs(const nlohmann::json& j);

class SimDialogs : public platform::Dialogs {
 public:
  SimDialogs(std::vector<SimDialogAnswer> answers, SimClock& clock, Trace& trace)
      : answers_(std::move(answers)), clock_(clock), trace_(trace) {}
  platform::BoxResult ShowMessage(const platform::MessageBoxRequest& r) override;
  std::optional<std::string> AskText(const std::string& title, const std::string& prompt) override;

 private:
  const SimDialogAnswer* Next();
  // Waits out a box without an answer: until `limitMs` (0: the time limit).
  void WaitUnanswered(int limitMs);

  std::vector<SimDialogAnswer> answers_;
  size_t next_ = 0;
  SimClock& clock_;
  Trace& trace_;
};

}  // namespace kx::sim
