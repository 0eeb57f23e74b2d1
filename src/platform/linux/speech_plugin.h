// The libspeechd side of SpeechDispatcher (speech_dispatcher.h), in the
// plugin kestrix-speech.so: the only binary that links libspeechd
// (platform/plugins.h tells why).
#pragma once

#include <string>
#include <vector>

#include "platform/linux/speech_dispatcher.h"

namespace kx::platform::linux_os {

// A connection to speech-dispatcher, reporting the end of its texts.
class SpeechConnection {
 public:
  virtual ~SpeechConnection() = default;
  // The voices of the default output module, variants too; false when the
  // server lists none.
  virtual bool Voices(std::vector<SpeechDispatcher::Voice>& out) = 0;
  // Selects the voice `name`; "" selects the server's default again.
  virtual void SetVoice(const std::string& name) = 0;
  // Says `utf8` at message priority: the text's id, negative when it was
  // not taken.
  virtual int Say(const std::string& utf8) = 0;
  // Whether the text `id` has ended or was cancelled since; then forgets
  // it. Thread-safe against the notices of libspeechd's thread.
  virtual bool TakeEnded(int id) = 0;
  // Whether the server has gone (the connection hung up): nothing is
  // reported on it any more, and nothing can be said.
  virtual bool Lost() = 0;
};

class SpeechService {
 public:
  virtual ~SpeechService() = default;
  // The server's address as libspeechd finds it (the socket's path, or
  // host:port); false when it finds none.
  virtual bool Address(std::string& address) = 0;
  // A connection to the server (started by libspeechd when `autospawn` and
  // none runs); null with `error` when none answers.
  virtual SpeechConnection* Connect(bool autospawn, std::string& error) = 0;
};

// The plugin's one entry point, looked up by name: the service, which lives
// as long as the plugin.
using SpeechServiceEntry = SpeechService* (*)();
inline constexpr char kSpeechServiceEntry[] = "kx_speech_service";
inline constexpr char kSpeechPluginFile[] = "plugins/kestrix-speech.so";

}  // namespace kx::platform::linux_os
