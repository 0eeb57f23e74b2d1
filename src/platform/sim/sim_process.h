// Programs started on the simulated desktop: nothing is started; the trace
// records what was asked, and the scenario says which calls fail.
//
// Scenario key (optional):
//   "process": {
//     "refuse": ["plain", {"call": "shell", "target": "exact text"}, ...],
//     "accounts": [{"user": "name", "password": "text"}, ...]
//   }
//   "refuse" lists calls that fail: a call kind ("plain", "shell", "open",
//   "runAs") fails for every target, or with "target" only for that exact
//   command line, file or path. With "accounts", running as another user
//   works only for a listed user with its password; without it, it always
//   works.
//
// Started programs get the process ids 5001, 5002, ... in order; a
// scenario window event with that "pid" is the program's window.
//
// Trace:
//   {"op":"launch","call":"plain"|"shell"|"runAs","target":..,"show":n,
//    ("folder":..,) ("user":..,"domain":..,) "result":"started"|"refused",
//    ("pid":n)}
//   {"op":"open","path":..,"parameters":..,"show":n,"result":..,("pid":n)}
// The password of a run-as call is never written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/process.h"

namespace kx::sim {

class Trace;

struct SimProcessConfig {
  struct Refusal {
    std::string call;    // "plain", "shell", "open", "runAs"
    std::string target;  // UTF-8; "" for every target
    bool anyTarget = true;
  };
  struct Account {
    std::string user, password;  // UTF-8
  };
  std::vector<Refusal> refuse;
  bool checkAccounts = false;
  std::vector<Account> accounts;
};

// Throws std::runtime_error.
SimProcessConfig ParseSimProcess(const nlohmann::json& j);

class SimProcess : public platform::Process {
 public:
  SimProcess(SimProcessConfig config, Trace& trace) : config_(std::move(config)), trace_(trace) {}

  platform::Started StartCommandLine(const std::string& commandLine, int show) override;
  platform::Started ShellStart(const std::string& file, const std::string& folder, int show) override;
  platform::Started Open(const std::string& path, const std::string& parameters, int show) override;
  platform::Started RunAs(const platform::RunAsRequest& request) override;
  bool InTree(int pid, int root) override { return pid > 0 && pid == root; }

 private:
  bool Refused(const char* call, const std::string& targetUtf8) const;
  platform::Started Finish(const char* op, nlohmann::json fields, bool refused);

  SimProcessConfig config_;
  Trace& trace_;
  int nextPid_ = 5001;
};

}  // namespace kx::sim
