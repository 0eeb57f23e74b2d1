// The simulated speech engine: nothing is heard. A text "takes" a virtual
// time that grows with its length, and the notices come at its start and
// end as a real engine's would.
//
// Scenario key:
//   "speech": {"voices": ["Japanese", ...], "msPerChar": 100}
//       the engine's voices (none by default) and the virtual milliseconds
//       each character takes to speak (100 by default; line breaks take
//       none)
// Trace op "speech": {"action": "speak", "text", "voice", "ms"} when a text
// is taken (ms: how long it takes), {"action": "end"} when it has been
// spoken. Texts queue: a text given while another is spoken starts after
// it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/speech.h"

namespace kx::sim {

class SimClock;
class Trace;

struct SimSpeechConfig {
  std::vector<std::string> voices;  // UTF-8
  int msPerChar = 100;
};

// Reads the scenario key. Throws std::runtime_error.
SimSpeechConfig ParseSimSpeech(const nlohmann::json& j);

// The virtual time a text (CP932) takes to speak.
int64_t SimSpeechMs(const std::string& text, int msPerChar);

class SimSpeech : public platform::Speech {
 public:
  SimSpeech(SimSpeechConfig config, SimClock& clock, Trace& trace);
  ~SimSpeech() override;
  std::vector<std::string> Voices(std::string& error) override;
  bool Speak(const std::string& text, const std::string& voice, Notice started, Notice ended,
             std::string& error) override;

 private:
  struct Utterance {
    int64_t ms;
    Notice started, ended;
  };
  void OnTimer();
  SimSpeechConfig config_;
  Trace& trace_;
  std::unique_ptr<platform::Timer> timer_;
  std::deque<Utterance> queue_;
  bool speaking_ = false;  // the front of the queue has started
};

}  // namespace kx::sim
