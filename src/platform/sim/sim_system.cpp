#include "platform/sim/sim_system.h"

#include <stdexcept>

#include "platform/sim/sim_desktop.h"
#include "text/cp932.h"

namespace kx::sim {
namespace {

std::string Trimmed(std::string s) {
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

}  // namespace

SimSystemConfig ParseSimSystemConfig(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("scenario \"system\" must be an object");
  SimSystemConfig c;
  try {
    if (j.contains("root")) c.root = j["root"].get<std::string>();
    if (j.contains("domain")) c.domain = j["domain"].get<std::string>();
    if (j.contains("programFolder")) c.programFolder = j["programFolder"].get<std::string>();
    if (j.contains("environment")) {
      const auto& e = j["environment"];
      if (!e.is_array())
        throw std::runtime_error("scenario \"system\".\"environment\" must be an array of \"NAME=value\"");
      for (const auto& entry : e) c.environment.push_back(entry.get<std::string>());
    }
    if (j.contains("folders")) {
      const auto& f = j["folders"];
      if (!f.is_object()) throw std::runtime_error("scenario \"system\".\"folders\" must be an object");
      static const std::pair<const char*, platform::SpecialFolder> kNames[] = {
          {"desktop", platform::SpecialFolder::Desktop}, {"documents", platform::SpecialFolder::Documents},
          {"appData", platform::SpecialFolder::AppData}, {"publicDocuments", platform::SpecialFolder::PublicDocuments},
          {"temp", platform::SpecialFolder::Temp},
      };
      for (const auto& [key, value] : f.items()) {
        bool known = false;
        for (const auto& [name, folder] : kNames) {
          if (key == name) {
            c.folders[folder] = value.get<std::string>();
            known = true;
          }
        }
        if (!known) throw std::runtime_error("scenario \"system\".\"folders\" has an unknown folder \"" + key + "\"");
      }
    }
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("scenario \"system\" has a value of the wrong type: ") + e.what());
  }
  return c;
}

SimSystem::SimSystem(const SimConfig& desktop, SimSystemConfig config)
    : user_(text::ToCp932(desktop.user)), computer_(text::ToCp932(desktop.computer)), config_(std::move(config)) {}

std::string SimSystem::SpecialFolderPath(platform::SpecialFolder folder) {
  if (auto it = config_.folders.find(folder); it != config_.folders.end()) return text::ToCp932(Trimmed(it->second));
  const std::string root = Trimmed(config_.root);
  const std::string base = root == "/" ? std::string() : root;
  switch (folder) {
    case platform::SpecialFolder::Desktop:
      return text::ToCp932(base + "/Desktop");
    case platform::SpecialFolder::Documents:
      return text::ToCp932(base + "/Documents");
    case platform::SpecialFolder::AppData:
      return text::ToCp932(base + "/AppData");
    case platform::SpecialFolder::PublicDocuments:
      return text::ToCp932(base + "/Public");
    case platform::SpecialFolder::Temp:
      return text::ToCp932(base + "/Temp");
  }
  return {};
}

std::string SimSystem::DomainName() {
  return text::ToCp932(config_.domain);
}

std::vector<std::string> SimSystem::Environment() {
  std::vector<std::string> out;
  for (const auto& e : config_.environment) out.push_back(text::ToCp932(e));
  return out;
}

std::string SimSystem::ProgramFolder() {
  if (config_.programFolder) return text::ToCp932(Trimmed(*config_.programFolder));
  const std::string root = Trimmed(config_.root);
  return text::ToCp932((root == "/" ? std::string() : root) + "/Kestrix");
}

}  // namespace kx::sim
