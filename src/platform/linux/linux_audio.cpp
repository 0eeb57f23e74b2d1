#include "platform/linux/linux_audio.h"

#include "platform/linux/sound_plugin.h"
#include "platform/plugins.h"
#include "text/cp932.h"

namespace kx::platform::linux_os {
namespace {

// A new player of the plugin; null with `error` when it does not load.
SoundPlayer* NewPlayer(std::string& error) {
  auto entry = reinterpret_cast<SoundPlayerEntry>(
      PluginEntry(kSoundPluginFile, kSoundPlayerEntry, "no sound can be played", error));
  return entry ? entry() : nullptr;
}

}  // namespace

LinuxAudio::LinuxAudio() = default;
LinuxAudio::~LinuxAudio() = default;

SoundPlayer* LinuxAudio::Player(std::string& error) {
  if (!player_) player_.reset(NewPlayer(error));
  return player_.get();
}

bool LinuxAudio::Probe(std::string& server, std::string& error) {
  std::unique_ptr<SoundPlayer> player(NewPlayer(error));
  return player && player->Probe(server, error);
}

bool LinuxAudio::PlayFile(const std::string& path, std::string& error) {
  SoundPlayer* player = Player(error);
  return player && player->PlayFile(text::ToUtf8(path), error);
}

bool LinuxAudio::SetMasterVolume(uint16_t level, std::string& error) {
  SoundPlayer* player = Player(error);
  return player && player->SetMasterVolume(level, error);
}

LinuxAudio::Playback LinuxAudio::WaitForEnd(int timeoutMs, std::string& error) {
  // Nothing was played without a player.
  return player_ ? player_->WaitForEnd(timeoutMs, error) : Playback::Idle;
}

}  // namespace kx::platform::linux_os
