/*
 * Binds the sound and volume tags to handlers that forward to the platform audio interface and log
 * the tag and error text when a call fails. A missing interface, an empty path or a rejected
 * volume does nothing and logs nothing.
 */
#include "commands/system/sound_commands.h"

#include "document/commands.h"
#include "io/file_match.h"
#include "text/cp932.h"

namespace kx::system {

std::optional<uint16_t> VolumeLevel(const std::string& param) {
  long long v = 0;
  if (!text::ParseInt(param, v) || v < 0 || v > 20) return std::nullopt;
  // Multiplying before dividing in long long makes 20 give exactly 65535 and 1 give 3276 rather
  // than 0.
  return static_cast<uint16_t>(v * 65535 / 20);
}

void SoundCommands::Attach(player::Player& player) {
  using document::CommandId;
  player.Bind(CommandId::Sound, [this](player::StepContext& c) { RunSoundStep(c.step.param); });
  player.Bind(CommandId::Volume, [this](player::StepContext& c) { RunVolumeStep(c.step.param); });
}

void SoundCommands::Refused(document::CommandId id, const std::string& reason) {
  player_.WriteLog(KS("機能'") + document::Tag(id) + KS("'は実行できませんでした(") + text::ToCp932(reason) + ")");
}

void SoundCommands::RunSoundStep(const std::string& path) {
  std::string error;
  if (audio_ && !path.empty() && !audio_->PlayFile(io::StepPathText(path), error))
    Refused(document::CommandId::Sound, error);
}

void SoundCommands::RunVolumeStep(const std::string& param) {
  const std::optional<uint16_t> level = VolumeLevel(param);
  std::string error;
  if (audio_ && level && !audio_->SetMasterVolume(*level, error)) Refused(document::CommandId::Volume, error);
}

}  // namespace kx::system
