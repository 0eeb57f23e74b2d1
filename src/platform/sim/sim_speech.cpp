#include "platform/sim/sim_speech.h"

#include <stdexcept>

#include "platform/sim/sim_clock.h"
#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::sim {

SimSpeechConfig ParseSimSpeech(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("scenario \"speech\" must be {\"voices\": [...], \"msPerChar\": ms}");
  SimSpeechConfig c;
  if (j.contains("voices")) {
    if (!j["voices"].is_array()) throw std::runtime_error("scenario \"speech\" \"voices\" must be a list of names");
    for (const auto& v : j["voices"]) c.voices.push_back(v.get<std::string>());
  }
  c.msPerChar = j.value("msPerChar", c.msPerChar);
  if (c.msPerChar < 0) throw std::runtime_error("scenario \"speech\" \"msPerChar\" must not be negative");
  return c;
}

int64_t SimSpeechMs(const std::string& text, int msPerChar) {
  int64_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') continue;
    if (text::IsLeadByte(c) && i + 1 < text.size()) ++i;
    ++chars;
  }
  return chars * msPerChar;
}

SimSpeech::SimSpeech(SimSpeechConfig config, SimClock& clock, Trace& trace)
    : config_(std::move(config)), trace_(trace) {
  timer_ = clock.CreateTimer([this] { OnTimer(); });
}

SimSpeech::~SimSpeech() = default;

std::vector<std::string> SimSpeech::Voices(std::string&) {
  std::vector<std::string> out;
  for (const std::string& v : config_.voices) out.push_back(text::ToCp932(v));
  return out;
}

bool SimSpeech::Speak(const std::string& text, const std::string& voice, Notice started, Notice ended, std::string&) {
  const int64_t ms = SimSpeechMs(text, config_.msPerChar);
  trace_.Emit("speech",
              {{"action", "speak"}, {"text", text::ToUtf8(text)}, {"voice", text::ToUtf8(voice)}, {"ms", ms}});
  queue_.push_back({ms, std::move(started), std::move(ended)});
  // The start notice comes from the loop at once (1 ms: an interval of 0
  // would stop the timer).
  if (queue_.size() == 1) {
    timer_->SetInterval(1);
    timer_->SetEnabled(true);
  }
  return true;
}

void SimSpeech::OnTimer() {
  if (queue_.empty()) {
    timer_->SetEnabled(false);
    return;
  }
  if (!speaking_) {
    speaking_ = true;
    const int64_t ms = queue_.front().ms;
    timer_->SetInterval(static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(ms, 2147483647LL))));
    Notice started = queue_.front().started;
    if (started) started();
    return;
  }
  speaking_ = false;
  Notice ended = std::move(queue_.front().ended);
  queue_.pop_front();
  if (queue_.empty())
    timer_->SetEnabled(false);
  else
    timer_->SetInterval(1);
  trace_.Emit("speech", {{"action", "end"}});
  if (ended) ended();
}

}  // namespace kx::sim
