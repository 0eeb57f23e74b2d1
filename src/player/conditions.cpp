#include "player/conditions.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "io/files.h"
#include "text/cp932.h"

namespace kx::player {

namespace {

// Log texts of this poller.
const std::string& kNoErrorLine() {
  return KS("!ERROR_CODE!=NO_ERROR");
}

}  // namespace

// ---------------------------------------------------------------------------
// Date specs and repetition lists

std::optional<bool> MatchDateSpec(const std::string& spec, const platform::WallTime& now) {
  std::vector<std::string> p = text::Split(spec, ',');
  if (p.size() != 6) return std::nullopt;
  static const char* const kDays[] = {"日", "月", "火", "水", "木", "金", "土"};
  auto num = [](const std::string& part, int value) { return part == "n" || part == std::to_string(value); };
  const bool weekday =
      p[3] == "n" || text::Find(p[3], text::ToCp932(kDays[((now.weekday % 7) + 7) % 7])) != std::string::npos;
  return num(p[0], now.year) && num(p[1], now.month) && num(p[2], now.day) && weekday && num(p[4], now.hour) &&
         num(p[5], now.minute);
}

bool MatchRepetitionList(const std::string& list, int repetition) {
  for (const std::string& item : text::Split(list, '|')) {
    if (item == std::to_string(repetition)) return true;
    if (item == KS("奇数") && repetition % 2 != 0) return true;
    if (item == KS("偶数") && repetition % 2 == 0) return true;
    if (item.size() >= 2 && (item.back() == 'n' || item.back() == 'N')) {
      long long n;
      // Multiples of -n are those of n; 0 never matches.
      if (text::ParseInt(std::string_view(item).substr(0, item.size() - 1), n) && n != 0 && repetition % n == 0)
        return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// The poller

// The codes the player answers itself.
class Conditions::Basic : public ConditionEvaluator {
 public:
  Basic(platform::Clock& clock, platform::Clipboard* clipboard, platform::System* system)
      : clock_(clock), clipboard_(clipboard), system_(system) {}
  void Evaluate(Conditions& poller, char code, const std::string& param) override;
  void EndWait() override {
    pattern_.reset();
    patternBad_ = false;
  }

 private:
  // The compiled pattern of codes 5, 6 and V; null when it does not compile.
  const re2::RE2* Pattern(const std::string& param);

  platform::Clock& clock_;
  platform::Clipboard* clipboard_;
  platform::System* system_;
  // The pattern, compiled once per wait.
  std::unique_ptr<re2::RE2> pattern_;
  bool patternBad_ = false;
};

// Y waits for a button; Z skips while one is shown. Z's secondary time-out
// (the condition's maximum wait, started by the first poll of a Z wait)
// marks the next Z poll that finds no button as timed out; it lives for the
// run, as a later Z wait may be the one it cuts short.
class Conditions::Buttons : public ConditionEvaluator {
 public:
  explicit Buttons(Conditions& poller) {
    timer_ = poller.clock_.CreateTimer([this] {
      timeout_ = true;
      running_ = false;
      timer_->SetEnabled(false);
    });
  }
  void Evaluate(Conditions& poller, char code, const std::string& param) override {
    const bool found = poller.buttonExists && poller.buttonExists(param);
    if (code == 'Y') {
      if (found) poller.ResolveSuccess();
      return;
    }
    const long long maxWait = poller.Step().condMaxWait;
    if (maxWait > 0 && !running_ && !timeout_) {
      timer_->SetInterval(static_cast<int>(std::min<long long>(maxWait * 1000LL, 2147483647LL)));
      timer_->SetEnabled(true);
      running_ = true;
    }
    if (found) {
      timer_->SetEnabled(false);
      running_ = false;
      poller.SetErrorCode("NO_ERROR");
      poller.Log(kNoErrorLine());
      timeout_ = false;
      poller.ResolveSkip();
    } else if (timeout_) {
      poller.SetErrorCode("ERROR_TIMEOUT");
      poller.Log(KS("!ERROR_CODE!=ERROR_TIMEOUT"));
      timeout_ = false;
      poller.ResolveSkip();
    } else {
      poller.ResolveExecute();
    }
  }
  // A new run starts without a time-out left over from the last one.
  void OnStart() override {
    timer_->SetEnabled(false);
    running_ = false;
    timeout_ = false;
  }

 private:
  std::unique_ptr<platform::Timer> timer_;
  bool running_ = false;
  bool timeout_ = false;  // ButtonTimeout
};

Conditions::Conditions(Player& player, platform::Clock& clock, platform::Clipboard* clipboard, platform::System* system)
    : player_(player), clock_(clock), basic_(std::make_unique<Basic>(clock, clipboard, system)) {
  pollTimer_ = clock_.CreateTimer([this] { Poll(); });
  maxWaitTimer_ = clock_.CreateTimer([this] { MaxWaitExpired(); });
  RegisterEvaluator("56VOPQRABCDWX", basic_.get());
  buttons_ = std::make_unique<Buttons>(*this);
  RegisterEvaluator("YZ", buttons_.get());
}

void Conditions::RegisterEvaluator(std::string_view codes, ConditionEvaluator* evaluator) {
  for (char c : codes) evaluators_[static_cast<unsigned char>(c) & 0x7F] = evaluator;
}

ConditionEvaluator* Conditions::EvaluatorOf(char code) const {
  const auto i = static_cast<unsigned char>(code);
  return i < evaluators_.size() ? evaluators_[i] : nullptr;
}

void Conditions::EndWaitOfEvaluators() {
  ConditionEvaluator* last = nullptr;
  for (ConditionEvaluator* e : evaluators_) {
    if (!e || e == last) continue;
    e->EndWait();
    last = e;
  }
}

void Conditions::ReportOnce(const std::string& text) {
  if (reportedBad_) return;
  reportedBad_ = true;
  Log(text);
}

Conditions::~Conditions() = default;

void Conditions::Log(const std::string& text) {
  player_.WriteLog(text);
}

void Conditions::SetErrorCode(const std::string& value) {
  // During a wait only the poller sets the variable: clearing it again at
  // every poll would change nothing.
  if (value.empty() && errorCodeCleared_) return;
  errorCodeCleared_ = value.empty();
  if (setVariable) setVariable("!ERROR_CODE!", value);
}

void Conditions::StartMeasurement() {
  measuring_ = true;
  measureStart_ = clock_.NowMs();
}

void Conditions::EndMeasurementSuccess() {
  if (!measuring_) return;
  measuring_ = false;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(clock_.NowMs() - measureStart_) / 1000.0);
  results_.push_back(step_.measurePoint + " 100 " + buf);
}

void Conditions::BeginCondition(const CurrentStep& step) {
  step_ = step;
  condDone_ = false;
  errorCodeCleared_ = false;
  reportedBad_ = false;
  EndWaitOfEvaluators();
  int interval = player_.Settings().condPollMs;
  if (interval <= 0) interval = 10;
  pollTimer_->SetEnabled(false);
  pollTimer_->SetInterval(interval);
  pollTimer_->SetEnabled(true);
  maxWaitTimer_->SetEnabled(false);
  if (step_.condMaxWait >= 1) {
    maxWaitTimer_->SetInterval(static_cast<int>(std::min<long long>(step_.condMaxWait * 1000LL, 2147483647LL)));
    maxWaitTimer_->SetEnabled(true);
  }
  if (step_.measureOn == 1) StartMeasurement();
}

void Conditions::StopPolling() {
  pollTimer_->SetEnabled(false);
  maxWaitTimer_->SetEnabled(false);
  // What an evaluator keeps for a wait belongs to that wait (a file that
  // appears after it has ended must not resume the player).
  EndWaitOfEvaluators();
}

void Conditions::ResolveExecute() {
  pollTimer_->SetEnabled(false);
  condDone_ = true;
  player_.State().resumeFast = true;
  player_.PauseToggle();
}

void Conditions::ResolveSkip() {
  player_.State().skip = true;
  ResolveExecute();
}

void Conditions::ResolveSuccess() {
  EndMeasurementSuccess();
  SetErrorCode("NO_ERROR");
  Log(kNoErrorLine());
  ResolveExecute();
}

void Conditions::MaxWaitExpired() {
  const auto& st = player_.State();
  const bool waiting = std::any_of(std::begin(st.paused), std::end(st.paused), [](bool p) { return p; });
  if (!waiting || condDone_) {
    maxWaitTimer_->SetEnabled(false);
    return;
  }
  if (measuring_) {
    measuring_ = false;
    results_.push_back(step_.measurePoint + " 0 " +
                       (settings_.timeoutValue != 0 ? std::to_string(step_.condMaxWait) : std::string("timeout")));
  }
  pollTimer_->SetEnabled(false);
  condDone_ = true;
  player_.State().resumeFast = true;
  player_.PauseToggle();
  maxWaitTimer_->SetEnabled(false);
  EndWaitOfEvaluators();

  SetErrorCode("ERROR_TIMEOUT");
  const platform::WallTime now = clock_.LocalNow();
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d-%02d-%02d.jpg", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  Log(KS("!ERROR_CODE!=ERROR_TIMEOUT ") + name);
  std::error_code ec;
  if (saveScreenJpeg && !settings_.logPictureFolder.empty() &&
      std::filesystem::is_directory(settings_.logPictureFolder, ec))
    saveScreenJpeg(settings_.logPictureFolder / name);
}

void Conditions::EndWithMissingFile(const std::string& path) {
  if (condDone_) return;
  if (measuring_) {
    measuring_ = false;
    results_.push_back(step_.measurePoint + " 0 " +
                       (settings_.timeoutValue != 0 ? std::to_string(step_.condMaxWait) : std::string("timeout")));
  }
  pollTimer_->SetEnabled(false);
  maxWaitTimer_->SetEnabled(false);
  EndWaitOfEvaluators();
  condDone_ = true;
  player_.State().resumeFast = true;
  player_.PauseToggle();
  SetErrorCode("ERROR_FILE_NOT_FOUND");
  Log(KS("!ERROR_CODE!=ERROR_FILE_NOT_FOUND ") + path);
}

void Conditions::AppendResults() {
  if (results_.empty()) return;
  std::vector<std::string> lines = std::move(results_);
  results_.clear();
  if (settings_.resultsFolder.empty()) return;
  const std::filesystem::path file = settings_.resultsFolder / text::ToUtf8(settings_.resultsFileName);
  // The file's lines, then the new ones, written back whole. A file that is
  // there but cannot be read is left alone (writing it back would drop its
  // lines), and the new file replaces the old one only once it is all on
  // the disk.
  std::string data;
  if (io::ReadAll(file, data) == io::ReadResult::Failed) return;
  std::string all;
  all.reserve(data.size() + 2 + lines.size() * 32);
  std::string cur;
  for (size_t i = 0; i < data.size();) {
    const char c = data[i++];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i < data.size() && data[i] == '\n') ++i;
      all.append(cur).append("\r\n");
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) all.append(cur).append("\r\n");
  for (const std::string& l : lines) all.append(l).append("\r\n");
  io::ReplaceFile(file, all);
}

void Conditions::OnReset() {
  measuring_ = false;
  AppendResults();
}

void Conditions::OnStart() {
  results_.clear();
  ConditionEvaluator* last = nullptr;
  for (ConditionEvaluator* e : evaluators_) {
    if (!e || e == last) continue;
    e->OnStart();
    last = e;
  }
}

void Conditions::SplitModeText(const std::string& param, std::string& first, std::string& rest) {
  const size_t comma = text::FindChar(param, ',');
  if (comma != std::string::npos) {
    first = param.substr(0, comma);
    rest = param.substr(comma + 1);
  } else {
    first = "0";
    rest = expandVariables ? expandVariables(param) : param;
  }
}

void Conditions::Poll() {
  if (condDone_) {
    pollTimer_->SetEnabled(false);
    return;
  }
  SetErrorCode("");
  Evaluate(step_.condParam);
}

void Conditions::Evaluate(const std::string& param) {
  // A code without an evaluator waits for its maximum wait.
  if (ConditionEvaluator* e = EvaluatorOf(step_.condCode)) e->Evaluate(*this, step_.condCode, param);
}

// Patterns are POSIX extended expressions as awk reads them (with the
// escapes \t, \n and the like, and \d \w \s \b besides), matched on the
// UTF-8 form of the texts, so "." is one character. The engine's time is
// linear in the text and it never recurses: no pattern a user types can
// hang or crash playback.
const re2::RE2* Conditions::Basic::Pattern(const std::string& param) {
  if (!pattern_ && !patternBad_) {
    re2::RE2::Options o;
    o.set_posix_syntax(true);
    o.set_perl_classes(true);
    o.set_word_boundary(true);
    o.set_log_errors(false);
    o.set_max_mem(64 << 20);
    auto re = std::make_unique<re2::RE2>(text::ToUtf8(param), o);
    if (re->ok())
      pattern_ = std::move(re);
    else
      patternBad_ = true;
  }
  return pattern_.get();
}

void Conditions::Basic::Evaluate(Conditions& poller, char code, const std::string& param) {
  auto decide = [&poller](bool execute) {
    if (execute)
      poller.ResolveExecute();
    else
      poller.ResolveSkip();
  };
  switch (code) {
    case '5':
    case '6':
    case 'V': {
      std::string clip;
      if (!clipboard_ || !clipboard_->GetText(clip)) {
        if (code == '5') poller.ResolveSkip();
        if (code == '6') poller.ResolveExecute();
        return;
      }
      bool match = false;
      if (const re2::RE2* pattern = Pattern(param)) {
        match = re2::RE2::PartialMatch(text::ToUtf8(clip), *pattern);
      } else {
        poller.ReportOnce(KS("正規表現指定エラー ") + param);
      }
      if (code == '5') decide(match);
      if (code == '6') decide(!match);
      if (code == 'V' && match) poller.ResolveSuccess();
      return;
    }

    case 'A': {
      const PlayerState& st = poller.PlayerRef().State();
      if (st.phase != Phase::Repeat || st.stepRun) {
        poller.ResolveSkip();
        return;
      }
      decide(MatchRepetitionList(param, st.repetition + 1));
      return;
    }

    case 'B':
    case 'C': {
      std::optional<bool> m = MatchDateSpec(param, clock_.LocalNow());
      if (!m) poller.ReportOnce(KS("日時指定エラー ") + param);
      if (code == 'B') {
        if (m.value_or(false)) poller.ResolveSuccess();
      } else {
        decide(m.value_or(false));
      }
      return;
    }

    case 'D':
      decide(system_ && system_->UserName() == param);
      return;

    case 'O':
    case 'P': {
      std::string clip;
      if (!clipboard_ || !clipboard_->GetText(clip)) {
        decide(code == 'P');
        return;
      }
      decide(code == 'O' ? clip == param : clip != param);
      return;
    }

    case 'Q':
    case 'R': {
      std::vector<std::string> p = text::Split(param, ',');
      if (p.size() != 2) {
        if (code == 'Q') poller.Log(KS("文字列指定エラー ") + param);
        poller.ResolveSkip();
        return;
      }
      if (code == 'Q') {
        if (p[0] == p[1]) {
          poller.Log(KS("文字列一致(") + p[0] + "," + p[1] + ")");
          poller.ResolveExecute();
        } else {
          poller.Log(KS("文字列不一致(") + p[0] + "," + p[1] + ")");
          poller.ResolveSkip();
        }
      } else {
        decide(p[0] != p[1]);
      }
      return;
    }

    case 'W':
      decide(poller.isDefined && poller.isDefined(param));
      return;
    case 'X':
      decide(!(poller.isDefined && poller.isDefined(param)));
      return;

    default:
      return;
  }
}

}  // namespace kx::player
