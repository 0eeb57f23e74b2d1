// "Launch.txt", the tray launcher's menu file, edited by hand.
#include <cstdlib>

#include "document/launcher_file.h"
#include "fuzz_util.h"

using namespace kx::document;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<LauncherEntry> tree = ParseLauncherFile(kx::fuzz::Bytes(data, size));
  // The menu written back reads as the same menu.
  const std::string text = ComposeLauncherFile(tree);
  if (ParseLauncherFile(text) != tree) std::abort();
  for (const LauncherEntry& e : tree)
    if (LauncherEntryFromText(LauncherLineText(e)).file != e.file) std::abort();
  return 0;
}
