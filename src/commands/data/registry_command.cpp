/*
 * Reads one registry value as text for the "Reg" step. Run splits and expands the parameter, then
 * reads through the optional platform::Registry. It turns the value into text with
 * RegistryValueText, falls back to the default when that text is empty, and hands the result to
 * the clipboard or a variable.
 */
#include "commands/data/registry_command.h"

#include <cstdint>
#include <exception>

#include "document/commands.h"
#include "text/cp932.h"

namespace kx::data {

std::string RegistryValueText(const platform::RegValue& value) {
  const std::string& d = value.data;
  switch (value.type) {
    case platform::kRegSz:
    case platform::kRegExpandSz:
      return d;
    case platform::kRegDword: {
      // A 32-bit value whose data is not exactly four bytes gives empty text, so the default is
      // used.
      if (d.size() != 4) return std::string();
      uint32_t n = 0;
      // The four bytes are taken as little-endian. Bytes 01 00 00 00 give "1", and FF FF FF FF
      // give "-1" after the signed cast.
      for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(d[static_cast<size_t>(i)]);
      return std::to_string(static_cast<int32_t>(n));
    }
    case platform::kRegBinary: {
      static const char kDigits[] = "0123456789ABCDEF";
      std::string out;
      for (char c : d) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte adds two digits and a blank, so bytes 0A FF give "0A FF " with a trailing
        // blank.
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
        out += ' ';
      }
      return out;
    }
    default:
      return d.substr(0, d.find('\0'));
  }
}

RegistryCommand::RegistryCommand(platform::Registry* registry, player::Variables& vars, platform::Clipboard* clipboard)
    : registry_(registry), vars_(vars), clipboard_(clipboard) {}

void RegistryCommand::Attach(player::Player& player) {
  player.Bind(document::CommandId::Registry, [this](player::StepContext& c) { Run(c.step.param); });
}

void RegistryCommand::Run(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', 4);
  if (f.size() < 5) return;
  // An unknown root name does not fail the step; it reads from the current user.
  const platform::RegRoot root = platform::RegRootFromName(f[0]).value_or(platform::RegRoot::CurrentUser);
  std::string result;
  if (registry_) {
    try {
      if (registry_->KeyExists(root, f[1]))
        if (auto v = registry_->ReadValue(root, f[1], f[2])) result = RegistryValueText(*v);
    } catch (const std::exception&) {
      result.clear();  // a failed read gives the default
    }
  }
  // A missing key or value, an exception, a null registry and empty text all end here with the
  // default field.
  if (result.empty()) result = f[3];
  if (f[4] == "!CLIP!") {
    if (clipboard_) clipboard_->SetText(result);
    return;
  }
  vars_.SetVariable(f[4], result);
}

}  // namespace kx::data
