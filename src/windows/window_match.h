// Window specs: the text with which steps and conditions name top-level
// windows, and the rule that matches a window against it.
//
//   text            visible windows whose title contains text    (mode 0)
//   "text"          visible windows whose title equals text      (mode 0)
//   1,text          title, all windows      2,text  class, visible windows
//   3,text          class, all windows
//   4,title;class   exact title and class, visible window only
//   5,title;class   exact title and class, visible or not
//
// Matching is a case-sensitive byte comparison of CP932 text; a window with
// an empty title (class) never matches, nor does an empty spec text.
#pragma once

#include <string>
#include <string_view>

#include "platform/windows.h"

namespace kx::windows {

// Buffer limits of the title and class readers, in bytes.
constexpr size_t kTitleBytes = 255;
constexpr size_t kClassBytes = 511;

// `s` cut to at most `maxBytes` bytes without splitting a double-byte character.
std::string CutBytes(std::string_view s, size_t maxBytes);
// The title and class name as the matchers read them.
std::string TitleOf(platform::Windows& w, platform::WindowHandle h);
std::string ClassOf(platform::Windows& w, platform::WindowHandle h);

// Removes enclosing double quotes (first and last byte, at least two bytes);
// true when there were some.
bool Unquote(std::string& text);

// A spec split into its mode and text.
struct WindowSpec {
  int mode = 0;
  std::string text;
};

// Step form: a leading digit 1-9 followed by "," is the mode; modes 6-9
// behave as mode 0 (with the prefix removed). Anything else is mode 0.
WindowSpec RecognizeSpec(std::string_view param);

// `name` (a title or class) against a spec text: exact when the text is
// quoted, containment otherwise.
bool MatchName(std::string_view name, std::string_view specText);

// Whether window `h` is matched by `specText` in `mode` (0-5): visibility
// for modes 0, 2 and 4, then title (0, 1), class (2, 3) or the exact
// title;class lookup (4, 5). Other modes match nothing.
bool MatchWindow(platform::Windows& w, platform::WindowHandle h, std::string_view specText, int mode);

// "title;class" (each part may be quoted): the window with exactly that
// title and class. Any other number of ";" fields finds nothing.
platform::WindowHandle FindByTitleAndClass(platform::Windows& w, std::string_view titleAndClass);

}  // namespace kx::windows
