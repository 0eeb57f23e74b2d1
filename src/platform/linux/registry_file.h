// The registry store on Linux: one text file in the format of registry
// export files, so that a user can read and edit it and import values
// exported elsewhere.
//
// The file is UTF-8 with LF line ends:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Example]
//   @="the default value"
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//   "Data"=hex:01,ab,ff
//   "Path"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00
//
// Reading also accepts UTF-8 with a byte-order mark, UTF-16LE with a
// byte-order mark (as export tools write it), CR LF line ends, "REGEDIT4"
// files (whose hex(2) and hex(7) strings are single bytes, taken as CP932),
// ";" comments, hex data continued over lines with a final "\", the short
// root names HKCR, HKCU, HKLM, HKU and HKCC, "[-KEY]" lines that delete a key
// and "name"=- lines that delete a value. Lines that cannot be understood
// are skipped; values under an unknown key header are skipped with it. A key
// is at most 512 levels deep and its path at most 32 KiB: a deeper or longer
// key header is skipped like a damaged line, and making such a key fails.
//
// Values are kept as the system they come from keeps them (strings as
// UTF-16LE with a terminating NUL), so every type survives a round trip;
// strings are written quoted when they can be, else as hex(1).
//
// Every change rewrites the whole file atomically (a temporary file in the
// same folder, flushed to the disk, then renamed over the file). Before the
// first rewrite of a file whose text the writer would not reproduce (skipped
// lines, comments, another layout), that text is kept as "registry.reg.bak"
// beside it. A file that exists but cannot be read is never overwritten.
// The file is read again whenever it changed on the disk. Between
// BeginUpdate and EndUpdate the changes are written once, at the end.
#pragma once

#include <sys/types.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace kx::platform::linux_os {

// $XDG_CONFIG_HOME/kestrix/registry.reg (an absolute XDG_CONFIG_HOME only),
// else ~/.config/kestrix/registry.reg; empty without a home folder, and a
// store on an empty path reads no keys and refuses every write.
std::filesystem::path DefaultRegistryFile();

class RegistryFile : public Registry {
 public:
  explicit RegistryFile(std::filesystem::path file = DefaultRegistryFile());
  // A store that lives in memory only, starting from the keys of `regText`
  // (the file format above): changes are never written anywhere.
  static std::unique_ptr<RegistryFile> InMemory(const std::string& regText = {});

  const std::filesystem::path& File() const { return file_; }
  // Lines skipped when the file was last read.
  int SkippedLines();

  bool KeyExists(RegRoot root, const std::string& key) override;
  std::optional<RegValue> ReadValue(RegRoot root, const std::string& key, const std::string& name) override;
  std::vector<std::string> SubKeys(RegRoot root, const std::string& key) override;
  std::vector<std::string> ValueNames(RegRoot root, const std::string& key) override;
  bool CreateKey(RegRoot root, const std::string& key) override;
  bool WriteValue(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) override;
  bool DeleteValue(RegRoot root, const std::string& key, const std::string& name) override;
  bool DeleteKey(RegRoot root, const std::string& key) override;
  // Changes between these are written once, at the outermost EndUpdate (and
  // the file is not read again meanwhile).
  void BeginUpdate() override { ++updateDepth_; }
  bool EndUpdate() override;
  // Writes changes still held by an update that was not ended.
  ~RegistryFile() override;

  // A value as kept: its type and its bytes in the system's form.
  struct Value {
    std::string name;  // UTF-8; empty for the default value
    uint32_t type = kRegSz;
    std::string raw;
  };
  struct Key {
    std::string name;  // UTF-8
    std::vector<Value> values;
    std::vector<Key> children;  // in name order, ignoring case
  };

 private:
  struct Stamp {
    bool valid = false;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
  };

  void Refresh();
  // Writes the file now, or at the end of the current update.
  bool Commit();
  bool Save();
  Key* Find(RegRoot root, const std::string& key);
  Key* Make(RegRoot root, const std::string& key);

  std::filesystem::path file_;
  std::array<Key, 5> roots_;
  Stamp stamp_;
  bool readFailed_ = false;
  bool inMemory_ = false;
  bool keepOriginal_ = false;    // the text on the disk is not what Save writes
  bool originalChecked_ = true;  // keepOriginal_ is known (else Save finds out)
  std::string original_;
  int skipped_ = 0;
  int updateDepth_ = 0;
  bool pending_ = false;  // changes held by an update
};

}  // namespace kx::platform::linux_os
