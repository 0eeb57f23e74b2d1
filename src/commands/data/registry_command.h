// The "Reg   " step: reads one registry value into a variable or the
// clipboard (it never writes).
//
// Parameter: root,key,value name,default,destination. The root is one of the
// five root names written exactly; any other text means HKEY_CURRENT_USER.
// An empty value name reads the key's default value. The text of a value:
// strings and expandable strings as stored (nothing expanded), 32-bit
// integers in signed decimal, binary data as two upper-case hexadecimal
// digits and one blank per byte, any other type as a string (its bytes up to
// the first NUL; the first string of a list of strings). When the key or the
// value is missing or the text is empty, the default is used; the
// destination is always set.
#pragma once

#include <string>

#include "platform/clipboard.h"
#include "platform/registry.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::data {

// The text of a value by the step's type rules (CP932).
std::string RegistryValueText(const platform::RegValue& value);

class RegistryCommand {
 public:
  // `registry` may be null: every key is then missing. `clipboard` may be
  // null: "!CLIP!" then receives nothing.
  RegistryCommand(platform::Registry* registry, player::Variables& vars, platform::Clipboard* clipboard);

  void Attach(player::Player& player);
  void Run(const std::string& param);

 private:
  platform::Registry* registry_;
  player::Variables& vars_;
  platform::Clipboard* clipboard_;
};

}  // namespace kx::data
