#include "platform/linux/speech_dispatcher.h"

#include <speech-dispatcher/libspeechd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "text/cp932.h"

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

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  for (size_t from = 0; from <= all.size();) {
    size_t to = all.find(':', from);
    if (to == std::string::npos) to = all.size();
    const std::string dir = all.substr(from, to - from);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

}  // namespace

struct SpeechDispatcher::Connection {
  SPDConnection* spd = nullptr;
  size_t clientId = 0;
  std::set<size_t> ended;  // guarded by gMutex
  ~Connection() {
    {
      std::lock_guard lock(gMutex);
      gEnded.erase(clientId);
    }
    if (spd) spd_close(spd);
  }
};

SpeechDispatcher::SpeechDispatcher(platform::Clock& clock) : clock_(clock) {
  timer_ = clock_.CreateTimer([this] { OnTimer(); });
}

SpeechDispatcher::~SpeechDispatcher() {
  timer_->SetEnabled(false);
}

bool SpeechDispatcher::Connect(bool autospawn, std::string& error) {
  if (conn_) return true;
  char* e = nullptr;
  SPDConnectionAddress* address = spd_get_default_address(&e);
  if (!address) {
    error = "no speech-dispatcher address: " + TakeError(e, "unknown");
    return false;
  }
  // No server listens where the socket should be and none may be started:
  // libspeechd is not asked (it keeps memory of every failed connect).
  if (!autospawn && address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name &&
      ::access(address->unix_socket_name, F_OK) != 0) {
    error = std::string("no speech-dispatcher: no socket at ") + address->unix_socket_name;
    SPDConnectionAddress__free(address);
    return false;
  }
  SPDConnection* spd = spd_open2("kestrix", "speech", nullptr, SPD_MODE_THREADED, address, autospawn ? 1 : 0, &e);
  SPDConnectionAddress__free(address);
  if (!spd) {
    error = "no speech-dispatcher: " + TakeError(e, "cannot connect");
    return false;
  }
  std::free(e);
  auto c = std::make_unique<Connection>();
  c->spd = spd;
  const int id = spd_get_client_id(spd);
  c->clientId = id > 0 ? static_cast<size_t>(id) : 0;
  {
    std::lock_guard lock(gMutex);
    gEnded[c->clientId] = &c->ended;
  }
  spd->callback_end = OnEnd;
  spd->callback_cancel = OnEnd;
  spd_set_notification_on(spd, SPD_END);
  spd_set_notification_on(spd, SPD_CANCEL);
  conn_ = std::move(c);
  ++connections_;
  return true;
}

bool SpeechDispatcher::Probe(std::string& address, std::string& error, bool& autospawn) {
  autospawn = false;
  char* e = nullptr;
  if (SPDConnectionAddress* a = spd_get_default_address(&e)) {
    address = a->method == SPD_METHOD_UNIX_SOCKET && a->unix_socket_name
                  ? a->unix_socket_name
                  : (a->inet_socket_host ? a->inet_socket_host : std::string("?")) + ":" +
                        std::to_string(a->inet_socket_port);
    SPDConnectionAddress__free(a);
  } else {
    std::free(e);
  }
  if (Connect(false, error)) return true;
  const char* explicitAddress = std::getenv("SPEECHD_ADDRESS");
  autospawn = !(explicitAddress && *explicitAddress) && OnPath("speech-dispatcher");
  return false;
}

bool SpeechDispatcher::LoadVoices(std::string& error) {
  if (voicesLoaded_) return true;
  if (!Connect(true, error)) return false;
  SPDVoice** list = spd_list_synthesis_voices(conn_->spd);
  if (!list) {
    error = "speech-dispatcher lists no voices";
    return false;
  }
  for (SPDVoice** v = list; *v; ++v) {
    if (!(*v)->name) continue;
    const std::string variant = (*v)->variant ? (*v)->variant : "";
    voices_.push_back({(*v)->name, (*v)->language ? (*v)->language : "", !variant.empty() && variant != "none"});
  }
  free_spd_voices(list);
  voicesLoaded_ = true;
  return true;
}

std::vector<std::string> SpeechDispatcher::Voices(std::string& error) {
  std::vector<std::string> out;
  if (!LoadVoices(error)) return out;
  for (const Voice& v : voices_)
    if (!v.variant) out.push_back(text::ToCp932(v.name));
  return out;
}

std::string SpeechDispatcher::ChooseVoice(const std::string& name, const std::vector<Voice>& voices) {
  for (const Voice& v : voices)
    if (v.name == name) return name;
  for (const Voice& v : voices)
    if (!v.variant && (v.language == "ja" || v.language.rfind("ja-", 0) == 0)) return v.name;
  return {};
}

bool SpeechDispatcher::Speak(const std::string& text, const std::string& voice, Notice started, Notice ended,
                             std::string& error) {
  if (!LoadVoices(error)) return false;
  const std::string utf8 = text::ToUtf8(text);
  int id = -1;
  for (int attempt = 0; attempt < 2 && id < 0; ++attempt) {
    // A server that went away since is looked for again once.
    if (attempt > 0) {
      conn_.reset();
      if (!Connect(true, error)) return false;
    }
    if (const std::string chosen = ChooseVoice(text::ToUtf8(voice), voices_); !chosen.empty())
      spd_set_synthesis_voice(conn_->spd, chosen.c_str());
    id = spd_say(conn_->spd, SPD_MESSAGE, utf8.c_str());
  }
  if (id < 0) {
    error = "speech-dispatcher did not take the text";
    return false;
  }
  pending_.push_back({id, connections_, std::move(started), std::move(ended)});
  if (!timer_->Enabled()) {
    timer_->SetInterval(1);
    timer_->SetEnabled(true);
  }
  return true;
}

void SpeechDispatcher::OnTimer() {
  if (pending_.empty()) {
    timer_->SetEnabled(false);
    return;
  }
  if (!pending_.front().startedSent) {
    pending_.front().startedSent = true;
    timer_->SetInterval(20);
    Notice n = pending_.front().started;
    if (n) n();
    return;
  }
  // A text of a connection that was lost since has ended with it.
  bool over = !conn_ || pending_.front().connection != connections_;
  if (!over) {
    std::lock_guard lock(gMutex);
    over = conn_->ended.erase(static_cast<size_t>(pending_.front().id)) > 0;
  }
  if (!over) return;
  Notice n = std::move(pending_.front().ended);
  pending_.pop_front();
  if (pending_.empty())
    timer_->SetEnabled(false);
  else
    timer_->SetInterval(1);
  if (n) n();
}

}  // namespace kx::platform::linux_os
