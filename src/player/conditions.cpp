#include "player/conditions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

// GCC 12 reports a false "may be used uninitialized" inside the regex
// compiler's std::function members when building with sanitizers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "text/cp932.h"
#include "windows/window_match.h"

namespace kx::player {

// ---------------------------------------------------------------------------
// The table

namespace {

struct Row {
  char code;
  const char* text;  // UTF-8
  CondKind kind;
  bool evaluated;
};

constexpr CondKind W = CondKind::Wait;
constexpr CondKind E = CondKind::ExecuteIf;
constexpr CondKind S = CondKind::SkipIf;

// Codes whose evaluators belong to the CPU monitor, the dial-up layer, the
// browser and the button search are listed with `evaluated` false until
// those parts connect them. The colour and image codes are evaluated by
// `extraEvaluator`.
const Row kRows[] = {
    {'0', "次のｳｨﾝﾄﾞｳが表示されるまで待機", W, true},
    {'1', "次のｳｨﾝﾄﾞｳが終了されるまで待機", W, true},
    {'2', "次のｳｨﾝﾄﾞｳが表示されていればｽｷｯﾌﾟ", S, true},
    {'3', "次のｳｨﾝﾄﾞｳが終了されていればｽｷｯﾌﾟ", S, true},
    {'4', "次のCPU負荷率を下回るまで待機", W, false},
    {'5', "次の文字列がｸﾘｯﾌﾟﾎﾞｰﾄﾞにあれば実行", E, true},
    {'6', "次の文字列がｸﾘｯﾌﾟﾎﾞｰﾄﾞになければ実行", E, true},
    {'7', "次の指定ﾌｧｲﾙが存在していれば実行", E, true},
    {'8', "次の指定ﾌｧｲﾙが存在していなければ実行", E, true},
    {'9', "次の指定ﾌｧｲﾙが生成されるまで待機", W, true},
    {'A', "繰り返し数が次の回目であれば実行", E, true},
    {'B', "次の日時になるまで待機", W, true},
    {'C', "次の日時であれば実行", E, true},
    {'D', "次のﾛｸﾞｲﾝ名であれば実行", E, true},
    {'E', "次の色が指定座標の色と同じなら実行", E, true},
    {'F', "次の色が指定座標の色と違えば実行", E, true},
    {'G', "次の色が指定座標の色と一致するまで待機", W, true},
    {'H', "次の色が指定座標の色でなくなるまで待機", W, true},
    {'I', "ﾀﾞｲﾔﾙｱｯﾌﾟ接続まで待機", W, false},
    {'J', "ﾀﾞｲﾔﾙｱｯﾌﾟ接続中なら実行", E, false},
    {'K', "ﾀﾞｲﾔﾙｱｯﾌﾟ接続中でなければ実行", E, false},
    {'L', "次の指定ﾌｧｲﾙが更新されるまで待機", W, true},
    {'M', "次のﾌｧｲﾙが指定サイズより大きければ実行", E, true},
    {'N', "次のﾌｧｲﾙが指定サイズより小さければ実行", E, true},
    {'O', "次の文字列がｸﾘｯﾌﾟﾎﾞｰﾄﾞと一致すれば実行", E, true},
    {'P', "次の文字列がｸﾘｯﾌﾟﾎﾞｰﾄﾞと一致しなければ実行", E, true},
    {'Q', "次の2つの文字列が一致したら実行", E, true},
    {'R', "次の2つの文字列が一致しなかったら実行", E, true},
    {'S', "次のURLが表示されるまで待機", W, false},
    {'T', "次のURLが表示されていれば実行", E, false},
    {'U', "次のURLが表示されていなければ実行", E, false},
    {'V', "次の文字列をｸﾘｯﾌﾟﾎﾞｰﾄﾞに取得するまで待機", W, true},
    {'W', "次の変数が定義してあれば実行", E, true},
    {'X', "次の変数が定義してなければ実行", E, true},
    {'Y', "任意のﾎﾞﾀﾝ名が表示されるまで待機", W, false},
    {'Z', "任意のﾎﾞﾀﾝ名が表示されていなければ実行", S, false},
    {'!', "次の画像が認識されるまで待機", W, true},
    {'#', "次の画像が認識されなくなるまで待機", W, true},
};

// Every "!COMMA!" (any letter case) replaced by ",".
std::string ReplaceCommaTokens(const std::string& s) {
  static const char kToken[] = "!COMMA!";
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    bool hit = i + 7 <= s.size();
    for (size_t k = 0; hit && k < 7; ++k)
      hit = std::toupper(static_cast<unsigned char>(s[i + k])) == static_cast<unsigned char>(kToken[k]);
    if (hit) {
      out += ',';
      i += 7;
      continue;
    }
    const size_t n = text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    out.append(s, i, n);
    i += n;
  }
  return out;
}

// Log texts of this poller.
const std::string& kNoErrorLine() { return KS("!ERROR_CODE!=NO_ERROR"); }

}  // namespace

const std::vector<ConditionInfo>& ConditionTable() {
  static const std::vector<ConditionInfo> table = [] {
    std::vector<ConditionInfo> t;
    for (const Row& r : kRows) t.push_back({r.code, text::ToCp932(r.text), r.kind, r.evaluated});
    return t;
  }();
  return table;
}

const ConditionInfo* FindCondition(char code) {
  for (const ConditionInfo& c : ConditionTable())
    if (c.code == code) return &c;
  return nullptr;
}

std::string ConditionTextOf(char code) {
  const ConditionInfo* c = FindCondition(code);
  return c ? c->text : std::string("0");
}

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
      if (text::ParseInt(std::string_view(item).substr(0, item.size() - 1), n) && n > 0 && repetition % n == 0)
        return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// The poller

struct Conditions::CompiledPattern {
  std::regex re;
};

Conditions::Conditions(Player& player, platform::Clock& clock, platform::Windows* windows,
                       platform::Clipboard* clipboard, platform::System* system)
    : player_(player), clock_(clock), windows_(windows), clipboard_(clipboard), system_(system) {
  pollTimer_ = clock_.CreateTimer([this] { Poll(); });
  maxWaitTimer_ = clock_.CreateTimer([this] { MaxWaitExpired(); });
  fileTimer_ = clock_.CreateTimer([this] { PollFileCreated(); });
}

Conditions::~Conditions() = default;

void Conditions::Log(const std::string& text) { player_.WriteLog(text); }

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
  pattern_.reset();
  patternBad_ = false;
  reportedBad_ = false;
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
  // The file-creation check belongs to the wait that started it: a file
  // that appears after the wait has ended must not resume the player.
  fileTimer_->SetEnabled(false);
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
  fileTimer_->SetEnabled(false);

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
  fileTimer_->SetEnabled(false);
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
  std::vector<std::string> all;
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string data = ss.str();
      size_t i = 0;
      std::string cur;
      while (i < data.size()) {
        const char c = data[i++];
        if (c == '\r' || c == '\n') {
          if (c == '\r' && i < data.size() && data[i] == '\n') ++i;
          all.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      if (!cur.empty()) all.push_back(cur);
    }
  }
  all.insert(all.end(), lines.begin(), lines.end());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& l : all) out << l << "\r\n";
}

void Conditions::OnReset() {
  measuring_ = false;
  AppendResults();
}

void Conditions::OnStart() {
  fileAgeSeen_ = 0;
  results_.clear();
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

const Conditions::CompiledPattern* Conditions::Pattern(const std::string& param) {
  if (!pattern_ && !patternBad_) {
    try {
      pattern_ = std::make_unique<CompiledPattern>(CompiledPattern{std::regex(param, std::regex::awk)});
    } catch (const std::regex_error&) {
      patternBad_ = true;
    }
  }
  return pattern_.get();
}

void Conditions::Poll() {
  if (condDone_) {
    pollTimer_->SetEnabled(false);
    return;
  }
  SetErrorCode("");
  Evaluate(step_.condParam);
}

void Conditions::PollWindows(char code, const std::string& param) {
  std::string modeText, spec;
  SplitModeText(param, modeText, spec);
  int mode = 0;
  if (modeText.size() == 1 && modeText[0] >= '0' && modeText[0] <= '9') {
    mode = modeText[0] - '0';
    if (mode >= 6) mode = 0;
  } else {
    // Not a mode: the whole parameter is a title that holds a comma.
    spec = param;
  }
  // A comma inside a title is written "!COMMA!" (the window list writes it so).
  spec = ReplaceCommaTokens(spec);

  bool any = false;
  if (windows_) {
    if (mode == 4 || mode == 5) {
      platform::WindowHandle h = windows::FindByTitleAndClass(*windows_, spec);
      any = h != 0 && (mode == 5 || windows_->IsVisible(h));
    } else {
      for (platform::WindowHandle h : windows_->TopLevelWindows()) {
        if (windows::MatchWindow(*windows_, h, spec, mode)) {
          any = true;
          break;
        }
      }
    }
  }
  switch (code) {
    case '0':
      if (any) ResolveSuccess();
      break;
    case '1':
      if (!any) ResolveSuccess();
      break;
    case '2':
      if (any) {
        EndMeasurementSuccess();
        ResolveSkip();
      } else {
        ResolveExecute();
      }
      break;
    case '3':
      if (any)
        ResolveExecute();
      else
        ResolveSkip();
      break;
    default: break;
  }
}

void Conditions::PollFileCreated() {
  if (condDone_ || !player_.Playing()) {
    fileTimer_->SetEnabled(false);
    return;
  }
  if (!FileExistsWild(step_.condParam)) return;
  EndMeasurementSuccess();
  SetErrorCode("NO_ERROR");
  fileTimer_->SetEnabled(false);
  ResolveExecute();
}

void Conditions::Evaluate(const std::string& param) {
  const char code = step_.condCode;
  auto decide = [this](bool execute) {
    if (execute)
      ResolveExecute();
    else
      ResolveSkip();
  };
  auto reportBad = [this](const std::string& what) {
    if (reportedBad_) return;
    reportedBad_ = true;
    Log(what);
  };
  switch (code) {
    case '0':
    case '1':
    case '2':
    case '3': PollWindows(code, param); return;

    case '5':
    case '6':
    case 'V': {
      std::string clip;
      if (!clipboard_ || !clipboard_->GetText(clip)) {
        if (code == '5') ResolveSkip();
        if (code == '6') ResolveExecute();
        return;
      }
      bool match = false;
      if (const CompiledPattern* pattern = Pattern(param)) {
        try {
          match = std::regex_search(clip, pattern->re);
        } catch (const std::regex_error&) {
          match = false;
        }
      } else {
        reportBad(KS("正規表現指定エラー ") + param);
      }
      if (code == '5') decide(match);
      if (code == '6') decide(!match);
      if (code == 'V' && match) ResolveSuccess();
      return;
    }

    case '7': decide(FileExistsWild(param)); return;
    case '8': decide(!FileExistsWild(param)); return;
    case '9':
      if (!fileTimer_->Enabled()) {
        fileTimer_->SetInterval(1000);
        fileTimer_->SetEnabled(true);
      }
      return;

    case 'A': {
      const PlayerState& st = player_.State();
      if (st.phase != Phase::Repeat || st.stepRun) {
        ResolveSkip();
        return;
      }
      decide(MatchRepetitionList(param, st.repetition + 1));
      return;
    }

    case 'B':
    case 'C': {
      std::optional<bool> m = MatchDateSpec(param, clock_.LocalNow());
      if (!m) reportBad(KS("日時指定エラー ") + param);
      if (code == 'B') {
        if (m.value_or(false)) ResolveSuccess();
      } else {
        decide(m.value_or(false));
      }
      return;
    }

    case 'D': decide(system_ && system_->UserName() == param); return;

    case 'L': {
      const int64_t t = FileStamp(param);
      if ((t == fileAgeSeen_ || fileAgeSeen_ == 0) && t != -1) {
        fileAgeSeen_ = t;
        return;
      }
      fileAgeSeen_ = 0;
      ResolveSuccess();
      return;
    }

    case 'M':
    case 'N': {
      std::string file, sizeText;
      SplitModeText(param, file, sizeText);
      if (text::FindChar(param, ',') == std::string::npos) {
        // The expanded text carries both parts.
        const std::string expanded = sizeText;
        const size_t comma = text::FindChar(expanded, ',');
        if (comma == std::string::npos) {
          ResolveSkip();
          return;
        }
        file = expanded.substr(0, comma);
        sizeText = expanded.substr(comma + 1);
      }
      long long limit;
      std::optional<uintmax_t> size = FileSizeWild(file);
      if (!size || !text::ParseInt(sizeText, limit)) {
        ResolveSkip();
        return;
      }
      const long long s = static_cast<long long>(*size);
      decide(code == 'M' ? s > limit : s < limit);
      return;
    }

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
        if (code == 'Q') Log(KS("文字列指定エラー ") + param);
        ResolveSkip();
        return;
      }
      if (code == 'Q') {
        if (p[0] == p[1]) {
          Log(KS("文字列一致(") + p[0] + "," + p[1] + ")");
          ResolveExecute();
        } else {
          Log(KS("文字列不一致(") + p[0] + "," + p[1] + ")");
          ResolveSkip();
        }
      } else {
        decide(p[0] != p[1]);
      }
      return;
    }

    case 'W': decide(isDefined && isDefined(param)); return;
    case 'X': decide(!(isDefined && isDefined(param))); return;

    default:
      // Evaluated elsewhere, or not at all: then the step waits for its
      // maximum wait.
      if (extraEvaluator) extraEvaluator(code, param);
      return;
  }
}

}  // namespace kx::player
