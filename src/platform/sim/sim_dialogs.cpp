#include "platform/sim/sim_dialogs.h"

#include <stdexcept>

#include "text/cp932.h"

namespace kx::sim {

std::vector<SimDialogAnswer> ParseSimDialogs(const nlohmann::json& j) {
  if (!j.is_array()) throw std::runtime_error("scenario \"dialogs\" must be a list");
  std::vector<SimDialogAnswer> out;
  for (const auto& d : j) {
    if (!d.is_object()) throw std::runtime_error("scenario \"dialogs\" entries must be objects");
    SimDialogAnswer a;
    if (d.contains("button")) a.button = d["button"].get<std::string>();
    if (a.button != "ok" && a.button != "abort" && a.button != "close")
      throw std::runtime_error("scenario dialog button must be \"ok\", \"abort\" or \"close\"");
    if (d.contains("after")) {
      const double after = d["after"].get<double>();
      if (!(after >= 0 && after <= 2147483647.0))
        throw std::runtime_error("scenario dialog \"after\" must be 0 to 2147483647 ms");
      a.after = static_cast<int>(after);
    }
    if (d.contains("text")) a.text = d["text"].get<std::string>();
    out.push_back(std::move(a));
  }
  return out;
}

const SimDialogAnswer* SimDialogs::Next() {
  return next_ < answers_.size() ? &answers_[next_++] : nullptr;
}

void SimDialogs::WaitUnanswered(int limitMs) {
  if (limitMs > 0) {
    clock_.PumpFor(limitMs);
  } else if (clock_.Deadline() >= 0) {
    clock_.PumpFor(clock_.Deadline() - clock_.NowMs() + 1);
  } else {
    // Nobody will ever answer: the run ends here, as a real one would wait
    // for its user forever.
    clock_.Quit();
  }
}

platform::BoxResult SimDialogs::ShowMessage(const platform::MessageBoxRequest& r) {
  platform::BoxResult result = platform::BoxResult::Closed;
  const SimDialogAnswer* a = Next();
  std::string resultText;
  if (!a || (r.autoCloseMs > 0 && a->after >= r.autoCloseMs)) {
    WaitUnanswered(r.autoCloseMs);
    result = r.autoCloseMs > 0 ? platform::BoxResult::AutoClosed : platform::BoxResult::Closed;
    resultText = r.autoCloseMs > 0 ? "autoclose" : "unanswered";
  } else {
    clock_.PumpFor(a->after);
    if (a->button == "ok" && r.okButton) {
      result = platform::BoxResult::Ok;
      resultText = "ok";
    } else if (a->button == "abort" && r.abortButton) {
      result = platform::BoxResult::Abort;
      resultText = "abort";
    } else {
      resultText = "close";
    }
  }
  nlohmann::json buttons = nlohmann::json::array();
  if (r.okButton) buttons.push_back("ok");
  if (r.abortButton) buttons.push_back("abort");
  nlohmann::json fields = {{"kind", "message"},
                           {"text", text::ToUtf8(r.text)},
                           {"title", text::ToUtf8(r.title)},
                           {"buttons", buttons},
                           {"windowColour", r.windowColour},
                           {"textColour", r.textColour},
                           {"autoClose", r.autoCloseMs},
                           {"result", resultText}};
  if (r.left) fields["left"] = *r.left;
  if (r.top) fields["top"] = *r.top;
  trace_.Emit("dialog", fields);
  return result;
}

std::optional<std::string> SimDialogs::AskText(const std::string& title, const std::string& prompt) {
  const SimDialogAnswer* a = Next();
  std::optional<std::string> typed;
  std::string resultText = "cancel";
  if (!a) {
    WaitUnanswered(0);
    resultText = "unanswered";
  } else {
    clock_.PumpFor(a->after);
    if (a->button == "ok") {
      typed = text::ToCp932(a->text);
      resultText = "ok";
    }
  }
  nlohmann::json fields = {
      {"kind", "input"}, {"title", text::ToUtf8(title)}, {"text", text::ToUtf8(prompt)}, {"result", resultText}};
  if (typed) fields["typed"] = text::ToUtf8(*typed);
  trace_.Emit("dialog", fields);
  return typed;
}

}  // namespace kx::sim
