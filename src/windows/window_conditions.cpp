#include "windows/window_conditions.h"

#include "text/case.h"
#include "text/cp932.h"
#include "windows/window_match.h"

namespace kx::windows {

std::string ReplaceCommaTokens(const std::string& s) {
  static constexpr std::string_view kToken = "!COMMA!";
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (text::StartsWithAscii(std::string_view(s).substr(i), kToken)) {
      out += ',';
      i += kToken.size();
      continue;
    }
    const size_t n = text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    out.append(s, i, n);
    i += n;
  }
  return out;
}

void WindowConditions::Evaluate(player::Conditions& poller, char code, const std::string& param) {
  std::string modeText, spec;
  poller.SplitModeText(param, modeText, spec);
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
  if (w_) {
    if (mode == 4 || mode == 5) {
      const platform::WindowHandle h = FindByTitleAndClass(*w_, spec);
      any = h != 0 && (mode == 5 || w_->IsVisible(h));
    } else {
      for (platform::WindowHandle h : w_->TopLevelWindows()) {
        if (MatchWindow(*w_, h, spec, mode)) {
          any = true;
          break;
        }
      }
    }
  }
  switch (code) {
    case '0':
      if (any) poller.ResolveSuccess();
      break;
    case '1':
      if (!any) poller.ResolveSuccess();
      break;
    case '2':
      if (any) {
        poller.EndMeasurementSuccess();
        poller.ResolveSkip();
      } else {
        poller.ResolveExecute();
      }
      break;
    case '3':
      if (any)
        poller.ResolveExecute();
      else
        poller.ResolveSkip();
      break;
    default:
      break;
  }
}

}  // namespace kx::windows
