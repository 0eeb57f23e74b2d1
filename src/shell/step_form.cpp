#include "shell/step_form.h"

#include <algorithm>

#include "text/cp932.h"

namespace kx::shell {

using document::ListKind;

namespace {

// At most `n` bytes, not ending inside a double-byte character.
std::string CutTo(std::string_view s, size_t n) {
  if (s.size() <= n) return std::string(s);
  size_t i = 0;
  while (i < n) {
    const size_t len = text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + len > n) break;
    i += len;
  }
  return std::string(s.substr(0, i));
}

}  // namespace

StepForm LoadStepForm(std::string_view line, ListKind list) {
  const document::ParsedStep parsed = document::ParseStep(line, list);
  const document::StepValues& v = parsed.values;
  StepForm f;
  f.wait = std::clamp(v.wait, 0, 9999);
  f.x = std::clamp(v.x, -999, 9999);
  f.y = std::clamp(v.y, -999, 9999);
  f.tag = v.tag;
  f.param = text::Trim(v.param);
  if (list == ListKind::Repeat) {
    f.repeatKeys = v.repeatKeys == 'R';
    f.stepX = std::clamp(v.stepX, -999, 9999);
    f.stepY = std::clamp(v.stepY, -999, 9999);
  }
  f.comment = v.comment;
  f.condOn = v.condOn == 1;
  f.condCode = v.condCode;
  f.condParam = text::Trim(v.condParam);
  f.condMaxWait = std::clamp(v.condMaxWait, 0, 9999);
  f.commentedOut = text::Cols(line, document::kColCommentedOut, 1) == "1";
  f.measureOn = v.measureOn == 1;
  f.measurePoint = v.measurePoint;
  return f;
}

std::string BuildStepLine(const StepForm& f, ListKind list) {
  document::StepValues v;
  v.wait = f.wait;
  v.x = f.x;
  v.y = f.y;
  v.tag = f.tag;
  v.param = CutTo(f.param, document::kTextWidth);
  if (list == ListKind::Repeat) {
    v.repeatKeys = f.repeatKeys ? 'R' : ',';
    v.stepX = f.stepX;
    v.stepY = f.stepY;
  }
  v.comment = CutTo(f.comment, document::kTextWidth);
  v.condOn = f.condOn ? 1 : 0;
  v.condCode = f.condCode;
  v.condParam = CutTo(f.condParam, document::kTextWidth);
  v.condMaxWait = f.condMaxWait;
  v.commentedOut = f.commentedOut ? 1 : 0;
  v.measureOn = f.measureOn ? 1 : 0;
  v.measurePoint = CutTo(f.measurePoint, document::kTextWidth);
  return document::ComposeStep(v, list);
}

const std::string& MeasureNeedsZeroWaitMessage() {
  return KS("ﾚｽﾎﾟﾝｽﾀｲﾑ計測時は「実行までの間隔」を\"0\"に設定してください。");
}

CommitCheck CheckForCommit(StepForm& f) {
  CommitCheck r;
  if (f.measurePoint.find(' ') != std::string::npos) {
    r.ok = false;
    r.message = KS("計測ﾎﾟｲﾝﾄ名に半角ｽﾍﾟｰｽは使えません。");
    return r;
  }
  const bool dialUp = f.condCode == 'I' || f.condCode == 'J' || f.condCode == 'K';
  if (text::Trim(f.condParam).empty() && !dialUp) f.condOn = false;
  if (f.condCode == '4') {
    long long n;
    if (!text::ParseInt(f.condParam, n)) {
      r.message = KS("CPUの負荷率は半角数字で指定して下さい(%は付けません)。") + "\r\n";
      f.condParam.clear();
      f.condOn = false;
    }
  }
  return r;
}

std::vector<const document::CommandInfo*> CommandBoxItems(
    ListKind list, const std::function<bool(const document::CommandInfo&)>& visible) {
  std::vector<const document::CommandInfo*> out;
  for (const document::CommandInfo& c : document::AllCommands()) {
    if (!c.inBox) continue;
    if (c.repeatBoxOnly && list != ListKind::Repeat) continue;
    // Mouse actions and "ｷｰOnly" have no insert item: always offered.
    if (c.group != document::MenuGroup::NoMenu && visible && !visible(c)) continue;
    out.push_back(&c);
  }
  return out;
}

std::vector<const document::ConditionInfo*> ConditionBoxItems(ListKind list) {
  std::vector<const document::ConditionInfo*> out;
  for (const document::ConditionInfo& c : document::AllConditions()) {
    if (!c.offered) continue;
    if (c.repeatOnly && list != ListKind::Repeat) continue;
    out.push_back(&c);
  }
  return out;
}

const std::string& ListName(ListKind list) {
  switch (list) {
    case ListKind::Begin:
      return KS("最初の処理");
    case ListKind::Repeat:
      return KS("繰り返し処理");
    case ListKind::End:
      break;
  }
  return KS("最後の処理");
}

std::string EditorCaption(ListKind list, int line) {
  return KS("項目の編集 - ") + ListName(list) + KS("の") + std::to_string(line + 1) + KS("行目");
}

std::string FirstLineMessage(ListKind list) {
  return KS("この項目が『") + ListName(list) + KS("』のはじめです。");
}

std::string LastLineMessage(ListKind list) {
  return KS("この項目が『") + ListName(list) + KS("』のおわりです。");
}

bool ConditionWaits(char code) {
  const std::string t = document::ConditionTextOf(code);
  return text::Find(t, KS("待機")) != std::string::npos;
}

}  // namespace kx::shell
