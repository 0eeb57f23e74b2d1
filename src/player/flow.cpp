#include "player/flow.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <system_error>

#include "document/commands.h"
#include "document/macro_file.h"
#include "io/file_match.h"
#include "player/player.h"
#include "player/variables.h"
#include "text/cp932.h"

namespace kx::player {

using document::ListKind;

namespace {

ListKind KindOf(int listNumber) {
  return static_cast<ListKind>(listNumber - 1);
}

// A repetition number worked out from a stored step count, in the int range.
int RepetitionOf(int64_t n) {
  return static_cast<int>(std::clamp<int64_t>(n, 1, INT_MAX));
}

int LineCount(Player& p, ListKind k) {
  return static_cast<int>(p.Doc().content.List(k).size());
}

bool ParseStrict(std::string_view s, int& out) {
  long long v = 0;
  if (!text::ParseInt(s, v) || v < -2147483647LL || v > 2147483647LL) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseStrict(std::string_view s, int64_t& out) {
  long long v = 0;
  if (!text::ParseInt(s, v)) return false;
  out = v;
  return true;
}

}  // namespace

std::string FormatLinkReturn(const LinkReturn& r) {
  return r.file.string() + "," + std::to_string(r.phase) + "," + std::to_string(r.index) + "," +
         std::to_string(r.count);
}

bool ParseLinkReturn(const std::string& entry, LinkReturn& out) {
  // The three numbers are the last three fields; the file is the rest.
  size_t c3 = entry.rfind(',');
  if (c3 == std::string::npos || c3 == 0) return false;
  size_t c2 = entry.rfind(',', c3 - 1);
  if (c2 == std::string::npos || c2 == 0) return false;
  size_t c1 = entry.rfind(',', c2 - 1);
  if (c1 == std::string::npos) return false;
  LinkReturn r;
  r.file = entry.substr(0, c1);
  if (!ParseStrict(std::string_view(entry).substr(c1 + 1, c2 - c1 - 1), r.phase) ||
      !ParseStrict(std::string_view(entry).substr(c2 + 1, c3 - c2 - 1), r.index) ||
      !ParseStrict(std::string_view(entry).substr(c3 + 1), r.count))
    return false;
  out = r;
  return true;
}

Flow::Flow(Player& player, platform::System* system) : player_(player), system_(system) {
  closeTimer_ = player_.ClockRef().CreateTimer([this] {
    closeTimer_->SetEnabled(false);
    player_.HostRef().CloseProgram();
  });
  closeTimer_->SetInterval(100);
  closeTimer_->SetEnabled(false);
}

Flow::~Flow() = default;

void Flow::OnStart() {
  labels_.clear();
  const auto& content = player_.Doc().content;
  for (ListKind k : {ListKind::Begin, ListKind::Repeat, ListKind::End}) {
    const auto& lines = content.List(k);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (text::Cols(lines[i], document::kColTag, document::kTagWidth) != document::Tag(document::CommandId::Label))
        continue;
      std::string label = text::Trim(text::Cols(lines[i], document::kColParam, document::kTextWidth));
      if (!label.empty()) labels_.push_back({label, document::ListNumber(k), static_cast<int>(i) + 1});
    }
  }
}

void Flow::Fail() {
  player_.State().inLink = false;
  player_.Stop();
}

void Flow::ContinueAt(ListKind list, int line, int repetition) {
  player_.HostRef().SelectLine(list, line - 1);
  player_.PlayFromLine(list, line - 1, list == ListKind::Repeat ? repetition : 1, /*askCount=*/false);
}

// ---------------------------------------------------------------------------
// Jumps

void Flow::Jump(const std::string& param) {
  PlayerState& st = player_.State();
  if (param.empty()) {
    Fail();
    return;
  }
  std::vector<std::string> parts = TDiv(param, ',');

  if (parts[0] == KS("ﾌｧｲﾙ終了")) {
    if (!st.linkStack.empty()) {
      ReturnFromLink();
      return;
    }
    // The end of the outermost macro: playback ends here.
    const bool close = player_.Settings().closeAtEnd;
    Fail();
    if (close) {
      closeTimer_->SetInterval(100);
      closeTimer_->SetEnabled(true);
    }
    return;
  }
  if (parts[0] == KS("停止")) {
    Fail();
    return;
  }
  if (parts[0] == KS("ﾗﾍﾞﾙ指定") && parts.size() >= 2) {
    if (st.stepRun) OnStart();  // a step run does not build the table when it starts
    for (const LabelEntry& l : labels_) {
      if (l.label == parts[1]) {
        parts[0] = std::to_string(l.list);
        parts[1] = std::to_string(l.line);
        break;
      }
    }
  }
  if (parts.size() < 2) {
    Fail();
    return;
  }
  const int list = text::IntOr(parts[0], 0);
  int line = text::IntOr(parts[1], 0);
  if (list < 1 || list > 3 || line < 1 || line > LineCount(player_, KindOf(list))) {
    Fail();
    return;
  }
  ListKind target = KindOf(list);

  // The repetition (1-based).
  const long long count = player_.Count();
  const long long current = static_cast<long long>(st.repetition) + 1;
  long long d = current;
  if (parts.size() >= 3) {
    const std::string& r = parts[2];
    if (!r.empty() && (r[0] == '+' || r[0] == '-')) {
      d = current + text::IntOr(r, 1);
      if (d > count) {
        // Past the last repetition: the End list follows.
        if (LineCount(player_, ListKind::End) == 0) {
          Fail();
          return;
        }
        target = ListKind::End;
        line = 1;
        d = 1;
      } else if (d < 1) {
        // Before the first repetition there is nothing to continue at (the
        // count of repetitions done would go negative): an error, as a
        // repetition of 0 or less written as a number is.
        Fail();
        return;
      }
    } else {
      d = text::IntOr(r, 1);
      if (d > count || d <= 0) {
        Fail();
        return;
      }
    }
  }

  const bool stepRun = st.stepRun;
  st.inLink = true;
  player_.Halt();
  if (stepRun) {
    // A step run only shows where the jump leads.
    player_.HostRef().SelectLine(target, line - 1);
    EndHalted();
    return;
  }
  ContinueAt(target, line, static_cast<int>(d));
  st.inLink = false;
}

// ---------------------------------------------------------------------------
// Links

bool Flow::LoadLinked(const std::filesystem::path& file) {
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
  std::filesystem::path full = std::filesystem::absolute(file, ec);
  if (ec) full = file;
  document::MacroDocument& doc = player_.Doc();
  Host& host = player_.HostRef();
  // The link goes on whether or not the save succeeds: there is no Cancel.
  if (doc.modified && host.AskSaveBeforeLink()) host.SaveMacro();
  document::ApplyEffects effects;
  if (!doc.Load(full, host.LinkLoadContext(), &effects)) return false;
  std::filesystem::current_path(full.parent_path(), ec);
  const std::string caption = doc.Caption();
  host.SetCaption(caption);
  host.SetAppTitle(caption);
  host.SetTrayTip(caption);
  if (onDocumentLoaded) onDocumentLoaded();
  host.AfterLinkLoad(effects);
  return true;
}

void Flow::LinkTargetMissing(const std::filesystem::path& file) {
  const std::string& first = KS("連携に指定した設定ﾌｧｲﾙが見つかりません。");
  const std::string& second = KS("もう一度ご確認の上、設定し直して下さい。");
  Host& host = player_.HostRef();
  player_.WriteLog(first + second + "(" + text::ToCp932(file.string()) + ")");
  host.ShowWarning(first + "\n" + second + "\n");
  std::filesystem::path templ;
  if (system_) {
    std::string folder = system_->ProgramFolder();
    if (!folder.empty()) templ = io::NativeStepPath(folder) / "Template.ksx";
  }
  if (!player_.Doc().New(templ)) host.ShowWarning(KS("ﾃﾝﾌﾟﾚｰﾄﾌｧｲﾙが正常に読み込めませんでした。") + "\n");
  Fail();
}

void Flow::EndHalted() {
  PlayerState& st = player_.State();
  st.inLink = false;
  Host& host = player_.HostRef();
  host.RestoreMain();
  host.CloseAlert();
  if (player_.onIdle) player_.onIdle();
}

void Flow::Link(document::CommandId link, const std::string& param) {
  PlayerState& st = player_.State();
  std::vector<std::string> parts = TDiv(param, ',');
  const int list = parts.size() > 1 ? text::IntOr(parts[1], 0) : 0;
  const int line = parts.size() > 2 ? text::IntOr(parts[2], 0) : 0;
  const bool positioned = list != 0 && line != 0;
  // A relative name is taken from the folder of the macro that links.
  std::filesystem::path file = io::NativeStepPath(positioned ? parts[0] : param);
  const auto& current = player_.Doc().fileName;
  if (!file.empty() && file.is_relative() && !current.empty()) file = current.parent_path() / file;

  if (link == document::CommandId::LinkC) {
    // Each link that returns keeps its way back until the linked macro
    // ends; a macro that links to itself (or a ring of them) would keep
    // them without end. Past kMaxLinkDepth the link fails and the run stops.
    if (st.linkStack.size() >= kMaxLinkDepth) {
      player_.WriteLog(KS("機能'") + document::Tag(link) + KS("'は実行できませんでした(") +
                       text::ToCp932("戻り先が" + std::to_string(kMaxLinkDepth) + "段を超えました") + ")");
      Fail();
      return;
    }
    LinkReturn r;
    if (!current.empty()) {
      std::error_code ec;
      r.file = std::filesystem::absolute(current, ec);
      if (ec) r.file = current;
    }
    if (!st.stepRun) {
      switch (st.phase) {
        case Phase::Begin:
          r.phase = 1, r.index = st.beginIndex;
          break;
        case Phase::Repeat:
          r.phase = 2, r.index = st.repeatIndex, r.count = st.repeatDone;
          break;
        case Phase::End:
          r.phase = 3, r.index = st.endIndex;
          break;
        case Phase::None:
          break;
      }
    }
    st.linkStack.push_back(FormatLinkReturn(r));
  }

  st.inLink = true;
  player_.Halt();
  if (!LoadLinked(file)) {
    LinkTargetMissing(file);
    return;
  }
  if (link == document::CommandId::LinkA) {
    EndHalted();  // halted, with the new macro loaded
    return;
  }
  if (positioned) {
    if (list < 1 || list > 3 || line < 1 || line > LineCount(player_, KindOf(list))) {
      Fail();
      return;
    }
    player_.HostRef().SelectLine(KindOf(list), line - 1);
    player_.PlayFromLine(KindOf(list), line - 1, 1, /*askCount=*/true);
  } else {
    player_.Start();
  }
  st.inLink = false;
}

void Flow::ReturnFromLink() {
  PlayerState& st = player_.State();
  st.inLink = true;
  player_.Halt();
  // Pops entries until one has a place to continue at.
  for (;;) {
    LinkReturn r;
    if (st.linkStack.empty() || !ParseLinkReturn(st.linkStack.back(), r)) {
      Fail();
      return;
    }
    if (!LoadLinked(r.file)) {
      LinkTargetMissing(r.file);
      return;
    }
    const int nb = LineCount(player_, ListKind::Begin);
    const int nr = LineCount(player_, ListKind::Repeat);
    const int ne = LineCount(player_, ListKind::End);
    const long long count = player_.Count();
    auto resume = [&](ListKind list, int line, int repetition) {
      st.linkStack.pop_back();
      ContinueAt(list, line, repetition);
      st.inLink = false;
    };
    switch (r.phase) {
      case 1:
        if (r.index >= 0 && r.index + 1 < nb) return resume(ListKind::Begin, r.index + 2, 1);
        if (nr > 0) return resume(ListKind::Repeat, 1, 1);
        if (ne > 0) return resume(ListKind::End, 1, 1);
        break;
      case 2:
        if (nr > 0 && r.index >= 0 && r.index + 1 < nr)
          return resume(ListKind::Repeat, r.index + 2, RepetitionOf(r.count / nr + 1));
        if (nr > 0 && r.count >= 0 && r.count + 1 < count * nr)
          return resume(ListKind::Repeat, 1, RepetitionOf((r.count + 1) / nr + 1));
        if (ne > 0) return resume(ListKind::End, 1, 1);
        break;
      case 3:
        if (r.index >= 0 && r.index + 1 < ne) return resume(ListKind::End, r.index + 2, 1);
        break;
      default:  // a step run, or an entry of no known phase
        Fail();
        return;
    }
    st.linkStack.pop_back();  // nothing left of this macro: return from the next one
  }
}

}  // namespace kx::player
