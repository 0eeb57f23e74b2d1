// The "Ini   " step: reads one value of an INI file into a variable or the
// clipboard, or writes one value into an INI file, through io::IniFile.
#pragma once

#include <string>

#include "platform/clipboard.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::data {

class IniCommand {
 public:
  // `clipboard` may be null: "!CLIP!" destinations then receive nothing.
  IniCommand(player::Variables& vars, platform::Clipboard* clipboard) : vars_(vars), clipboard_(clipboard) {}

  // Registers "Ini   ".
  void Attach(player::Player& player);

  // operation,file,section,key,value[,destination]: "write" (any case)
  // writes value, anything else reads with value as the default. Fewer than
  // five fields, or a file that does not exist, is not a regular file or
  // cannot be read, and nothing happens. The destination counts only when
  // there are exactly six fields.
  void RunIniStep(const std::string& param);

 private:
  player::Variables& vars_;
  platform::Clipboard* clipboard_;
};

}  // namespace kx::data
