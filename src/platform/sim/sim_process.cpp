#include "platform/sim/sim_process.h"

#include <stdexcept>

#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::sim {
namespace {

bool KnownCall(const std::string& c) {
  return c == "plain" || c == "shell" || c == "open" || c == "runAs";
}

}  // namespace

SimProcessConfig ParseSimProcess(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("scenario \"process\" must be an object");
  SimProcessConfig c;
  if (j.contains("refuse")) {
    if (!j["refuse"].is_array()) throw std::runtime_error("scenario \"process\".\"refuse\" must be a list");
    for (const auto& r : j["refuse"]) {
      SimProcessConfig::Refusal f;
      if (r.is_string()) {
        f.call = r.get<std::string>();
      } else if (r.is_object()) {
        f.call = r.value("call", std::string());
        if (r.contains("target")) {
          f.target = r["target"].get<std::string>();
          f.anyTarget = false;
        }
      }
      if (!KnownCall(f.call))
        throw std::runtime_error(
            "scenario \"process\" refusals name a call: \"plain\", \"shell\", \"open\" or \"runAs\"");
      c.refuse.push_back(std::move(f));
    }
  }
  if (j.contains("accounts")) {
    if (!j["accounts"].is_array()) throw std::runtime_error("scenario \"process\".\"accounts\" must be a list");
    c.checkAccounts = true;
    for (const auto& a : j["accounts"])
      c.accounts.push_back({a.value("user", std::string()), a.value("password", std::string())});
  }
  return c;
}

bool SimProcess::Refused(const char* call, const std::string& targetUtf8) const {
  for (const SimProcessConfig::Refusal& r : config_.refuse)
    if (r.call == call && (r.anyTarget || r.target == targetUtf8)) return true;
  return false;
}

platform::Started SimProcess::Finish(const char* op, nlohmann::json fields, bool refused) {
  platform::Started s;
  if (!refused) s = {true, nextPid_++};
  fields["result"] = refused ? "refused" : "started";
  if (s.ok) fields["pid"] = s.pid;
  trace_.Emit(op, std::move(fields));
  return s;
}

platform::Started SimProcess::StartCommandLine(const std::string& commandLine, int show) {
  const std::string target = text::ToUtf8(commandLine);
  return Finish("launch", {{"call", "plain"}, {"target", target}, {"show", show}},
                target.empty() || Refused("plain", target));
}

platform::Started SimProcess::ShellStart(const std::string& file, const std::string& folder, int show) {
  const std::string target = text::ToUtf8(file);
  return Finish("launch", {{"call", "shell"}, {"target", target}, {"folder", text::ToUtf8(folder)}, {"show", show}},
                target.empty() || Refused("shell", target));
}

platform::Started SimProcess::Open(const std::string& path, const std::string& parameters, int show) {
  const std::string target = text::ToUtf8(path);
  return Finish("open", {{"path", target}, {"parameters", text::ToUtf8(parameters)}, {"show", show}},
                target.empty() || Refused("open", target));
}

platform::Started SimProcess::RunAs(const platform::RunAsRequest& r) {
  const std::string target = text::ToUtf8(r.commandLine);
  const std::string user = text::ToUtf8(r.user);
  bool refused = target.empty() || user.empty() || Refused("runAs", target);
  if (!refused && config_.checkAccounts) {
    const std::string password = text::ToUtf8(r.password.View());
    bool known = false;
    for (const SimProcessConfig::Account& a : config_.accounts)
      known = known || (a.user == user && a.password == password);
    refused = !known;
  }
  return Finish("launch",
                {{"call", "runAs"},
                 {"target", target},
                 {"folder", text::ToUtf8(r.folder)},
                 {"user", user},
                 {"domain", text::ToUtf8(r.domain)},
                 {"show", r.show}},
                refused);
}

}  // namespace kx::sim
