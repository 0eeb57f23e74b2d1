// The player: plays the Begin list once, the Repeat list Count times and the
// End list once, one step per timer tick.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/commands.h"
#include "document/macro_file.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "player/host.h"
#include "player/log.h"
#include "player/player_state.h"
#include "player/seams.h"

namespace kx::player {

struct PlayerOptions {
  bool debugMode = false;   // "ﾃﾞﾊﾞｯｸﾞﾓｰﾄﾞで再生"
  bool autoSave = false;    // save the macro before each Start
  bool leftHanded = false;  // swap left and right buttons
  bool backup = false;
};

class Player {
 public:
  Player(document::MacroDocument& doc, platform::Clock& clock, platform::Input& input, Host& host, Logger& logger);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // --- seams -------------------------------------------------------------
  void SetExpander(Expander* e) { expander_ = e; }
  void SetConditionPoller(ConditionPoller* p) { poller_ = p; }
  void SetFlowControl(FlowControl* f) { flow_ = f; }
  void SetInputActions(InputActions* a) { inputActions_ = a; }
  // Binds the action of a command.
  void Bind(document::CommandId id, CommandHandler handler);
  // Declares that a command cannot run here (not built, or the platform
  // capability it needs is missing): playing it logs one line with the
  // reason and playback goes on. Binding it later lifts the declaration.
  void DeclareUnavailable(document::CommandId id, std::string reason);
  enum class BindState { Bound, Unavailable, NotNeeded, Missing };
  // Mouse tags are served by the input actions, jumps and links by the flow
  // control, labels and inert tags need nothing.
  BindState StateOf(document::CommandId id) const;
  const std::string& UnavailableReason(document::CommandId id) const;
  // The commands that would play as nothing without saying why (a test
  // keeps this empty for every platform the factory builds).
  std::vector<document::CommandId> MissingBindings() const;
  void SeedRandom(uint32_t seed) { rng_.seed(seed); }

  // --- commands ------------------------------------------------------------
  void Start();
  // Plays from line `index` (0-based) of `list`; `repetition` (1-based)
  // applies to the Repeat list. `askCount` false skips the count question
  // (jumps and link returns continue without it).
  void PlayFromLine(document::ListKind list, int index, int repetition = 1, bool askCount = true);
  void StepRun(document::ListKind list, int index);
  // `fromButton`: the pause button resumes with the remaining seconds
  // without the speed and tenths rules.
  void PauseToggle(bool fromButton = false);
  void Stop();

  // --- services for actions -------------------------------------------------
  void EnterEndPhase();
  // An action sends playback to the End list at once (a message box's
  // [中止]): the single-step mode ends, the Begin and Repeat timers stop, and
  // the End list starts (its timer set to 100 ms when it is empty).
  void GoToEndList();
  void WriteLog(const std::string& text);
  // Stops every step timer like Stop but keeps the link stack (jumps, links).
  void Halt();
  // Finishes the run (End done with an empty link stack).
  void Finish();
  int Random(int n);  // uniform in [0, n)
  int StepInterval(int wait);
  int Count() const;

  PlayerState& State() { return st_; }
  const PlayerState& State() const { return st_; }
  document::MacroDocument& Doc() { return doc_; }
  const document::MacroSettings& Settings() const { return doc_.content.settings; }
  PlayerOptions& Options() { return options_; }
  platform::Clock& ClockRef() { return clock_; }
  platform::Input& InputRef() { return input_; }
  Host& HostRef() { return host_; }
  // True while Stop is enabled (a run or step run is in progress).
  bool Playing() const { return playing_; }
  // The run's time limit on the player's clock (-1: none). Long actions
  // (typing a step's keys many times, waiting for a page or a line) ask
  // KeepGoing between their rounds: past the limit it stops playback.
  void SetTimeLimit(int64_t atMs) { timeLimit_ = atMs; }
  bool KeepGoing();
  // Counts the runs started: an action that paused playback resumes it only
  // if the same run is still playing.
  uint64_t RunNumber() const { return runNumber_; }
  bool AnyStepTimerEnabled() const;
  // Milliseconds until the active step timer fires next (-1 when none).
  int ActiveTimerInterval() const;

  // Sets the current step from line `index` of `list` (the parse that every
  // scheduling place does).
  void ParseStep(document::ListKind list, int index);
  // Arms the timer of `list` with the current step's interval + jitter.
  void ScheduleCurrent(document::ListKind list);

  // Called when playback has ended (finish, stop, end of a step run).
  std::function<void()> onIdle;
  // Called by reset when no link is in progress (releases open workbooks).
  std::function<void()> onResetOutsideLink;
  // Called by Stop to end running measurements (CPU monitor).
  std::function<void()> onStopMeasurements;

 private:
  enum TimerSlot { kBegin = 0, kRepeat = 1, kEnd = 2, kStepRun = 3 };

  void OnTick(TimerSlot slot);
  void OnStepRunTick();
  void OnCounter();
  void EnterRepeatPhase();
  void AdvanceAfter(document::ListKind list);
  void UpdateTitles();
  void UpdateJitter();
  void ReleaseMouseAndModifiers();
  void ResetState();
  void StopImpl(bool keepLinks);
  void RunAction(document::ListKind list, bool stepRun);
  // Hands a jump or link step to the flow control; false for other steps.
  bool FlowStep(const std::string& tag);
  // Image recognition and colour search may jump when they find something.
  static bool JumpsOnFind(const std::string& tag);
  static bool PlaysAsMouse(const std::string& tag, bool repeatSemantics);
  void TypeParam(document::ListKind list);
  // What Start and PlayFromLine share: the count question, the reset, titles
  // and progress, the window out of the way.
  void PrepareRun(bool askCount = true);
  void BeginPlayingUi();
  void SetTitleAll(const std::string& title);
  // The progress bar in the host's int range.
  void ShowProgress();
  platform::Timer* TimerOf(Phase p);
  int SlotOf(Phase p) const;
  const std::vector<std::string>& ListOf(document::ListKind k) const { return doc_.content.List(k); }

  document::MacroDocument& doc_;
  platform::Clock& clock_;
  platform::Input& input_;
  Host& host_;
  Logger& logger_;
  // The macro's name in the log, kept for the file it was made from.
  std::filesystem::path loggedFile_;
  std::string loggedName_;
  PlayerOptions options_;
  PlayerState st_;
  int64_t timeLimit_ = -1;
  uint64_t runNumber_ = 0;
  bool playing_ = false;
  document::ListKind stepRunList_ = document::ListKind::Begin;
  int stepRunIndex_ = 0;

  std::array<std::unique_ptr<platform::Timer>, 4> stepTimers_;
  std::unique_ptr<platform::Timer> counter_;
  std::unique_ptr<platform::Timer> closeTimer_;

  Expander* expander_ = nullptr;
  ConditionPoller* poller_ = nullptr;
  FlowControl* flow_ = nullptr;
  InputActions* inputActions_ = nullptr;
  struct Binding {
    CommandHandler handler;
    std::string unavailable;  // the reason, when declared unavailable
  };
  std::array<Binding, document::kCommandCount> bindings_;
  // Logs that a step could not run, with the reason.
  void LogUnavailable(const std::string& tag, const std::string& reason);
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace kx::player
