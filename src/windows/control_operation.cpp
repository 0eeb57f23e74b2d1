#include "windows/control_operation.h"

#include <cstdio>
#include <stdexcept>
#include <unordered_set>

#include "text/case.h"
#include "text/cp932.h"
#include "windows/string_cipher.h"
#include "windows/window_conditions.h"
#include "windows/window_match.h"

namespace kx::windows {

using platform::ControlHandle;
using platform::WindowHandle;

const std::vector<ControlKind>& ControlKinds() {
  static const std::vector<ControlKind> kKinds = {
      {"ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作", 0, false, LookupBy::Title, false},
      {"ﾀｲﾄﾙ名(不可視含む)でｵﾌﾞｼﾞｪｸﾄ操作", 2, false, LookupBy::Title, true},
      {"ｸﾗｽ名でｵﾌﾞｼﾞｪｸﾄ操作", 4, false, LookupBy::Class, false},
      {"ｸﾗｽ名(不可視含む)でｵﾌﾞｼﾞｪｸﾄ操作", 6, false, LookupBy::Class, true},
      {"ﾀｲﾄﾙ名&ｸﾗｽ名でｵﾌﾞｼﾞｪｸﾄ操作", -1, false, LookupBy::TitleAndClass, false},
      {"ﾀｲﾄﾙ名&ｸﾗｽ名(不可視含む)でｵﾌﾞｼﾞｪｸﾄ操作", -1, false, LookupBy::TitleAndClass, true},
      {"ﾀｲﾄﾙ名でﾒﾆｭｰ操作", 1, true, LookupBy::Title, false},
      {"ﾀｲﾄﾙ名(不可視含む)でﾒﾆｭｰ操作", 3, true, LookupBy::Title, true},
      {"ｸﾗｽ名でﾒﾆｭｰ操作", 5, true, LookupBy::Class, false},
      {"ｸﾗｽ名(不可視含む)でﾒﾆｭｰ操作", 7, true, LookupBy::Class, true},
      {"ﾀｲﾄﾙ名&ｸﾗｽ名でﾒﾆｭｰ操作", -1, true, LookupBy::TitleAndClass, false},
      {"ﾀｲﾄﾙ名&ｸﾗｽ名(不可視含む)でﾒﾆｭｰ操作", -1, true, LookupBy::TitleAndClass, true},
  };
  return kKinds;
}

const ControlKind* FindControlKind(std::string_view field) {
  static const std::vector<std::string> kTexts = [] {
    std::vector<std::string> t;
    for (const ControlKind& k : ControlKinds()) t.push_back(text::ToCp932(k.text));
    return t;
  }();
  const std::vector<ControlKind>& kinds = ControlKinds();
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (field == kTexts[i]) return &kinds[i];
    if (kinds[i].code >= 0 && field.size() == 1 && field[0] == '0' + kinds[i].code) return &kinds[i];
  }
  return nullptr;
}

const std::vector<ControlOpInfo>& ControlOps() {
  static const std::vector<ControlOpInfo> kOps = {
      {ControlOp::Click, "ﾏｳｽｸﾘｯｸ", 0},
      {ControlOp::GetText, "文字列の取得", 1},
      {ControlOp::SendText, "文字列を送る(置換)", 2},
      {ControlOp::CheckOn, "ﾁｪｯｸｵﾝ", 3},
      {ControlOp::CheckOff, "ﾁｪｯｸｵﾌ", 4},
      {ControlOp::ComboSelectString, "ComboBox項目選択", 5},
      {ControlOp::GetCheck, "ﾁｪｯｸ状態取得", 6},
      {ControlOp::VScroll, "縦ｽｸﾛｰﾙ", 7},
      {ControlOp::HScroll, "横ｽｸﾛｰﾙ", 8},
      {ControlOp::ImeOff, "IMEｵﾌ", 9},
      {ControlOp::ImeOn, "IMEｵﾝ", 10},
      {ControlOp::SendEncrypted, "暗号化文字列を送る", 11},
      {ControlOp::AppendText, "文字列を送る(追加)", 12},
      {ControlOp::Wheel, "ﾎｲｰﾙ回転", 13},
      {ControlOp::CheckOn2, "ﾁｪｯｸｵﾝ2", -1},
      {ControlOp::CheckOff2, "ﾁｪｯｸｵﾌ2", -1},
      {ControlOp::EnableControl, "ｵﾌﾞｼﾞｪｸﾄ有効化", -1},
      {ControlOp::DisableControl, "ｵﾌﾞｼﾞｪｸﾄ無効化", -1},
      {ControlOp::GetEnabled, "ｵﾌﾞｼﾞｪｸﾄ状態取得", -1},
      {ControlOp::Focus, "ﾌｫｰｶｽ", -1},
      {ControlOp::ComboSelect, "ComboBox選択", -1},
      {ControlOp::SelectTab, "ﾀﾌﾞ選択", -1},
      {ControlOp::EnterDate, "DateTimePicker入力", -1},
  };
  return kOps;
}

std::optional<ControlOp> FindControlOp(std::string_view field) {
  static const std::vector<std::string> kTexts = [] {
    std::vector<std::string> t;
    for (const ControlOpInfo& o : ControlOps()) t.push_back(text::ToCp932(o.text));
    return t;
  }();
  const std::vector<ControlOpInfo>& ops = ControlOps();
  for (size_t i = 0; i < ops.size(); ++i)
    if (field == kTexts[i]) return ops[i].op;
  long long n;
  if (!field.empty() && field.size() <= 2 && text::ParseInt(field, n) && field[0] != '+' && field[0] != '-' && n >= 0 &&
      n <= 13)
    return static_cast<ControlOp>(n);
  return std::nullopt;
}

std::vector<NamedControl> NameControls(std::vector<platform::ControlInfo> controls) {
  std::vector<NamedControl> out;
  out.reserve(controls.size());
  std::unordered_set<std::string> taken;
  for (platform::ControlInfo& c : controls) {
    std::string name = c.className;
    if (taken.count(name)) {
      for (int n = 2;; ++n) {
        std::string candidate = c.className + "(" + std::to_string(n) + ")";
        if (!taken.count(candidate)) {
          name = std::move(candidate);
          break;
        }
      }
    }
    taken.insert(name);
    out.push_back({std::move(name), std::move(c)});
  }
  return out;
}

std::string HandleText(uint64_t handle) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "$%08llX", static_cast<unsigned long long>(handle & 0xFFFFFFFFull));
  return buf;
}

bool ParseShortDateTime(std::string_view s, const platform::WallTime& now, platform::WallTime& out) {
  const std::string t = text::Trim(s);
  size_t i = 0;
  auto blanks = [&] {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  };
  // 1..maxDigits decimal digits at t[i] after blanks; no sign.
  auto number = [&](int maxDigits, int& value, int& digits) {
    blanks();
    value = 0;
    digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      if (++digits > maxDigits) return false;
      value = value * 10 + (t[i++] - '0');
    }
    return digits > 0;
  };
  auto separator = [&](char c) {
    blanks();
    return i < t.size() && t[i] == c && (++i, true);
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, yd = 0, n = 0;
  if (!number(4, y, yd) || !separator('/') || !number(2, mo, n) || !separator('/') || !number(2, d, n)) return false;
  if (i < t.size()) {
    const size_t dateEnd = i;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i == dateEnd || !number(2, h, n) || !separator(':') || !number(2, mi, n)) return false;
    if (i < t.size() && (!separator(':') || !number(2, se, n) || i != t.size())) return false;
  }
  if (yd <= 2) {
    // A year of one or two digits falls into the hundred years around now.
    if (now.year <= 0) return false;
    const int pivot = now.year - 50;
    y += pivot / 100 * 100;
    if (y < pivot) y += 100;
  }
  if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
  platform::WallTime w;
  w.year = y;
  w.month = mo;
  w.day = d;
  w.hour = h;
  w.minute = mi;
  w.second = se;
  const platform::WallTime r = platform::EpochMsToWall(platform::WallToEpochMs(w));
  if (r.day != d || r.month != mo) return false;  // 2026/02/31
  out = r;
  return true;
}

ControlOperations::ControlOperations(platform::Windows& windows, platform::Controls& controls, platform::Clock& clock,
                                     platform::Clipboard* clipboard, player::Variables& vars)
    : w_(windows), c_(controls), clock_(clock), clipboard_(clipboard), vars_(vars) {}

void ControlOperations::Attach(player::Player& player) {
  player::Player* p = &player;
  if (!clickLength) clickLength = [p] { return p->Settings().clickLength; };
  player.Bind(document::CommandId::Advanced, [this](player::StepContext& c) { ControlOperation(c.step.param); });
}

WindowHandle ControlOperations::FindKindWindow(const ControlKind& kind, const std::string& windowText) {
  switch (kind.by) {
    case LookupBy::Title:
      return w_.Find(std::nullopt, windowText);
    case LookupBy::Class:
      return w_.Find(windowText, std::nullopt);
    case LookupBy::TitleAndClass:
      if (!kind.menu) return FindByTitleAndClass(w_, windowText);
      {
        // The menu kinds split at the first ";" and keep the quotes.
        const std::string t = text::Trim(windowText);
        const size_t semi = text::FindChar(t, ';');
        if (semi == std::string::npos) return 0;
        return w_.Find(t.substr(semi + 1), t.substr(0, semi));
      }
  }
  return 0;
}

std::vector<NamedControl>& ControlOperations::OperaTable() {
  const WindowHandle h = w_.Find(std::string("ThunderRT6FormDC"), std::string("Opera"));
  if (h != operaWindow_ || (h != 0 && operaTable_.empty())) {
    operaWindow_ = h;
    operaTable_ = h != 0 ? NameControls(c_.Enumerate(h)) : std::vector<NamedControl>();
  }
  return operaTable_;
}

std::optional<ControlTarget> ControlOperations::FindTargetControl(const ControlKind& kind,
                                                                  const std::string& windowText,
                                                                  const std::string& name) {
  if (operaMode_ &&
      (windowText == "OPERA" || windowText == "ThunderRT6FormDC" || windowText == "OPERA;ThunderRT6FormDC")) {
    for (const NamedControl& n : OperaTable())
      if (n.name == name) return ControlTarget{n.info.handle, operaWindow_};
    return std::nullopt;
  }
  const WindowHandle top = FindKindWindow(kind, windowText);
  if (top == 0 || (!kind.invisibleToo && !w_.IsVisible(top))) return std::nullopt;
  for (const NamedControl& n : NameControls(c_.Enumerate(top)))
    if (n.name == name) return ControlTarget{n.info.handle, top};
  return std::nullopt;
}

void ControlOperations::ControlOperation(const std::string& param) {
  std::vector<std::string> f = text::Split(param, ',');
  // Up to five fields: a value that holds a bare comma keeps it.
  if (f.size() > 5) {
    for (size_t i = 5; i < f.size(); ++i) f[4] += "," + f[i];
    f.resize(5);
  }
  f.resize(5);
  const ControlKind* kind = FindControlKind(f[0]);
  if (!kind) return;
  const std::string windowText = ReplaceCommaTokens(f[1]);

  if (kind->menu) {
    const WindowHandle top = FindKindWindow(*kind, windowText);
    if (top == 0 || (!kind->invisibleToo && !w_.IsVisible(top))) return;
    long long id;
    if (!text::ParseInt(f[2], id) || id < INT32_MIN || id > INT32_MAX)
      throw std::runtime_error("'" + text::ToUtf8(f[2]) + "' is not a valid integer value");
    if (id >= 1) c_.PostCommand(top, static_cast<int>(id));
    return;
  }

  const std::optional<ControlOp> op = FindControlOp(f[3]);
  const bool getter = op == ControlOp::GetText || op == ControlOp::GetCheck || op == ControlOp::GetEnabled;
  std::string value = getter ? vars_.ExpandDestination(f[4]) : vars_.ExpandVariables(f[4]);
  if (op == ControlOp::SendEncrypted) value = StringCipher::Decrypt(value);

  const std::optional<ControlTarget> t = FindTargetControl(*kind, windowText, ReplaceCommaTokens(f[2]));
  if (!t || !op) return;
  RunOperation(*op, *t, value);
}

void ControlOperations::Store(const std::string& destination, const std::string& text) {
  const bool isVariable = destination.size() >= 2 && destination.front() == '$' && destination.back() == '$';
  if (isVariable) {
    vars_.SetVariable(destination, text);
    return;
  }
  try {
    if (clipboard_) clipboard_->SetText(text);
  } catch (...) {
    // Clipboard errors leave the step without effect.
  }
}

void ControlOperations::Click(ControlHandle c) {
  c_.Focus(c);
  c_.ButtonDown(c);
  const int length = clickLength ? clickLength() : 0;
  if (length >= 1) clock_.Sleep(length * 100);
  c_.ButtonUp(c);
}

void ControlOperations::RunOperation(ControlOp op, const ControlTarget& t, const std::string& value) {
  const ControlHandle c = t.control;
  auto again = [this](const std::string& v) { return vars_.ExpandVariables(v); };
  auto readText = [this, c] { return CutBytes(c_.Text(c), 511); };
  switch (op) {
    case ControlOp::Click:
      Click(c);
      break;
    case ControlOp::GetText:
      Store(value, readText());
      break;
    case ControlOp::SendText:
    case ControlOp::SendEncrypted:
      c_.SetText(c, again(value));
      break;
    case ControlOp::CheckOn:
      c_.SetChecked(c, 1);
      break;
    case ControlOp::CheckOff:
      c_.SetChecked(c, 0);
      break;
    case ControlOp::ComboSelectString: {
      // CB_SELECTSTRING from entry 0: the search starts after it and wraps
      // around; an entry matches when it begins with the value.
      const std::vector<platform::ControlInfo> all = c_.Enumerate(t.window);
      for (const platform::ControlInfo& i : all) {
        if (i.handle != c) continue;
        const size_t n = i.items.size();
        for (size_t k = 1; k <= n; ++k) {
          const std::string& item = i.items[k % n];
          if (item.size() >= value.size() &&
              text::AnsiSameText(std::string_view(item).substr(0, value.size()), value)) {
            c_.SelectItem(c, static_cast<int>(k % n), false);
            break;
          }
        }
      }
      const int len = static_cast<int>(std::min<size_t>(value.size(), 0xFFFF));
      c_.SetEditSelection(c, len, len);
      break;
    }
    case ControlOp::GetCheck:
      Store(value, c_.Checked(c) >= 1 ? "True" : "False");
      break;
    case ControlOp::VScroll:
    case ControlOp::HScroll:
      c_.Scroll(c, op == ControlOp::VScroll, text::IntOr(value, 0));
      break;
    case ControlOp::ImeOff:
    case ControlOp::ImeOn:
      c_.SetImeOpen(c, op == ControlOp::ImeOn);
      break;
    case ControlOp::AppendText: {
      const std::string old = readText();
      clock_.Sleep(100);
      c_.SetText(c, old + again(value));
      break;
    }
    case ControlOp::Wheel:
      c_.Wheel(c, text::IntOr(value, 0));
      break;
    case ControlOp::CheckOn2:
      if (c_.Checked(c) < 1) Click(c);
      break;
    case ControlOp::CheckOff2:
      if (c_.Checked(c) >= 1) Click(c);
      break;
    case ControlOp::EnableControl:
    case ControlOp::DisableControl:
      c_.Enable(c, op == ControlOp::EnableControl);
      break;
    case ControlOp::GetEnabled:
      Store(value, c_.IsEnabled(c) ? "True" : "False");
      break;
    case ControlOp::Focus:
      c_.Focus(c);
      break;
    case ControlOp::ComboSelect: {
      const std::string v = again(value);
      for (const platform::ControlInfo& i : c_.Enumerate(t.window)) {
        if (i.handle != c) continue;
        for (size_t k = 0; k < i.items.size(); ++k) {
          if (text::AnsiSameText(i.items[k], v)) {
            if (t.window != 0) c_.SelectItem(c, static_cast<int>(k), true);
            break;
          }
        }
      }
      break;
    }
    case ControlOp::SelectTab:
      SelectTabOf(t, again(value));
      break;
    case ControlOp::EnterDate:
      EnterDateOf(t, again(value));
      break;
  }
}

void ControlOperations::SelectTabOf(const ControlTarget& t, const std::string& value) {
  std::vector<std::string> tabs;
  for (platform::ControlInfo& i : c_.Enumerate(t.window)) {
    if (i.handle != t.control) continue;
    tabs = std::move(i.tabs);
    break;
  }
  const int count = static_cast<int>(tabs.size());
  if (count < 1) return;
  int index = -1;
  long long n;
  if (text::ParseInt(value, n)) {
    if (n < INT32_MIN + 1 || n > INT32_MAX) return;
    index = static_cast<int>(n) - 1;
  } else {
    // A tab's caption is read into 127 bytes: its first 126 count.
    for (int k = 0; k < count && index < 0; ++k)
      if (text::Trim(CutBytes(tabs[static_cast<size_t>(k)], 126)) == value) index = k;
    if (index < 0) return;
  }
  if (index < 0) return;
  c_.SelectTab(t.control, index);
}

void ControlOperations::EnterDateOf(const ControlTarget& t, const std::string& value) {
  if (t.window == 0 || value.empty()) return;
  platform::WallTime when;
  if (!ParseShortDateTime(value, clock_.LocalNow(), when)) return;
  // Not after the zero date (1899/12/30 00:00:00): nothing is entered.
  platform::WallTime zero;
  zero.year = 1899;
  zero.month = 12;
  zero.day = 30;
  if (platform::WallToEpochMs(when) <= platform::WallToEpochMs(zero)) return;
  c_.SetDate(t.control, when);
}

// --- the button search -------------------------------------------------------

bool ControlOperations::HasButton(WindowHandle top, const std::string& caption) {
  for (const platform::ControlInfo& i : c_.Enumerate(top)) {
    if (!i.visible || !i.enabled) continue;
    if (!text::ContainsAscii(text::LowerCaseAscii(i.className), "button")) continue;
    if (text::Trim(i.text).empty()) continue;
    if (i.text == caption) return true;
  }
  return false;
}

namespace {

// Fields at the commas outside double quotes, so that a quoted title or
// caption may hold a comma.
std::vector<std::string> SplitOutsideQuotes(const std::string& s) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < s.size();) {
    const size_t n = text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (n == 1 && s[i] == '"') quoted = !quoted;
    if (n == 1 && s[i] == ',' && !quoted)
      out.emplace_back();
    else
      out.back().append(s, i, n);
    i += n;
  }
  return out;
}

}  // namespace

bool ControlOperations::ButtonExists(const std::string& spec) {
  std::vector<std::string> f = SplitOutsideQuotes(spec);
  auto own = [this](WindowHandle h) { return h == w_.OwnMainWindow() || ClassOf(w_, h) == "TfrmKestrix"; };
  if (f.size() == 1) {
    std::string b = f[0];
    Unquote(b);
    for (WindowHandle h : w_.TopLevelWindows()) {
      if (!w_.IsVisible(h) || own(h) || !w_.Responds(h, 1000)) continue;
      if (HasButton(h, b)) return true;
    }
    return false;
  }
  if (f.size() != 3) return false;
  std::string b = f[2];
  Unquote(b);
  WindowHandle h = 0;
  if (f[0] == KS("ﾀｲﾄﾙ&ｸﾗｽ")) {
    // "title";"class" (the picker's form): the lookup removes the quotes of each part. A
    // field quoted as a whole, "title;class", is looked up again without its outer quotes.
    h = FindByTitleAndClass(w_, f[1]);
    if (h == 0) {
      std::string both = f[1];
      Unquote(both);
      if (both != f[1]) h = FindByTitleAndClass(w_, both);
    }
  } else {
    std::string name = f[1];
    Unquote(name);
    if (f[0] == KS("ﾀｲﾄﾙ"))
      h = w_.Find(std::nullopt, name);
    else if (f[0] == KS("ｸﾗｽ"))
      h = w_.Find(name, std::nullopt);
  }
  if (h == 0 || !w_.IsVisible(h) || own(h)) return false;
  return HasButton(h, b);
}

}  // namespace kx::windows
