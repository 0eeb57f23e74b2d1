#include "commands/data/ini_command.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "commands/data/calc.h"
#include "document/commands.h"
#include "io/file_match.h"
#include "io/ini_file.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {

void IniCommand::Attach(player::Player& player) {
  player.Bind(document::CommandId::Ini, [this](player::StepContext& c) { RunIniStep(c.step.param); });
}

void IniCommand::RunIniStep(const std::string& param) {
  const std::vector<std::string> fields = vars_.SplitAndExpand(param, ',', 5);
  if (fields.size() < 5) return;
  const std::filesystem::path file = io::NativeStepPath(fields[1]);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;

  io::IniFile ini(file);
  // A file that is there but could not be read is neither read nor written:
  // its default is no answer for it.
  if (ini.Unreadable()) return;
  if (text::LowerCaseAscii(fields[0]) == "write") {
    // An entry the file cannot hold fails like a write that could not be
    // made: the file stays as it was.
    if (ini.WriteString(fields[2], fields[3], fields[4])) ini.UpdateFile();
    return;
  }
  const std::string value = ini.ReadString(fields[2], fields[3], fields[4]);
  const std::string dest = fields.size() == 6 ? fields[5] : std::string();
  if (dest == "!CLIP!") {
    if (clipboard_) clipboard_->SetText(value);
  } else if (!dest.empty()) {
    vars_.SetVariable(dest, value);
  }
}

}  // namespace kx::data
