#include "commands/data/box_commands.h"

#include <cstdio>

#include "document/commands.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {
namespace {

struct NamedColour {
  const char* name;
  uint32_t rgb;  // 0xRRGGBB
};

// The basic colours, as named.
constexpr NamedColour kBasic[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x800000},  {"clGreen", 0x008000}, {"clOlive", 0x808000},
    {"clNavy", 0x000080},       {"clPurple", 0x800080},  {"clTeal", 0x008080},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0xFF0000},     {"clLime", 0x00FF00},  {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clCream", 0xFFFBF0}, {"clMedGray", 0xA0A0A4},
    {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
};

// The system colours, by their index, in the classic desktop scheme.
struct SystemColour {
  const char* name;
  int index;
  uint32_t rgb;
};
constexpr SystemColour kSystem[] = {
    {"clScrollBar", 0, 0xD4D0C8},
    {"clBackground", 1, 0x3A6EA5},
    {"clActiveCaption", 2, 0x0A246A},
    {"clInactiveCaption", 3, 0x808080},
    {"clMenu", 4, 0xD4D0C8},
    {"clWindow", 5, 0xFFFFFF},
    {"clWindowFrame", 6, 0x000000},
    {"clMenuText", 7, 0x000000},
    {"clWindowText", 8, 0x000000},
    {"clCaptionText", 9, 0xFFFFFF},
    {"clActiveBorder", 10, 0xD4D0C8},
    {"clInactiveBorder", 11, 0xD4D0C8},
    {"clAppWorkSpace", 12, 0x808080},
    {"clHighlight", 13, 0x0A246A},
    {"clHighlightText", 14, 0xFFFFFF},
    {"clBtnFace", 15, 0xD4D0C8},
    {"clBtnShadow", 16, 0x808080},
    {"clGrayText", 17, 0x808080},
    {"clBtnText", 18, 0x000000},
    {"clInactiveCaptionText", 19, 0xD4D0C8},
    {"clBtnHighlight", 20, 0xFFFFFF},
    {"cl3DDkShadow", 21, 0x404040},
    {"cl3DLight", 22, 0xD4D0C8},
    {"clInfoText", 23, 0x000000},
    {"clInfoBk", 24, 0xFFFFE1},
    {"clHotLight", 26, 0x000080},
    {"clGradientActiveCaption", 27, 0xA6CAF0},
    {"clGradientInactiveCaption", 28, 0xC0C0C0},
    {"clMenuHighlight", 29, 0x316AC5},
    {"clMenuBar", 30, 0xD4D0C8},
};

uint32_t SwapRB(uint32_t v) {
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

bool IsUnset(const std::string& field) {
  return field == KS("指定なし");
}

std::string Field(const std::vector<std::string>& f, size_t i) {
  return i < f.size() ? f[i] : "nil";
}

}  // namespace

std::optional<uint32_t> ParseColourText(const std::string& t) {
  const std::string s = text::Trim(t);
  for (const NamedColour& c : kBasic)
    if (text::SameTextAscii(s, c.name)) return c.rgb;
  for (const SystemColour& c : kSystem)
    if (text::SameTextAscii(s, c.name)) return c.rgb;
  long long n = 0;
  bool ok = false;
  if (!s.empty() && s[0] == '$' && s.size() > 1 && s.size() <= 9) {
    ok = true;
    n = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      const char c = text::AsciiLower(s[i]);
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) {
        ok = false;
        break;
      }
      n = n * 16 + d;
    }
  } else {
    ok = text::ParseInt(s, n) && n >= -2147483648LL && n <= 4294967295LL;
  }
  if (!ok) return std::nullopt;
  const uint32_t v = static_cast<uint32_t>(n);
  if ((v & 0xFF000000u) == 0xFF000000u) {
    // A system colour by its index.
    for (const SystemColour& c : kSystem)
      if (c.index == static_cast<int>(v & 0xFF)) return c.rgb;
    return std::nullopt;
  }
  return SwapRB(v & 0xFFFFFF);
}

std::string ColourText(uint32_t rgb) {
  for (const NamedColour& c : kBasic)
    if (c.rgb == (rgb & 0xFFFFFF)) return c.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", SwapRB(rgb & 0xFFFFFF));
  return buf;
}

platform::MessageBoxRequest MessageBoxRequestOf(const std::vector<std::string>& f, const std::string& macroName) {
  platform::MessageBoxRequest r;
  r.text = Field(f, 0);
  const std::string buttons = Field(f, 5);
  r.okButton = buttons != "2";
  r.abortButton = buttons != "1";
  const int seconds = text::IntOr(Field(f, 2), 0);
  r.autoCloseMs = seconds > 2 ? static_cast<int>(std::min<long long>(seconds * 1000LL, 2147483647LL)) : 0;
  // The place and the title have defaults: a missing field takes it, as
  // "指定なし" does.
  const bool hasLeft = f.size() > 3 && !IsUnset(f[3]), hasTop = f.size() > 4 && !IsUnset(f[4]);
  if (hasLeft) r.left = text::IntOr(f[3], 0);
  if (hasTop) r.top = text::IntOr(f[4], 0);
  r.title = f.size() > 6 && !IsUnset(f[6]) ? f[6] : macroName;
  // A colour that is neither a name nor a number takes the default.
  const std::string window = Field(f, 7), ink = Field(f, 8);
  r.windowColour = ParseColourText(IsUnset(window) ? "clBtnFace" : window).value_or(*ParseColourText("clBtnFace"));
  r.textColour = ParseColourText(IsUnset(ink) ? "clBlack" : ink).value_or(0x000000);
  return r;
}

void BoxCommands::Attach(player::Player& player) {
  using document::CommandId;
  player.Bind(CommandId::MsgBox, [this](player::StepContext& c) { RunMsgBoxStep(c.step.param, c.list, c.stepRun); });
  player.Bind(CommandId::InputBox, [this](player::StepContext& c) { RunInputStep(c.step.param); });
  if (!dialogs_) {
    player.DeclareUnavailable(CommandId::MsgBox, "dialogs: no box can be shown here");
    player.DeclareUnavailable(CommandId::InputBox, "dialogs: no box can be shown here");
  }
}

void BoxCommands::EnterGuard() {
  player_.HostRef().BringMainToFront();
  player_.PauseToggle();
  player_.State().dialogOpen = true;
  player_.HostRef().SetStartStopHotkeyEnabled(false);
}

void BoxCommands::LeaveGuard(bool resume) {
  player_.HostRef().SetStartStopHotkeyEnabled(true);
  player_.State().dialogOpen = false;
  if (resume) player_.PauseToggle();
}

void BoxCommands::RunMsgBoxStep(const std::string& param, document::ListKind list, bool stepRun) {
  if (!dialogs_) return;
  const std::vector<std::string> fields = vars_.SplitAndExpand(param, ',', -1);
  const std::string& file = player_.Doc().fileName.empty() ? std::string() : player_.Doc().fileName.stem().string();
  const platform::MessageBoxRequest request = MessageBoxRequestOf(fields, text::ToCp932(file));
  EnterGuard();
  const platform::BoxResult result = dialogs_->ShowMessage(request);
  if (result != platform::BoxResult::Abort) {
    LeaveGuard(true);
    return;
  }
  LeaveGuard(false);
  const std::string action = Field(fields, 1);
  if (action == "1" && (list != document::ListKind::End || stepRun)) {
    player_.PauseToggle();
    player_.GoToEndList();
    return;
  }
  player_.Stop();
  if (action == "2") player_.HostRef().CloseProgram();
}

void BoxCommands::RunInputStep(const std::string& param) {
  if (!dialogs_) return;
  EnterGuard();
  const std::optional<std::string> typed = dialogs_->AskText(KS("入力ﾎﾞｯｸｽ"), param);
  if (typed && clipboard_) clipboard_->SetText(*typed);
  LeaveGuard(true);
}

}  // namespace kx::data
