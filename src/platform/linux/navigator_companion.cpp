#include "platform/linux/navigator_companion.h"

#include <unistd.h>

#include <system_error>
#include <utility>

#include "platform/linux/folders.h"
#include "text/cp932.h"

namespace kx::platform::linux_os {

NavigatorCompanion::NavigatorCompanion(platform::Process& process) : NavigatorCompanion(process, ProgramFolder()) {}

NavigatorCompanion::NavigatorCompanion(platform::Process& process, std::filesystem::path folder)
    : process_(process), path_(std::move(folder) / kNavigatorProgram) {}

bool NavigatorCompanion::NavigatorPresent() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(path_, ec) && ::access(path_.c_str(), X_OK) == 0;
}

std::string NavigatorCompanion::CommandLine(const std::string& url, const std::string& option) const {
  return "\"" + text::ToCp932(path_.string()) + "\" \"" + url + "\" " + option;
}

bool NavigatorCompanion::StartNavigator(const std::string& url, const std::string& option) {
  if (!NavigatorPresent()) return false;
  return process_.StartCommandLine(CommandLine(url, option), platform::kSwShowNormal).ok;
}

}  // namespace kx::platform::linux_os
