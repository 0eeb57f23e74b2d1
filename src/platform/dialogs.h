// The program's own message and input boxes, shown modally by whoever hosts
// the engine: the main window, the box companion of kestrix-play on a real
// display, or the scenario of a simulated run. Texts are CP932.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kx::platform {

struct MessageBoxRequest {
  std::string text;
  std::string title;
  bool okButton = true;
  bool abortButton = true;  // "中止(&A)"
  // The left and top edges; absent: centred horizontally, the top edge 50
  // pixels above the middle of the screen.
  std::optional<int> left, top;
  uint32_t windowColour = 0xF0F0F0;  // 0xRRGGBB
  uint32_t textColour = 0x000000;
  // Closes by itself after this many milliseconds (0: never).
  int autoCloseMs = 0;
};

enum class BoxResult { Ok, Abort, Closed, AutoClosed };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the message window (class "TMessageForm") until a button, the
  // title-bar close or the auto-close ends it.
  virtual BoxResult ShowMessage(const MessageBoxRequest& request) = 0;
  // The input box titled `title` with `prompt` and an empty edit: the typed
  // text on OK, nullopt on Cancel.
  virtual std::optional<std::string> AskText(const std::string& title, const std::string& prompt) = 0;
};

}  // namespace kx::platform
