// The sound player of LinuxAudio (linux_audio.h), made with GStreamer and
// PulseAudio in the plugin kestrix-sound.so: the only binary that links
// them (platform/plugins.h tells why).
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/linux_audio.h"

namespace kx::platform::linux_os {

// Does what LinuxAudio says it does, with the file named in UTF-8.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual bool Probe(std::string& server, std::string& error) = 0;
  virtual bool PlayFile(const std::string& utf8Path, std::string& error) = 0;
  virtual bool SetMasterVolume(uint16_t level, std::string& error) = 0;
  virtual LinuxAudio::Playback WaitForEnd(int timeoutMs, std::string& error) = 0;
};

// The plugin's one entry point, looked up by name: a new player, which the
// caller deletes.
using SoundPlayerEntry = SoundPlayer* (*)();
inline constexpr char kSoundPlayerEntry[] = "kx_new_sound_player";
inline constexpr char kSoundPluginFile[] = "plugins/kestrix-sound.so";

}  // namespace kx::platform::linux_os
