// Step conditions: the table of condition codes and the poller that
// evaluates a step's condition at every tick of its own timer until it
// resolves (execute or skip), with the maximum wait, the "!ERROR_CODE!"
// variable and the response-time measurement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/file_match.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/windows.h"
#include "player/player.h"
#include "player/seams.h"

namespace kx::player {

// W waits until something becomes true; E executes if true (skips
// otherwise); S skips if true (executes otherwise).
enum class CondKind { Wait, ExecuteIf, SkipIf };

struct ConditionInfo {
  char code;
  std::string text;  // CP932, as the editor and the log show it
  CondKind kind;
  bool evaluated;    // false: the code waits until the maximum wait
};

// The entry of `code`, or null for a character that is not a condition code.
const ConditionInfo* FindCondition(char code);
// All codes in table order.
const std::vector<ConditionInfo>& ConditionTable();
// The text of `code`; "0" for a character that is not a condition code.
std::string ConditionTextOf(char code);

// File tests of the file conditions (shared with the file steps).
using io::FileExistsWild;
using io::FileSizeWild;
using io::FileStamp;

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

class Conditions : public ConditionPoller {
 public:
  // `windows`, `clipboard` and `system` may be null: conditions that need
  // them then find nothing.
  Conditions(Player& player, platform::Clock& clock, platform::Windows* windows, platform::Clipboard* clipboard,
             platform::System* system);
  ~Conditions() override;

  // --- hooks into the rest of the engine ----------------------------------
  // Sets a user variable ("!ERROR_CODE!").
  std::function<void(const std::string& name, const std::string& value)> setVariable;
  // Whether a user variable is defined (W, X).
  std::function<bool(const std::string& name)> isDefined;
  // The variable pass of the text expansion (re-expansion of 0-3, M, N).
  std::function<std::string(const std::string& text)> expandVariables;
  // Saves a JPEG picture of the screen (the time-out picture); may be unset.
  std::function<void(const std::filesystem::path& file)> saveScreenJpeg;
  // Evaluators that other subsystems provide (colour and image codes),
  // asked for a code that has no evaluator here. It resolves the wait
  // through the Resolve operations (or EndWithMissingFile) and answers
  // whether it knew the code.
  std::function<bool(char code, const std::string& param)> extraEvaluator;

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
  void Evaluate(const std::string& param);
  void PollWindows(char code, const std::string& param);
  void PollFileCreated();
  void StartMeasurement();
  void EndMeasurementSuccess();
  void SetErrorCode(const std::string& value);
  void Log(const std::string& text);
  // Splits "first,rest" at the first comma; without a comma first = "0"
  // (mode) and rest = the expanded text.
  void SplitModeText(const std::string& param, std::string& first, std::string& rest);
  // The compiled pattern of codes 5, 6 and V; null when it does not compile.
  struct CompiledPattern;
  const CompiledPattern* Pattern(const std::string& param);

  Player& player_;
  platform::Clock& clock_;
  platform::Windows* windows_;
  platform::Clipboard* clipboard_;
  platform::System* system_;
  ConditionSettings settings_;

  std::unique_ptr<platform::Timer> pollTimer_;
  std::unique_ptr<platform::Timer> maxWaitTimer_;
  std::unique_ptr<platform::Timer> fileTimer_;

  CurrentStep step_;
  bool condDone_ = true;
  bool errorCodeCleared_ = false;  // "!ERROR_CODE!" was emptied by this wait
  int64_t fileAgeSeen_ = 0;
  bool measuring_ = false;
  int64_t measureStart_ = 0;
  std::vector<std::string> results_;
  // The pattern, compiled once per condition.
  std::unique_ptr<CompiledPattern> pattern_;
  bool patternBad_ = false;
  bool reportedBad_ = false;
};

}  // namespace kx::player
