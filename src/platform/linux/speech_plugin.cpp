// kestrix-speech.so: the one place that links libspeechd. SpeechDispatcher
// loads it on first use (speech_dispatcher.cpp).

#include "platform/linux/speech_plugin.h"

#include <fcntl.h>
#include <poll.h>
#include <speech-dispatcher/libspeechd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>
#include <utility>

namespace kx::platform::linux_os {
namespace {

// The texts that have ended, per client of the server; written by
// libspeechd's thread, read by the loop.
std::mutex gMutex;
std::map<size_t, std::set<size_t>*> gEnded;

void OnEnd(size_t msgId, size_t clientId, SPDNotificationType) {
  std::lock_guard lock(gMutex);
  auto it = gEnded.find(clientId);
  if (it != gEnded.end()) it->second->insert(msgId);
}

std::string TakeError(char* e, const char* fallback) {
  std::string s = e ? e : fallback;
  std::free(e);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The voice type the server gives a new connection: its default voice.
// ("GET VOICE_TYPE" answers "251-MALE1", which libspeechd's
// spd_get_voice_type does not read.) MALE1, the server's own default, when
// it names none.
SPDVoiceType DefaultVoiceType(SPDConnection* spd) {
  char* reply = nullptr;
  std::string value;
  if (spd_execute_command_with_reply(spd, "GET VOICE_TYPE", &reply) == 0 && reply) {
    const std::string r = reply;
    if (r.size() > 4 && r[3] == '-') value = r.substr(4, r.find_first_of("\r\n", 4) - 4);
  }
  std::free(reply);
  static constexpr std::pair<const char*, SPDVoiceType> kTypes[] = {
      {"MALE1", SPD_MALE1},           {"MALE2", SPD_MALE2},
      {"MALE3", SPD_MALE3},           {"FEMALE1", SPD_FEMALE1},
      {"FEMALE2", SPD_FEMALE2},       {"FEMALE3", SPD_FEMALE3},
      {"CHILD_MALE", SPD_CHILD_MALE}, {"CHILD_FEMALE", SPD_CHILD_FEMALE},
  };
  for (const auto& [name, type] : kTypes)
    if (value == name) return type;
  return SPD_MALE1;
}

class SpeechdConnection : public SpeechConnection {
 public:
  SpeechdConnection(SPDConnection* spd) : spd_(spd) {
    // A descriptor of our own on the server's socket, to see it hang up:
    // libspeechd's thread closes its own once it reads the end, and tells
    // nobody.
    watch_ = spd->socket >= 0 ? ::fcntl(spd->socket, F_DUPFD_CLOEXEC, 3) : -1;
    defaultType_ = DefaultVoiceType(spd);
    const int id = spd_get_client_id(spd);
    clientId_ = id > 0 ? static_cast<size_t>(id) : 0;
    {
      std::lock_guard lock(gMutex);
      gEnded[clientId_] = &ended_;
    }
    spd->callback_end = OnEnd;
    spd->callback_cancel = OnEnd;
    spd_set_notification_on(spd, SPD_END);
    spd_set_notification_on(spd, SPD_CANCEL);
  }
  ~SpeechdConnection() override {
    {
      std::lock_guard lock(gMutex);
      gEnded.erase(clientId_);
    }
    spd_close(spd_);
    if (watch_ >= 0) ::close(watch_);
  }
  SpeechdConnection(const SpeechdConnection&) = delete;
  SpeechdConnection& operator=(const SpeechdConnection&) = delete;

  bool Voices(std::vector<SpeechDispatcher::Voice>& out) override {
    SPDVoice** list = spd_list_synthesis_voices(spd_);
    if (!list) return false;
    for (SPDVoice** v = list; *v; ++v) {
      if (!(*v)->name) continue;
      const std::string variant = (*v)->variant ? (*v)->variant : "";
      out.push_back({(*v)->name, (*v)->language ? (*v)->language : "", !variant.empty() && variant != "none"});
    }
    free_spd_voices(list);
    return true;
  }
  void SetVoice(const std::string& name) override {
    if (!name.empty()) {
      spd_set_synthesis_voice(spd_, name.c_str());
      named_ = true;
    } else if (named_) {
      // Setting a voice type drops the voice name: the server's default
      // voice again, as a new connection has it.
      spd_set_voice_type(spd_, defaultType_);
      named_ = false;
    }
  }
  int Say(const std::string& utf8) override { return spd_say(spd_, SPD_MESSAGE, utf8.c_str()); }
  bool TakeEnded(int id) override {
    std::lock_guard lock(gMutex);
    return ended_.erase(static_cast<size_t>(id)) > 0;
  }
  bool Lost() override {
    if (watch_ < 0) return false;
    struct pollfd p {
      watch_, POLLRDHUP, 0
    };
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

 private:
  SPDConnection* spd_;
  int watch_ = -1;
  SPDVoiceType defaultType_ = SPD_MALE1;
  bool named_ = false;  // a voice was selected by name
  size_t clientId_ = 0;
  std::set<size_t> ended_;  // guarded by gMutex
};

class Speechd : public SpeechService {
 public:
  bool Address(std::string& address) override {
    char* e = nullptr;
    SPDConnectionAddress* a = spd_get_default_address(&e);
    if (!a) {
      std::free(e);
      return false;
    }
    address = a->method == SPD_METHOD_UNIX_SOCKET && a->unix_socket_name
                  ? a->unix_socket_name
                  : (a->inet_socket_host ? a->inet_socket_host : std::string("?")) + ":" +
                        std::to_string(a->inet_socket_port);
    SPDConnectionAddress__free(a);
    return true;
  }

  SpeechConnection* Connect(bool autospawn, std::string& error) override {
    char* e = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&e);
    if (!address) {
      error = "no speech-dispatcher address: " + TakeError(e, "unknown");
      return nullptr;
    }
    // No server listens where the socket should be and none may be started:
    // libspeechd is not asked (it keeps memory of every failed connect).
    if (!autospawn && address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name &&
        ::access(address->unix_socket_name, F_OK) != 0) {
      error = std::string("no speech-dispatcher: no socket at ") + address->unix_socket_name;
      SPDConnectionAddress__free(address);
      return nullptr;
    }
    SPDConnection* spd = spd_open2("kestrix", "speech", nullptr, SPD_MODE_THREADED, address, autospawn ? 1 : 0, &e);
    SPDConnectionAddress__free(address);
    if (!spd) {
      error = "no speech-dispatcher: " + TakeError(e, "cannot connect");
      return nullptr;
    }
    std::free(e);
    return new SpeechdConnection(spd);
  }
};

}  // namespace
}  // namespace kx::platform::linux_os

extern "C" __attribute__((visibility("default"))) kx::platform::linux_os::SpeechService* kx_speech_service() {
  static kx::platform::linux_os::Speechd service;
  return &service;
}

static_assert(std::is_same_v<decltype(&kx_speech_service), kx::platform::linux_os::SpeechServiceEntry>);
