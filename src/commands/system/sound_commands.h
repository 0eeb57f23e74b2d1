// The sound steps: "音　声" plays a sound file without waiting for it, "音　量"
// sets the volume of the default output to a level from 0 (silent) to 20
// (full). A file that cannot be played is written to the log; a volume
// that is not a number from 0 to 20 does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/audio.h"
#include "player/player.h"

namespace kx::system {

// The output level (0..65535) of a volume parameter "0".."20": v × 65535
// div 20, so 10 gives 32767. Nothing for any other text.
std::optional<uint16_t> VolumeLevel(const std::string& param);

class SoundCommands {
 public:
  // `audio` may be null: the platform lacks it.
  SoundCommands(player::Player& player, platform::Audio* audio) : player_(player), audio_(audio) {}

  void Attach(player::Player& player);
  void RunSoundStep(const std::string& path);
  void RunVolumeStep(const std::string& param);

 private:
  void Refused(document::CommandId id, const std::string& reason);
  player::Player& player_;
  platform::Audio* audio_;
};

}  // namespace kx::system
