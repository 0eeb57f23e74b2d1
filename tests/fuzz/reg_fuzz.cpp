// The registry store's file, as a user edits it or imports an export of
// another system: reading every key and value, and the file written after
// a change, which must read back as the same keys and values.
#include <cstdlib>

#include "fuzz_util.h"
#include "platform/linux/registry_file.h"

using kx::platform::RegRoot;
using kx::platform::linux_os::RegistryFile;

namespace {

void Dump(RegistryFile& reg, RegRoot root, const std::string& key, int depth, std::string& out) {
  if (depth > 64) return;
  out += key + "\n";
  for (const std::string& name : reg.ValueNames(root, key)) {
    // A name with characters that CP932 lacks is listed but cannot be
    // addressed through this interface; it must still survive a rewrite.
    auto v = reg.ReadValue(root, key, name);
    out += " " + name + (v ? "=" + std::to_string(v->type) + ":" + v->data : std::string(" unreadable")) + "\n";
  }
  for (const std::string& sub : reg.SubKeys(root, key))
    Dump(reg, root, key.empty() ? sub : key + "\\" + sub, depth + 1, out);
}

std::string DumpAll(RegistryFile& reg) {
  std::string out;
  for (RegRoot root : kx::platform::kRegRoots) {
    out += "#" + std::to_string(static_cast<int>(root)) + "\n";
    Dump(reg, root, "", 0, out);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path dir = kx::fuzz::Sandbox() / "reg";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "registry.reg";
  kx::fuzz::WriteFile(file, kx::fuzz::Bytes(data, size));

  std::string before;
  {
    RegistryFile reg(file);
    (void)reg.SkippedLines();
    if (!reg.WriteValue(RegRoot::CurrentUser, "Software\\Fuzz", "n", kx::platform::RegValue::Dword(7))) return 0;
    before = DumpAll(reg);
  }
  RegistryFile reread(file);
  if (DumpAll(reread) != before) std::abort();
  return 0;
}
