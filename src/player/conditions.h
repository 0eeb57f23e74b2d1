// Step conditions: the poller that evaluates a step's condition at every
// tick of its own timer until it resolves (execute or skip), with the
// maximum wait, the "!ERROR_CODE!" variable and the response-time
// measurement. Each code's test is an evaluator registered by the
// subsystem that owns what it looks at.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/conditions.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "player/player.h"
#include "player/seams.h"

namespace kx::player {

using document::ConditionInfo;
using document::ConditionTextOf;
using document::CondKind;
using document::FindCondition;

// Date spec year,month,day,weekdays,hour,minute against `now`; nullopt
// when the date spec does not have six parts.
std::optional<bool> MatchDateSpec(const std::string& spec, const platform::WallTime& now);
// Repetition list ("|"-separated items) against the 1-based repetition.
bool MatchRepetitionList(const std::string& list, int repetition);

// Where the results and the time-out pictures go (settings of the program).
struct ConditionSettings {
  std::filesystem::path resultsFolder;           // "DirKestrix"
  std::string resultsFileName = "kxresult.csv";  // "FNameKestrix" (CP932)
  std::filesystem::path logPictureFolder;        // "DirLogPicture"; empty: none
  int timeoutValue = 0;                          // "TimeoutVal"
};

class Conditions;

// The test of one or more condition codes, registered with the poller by
// the subsystem that owns what it looks at.
class ConditionEvaluator {
 public:
  virtual ~ConditionEvaluator() = default;
  // One poll of condition `code` with its expanded parameter: resolves the
  // wait through the poller (ResolveExecute, ResolveSkip, ResolveSuccess,
  // EndWithMissingFile) or leaves it waiting.
  virtual void Evaluate(Conditions& poller, char code, const std::string& param) = 0;
  // The wait has ended (resolved, timed out or stopped).
  virtual void EndWait() {}
  // Playback starts.
  virtual void OnStart() {}
};

class Conditions : public ConditionPoller {
 public:
  // `clipboard` and `system` may be null: conditions that need them then
  // find nothing.
  Conditions(Player& player, platform::Clock& clock, platform::Clipboard* clipboard, platform::System* system);
  ~Conditions() override;

  // --- hooks into the rest of the engine ----------------------------------
  // Sets a user variable ("!ERROR_CODE!").
  std::function<void(const std::string& name, const std::string& value)> setVariable;
  // Whether a user variable is defined (W, X).
  std::function<bool(const std::string& name)> isDefined;
  // The variable pass of the text expansion (re-expansion of 0-3, M, N).
  std::function<std::string(const std::string& text)> expandVariables;
  // The button search of conditions Y and Z (a button spec); may be unset:
  // no button is ever found.
  std::function<bool(const std::string& spec)> buttonExists;
  // Saves a JPEG picture of the screen (the time-out picture); may be unset.
  std::function<void(const std::filesystem::path& file)> saveScreenJpeg;
  // Registers the evaluator of every code in `codes` (it outlives the
  // poller's use of it). A code without one waits for its maximum wait.
  void RegisterEvaluator(std::string_view codes, ConditionEvaluator* evaluator);
  ConditionEvaluator* EvaluatorOf(char code) const;

  ConditionSettings& Settings() { return settings_; }

  // --- ConditionPoller ------------------------------------------------------
  std::string ConditionText(char code) override { return ConditionTextOf(code); }
  void Begin(const CurrentStep& step) override { BeginCondition(step); }
  void StopPolling() override;
  void OnReset() override;
  void OnStart() override;

  void BeginCondition(const CurrentStep& step);
  void ResolveExecute();
  void ResolveSkip();
  void ResolveSuccess();
  void MaxWaitExpired();
  // A measured wait that ends here ends successfully (a skip-if condition
  // that holds).
  void EndMeasurementSuccess();
  void SetErrorCode(const std::string& value);
  // Logs a malformed parameter once per wait.
  void ReportOnce(const std::string& text);
  // Splits "first,rest" at the first comma; without a comma first = "0"
  // (mode) and rest = the expanded text.
  void SplitModeText(const std::string& param, std::string& first, std::string& rest);
  // The step whose condition is being waited for.
  const CurrentStep& Step() const { return step_; }
  Player& PlayerRef() { return player_; }
  platform::Clock& ClockRef() { return clock_; }
  // The condition's file is missing: the wait ends once, the step runs,
  // "!ERROR_CODE!" = "ERROR_FILE_NOT_FOUND" and the log names the path.
  void EndWithMissingFile(const std::string& path);
  // Appends the results to the results file and empties the list.
  void AppendResults();

  bool CondDone() const { return condDone_; }
  const std::vector<std::string>& Results() const { return results_; }
  // One poll of the current condition (the poller timer's handler).
  void Poll();

 private:
  class Basic;
  class Buttons;
  void Evaluate(const std::string& param);
  void EndWaitOfEvaluators();
  void StartMeasurement();
  void Log(const std::string& text);

  Player& player_;
  platform::Clock& clock_;
  ConditionSettings settings_;

  std::unique_ptr<platform::Timer> pollTimer_;
  std::unique_ptr<platform::Timer> maxWaitTimer_;

  CurrentStep step_;
  bool condDone_ = true;
  bool errorCodeCleared_ = false;  // "!ERROR_CODE!" was emptied by this wait
  bool measuring_ = false;
  int64_t measureStart_ = 0;
  std::vector<std::string> results_;
  bool reportedBad_ = false;
  std::array<ConditionEvaluator*, 128> evaluators_{};
  // The codes the player answers itself: clipboard texts and patterns, two
  // texts, repetitions, dates, the login name and variables.
  std::unique_ptr<Basic> basic_;
  // Y and Z, with Z's secondary time-out.
  std::unique_ptr<Buttons> buttons_;
};

}  // namespace kx::player
