#include "windows/window_match.h"

#include "text/cp932.h"

namespace kx::windows {

using platform::WindowHandle;

std::string CutBytes(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  size_t n = 0;
  while (n < s.size()) {
    size_t step = text::IsLeadByte(static_cast<unsigned char>(s[n])) && n + 1 < s.size() ? 2 : 1;
    if (n + step > maxBytes) break;
    n += step;
  }
  return std::string(s.substr(0, n));
}

std::string TitleOf(platform::Windows& w, WindowHandle h) {
  return CutBytes(w.Title(h), kTitleBytes);
}
std::string ClassOf(platform::Windows& w, WindowHandle h) {
  return CutBytes(w.ClassName(h), kClassBytes);
}

bool Unquote(std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
    return true;
  }
  return false;
}

WindowSpec RecognizeSpec(std::string_view param) {
  WindowSpec spec;
  if (param.size() >= 2 && param[0] >= '1' && param[0] <= '9' && param[1] == ',') {
    spec.mode = param[0] - '0';
    if (spec.mode >= 6) spec.mode = 0;
    spec.text = std::string(param.substr(2));
  } else {
    spec.text = std::string(param);
  }
  return spec;
}

namespace {

// Byte search for `needle` that only accepts places at a character
// boundary (a needle never starts on the trail byte of a double-byte
// character). The plain search finds the candidates.
bool ContainsAtBoundary(std::string_view s, std::string_view needle) {
  size_t boundary = 0;
  for (size_t pos = s.find(needle); pos != std::string_view::npos; pos = s.find(needle, pos + 1)) {
    while (boundary < pos)
      boundary += text::IsLeadByte(static_cast<unsigned char>(s[boundary])) && boundary + 1 < s.size() ? 2 : 1;
    if (boundary == pos) return true;
  }
  return false;
}

}  // namespace

bool MatchName(std::string_view name, std::string_view specText) {
  if (name.empty()) return false;
  if (specText.size() >= 2 && specText.front() == '"' && specText.back() == '"')
    return name == specText.substr(1, specText.size() - 2);
  if (specText.empty()) return false;
  return ContainsAtBoundary(name, specText);
}

WindowHandle FindByTitleAndClass(platform::Windows& w, std::string_view titleAndClass) {
  std::vector<std::string> parts = text::Split(titleAndClass, ';');
  if (parts.size() != 2) return 0;
  Unquote(parts[0]);
  Unquote(parts[1]);
  return w.Find(parts[1], parts[0]);
}

bool MatchWindow(platform::Windows& w, WindowHandle h, std::string_view specText, int mode) {
  switch (mode) {
    case 0:
      return w.IsVisible(h) && MatchName(TitleOf(w, h), specText);
    case 1:
      return MatchName(TitleOf(w, h), specText);
    case 2:
      return w.IsVisible(h) && MatchName(ClassOf(w, h), specText);
    case 3:
      return MatchName(ClassOf(w, h), specText);
    case 4:
      return h != 0 && FindByTitleAndClass(w, specText) == h && w.IsVisible(h);
    case 5:
      return h != 0 && FindByTitleAndClass(w, specText) == h;
    default:
      return false;
  }
}

}  // namespace kx::windows
