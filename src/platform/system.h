// The operating system's facts about the user and the machine: special
// folders, names, the process environment and the program's own folder.
//
// Every text crosses this interface as CP932 bytes, like all engine text:
// an implementation converts from the native encoding (UTF-8 on Linux);
// characters CP932 cannot hold become "?". Folders are given without a
// trailing separator. A lookup that fails answers an empty text; nothing
// here throws.
#pragma once

#include <string>
#include <vector>

namespace kx::platform {

enum class SpecialFolder {
  Desktop,          // the user's desktop folder
  Documents,        // the user's documents folder
  AppData,          // the user's application data folder
  PublicDocuments,  // the documents folder shared by all users
  Temp,             // the temporary folder
};

class System {
 public:
  virtual ~System() = default;

  virtual std::string SpecialFolderPath(SpecialFolder folder) = 0;
  virtual std::string ComputerName() = 0;
  // The name of the logged-on user.
  virtual std::string UserName() = 0;
  // The domain of the account that runs the program; empty when there is none.
  virtual std::string DomainName() = 0;
  // The process environment as raw "NAME=value" entries, in the order the
  // operating system keeps them.
  virtual std::vector<std::string> Environment() = 0;
  // The folder of the running program.
  virtual std::string ProgramFolder() = 0;
};

}  // namespace kx::platform
