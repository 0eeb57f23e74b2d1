// The clipboard conditions with a regular expression, played on the
// simulated desktop: a pattern of the user's against a clipboard text must
// never hang or crash the player. The first byte chooses the code (5, 6
// or V) and how many times the clipboard text is repeated (up to about
// 100,000 bytes); then come the clipboard text, a NUL and the pattern.
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "document/step_record.h"
#include "sim_play.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::vector<std::string> p = fuzz::Parts(fuzz::Bytes(data + 1, size - 1), 2);
  static const char kCodes[] = {'5', '6', 'V'};
  const char code = kCodes[data[0] % 3];
  std::string clip;
  if (data[0] & 0x80) {
    const size_t times = p[0].empty() ? 0 : std::min<size_t>(100000 / p[0].size(), 100000);
    for (size_t i = 0; i < times; ++i) clip += p[0];
  } else {
    clip = p[0];
  }
  std::string pattern = p[1].substr(0, document::kTextWidth);
  std::replace_if(
      pattern.begin(), pattern.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');

  document::StepValues v;
  v.tag = text::ToCp932("ﾉﾝｸﾘｯｸ");
  v.condOn = 1;
  v.condCode = code;
  v.condParam = pattern;
  v.condMaxWait = 1;
  document::MacroContent content;
  content.List(document::ListKind::Begin) = {document::ComposeStep(v, document::ListKind::Begin)};
  // A small screen: the condition's time-out saves the screen as a JPEG file.
  nlohmann::json scenario = {
      {"now", "2026-12-12T09:00:00"}, {"clipboard", text::ToUtf8(clip)}, {"screen", {{"width", 96}, {"height", 64}}}};
  // The macro loads and plays, whatever the pattern and the text.
  const std::string json = scenario.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (fuzz::PlayOnSimulatedDesktop(content, json, 60 * 1000) != 0) std::abort();
  return 0;
}
