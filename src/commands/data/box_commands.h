// "MsgBox" and "入　力": the program's own message and input boxes, shown
// with playback paused, and what [中止] does.
//
// "MsgBox" parameter: message, [中止] action ("0" stop, "1" the End list, "2"
// quit the program), auto-close seconds (above 2), left, top, buttons ("1"
// [OK], "2" [中止], else both), title, window colour, text colour. Each field
// is expanded on its own; "指定なし" in fields 4, 5, 7, 8 and 9 selects the
// default. "入　力": the prompt; OK puts the typed text on the clipboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::data {

// A colour text: a name of the standard colour table ("clBtnFace",
// "clRed", ...) or a number in decimal or "$" + hexadecimal, the value being
// $00BBGGRR. Answers 0xRRGGBB; nullopt for a text that is neither.
std::optional<uint32_t> ParseColourText(const std::string& text);
// The colour text of 0xRRGGBB as the option dialog writes it: its name when
// the table has one, else "$" and eight hexadecimal digits of $00BBGGRR.
std::string ColourText(uint32_t rgb);

// The request the step's fields make (defaults filled in); `macroName` is
// the default title.
platform::MessageBoxRequest MessageBoxRequestOf(const std::vector<std::string>& fields, const std::string& macroName);

class BoxCommands {
 public:
  // `dialogs` and `clipboard` may be null: the boxes are then unavailable.
  BoxCommands(player::Player& player, player::Variables& vars, platform::Dialogs* dialogs,
              platform::Clipboard* clipboard)
      : player_(player), vars_(vars), dialogs_(dialogs), clipboard_(clipboard) {}

  void Attach(player::Player& player);
  void RunMsgBoxStep(const std::string& param, document::ListKind list, bool stepRun);
  void RunInputStep(const std::string& param);

 private:
  // Brings the main window to the front, pauses, marks a box open and
  // switches the start/stop hotkey off.
  void EnterGuard();
  // Undoes it; resumes unless `resume` is false.
  void LeaveGuard(bool resume);

  player::Player& player_;
  player::Variables& vars_;
  platform::Dialogs* dialogs_;
  platform::Clipboard* clipboard_;
};

}  // namespace kx::data
