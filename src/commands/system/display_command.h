// "解像度": switches the display to a mode named by its text
// "%dx%dx%dx%d" (width, height, bits per pixel, refresh rate), as the
// display's mode list writes it. A text the display does not offer does
// nothing. When the change needs a restart, playback pauses and the user
// is asked "再起動が必要です。再起動しますか？": yes stops playback and
// restarts the machine, no resumes playback.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/power.h"
#include "player/player.h"

namespace kx::system {

// "1920x1080x32x60" (CP932 and ASCII alike).
std::string FormatDisplayMode(const platform::DisplayMode& mode);
// The display's modes as texts, in its order.
std::vector<std::string> DisplayModeTexts(platform::Display& display);

class DisplayCommand {
 public:
  // `display` may be null (the platform lacks it); without `dialogs` the
  // restart question is answered no, without `power` yes restarts nothing.
  DisplayCommand(player::Player& player, platform::Display* display, platform::Dialogs* dialogs, platform::Power* power)
      : player_(player), display_(display), dialogs_(dialogs), power_(power) {}

  void Attach(player::Player& player);
  void RunResolutionStep(const std::string& param);

 private:
  void AskRestart();
  player::Player& player_;
  platform::Display* display_;
  platform::Dialogs* dialogs_;
  platform::Power* power_;
};

}  // namespace kx::system
