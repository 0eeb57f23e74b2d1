// The System interface of the simulated desktop: every answer comes from
// the scenario, so a simulated run gives the same texts on every machine.
//
// Scenario keys (all optional), beside "user" and "computer" of the desktop:
//   "system": {
//     "root": "/sim",                 folders live under this root
//     "domain": "",                   the domain name
//     "programFolder": "/sim/Kestrix",
//     "environment": ["NAME=value", ...],   raw entries, in this order
//     "folders": {"desktop": ..., "documents": ..., "appData": ...,
//                 "publicDocuments": ..., "temp": ...}   overrides; "" makes
//                                                         the lookup fail
//   }
// Defaults: desktop <root>/Desktop, documents <root>/Documents, application
// data <root>/AppData, public documents <root>/Public, temp <root>/Temp,
// program folder <root>/Kestrix, no environment.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace kx::sim {

struct SimConfig;

// Texts are UTF-8, as in the scenario file.
struct SimSystemConfig {
  std::string root = "/sim";
  std::string domain;
  std::optional<std::string> programFolder;
  std::vector<std::string> environment;
  std::map<platform::SpecialFolder, std::string> folders;  // overrides
};

// Reads the "system" object of a scenario. Throws std::runtime_error.
SimSystemConfig ParseSimSystemConfig(const nlohmann::json& j);

class SimSystem : public platform::System {
 public:
  // User and computer names come from the desktop's configuration.
  SimSystem(const SimConfig& desktop, SimSystemConfig config);

  std::string SpecialFolderPath(platform::SpecialFolder folder) override;
  std::string ComputerName() override { return computer_; }
  std::string UserName() override { return user_; }
  std::string DomainName() override;
  std::vector<std::string> Environment() override;
  std::string ProgramFolder() override;

  SimSystemConfig& Config() { return config_; }

 private:
  std::string user_, computer_;  // CP932
  SimSystemConfig config_;
};

}  // namespace kx::sim
