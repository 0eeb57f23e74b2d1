#include "platform/linux/speech_dispatcher.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/speech_plugin.h"
#include "platform/plugins.h"
#include "text/cp932.h"

namespace kx::platform::linux_os {
namespace {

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

// libspeechd's side, loaded on first use; null with `error` when the plugin
// does not load.
SpeechService* Service(std::string& error) {
  auto entry = reinterpret_cast<SpeechServiceEntry>(
      PluginEntry(kSpeechPluginFile, kSpeechServiceEntry, "nothing can be spoken", error));
  return entry ? entry() : nullptr;
}

}  // namespace

SpeechDispatcher::SpeechDispatcher(platform::Clock& clock) : clock_(clock) {
  timer_ = clock_.CreateTimer([this] { OnTimer(); });
}

SpeechDispatcher::~SpeechDispatcher() {
  timer_->SetEnabled(false);
}

bool SpeechDispatcher::Connect(bool autospawn, std::string& error) {
  if (conn_ && !conn_->Lost()) return true;
  // A server that went away is looked for anew; the texts it held have
  // ended with it.
  conn_.reset();
  SpeechService* service = Service(error);
  if (!service) return false;
  conn_.reset(service->Connect(autospawn, error));
  if (!conn_) return false;
  ++connections_;
  return true;
}

bool SpeechDispatcher::Probe(std::string& address, std::string& error, bool& autospawn) {
  autospawn = false;
  SpeechService* service = Service(error);
  if (!service) return false;
  service->Address(address);
  if (Connect(false, error)) return true;
  const char* explicitAddress = std::getenv("SPEECHD_ADDRESS");
  autospawn = !(explicitAddress && *explicitAddress) && OnPath("speech-dispatcher");
  return false;
}

bool SpeechDispatcher::LoadVoices(std::string& error) {
  if (voicesLoaded_) return true;
  if (!Connect(true, error)) return false;
  if (!conn_->Voices(voices_)) {
    error = "speech-dispatcher lists no voices";
    return false;
  }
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
  // The voices stay known when a server went away: connect anew first.
  if (!Connect(true, error)) return false;
  const std::string utf8 = text::ToUtf8(text);
  int id = -1;
  for (int attempt = 0; attempt < 2 && id < 0; ++attempt) {
    // A server that went away since is looked for again once.
    if (attempt > 0) {
      conn_.reset();
      if (!Connect(true, error)) return false;
    }
    conn_->SetVoice(ChooseVoice(text::ToUtf8(voice), voices_));  // "": the default, not the last step's voice
    id = conn_->Say(utf8);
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
  // A text of a connection that was lost since has ended with it: a server
  // that went away reports no end.
  if (conn_ && conn_->Lost()) conn_.reset();
  bool over = !conn_ || pending_.front().connection != connections_;
  if (!over) over = conn_->TakeEnded(pending_.front().id);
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
