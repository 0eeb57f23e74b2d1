// Macro files as they come from disk or a download: the whole text, its
// header's settings string, and the text composed again from what was read.
#include <cstdlib>

#include "document/macro_file.h"
#include "fuzz_util.h"

using namespace kx::document;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = kx::fuzz::Bytes(data, size);

  MacroSettings settings;
  ApplySettingsString(bytes, settings, ApplyContext{size % 2 == 1, size % 3 == 1});
  (void)BuildSettingsString(settings);

  MacroContent content;
  ApplyEffects effects;
  if (!ParseMacroText(bytes, content, {}, &effects)) return 0;
  (void)content.Count();
  // What was read is saved as a file that reads back the same.
  const std::string text = ComposeMacroText(content);
  MacroContent reread;
  if (!ParseMacroText(text, reread)) std::abort();
  if (reread.lists != content.lists || reread.countText != content.countText) std::abort();
  if (ComposeMacroText(reread) != text) std::abort();
  return 0;
}
