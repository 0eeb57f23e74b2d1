// Step records as a hand-edited or foreign macro file holds them: parsing,
// composing, and the line edits of the list. The first byte chooses the list.
#include <cstdlib>

#include "document/step_record.h"
#include "fuzz_util.h"

using namespace kx::document;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const ListKind list = static_cast<ListKind>(data[0] % 3);
  const std::string_view line = kx::fuzz::Bytes(data + 1, size - 1);

  const ParsedStep parsed = ParseStep(line, list);
  // A composed line reads back as the values it was composed from.
  const std::string composed = ComposeStep(parsed.values, list);
  const ParsedStep again = ParseStep(composed, list);
  if (!again.numbersValid || ComposeStep(again.values, list) != composed) std::abort();

  (void)LineColorOf(line);
  (void)SetCommentedOut(line, true);
  (void)SetCommentedOut(line, false);
  (void)SetComment(line, parsed.values.param);
  (void)PadText201(line);
  return 0;
}
