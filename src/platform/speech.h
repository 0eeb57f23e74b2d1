// Text to speech: the voices of the speech engine, and a text spoken with
// notices when speaking starts and when it has ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kx::platform {

class Speech {
 public:
  using Notice = std::function<void()>;
  virtual ~Speech() = default;
  // The names of the voices (CP932), in the engine's order; empty with
  // `error` set when the engine cannot be reached.
  virtual std::vector<std::string> Voices(std::string& error) = 0;
  // Speaks `text` (CP932; line breaks allowed) with the voice named `voice`.
  // A name the engine does not have selects the preferred default voice: a
  // Japanese one where there is one. Returns at once. When the text was
  // taken, `started` and then `ended` are called later from the loop (never
  // from inside this call, and never from another thread): `started` before
  // any other timer of the loop that is due at the same time or later, so a
  // step that follows cannot slip in before it. False, with `error`, when
  // the text was not taken; then no notice comes.
  virtual bool Speak(const std::string& text, const std::string& voice, Notice started, Notice ended,
                     std::string& error) = 0;
};

}  // namespace kx::platform
