/*
 * Speaks a step's text through the platform speech interface while playback waits. The speaking_
 * flag drops any speech step reached during the first. Speak takes a start callback that toggles
 * pause and an end callback that clears the flag and toggles pause back. A refused Speak clears
 * the flag itself and logs the error.
 */
#include "commands/system/speech_command.h"

#include <filesystem>

#include "document/commands.h"
#include "io/file_match.h"
#include "io/files.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::system {

void SpeechCommand::Attach(player::Player& player) {
  player.Bind(document::CommandId::Speech, [this](player::StepContext& c) { RunSpeechStep(c.step.param); });
}

void SpeechCommand::RunSpeechStep(const std::string& param) {
  // A step arriving mid-speech is dropped, not queued.
  if (!speech_ || speaking_) return;
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ';', -1);
  std::string spoken = f.empty() ? std::string() : f[0];
  if (text::StartsWithAscii(spoken, "file:")) {
    // Five characters are stripped, the length of "file:"; an unreadable file ends the step
    // silently.
    const std::filesystem::path file = io::NativeStepPath(spoken.substr(5));
    std::string content;
    if (io::ReadAll(file, content) != io::ReadResult::Read) return;
    spoken = std::move(content);
  }
  if (spoken.empty()) return;  // nothing to say
  const std::string voice = f.size() > 1 && !f[1].empty() ? f[1] : std::string(kPreferredVoice);
  std::string error;
  // Set before Speak, so an end callback run from within Speak still leaves the flag false.
  speaking_ = true;
  const bool taken = speech_->Speak(
      spoken, voice, [this] { player_.PauseToggle(); },
      [this] {
        speaking_ = false;
        player_.PauseToggle();
      },
      error);
  if (taken) return;
  // Nothing is being said: the next speech step may speak.
  speaking_ = false;
  player_.WriteLog(KS("機能'") + document::Tag(document::CommandId::Speech) + KS("'は実行できませんでした(") +
                   text::ToCp932(error) + ")");
}

}  // namespace kx::system
