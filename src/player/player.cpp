/*
 * Plays a macro's three step lists on timers: Begin, then Repeat played Count() times, then End.
 * Each list has its own step timer. ParseStep fills st_.cur, and ScheduleCurrent arms the list's
 * timer with StepInterval plus jitter. OnTick runs that step, counts it and calls AdvanceAfter,
 * which parses and arms the next step or passes to the next list, a link return or Finish. A
 * condition hands the step to poller_ after pausing the timer through PauseToggle. Every visible
 * effect goes through Host, and Stop, Halt and Finish all end in ResetState.
 */
#include "player/player.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <system_error>

#include "text/cp932.h"

namespace kx::player {

using document::ListKind;

namespace {

// A timer counts as running only when it is enabled and its interval is positive. Disarm also
// zeroes the interval, so a disarmed timer stays not running even if it is enabled again.
bool Running(const platform::Timer& t) {
  return t.Enabled() && t.Interval() > 0;
}

// Sets the interval before enabling, so the timer never runs with a stale interval.
void Arm(platform::Timer& t, int ms) {
  t.SetInterval(ms);
  t.SetEnabled(true);
}

void Disarm(platform::Timer& t) {
  t.SetEnabled(false);
  t.SetInterval(0);
}

// Any value outside the three lists maps to Phase::None.
Phase PhaseOf(ListKind k) {
  switch (k) {
    case ListKind::Begin:
      return Phase::Begin;
    case ListKind::Repeat:
      return Phase::Repeat;
    case ListKind::End:
      return Phase::End;
  }
  return Phase::None;
}

const std::string& Percent() {
  return KS("%完了");
}
const std::string& AppSuffix() {
  return KS(" - Kestrix");
}

}  // namespace

Player::Player(document::MacroDocument& doc, platform::Clock& clock, platform::Input& input, Host& host, Logger& logger)
    : doc_(doc), clock_(clock), input_(input), host_(host), logger_(logger) {
  // OnTick casts the slot to ListKind, and ScheduleCurrent casts ListKind back to a slot. kBegin,
  // kRepeat and kEnd must therefore share ListKind's values. kStepRun is routed to OnStepRunTick
  // instead.
  for (int i = 0; i < 4; ++i) {
    stepTimers_[i] = clock_.CreateTimer([this, i] {
      if (i == kStepRun)
        OnStepRunTick();
      else
        OnTick(static_cast<TimerSlot>(i));
    });
    // Every step timer starts disarmed, so nothing fires until Start, PlayFromLine or StepRun arms
    // one.
    Disarm(*stepTimers_[i]);
  }
  // Only the interval is set here; BeginPlayingUi and StepRun enable the counter.
  counter_ = clock_.CreateTimer([this] { OnCounter(); });
  counter_->SetInterval(1000);
  // The close timer disables itself first, so CloseProgram runs once per arming (Finish arms it
  // when closeAtEnd is set).
  closeTimer_ = clock_.CreateTimer([this] {
    closeTimer_->SetEnabled(false);
    host_.CloseProgram();
  });
  closeTimer_->SetInterval(100);
}

Player::~Player() = default;

void Player::Bind(document::CommandId id, CommandHandler handler) {
  Binding& b = bindings_[static_cast<size_t>(id)];
  b.handler = std::move(handler);
  // Clearing the reason lets a later Bind override an earlier DeclareUnavailable.
  b.unavailable.clear();
}

void Player::DeclareUnavailable(document::CommandId id, std::string reason) {
  Binding& b = bindings_[static_cast<size_t>(id)];
  b.handler = nullptr;
  // StateOf and RunAction test only whether the reason is empty, so an empty reason is replaced to
  // keep the command marked unavailable.
  b.unavailable = reason.empty() ? "unavailable" : std::move(reason);
}

// The checks run in a fixed order: a declared reason wins over a handler, and a handler wins over
// the fallbacks by kind and role. An Action or RepeatData command without a handler is Missing.
Player::BindState Player::StateOf(document::CommandId id) const {
  const Binding& b = bindings_[static_cast<size_t>(id)];
  if (!b.unavailable.empty()) return BindState::Unavailable;
  if (b.handler) return BindState::Bound;
  const document::CommandInfo& info = document::Info(id);
  // Mouse tags and "ｷｰOnly" are served by the input actions (the mouse
  // action, and the key string the player types after every such step).
  if (info.kind == document::CommandKind::Mouse || info.typesParam)
    return inputActions_ ? BindState::Bound : BindState::Missing;
  switch (info.role) {
    case document::CommandRole::Jump:
    case document::CommandRole::Link:
      return flow_ ? BindState::Bound : BindState::Missing;
    case document::CommandRole::Label:
    case document::CommandRole::Inert:
      return BindState::NotNeeded;
    case document::CommandRole::Action:
    case document::CommandRole::RepeatData:
      break;
  }
  return BindState::Missing;
}

const std::string& Player::UnavailableReason(document::CommandId id) const {
  return bindings_[static_cast<size_t>(id)].unavailable;
}

// Lists every command in the table that StateOf reports as Missing.
std::vector<document::CommandId> Player::MissingBindings() const {
  std::vector<document::CommandId> out;
  for (const document::CommandInfo& c : document::AllCommands())
    if (StateOf(c.id) == BindState::Missing) out.push_back(c.id);
  return out;
}

void Player::LogUnavailable(const std::string& tag, const std::string& reason) {
  WriteLog(KS("機能'") + tag + KS("'は使用できません(") + text::ToCp932(reason) + ")");
}

// Returns a uniform value in 0..n-1, or 0 when n is zero or negative.
int Player::Random(int n) {
  if (n <= 0) return 0;
  std::uniform_int_distribution<int> d(0, n - 1);
  return d(rng_);
}

int Player::Count() const {
  return doc_.content.Count();
}

// Turns a wait into a timer interval in ms. The wait is in seconds, or in tenths when the tenths
// setting is on, and it is scaled by speedPercent. For example, 39 tenths gives 3900 ms. At speed
// 96 that becomes 390000 / 96 = 4062 remainder 48. r2 is then 96, equal to d, and q is even, so
// the result stays 4062.
int Player::StepInterval(int wait) {
  const auto& s = Settings();
  int w = wait;
  if (s.randomWait) {
    // The result lies in min..max inclusive; for example, min 2 and max 5 draw from 2 to 5. If max
    // is below min, Random gets a count of zero or less and returns 0, so the wait is min. The
    // drawn wait is stored in st_.cur so the counter and a resume use it.
    w = s.randomWaitMin + Random(s.randomWaitMax - s.randomWaitMin + 1);
    st_.cur.wait = w;
  }
  // The product is taken in long long, so a large wait can't overflow before the clamp below.
  long long b = s.tenths ? static_cast<long long>(w) * 100 : static_cast<long long>(w) * 1000;
  if (s.speedPercent != 100 && s.speedPercent > 0) {
    // b × 100 / s rounded half to even, in integers: in floating point a
    // half such as 3900 × 100 / 96 = 4062.5 lands just above or below it.
    const long long n = (b < 0 ? -b : b) * 100, d = s.speedPercent;
    long long q = n / d;
    const long long r2 = n % d * 2;
    if (r2 > d || (r2 == d && q % 2 == 1)) ++q;
    b = b < 0 ? -q : q;
  }
  // An interval of 0 would make Running report the timer as stopped, so the minimum is 10 ms.
  if (b == 0) return 10;
  if (b < 0) return 10;  // a negative remainder (resume after a long pause) fires at once
  if (b > 2147483647LL) b = 2147483647LL;
  return static_cast<int>(b);
}

// Adds 7 and wraps any result above 9 to 0, so from 0 the jitter alternates 7, 0, 7 and so on. The
// jitter is added in ms to each step interval.
void Player::UpdateJitter() {
  st_.jitter += 7;
  if (st_.jitter > 9) st_.jitter = 0;
}

void Player::WriteLog(const std::string& text) {
  // The display name is cached and refreshed only when the document's file name changes, for
  // example when a link loads another macro.
  if (loggedName_.empty() || loggedFile_ != doc_.fileName) {
    loggedFile_ = doc_.fileName;
    loggedName_ = doc_.DisplayName();
  }
  logger_.Write(loggedName_, st_.titlePhase, st_.titleLine, text);
}

// Phase::None has no timer, so this returns null for it.
platform::Timer* Player::TimerOf(Phase p) {
  int slot = SlotOf(p);
  return slot < 0 ? nullptr : stepTimers_[slot].get();
}

int Player::SlotOf(Phase p) const {
  switch (p) {
    case Phase::Begin:
      return kBegin;
    case Phase::Repeat:
      return kRepeat;
    case Phase::End:
      return kEnd;
    case Phase::None:
      return -1;
  }
  return -1;
}

// The step-run timer is included in this check.
bool Player::AnyStepTimerEnabled() const {
  for (const auto& t : stepTimers_)
    if (Running(*t)) return true;
  return false;
}

// Returns the interval of the first running step timer, or -1 when none is running.
int Player::ActiveTimerInterval() const {
  for (const auto& t : stepTimers_)
    if (Running(*t)) return t->Interval();
  return -1;
}

// ---------------------------------------------------------------------------
// Parsing and scheduling

void Player::ParseStep(ListKind list, int index) {
  const auto& lines = ListOf(list);
  // An out-of-range index returns at once and leaves st_.cur unchanged.
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  document::ParsedStep ps = document::ParseStep(lines[static_cast<size_t>(index)], list);
  const auto& v = ps.values;
  CurrentStep& c = st_.cur;
  c.numbersValid = ps.numbersValid;
  c.badField = ps.badField;
  c.wait = v.wait;
  c.x = v.x;
  c.y = v.y;
  c.tag = v.tag;
  c.condOn = v.condOn;
  c.condCode = v.condCode;
  c.condMaxWait = v.condMaxWait;
  c.commentedOut = v.commentedOut;
  bool expanded = true;
  try {
    // Without an expander the raw text is used. The condition text is expanded only when the
    // condition is on.
    c.param = expander_ ? expander_->ExpandParam(v.param, v.tag) : v.param;
    c.condParam = (v.condOn == 1 && expander_) ? expander_->ExpandCondition(v.condParam, v.condCode) : v.condParam;
  } catch (const std::exception& e) {
    // A text past the expansion bound: the step is reported and passed
    // over, as a commented-out one is.
    WriteLog(KS("実行エラー: ") + text::ToCp932(e.what()));
    c.param.clear();
    c.condParam.clear();
    expanded = false;
  }
  // A commented-out step, or one whose text failed to expand, gets wait 0 and no condition. Its
  // tick then comes soon and only consumes the skip flag.
  if (c.commentedOut == 1 || !expanded) {
    st_.skip = true;
    c.wait = 0;
    c.condOn = 0;
  }
  if (list == ListKind::Repeat) {
    c.repeatKeys = v.repeatKeys;
    c.stepX = v.stepX;
    c.stepY = v.stepY;
    // A Repeat step moves by its step offsets once per completed repetition; for example, x 100
    // with stepX 5 on repetition 3 gives 115. The sum is computed in long long and clamped to int.
    c.x = text::ClampToInt(static_cast<long long>(c.x) + static_cast<long long>(c.stepX) * st_.repetition);
    c.y = text::ClampToInt(static_cast<long long>(c.y) + static_cast<long long>(c.stepY) * st_.repetition);
  } else {
    // In the other lists repeatKeys is ',', which is not 'R', so TypeParam types the parameter
    // only once.
    c.repeatKeys = ',';
    c.stepX = c.stepY = 0;
  }
  c.measureOn = v.measureOn;
  c.measurePoint = v.measurePoint;
  if (!c.numbersValid) {
    // Never run a hand-edited line with made-up numbers: it is reported at
    // its tick and passed over at once.
    c.wait = 0;
    c.condOn = 0;
  }
  if (options_.debugMode) {
    host_.SelectLine(list, index);
    // The debug panel shows the list number and the 1-based line.
    host_.SetStatusPanel(1, std::to_string(document::ListNumber(list)) + "," + std::to_string(index + 1));
  }
}

void Player::ScheduleCurrent(ListKind list) {
  int slot = static_cast<int>(list);
  // The slot is the list's ListKind value; the jitter from the last UpdateJitter is added to the
  // step's interval.
  int interval = StepInterval(st_.cur.wait) + st_.jitter;
  Arm(*stepTimers_[slot], interval);
}

// ---------------------------------------------------------------------------
// The tick

void Player::OnTick(TimerSlot slot) {
  const ListKind list = static_cast<ListKind>(slot);
  const auto& lines = ListOf(list);
  // A reference, so changes to it move that list's own position in st_.
  int& index = list == ListKind::Begin ? st_.beginIndex : list == ListKind::Repeat ? st_.repeatIndex : st_.endIndex;

  // A condition: pause this timer and hand over to the poller.
  if (st_.cur.condOn == 1) {
    if (poller_) {
      // PauseToggle disables this timer and saves the list positions. condOn is cleared on st_.cur
      // after the copy is taken, so when the poller resumes, the same step runs its action instead
      // of starting the condition again.
      PauseToggle();
      st_.titlePhase = document::ListNumber(list);
      st_.titleLine = index + 1;
      std::string text = KS("条件判断'") + poller_->ConditionText(st_.cur.condCode) + KS("'を開始");
      if (!st_.cur.measurePoint.empty()) text += "[" + st_.cur.measurePoint + "]";
      WriteLog(text);
      CurrentStep step = st_.cur;
      st_.cur.condOn = 0;
      poller_->Begin(step);
      return;
    }
    st_.cur.condOn = 0;  // no poller: the condition holds
  }

  // An empty list passes to the next phase.
  if (lines.empty()) {
    stepTimers_[slot]->SetEnabled(false);
    // An empty Begin or Repeat list moves on to the next list. An empty End list returns to the
    // linking macro when there is a link stack and flow_, and otherwise finishes.
    if (list == ListKind::Begin) {
      EnterRepeatPhase();
    } else if (list == ListKind::Repeat) {
      EnterEndPhase();
    } else if (!st_.linkStack.empty() && flow_) {
      flow_->ReturnFromLink();
    } else {
      Finish();
    }
    return;
  }

  // The list being played is the phase.
  st_.phase = PhaseOf(list);

  // A skipped step (a commented-out line or a condition that said skip)
  // and a line with bad numbers are passed over.
  if (st_.skip) {
    // The skip flag covers one tick only.
    st_.skip = false;
  } else if (!st_.cur.numbersValid) {
    st_.titlePhase = document::ListNumber(list);
    st_.titleLine = index + 1;
    WriteLog(KS("行の数値が不正なため実行しません(") + st_.cur.badField + ")");
  } else {
    // The step runs: it is logged first.
    st_.titlePhase = document::ListNumber(list);
    st_.titleLine = index + 1;
    WriteLog(KS("機能'") + st_.cur.tag + KS("'を実行"));

    // Links and jumps position the player themselves.
    const std::string& tag = st_.cur.tag;
    // On true, flow_ has already repositioned playback, so this tick counts no progress and arms
    // no timer.
    if (FlowStep(tag)) return;

    // The action.
    st_.jumpedFlag = false;
    const Phase phaseBefore = st_.phase;
    RunAction(list, false);
    // When the action set jumpedFlag and the tag is ImageRecog or ColorSearch, playback has
    // already been repositioned, so this tick stops before advancing.
    if (st_.jumpedFlag && JumpsOnFind(tag)) return;
    if (!playing_) return;  // the action stopped playback
    // The action moved playback to another list (a data step that ran out
    // entered the End list): that list's timer is set, so this tick must
    // not advance its own list and start its timer again.
    if (st_.phase != phaseBefore) return;

    // The pause after the step, then the parameter typed as keys.
    clock_.Sleep(Settings().postStepPause * 10);
    if (!playing_) return;
    TypeParam(list);
    if (!playing_) return;  // stopped while typing (the hotkey, the time limit)
  }

  // Progress, titles and tray.
  st_.elapsed = 0;
  st_.done += 1;
  st_.progress += 1;
  ShowProgress();
  UpdateTitles();

  // The next step of the list, and the next jitter.
  AdvanceAfter(list);
  // The new jitter is taken after AdvanceAfter has scheduled, so it applies to the step after the
  // next one.
  UpdateJitter();
}

bool Player::FlowStep(const std::string& tag) {
  // With no flow_, or with a tag missing from the command table, this returns false and RunAction
  // plays the step.
  if (!flow_) return false;
  const document::CommandInfo* info = document::FindCommand(tag);
  if (!info) return false;
  if (info->role == document::CommandRole::Jump) {
    flow_->Jump(st_.cur.param);
    return true;
  }
  if (info->role == document::CommandRole::Link) {
    flow_->Link(info->id, st_.cur.param);
    return true;
  }
  return false;
}

bool Player::JumpsOnFind(const std::string& tag) {
  return document::Is(tag, document::CommandId::ImageRecog) || document::Is(tag, document::CommandId::ColorSearch);
}

bool Player::PlaysAsMouse(const std::string& tag, bool repeatSemantics) {
  const document::CommandInfo* info = document::FindCommand(tag);
  // A tag missing from the table plays as a mouse step, as does any Mouse command.
  if (!info || info->kind == document::CommandKind::Mouse) return true;
  // The Repeat-only data tags play as mouse steps in the other lists.
  return info->role == document::CommandRole::RepeatData && !repeatSemantics;
}

void Player::RunAction(ListKind list, bool stepRun) {
  CurrentStep& c = st_.cur;
  const bool repeatSemantics = list == ListKind::Repeat || stepRun;
  // The repetition is recomputed from the completed Repeat steps; for example, with 4 lines and
  // repeatDone 9 it is 2, which is the third pass.
  if (list == ListKind::Repeat && !stepRun) {
    int n = static_cast<int>(ListOf(ListKind::Repeat).size());
    if (n > 0) st_.repetition = static_cast<int>(st_.repeatDone / n);
  }
  try {
    const document::CommandInfo* info = document::FindCommand(c.tag);
    if (PlaysAsMouse(c.tag, repeatSemantics)) {
      // Unlisted tags play as a left click does; their availability is the
      // left click's.
      const document::CommandId id =
          info && info->kind == document::CommandKind::Mouse ? info->id : document::CommandId::LeftClick;
      const std::string& reason = UnavailableReason(id);
      if (!reason.empty() || !inputActions_) {
        LogUnavailable(c.tag, reason.empty() ? "no input" : reason);
        return;
      }
      inputActions_->PerformMouseAction(c.tag, c.x, c.y);
      return;
    }
    // info is non-null here, because PlaysAsMouse returns true for a tag missing from the table. A
    // step whose required parameter is empty does nothing and logs nothing.
    if (info->needsParam && c.param.empty()) return;
    const Binding& b = bindings_[static_cast<size_t>(info->id)];
    if (!b.unavailable.empty()) {
      LogUnavailable(c.tag, b.unavailable);
      return;
    }
    // Only a Missing command is logged. NotNeeded commands, and commands served by flow_ or
    // inputActions_, pass silently.
    if (!b.handler) {
      if (StateOf(info->id) == BindState::Missing) LogUnavailable(c.tag, "not bound");
      return;
    }
    StepContext ctx{*this, c, list, stepRun};
    b.handler(ctx);
  } catch (const std::exception& e) {
    WriteLog(KS("実行エラー: ") + text::ToCp932(e.what()));
  } catch (...) {
    WriteLog(KS("実行エラー"));
  }
}

void Player::TypeParam(ListKind list) {
  CurrentStep& c = st_.cur;
  if (c.param.empty()) return;
  const bool repeatSemantics = list == ListKind::Repeat || st_.stepRun;
  // Only tags that type their parameter, or steps that play as mouse, type it.
  if (!document::TypesParam(c.tag) && !PlaysAsMouse(c.tag, repeatSemantics)) return;
  if (!inputActions_) return;
  // With 'R', a Repeat step types its parameter once per pass so far; on repetition 2 it is typed
  // three times. KeepGoing is checked before each time, so the time limit can cut the loop short.
  int times = (list == ListKind::Repeat && !st_.stepRun && c.repeatKeys == 'R') ? st_.repetition + 1 : 1;
  try {
    for (int i = 0; i < times && KeepGoing(); ++i) {
      // "{ENTER!}" sends an Enter message instead of typing the text. The key interval setting is
      // multiplied by 100 before it is passed to TypeKeyString.
      if (c.param == "{ENTER!}")
        inputActions_->SendEnterMessage();
      else
        inputActions_->TypeKeyString(c.param, Settings().keyInterval * 100);
    }
  } catch (const std::exception& e) {
    WriteLog(KS("実行エラー: ") + text::ToCp932(e.what()));
  }
}

void Player::UpdateTitles() {
  // For example, 5 steps done of 20 gives 25. A maximum of zero shows 100.
  const int64_t p = st_.progressMax > 0 ? st_.done * 100 / st_.progressMax : 100;
  std::string head =
      "[" + std::to_string(st_.titlePhase) + "," + std::to_string(st_.titleLine) + "] " + std::to_string(p) + Percent();
  std::string title, panel;
  // In the Repeat list, outside step run, the 1-based pass number is added to the title.
  if (st_.phase == Phase::Repeat && !st_.stepRun) {
    panel = head + "/" + std::to_string(st_.repetition + 1) + KS("回目");
    title = panel + AppSuffix();
  } else {
    panel = head;
    title = head + AppSuffix();
  }
  host_.SetAppTitle(title);
  host_.SetStatusPanel(2, panel);
  host_.SetTrayTip(title);
  // The tray picture follows thirds of the percentage: below 34, below 67, and the rest.
  host_.SetTrayPicture(p < 34 ? TrayPicture::Progress1 : p < 67 ? TrayPicture::Progress2 : TrayPicture::Progress3);
}

void Player::AdvanceAfter(ListKind list) {
  switch (list) {
    case ListKind::Begin: {
      st_.beginIndex += 1;
      if (st_.beginIndex >= static_cast<int>(ListOf(ListKind::Begin).size())) {
        stepTimers_[kBegin]->SetEnabled(false);
        EnterRepeatPhase();
      } else {
        ParseStep(ListKind::Begin, st_.beginIndex);
        ScheduleCurrent(ListKind::Begin);
      }
      break;
    }
    case ListKind::Repeat: {
      const int n = static_cast<int>(ListOf(ListKind::Repeat).size());
      st_.repeatIndex += 1;
      st_.repeatDone += 1;
      // ">=" rather than "==": a count lowered below what is already done
      // must end the list instead of repeating forever.
      if (static_cast<long long>(Count()) * n <= st_.repeatDone) {
        EnterEndPhase();
      } else {
        if (st_.repeatIndex >= n) {
          st_.repeatIndex = 0;
          st_.repetition += 1;
        }
        ParseStep(ListKind::Repeat, st_.repeatIndex);
        ScheduleCurrent(ListKind::Repeat);
      }
      break;
    }
    case ListKind::End: {
      st_.endIndex += 1;
      if (st_.endIndex < static_cast<int>(ListOf(ListKind::End).size())) {
        ParseStep(ListKind::End, st_.endIndex);
        ScheduleCurrent(ListKind::End);
      } else if (!st_.linkStack.empty() && flow_) {
        flow_->ReturnFromLink();
      } else {
        Finish();
      }
      break;
    }
  }
}

void Player::EnterRepeatPhase() {
  // With no Repeat lines the Repeat timer is armed at 10 ms anyway. Its tick takes the empty-list
  // branch of OnTick, which passes on to End.
  if (ListOf(ListKind::Repeat).empty()) {
    st_.phase = Phase::None;
    Arm(*stepTimers_[kRepeat], 10);
    return;
  }
  st_.repeatIndex = 0;
  ParseStep(ListKind::Repeat, 0);
  st_.phase = Phase::Repeat;
  ScheduleCurrent(ListKind::Repeat);
}

void Player::EnterEndPhase() {
  // The Repeat timer is disabled here because AdvanceAfter calls this without stopping it first.
  stepTimers_[kRepeat]->SetEnabled(false);
  // An empty End list still gets a tick in 10 ms; that tick finishes or returns from a link.
  if (ListOf(ListKind::End).empty()) {
    st_.phase = Phase::None;
    Arm(*stepTimers_[kEnd], 10);
    return;
  }
  st_.endIndex = 0;
  ParseStep(ListKind::End, 0);
  st_.phase = Phase::End;
  ScheduleCurrent(ListKind::End);
}

void Player::GoToEndList() {
  // Clearing stepRun is what OnStepRunTick checks after the action, so that tick returns without
  // ending the run.
  if (st_.stepRun) {
    st_.stepRun = false;
    Disarm(*stepTimers_[kStepRun]);
  }
  Disarm(*stepTimers_[kBegin]);
  Disarm(*stepTimers_[kRepeat]);
  if (ListOf(ListKind::End).empty()) {
    st_.phase = Phase::None;
    // An empty End list gets a tick in 100 ms, which finishes or returns from a link.
    Arm(*stepTimers_[kEnd], 100);
    return;
  }
  st_.endIndex = 0;
  ParseStep(ListKind::End, 0);
  st_.phase = Phase::End;
  ScheduleCurrent(ListKind::End);
}

// ---------------------------------------------------------------------------
// Step run

void Player::OnStepRunTick() {
  CurrentStep& c = st_.cur;
  // A condition is handled as in OnTick, but the titles show phase 0 and the step-run line.
  if (c.condOn == 1) {
    if (poller_) {
      PauseToggle();
      st_.titlePhase = 0;
      st_.titleLine = stepRunIndex_ + 1;
      CurrentStep step = c;
      c.condOn = 0;
      poller_->Begin(step);
      return;
    }
    c.condOn = 0;
  }
  if (st_.skip) {
    st_.skip = false;
  } else if (c.numbersValid) {
    st_.titlePhase = 0;
    st_.titleLine = stepRunIndex_ + 1;
    const std::string& tag = c.tag;
    if (FlowStep(tag)) return;
    st_.jumpedFlag = false;
    RunAction(stepRunList_, true);
    if (st_.jumpedFlag && JumpsOnFind(tag)) return;
    if (!playing_) return;
    // The action ended the single-step mode (it sent playback on to the End
    // list).
    if (!st_.stepRun) return;
    clock_.Sleep(Settings().postStepPause * 10);
    if (!playing_) return;
    TypeParam(stepRunList_);
  }
  if (!playing_) return;
  // After its one step, step run ends itself: the bar shows 1 of 1 and the state is reset. Finish
  // is not called, so close-at-end doesn't apply.
  Disarm(*stepTimers_[kStepRun]);
  st_.progress = 1;
  host_.SetProgress(1, 1);
  SetTitleAll(KS("100%完了") + AppSuffix());
  playing_ = false;
  host_.SetPlayingState(false);
  ResetState();
  host_.RestoreMain();
  if (onIdle) onIdle();
}

// ---------------------------------------------------------------------------
// Start, play from a line, step run

void Player::PrepareRun(bool askCount) {
  // The count question.
  if (askCount && Settings().askCount) {
    // dialogOpen makes PauseToggle do nothing, and the start/stop hotkey is suspended while the
    // question is open.
    st_.dialogOpen = true;
    host_.SetStartStopHotkeyEnabled(false);
    std::string text = doc_.content.countText;
    if (host_.AskCount(text)) {
      long long n = 0;
      // An answer is kept and saved only when it parses as an integer of zero or more. A cancel or
      // another kind of answer leaves countText as it was.
      if (text::ParseInt(text, n) && n >= 0) {
        doc_.content.countText = text::Trim(text);
        host_.SaveMacro();
      }
    }
    host_.SetStartStopHotkeyEnabled(true);
    st_.dialogOpen = false;
  }
  // A count of zero or less plays once.
  {
    long long n = 0;
    // "0" or "-3" becomes "1". Text that doesn't parse is left unchanged.
    if (text::ParseInt(doc_.content.countText, n) && n <= 0) doc_.content.countText = "1";
  }
  // The macro's folder becomes the current directory.
  if (!doc_.fileName.empty()) {
    // Relative paths then resolve against the macro's folder. Errors are ignored through ec, and
    // the old directory stays.
    std::error_code ec;
    auto folder = std::filesystem::absolute(doc_.fileName, ec).parent_path();
    if (!ec && !folder.empty()) std::filesystem::current_path(folder, ec);
  }
  // Everything of the last run is reset, a skip that was pending when it
  // stopped included: it belonged to a step of that run.
  st_.beginIndex = st_.repeatIndex = st_.endIndex = 0;
  st_.repeatDone = 0;
  st_.skip = false;
  st_.cur.x = st_.cur.y = st_.cur.wait = 0;
  st_.elapsed = 0;
  st_.cur.condOn = 0;
  st_.cur.condCode = '0';
  st_.cur.condMaxWait = 0;
  if (poller_) poller_->StopPolling();
  st_.jitter = 0;
  st_.done = 0;
  st_.repetition = 0;
  st_.cur.repeatKeys = ',';
  st_.cur.stepX = st_.cur.stepY = 0;
  st_.phase = Phase::None;
  st_.inLink = false;
  // Titles and progress.
  SetTitleAll(KS("0%完了") + AppSuffix());
  host_.SetTrayPicture(TrayPicture::Progress1);
  const auto& c = doc_.content;
  // The total counts every step of the run. For example, Begin 2, Repeat 4 with count 3, and End 1
  // give 15.
  st_.progressMax = static_cast<int64_t>(c.List(ListKind::Repeat).size()) * Count() +
                    static_cast<int64_t>(c.List(ListKind::Begin).size()) +
                    static_cast<int64_t>(c.List(ListKind::End).size());
  st_.progress = 0;
  ShowProgress();
  // The window gets out of the way.
  if (!Settings().noMinimize) host_.MinimizeMain();
  host_.HideAuxWindows();
}

void Player::ShowProgress() {
  // Both figures divided alike until the maximum fits an int.
  const int64_t scale = st_.progressMax / INT_MAX + 1;
  host_.SetProgress(static_cast<int>(std::clamp<int64_t>(st_.progress / scale, 0, INT_MAX)),
                    static_cast<int>(st_.progressMax / scale));
}

bool Player::KeepGoing() {
  // A negative timeLimit_ means no limit. Reaching the limit stops playback here, and callers see
  // false.
  if (playing_ && timeLimit_ >= 0 && clock_.NowMs() >= timeLimit_) Stop();
  return playing_;
}

void Player::BeginPlayingUi() {
  // runNumber_ counts runs started through Start and PlayFromLine; StepRun doesn't call this
  // method.
  ++runNumber_;
  playing_ = true;
  host_.SetPlayingState(true);
  host_.SetAppIconOn(true);
  Arm(*counter_, 1000);
  if (poller_) poller_->OnStart();
}

void Player::Start() {
  // A Start while already playing is ignored. The order matters: save, reset through PrepareRun,
  // let expander_ and flow_ start, then arm the first step.
  if (playing_) return;
  if (options_.autoSave) host_.SaveMacro();
  PrepareRun();
  if (expander_) expander_->OnStart();
  if (flow_) flow_->OnStart();
  // The alert message.
  const auto& s = Settings();
  if (s.alertOn && !host_.AlertWindowExists()) host_.StartAlert(s.alertPosition, s.alertOnTop, s.alertText);
  // The first Begin step.
  if (!ListOf(ListKind::Begin).empty()) {
    ParseStep(ListKind::Begin, 0);
    st_.phase = Phase::Begin;
  }
  // The Begin timer is armed even when the Begin list is empty. PrepareRun left the wait at 0, so
  // the first tick comes after 10 ms plus jitter and passes on to Repeat.
  Arm(*stepTimers_[kBegin], StepInterval(st_.cur.wait) + st_.jitter);
  UpdateJitter();
  // Playing.
  BeginPlayingUi();
}

void Player::PlayFromLine(ListKind list, int index, int repetition, bool askCount) {
  const auto& lines = ListOf(list);
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  // repetition is 1-based; values below 1 mean the first pass.
  if (repetition < 1) repetition = 1;
  // A continuation inside a run (jumps, links) takes over from the halted one.
  PrepareRun(askCount);
  if (flow_) flow_->OnStart();
  const int64_t b = static_cast<int64_t>(ListOf(ListKind::Begin).size());
  const int64_t r = static_cast<int64_t>(ListOf(ListKind::Repeat).size());
  int64_t preceding = 0;
  switch (list) {
    case ListKind::Begin:
      preceding = index;
      st_.beginIndex = index;
      break;
    case ListKind::Repeat:
      st_.repeatIndex = index;
      // For example, with 2 Begin lines and 4 Repeat lines, line index 1 on pass 3 gives
      // repeatDone 9 and 11 preceding steps.
      st_.repeatDone = r * (repetition - 1) + index;
      st_.repetition = repetition - 1;
      preceding = b + st_.repeatDone;
      break;
    case ListKind::End:
      preceding = b + r * Count() + index;
      st_.endIndex = index;
      break;
  }
  // done and progress start at the preceding count, so the percentage and bar continue from that
  // point.
  st_.done = preceding;
  st_.progress = preceding;
  ShowProgress();
  ParseStep(list, index);
  st_.phase = PhaseOf(list);
  ScheduleCurrent(list);
  BeginPlayingUi();
}

void Player::StepRun(ListKind list, int index) {
  if (playing_) return;
  const auto& lines = ListOf(list);
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  // StepRun makes the same reset as PrepareRun, with no count question and no change of folder.
  // Its progress maximum is 1.
  st_.beginIndex = st_.repeatIndex = st_.endIndex = 0;
  st_.repeatDone = 0;
  st_.skip = false;
  st_.cur = CurrentStep{};
  st_.elapsed = 0;
  if (poller_) poller_->StopPolling();
  st_.jitter = 0;
  st_.done = 0;
  st_.repetition = 0;
  st_.phase = Phase::None;
  st_.inLink = false;
  st_.progressMax = 1;
  st_.progress = 0;
  host_.SetProgress(0, 1);
  SetTitleAll(KS("0%完了") + AppSuffix());
  if (!Settings().noMinimize) host_.MinimizeMain();
  host_.HideAuxWindows();
  stepRunList_ = list;
  stepRunIndex_ = index;
  ParseStep(list, index);
  st_.stepRun = true;
  Arm(*stepTimers_[kStepRun], StepInterval(st_.cur.wait) + st_.jitter);
  playing_ = true;
  host_.SetPlayingState(true);
  Arm(*counter_, 1000);
}

// ---------------------------------------------------------------------------
// Pause, stop, halt, finish

void Player::PauseToggle(bool fromButton) {
  // Pausing is ignored when not playing or while the count question is open. With no phase and no
  // step run there is no slot, and nothing happens.
  if (!playing_ || st_.dialogOpen) return;
  int slot = st_.stepRun ? static_cast<int>(kStepRun) : SlotOf(st_.phase);
  if (slot < 0) return;
  platform::Timer& t = *stepTimers_[slot];
  // On pause, the list positions are saved, and on resume they are put back. Anything a condition
  // changed in the meantime is then undone.
  if (Running(t) && !st_.paused[slot]) {
    t.SetEnabled(false);
    counter_->SetEnabled(false);
    st_.savedBeginIndex = st_.beginIndex;
    st_.savedRepeatIndex = st_.repeatIndex;
    st_.savedRepeatDone = st_.repeatDone;
    st_.savedEndIndex = st_.endIndex;
    host_.SetAppIconOn(false);
    st_.paused[slot] = true;
    host_.SetPausedUi(true);
  } else if (st_.paused[slot] && !Running(t)) {
    switch (slot) {
      case kBegin:
        st_.beginIndex = st_.savedBeginIndex;
        break;
      case kRepeat:
        st_.repeatIndex = st_.savedRepeatIndex;
        st_.repeatDone = st_.savedRepeatDone;
        break;
      case kEnd:
        st_.endIndex = st_.savedEndIndex;
        break;
      default:
        break;
    }
    host_.SetAppIconOn(true);
    int interval;
    // A fast resume, asked for by a condition rather than by the button, uses a short fixed
    // interval per slot.
    if (st_.resumeFast && !fromButton) {
      interval = slot == kStepRun ? 11 : slot == kBegin ? 12 : slot == kRepeat ? 13 : 14;
      // The fast resume belongs to the condition that asked for it; a later
      // pause and resume by the user waits out the rest of the step again.
      st_.resumeFast = false;
    } else if (fromButton) {
      // The button resumes with the seconds left plus 2, in ms. For example, wait 10 with 4
      // seconds elapsed gives 8000 ms. A negative remainder fires after 10 ms.
      long long ms = (static_cast<long long>(st_.cur.wait) - st_.elapsed + 2) * 1000;
      interval = ms > 0 ? static_cast<int>(std::min<long long>(ms, 2147483647LL)) : 10;
    } else {
      // Other resumes go through StepInterval, which applies the tenths and speed settings and
      // gives 10 ms for a negative remainder.
      interval = StepInterval(st_.cur.wait - st_.elapsed + 2);
    }
    Arm(*counter_, 1000);
    Arm(t, interval);
    if (poller_) poller_->StopPolling();
    st_.paused[slot] = false;
    host_.SetPausedUi(false);
  }
}

void Player::ReleaseMouseAndModifiers() {
  // Releases the left button, Shift and Control, so none stays held after playback ends.
  input_.MouseEvent(platform::kMouseLeftUp, 0, 0, 0);
  input_.KeyEvent(platform::kVkShift, 0, platform::kKeyUp);
  input_.KeyEvent(platform::kVkControl, 0, platform::kKeyUp);
}

void Player::SetTitleAll(const std::string& title) {
  host_.SetAppTitle(title);
  host_.SetTrayTip(title);
}

void Player::ResetState() {
  if (poller_) {
    poller_->OnReset();
    poller_->StopPolling();
  }
  counter_->SetEnabled(false);
  st_.savedBeginIndex = st_.savedRepeatIndex = st_.savedRepeatDone = st_.savedEndIndex = 0;
  for (bool& p : st_.paused) p = false;
  st_.beginIndex = st_.repeatIndex = st_.endIndex = 0;
  st_.phase = Phase::None;
  st_.stepRun = false;
  st_.skip = false;
  st_.dialogOpen = false;
  st_.cur.condOn = 0;
  st_.cur.condCode = '0';
  st_.cur.condMaxWait = 0;
  st_.resumeFast = false;
  // The caption replaces the progress title. The logger is flushed so the lines gathered on a
  // virtual clock reach the file.
  const std::string caption = doc_.Caption();
  host_.SetCaption(caption);
  host_.SetAppTitle(caption);
  host_.SetStatusPanel(2, "");
  logger_.Flush();
  // Inside a link this callback is not called.
  if (!st_.inLink && onResetOutsideLink) onResetOutsideLink();
}

void Player::StopImpl(bool keepLinks) {
  // If any slot is paused, PauseToggle is called once. It resumes the slot of the current phase or
  // of step run, restoring positions and the pause UI, before all timers are disarmed.
  for (int i = 0; i < 4; ++i) {
    if (st_.paused[i]) {
      PauseToggle();
      break;
    }
  }
  if (poller_) poller_->StopPolling();
  if (onStopMeasurements) onStopMeasurements();
  for (auto& t : stepTimers_) Disarm(*t);
  ReleaseMouseAndModifiers();
  playing_ = false;
  host_.SetPlayingState(false);
  ResetState();
  host_.SetTrayPicture(TrayPicture::Progress3);
  host_.SetAppTitle(KS("100%完了") + AppSuffix());
  const std::string caption = doc_.Caption();
  host_.SetAppTitle(caption);
  host_.SetTrayTip(caption);
  st_.done = 0;
  st_.progress = 0;
  ShowProgress();
  host_.SetTrayPicture(TrayPicture::Idle);
  // Halt keeps the link stack and Stop clears it.
  if (!keepLinks) st_.linkStack.clear();
  // Inside a link the window is not restored and the alert stays open.
  if (!st_.inLink) {
    host_.RestoreMain();
    host_.CloseAlert();
  }
}

void Player::Stop() {
  StopImpl(false);
  // onIdle runs only outside a link; Halt never calls it.
  if (!st_.inLink && onIdle) onIdle();
}

void Player::Halt() {
  StopImpl(true);
}

void Player::Finish() {
  Disarm(*stepTimers_[kEnd]);
  st_.phase = Phase::None;
  ReleaseMouseAndModifiers();
  playing_ = false;
  host_.SetPlayingState(false);
  ResetState();
  host_.RestoreMain();
  host_.CloseAlert();
  host_.SetAppTitle(KS("100%完了") + AppSuffix());
  const std::string caption = doc_.Caption();
  host_.SetAppTitle(caption);
  host_.SetTrayTip(caption);
  st_.progress = 0;
  ShowProgress();
  host_.SetTrayPicture(TrayPicture::Idle);
  // The close comes 100 ms later from the close timer, after this tick has returned.
  if (Settings().closeAtEnd) Arm(*closeTimer_, 100);
  if (onIdle) onIdle();
}

// ---------------------------------------------------------------------------
// The one-second counter

void Player::OnCounter() {
  // Shows the wait still left in the caption once a second. In tenths mode the elapsed seconds
  // count as 10 each; for example, wait 35 after 2 seconds shows 15, and a negative value shows
  // "0". In seconds mode a negative remainder is shown only with random wait; otherwise the
  // caption is left as it is.
  const int w = st_.cur.wait;
  const std::string name = doc_.DisplayName();
  if (Settings().tenths) {
    int d = w - st_.elapsed * 10;
    std::string text =
        (d < 0 ? std::string("0") : std::to_string(d)) + "/" + std::to_string(w) + KS("(/10秒) - ") + name;
    host_.SetCaption(text);
  } else {
    int d = w - st_.elapsed;
    if (d >= 0 || Settings().randomWait)
      host_.SetCaption(std::to_string(d) + "/" + std::to_string(w) + KS("(秒) - ") + name);
  }
  st_.elapsed += 1;
}

}  // namespace kx::player
