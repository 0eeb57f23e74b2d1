// "ｽﾋﾟｰﾁ ": a text read aloud while playback waits. The parameter is the text
// and the voice name, split at ";" and each expanded; a text "file:" + path
// (the prefix in any case) reads the file's lines instead, and does nothing
// when there is no such file. An empty voice name asks for the preferred
// voice, "Adult Female #1 Japanese (L&H)" (the speech engine takes its
// Japanese voice when it has no voice of that name).
//
// Playback pauses when speaking starts and resumes when it has ended, both
// with the player's pause toggle. A speech step reached meanwhile (a jump,
// a step run) does nothing. Errors of the engine are written to the log.
#pragma once

#include <string>

#include "platform/speech.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::system {

inline constexpr char kPreferredVoice[] = "Adult Female #1 Japanese (L&H)";

class SpeechCommand {
 public:
  // `speech` may be null: the platform lacks it.
  SpeechCommand(player::Player& player, player::Variables& vars, platform::Speech* speech)
      : player_(player), vars_(vars), speech_(speech) {}

  void Attach(player::Player& player);
  void RunSpeechStep(const std::string& param);
  // True from the start of a speech step until its end notice.
  bool Speaking() const { return speaking_; }

 private:
  player::Player& player_;
  player::Variables& vars_;
  platform::Speech* speech_;
  bool speaking_ = false;
};

}  // namespace kx::system
