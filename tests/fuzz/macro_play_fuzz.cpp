// A whole macro file played on the simulated desktop, its virtual time
// capped at ten seconds. Steps that would reach the real machine are taken
// out first (sim_play.h).
#include <cstdlib>

#include "document/step_record.h"
#include "sim_play.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  document::MacroContent content;
  if (!document::ParseMacroText(fuzz::Bytes(data, size), content)) return 0;
  for (document::ListKind k : {document::ListKind::Begin, document::ListKind::Repeat, document::ListKind::End}) {
    std::vector<std::string>& list = content.List(k);
    std::erase_if(list, [k](const std::string& line) {
      return fuzz::ReachesRealMachine(document::ParseStep(line, k).values.tag);
    });
    if (list.size() > 64) list.resize(64);
  }
  // A small screen: a wait that times out saves the screen as a JPEG file,
  // and a full-size one would take most of each run.
  static const std::string kScenario = R"({"now": "2026-12-12T09:00:00", "clipboard": "abc",
    "screen": {"width": 96, "height": 64},
    "windows": [{"title": "Memo", "class": "Notepad"}, {"title": "Other", "class": "O", "visible": false}]})";
  // A macro that was read and saved again loads and plays.
  if (fuzz::PlayOnSimulatedDesktop(content, kScenario, 10 * 1000) != 0) std::abort();
  return 0;
}
