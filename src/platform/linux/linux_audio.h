// Sound on Linux: files are played by GStreamer's playbin into the
// PulseAudio server (PipeWire's pulse service serves as well), and the
// volume is that of the server's default output, set through the
// PulseAudio client API with a time-out.
//
// The player keeps the file it opened until the next one (or the end of the
// program); it plays the sound only, whatever else the file holds. Which
// formats play depends on the GStreamer plugins installed (WAV with the
// good plugins; MIDI needs a synthesiser plugin and a sound font).
//
// GStreamer and PulseAudio are in the plugin kestrix-sound.so
// (sound_plugin.h), loaded by the first call that needs them. When it does
// not load, every such call fails with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio.h"

namespace kx::platform::linux_os {

class SoundPlayer;

class LinuxAudio : public platform::Audio {
 public:
  LinuxAudio();
  ~LinuxAudio() override;
  LinuxAudio(const LinuxAudio&) = delete;
  LinuxAudio& operator=(const LinuxAudio&) = delete;

  // Whether a PulseAudio server answers and GStreamer can play files; false
  // with `error` saying what is missing. `server` gets a description of
  // the server and its default output.
  static bool Probe(std::string& server, std::string& error);

  bool PlayFile(const std::string& path, std::string& error) override;
  bool SetMasterVolume(uint16_t level, std::string& error) override;

  // Waits up to `timeoutMs` for the file played last to end: Ended, or
  // Failed with `error`; Playing when it goes on, Idle when nothing plays.
  enum class Playback { Idle, Playing, Ended, Failed };
  Playback WaitForEnd(int timeoutMs, std::string& error);

 private:
  // The player, made on first use; null with `error` when the plugin does
  // not load.
  SoundPlayer* Player(std::string& error);

  std::unique_ptr<SoundPlayer> player_;
};

// The PulseAudio volume (kPulseVolumeNorm = PA_VOLUME_NORM = full) of a
// level 0..65535.
inline constexpr uint32_t kPulseVolumeNorm = 0x10000;
inline constexpr uint32_t PulseVolumeOfLevel(uint16_t level) {
  return static_cast<uint32_t>((static_cast<uint64_t>(level) * kPulseVolumeNorm + 32767) / 65535);
}

}  // namespace kx::platform::linux_os
