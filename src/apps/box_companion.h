// The boxes of kestrix-play on a real display: shown by the companion
// program kestrix-box next to kestrix-play, while kestrix-play's own loop
// keeps serving the desktop (the clipboard it owns, pings).
#pragma once

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/dialogs.h"

namespace kx::apps {

class BoxCompanion : public platform::Dialogs {
 public:
  BoxCompanion(std::filesystem::path program, platform::Clock& clock) : program_(std::move(program)), clock_(clock) {}
  platform::BoxResult ShowMessage(const platform::MessageBoxRequest& request) override;
  std::optional<std::string> AskText(const std::string& title, const std::string& prompt) override;

  // The companion next to the running program; empty when it is missing.
  static std::filesystem::path Find();

 private:
  // Runs the companion on `json` and answers its standard output (empty
  // when it could not run).
  std::string Run(const std::string& json);

  std::filesystem::path program_;
  platform::Clock& clock_;
};

}  // namespace kx::apps
