// INI files edited by hand: loading, reading, and a write with the text
// that follows the file in the input (file \0 section \0 key \0 value).
#include <cstdlib>

#include "fuzz_util.h"
#include "io/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> p = kx::fuzz::Parts(kx::fuzz::Bytes(data, size), 4);
  const std::filesystem::path file = kx::fuzz::Sandbox() / "fuzz.ini";
  kx::fuzz::WriteFile(file, p[0]);
  std::string loaded;
  {
    kx::io::IniFile ini(file);
    loaded = ini.Text();
    (void)ini.ReadString(p[1], p[2], "default");
    // The file as this program writes it reads back as the same file.
    kx::fuzz::WriteFile(file, loaded);
    {
      kx::io::IniFile again(file);
      if (again.Text() != loaded) std::abort();
    }
    ini.WriteString(p[1], p[2], p[3]);
    (void)ini.ReadString(p[1], p[2], "");
    (void)ini.UpdateFile();
    ini.EraseSection(p[3]);
  }
  kx::io::IniFile after(file);
  (void)after.Text();
  return 0;
}
