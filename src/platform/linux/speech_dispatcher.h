// Text to speech on Linux: speech-dispatcher through libspeechd, with the
// voices of its default output module (espeak-ng speaks Japanese).
//
// The server is the one SPEECHD_ADDRESS names, else the user's own socket;
// when none runs, libspeechd starts one on first use (as desktop screen
// readers do). The voice list holds the engine's voices without their
// variants ("Japanese", not "Japanese+Annie"); a variant named in a step
// is still taken. A name the engine lacks selects the first Japanese voice,
// else the engine's default.
//
// Texts are said at message priority: queued behind others, never cut off
// by a screen reader's ordinary texts. The start notice is given as soon as
// the server has taken the text (so no step slips in while the engine is
// warming up); the end notice when the server reports the end or the
// cancellation of the text, or when the server goes away (its connection
// hangs up; the next text connects anew). libspeechd reports from its own
// thread; the notices are handed to the loop by a timer.
//
// libspeechd is in the plugin kestrix-speech.so (speech_plugin.h), loaded
// by the first call that needs it. When it does not load, Probe, Voices and
// Speak fail with the reason.
#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/speech.h"

namespace kx::platform::linux_os {

class SpeechConnection;

class SpeechDispatcher : public platform::Speech {
 public:
  explicit SpeechDispatcher(platform::Clock& clock);
  ~SpeechDispatcher() override;
  SpeechDispatcher(const SpeechDispatcher&) = delete;
  SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;

  // Connects to a running server. False with `error` when none answers;
  // `autospawn` then says whether one would be started on first use.
  bool Probe(std::string& address, std::string& error, bool& autospawn);

  std::vector<std::string> Voices(std::string& error) override;
  bool Speak(const std::string& text, const std::string& voice, Notice started, Notice ended,
             std::string& error) override;

  struct Voice {
    std::string name, language;  // UTF-8
    bool variant = false;        // a variant of another voice ("Japanese+Annie")
  };
  // The voice Speak selects for `name` (UTF-8) among `voices`: that voice,
  // else the first Japanese one without a variant, else "" (the engine's
  // default).
  static std::string ChooseVoice(const std::string& name, const std::vector<Voice>& voices);

 private:
  struct Pending {
    int id;
    int connection;  // the connection that took it
    Notice started, ended;
    bool startedSent = false;
  };
  bool Connect(bool autospawn, std::string& error);
  bool LoadVoices(std::string& error);
  void OnTimer();

  platform::Clock& clock_;
  std::unique_ptr<SpeechConnection> conn_;
  int connections_ = 0;  // counts the connections made
  std::unique_ptr<platform::Timer> timer_;
  std::deque<Pending> pending_;
  std::vector<Voice> voices_;  // every voice, variants too
  bool voicesLoaded_ = false;
};

}  // namespace kx::platform::linux_os
