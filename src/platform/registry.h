// The registry: keys under five predefined roots, each key holding named
// values of a type.
//
// Texts cross this interface as CP932 bytes, like all engine text. Key paths
// are written with "\" between the names of the keys; empty names (a leading,
// trailing or doubled "\") are ignored. Key and value names compare without
// regard to the case of ASCII letters. The empty value name is the key's
// default value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::platform {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

inline constexpr RegRoot kRegRoots[] = {RegRoot::ClassesRoot, RegRoot::CurrentUser, RegRoot::LocalMachine,
                                        RegRoot::Users, RegRoot::CurrentConfig};

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_USERS", "HKEY_CURRENT_CONFIG".
inline const char* RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case RegRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegRoot::Users:
      return "HKEY_USERS";
    case RegRoot::CurrentConfig:
      return "HKEY_CURRENT_CONFIG";
  }
  return "HKEY_CURRENT_USER";
}

// The root with exactly this name (case matters); nullopt for any other text.
inline std::optional<RegRoot> RegRootFromName(const std::string& name) {
  for (RegRoot r : kRegRoots)
    if (name == RegRootName(r)) return r;
  return std::nullopt;
}

// Value types, numbered as on the system the macros come from.
enum : uint32_t {
  kRegNone = 0,
  kRegSz = 1,        // a string
  kRegExpandSz = 2,  // a string with %NAME% references (kept unexpanded)
  kRegBinary = 3,    // bytes
  kRegDword = 4,     // a 32-bit integer, little-endian
  kRegMultiSz = 7,   // a list of strings
  kRegQword = 11,    // a 64-bit integer, little-endian
};

// A value as the engine sees it. `data` holds
// - kRegSz, kRegExpandSz: the text (CP932, without a terminating NUL);
// - kRegMultiSz: the strings (CP932), each followed by a NUL;
// - every other type: the bytes as stored (kRegDword: four bytes,
//   little-endian).
struct RegValue {
  uint32_t type = kRegSz;
  std::string data;

  static RegValue String(std::string cp932, uint32_t type = kRegSz) { return {type, std::move(cp932)}; }
  static RegValue Dword(uint32_t n) {
    std::string d(4, '\0');
    for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return {kRegDword, d};
  }
  static RegValue Bytes(std::string bytes, uint32_t type = kRegBinary) { return {type, std::move(bytes)}; }
  bool operator==(const RegValue&) const = default;
};

class Registry {
 public:
  virtual ~Registry() = default;

  virtual bool KeyExists(RegRoot root, const std::string& key) = 0;
  // nullopt when the key or the value does not exist.
  virtual std::optional<RegValue> ReadValue(RegRoot root, const std::string& key, const std::string& name) = 0;
  // Names of the subkeys and of the values of a key (as stored, in order).
  virtual std::vector<std::string> SubKeys(RegRoot root, const std::string& key) = 0;
  virtual std::vector<std::string> ValueNames(RegRoot root, const std::string& key) = 0;

  // Changes answer false when they could not be made lasting.
  // Creates the key and its missing parents.
  virtual bool CreateKey(RegRoot root, const std::string& key) = 0;
  // Creates the key when missing and sets the value.
  virtual bool WriteValue(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) = 0;
  virtual bool DeleteValue(RegRoot root, const std::string& key, const std::string& name) = 0;
  // Deletes the key with all its subkeys (a root itself cannot be deleted).
  virtual bool DeleteKey(RegRoot root, const std::string& key) = 0;

  // Between BeginUpdate and EndUpdate (calls nest) a store may keep changes
  // in memory and make them lasting together when the outermost EndUpdate
  // is called; EndUpdate answers false when that failed.
  virtual void BeginUpdate() {}
  virtual bool EndUpdate() { return true; }
};

}  // namespace kx::platform
