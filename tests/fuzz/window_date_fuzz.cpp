// The short texts of step and condition parameters: window texts (against
// windows whose titles and classes come from the input too), date texts
// and repetition lists. Input: spec \0 title \0 class.
#include "fuzz_util.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "player/conditions.h"
#include "windows/window_match.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> p = fuzz::Parts(fuzz::Bytes(data, size), 3);
  const std::string& spec = p[0];

  sim::Trace trace([] { return int64_t{0}; });
  trace.SetKeep(false);
  std::vector<sim::SimWindowSpec> list(3);
  list[0].title = p[1];
  list[0].className = p[2];
  list[1].title = spec;
  list[1].visible = false;
  list[2].className = spec;
  sim::SimWindows windows(list, trace);

  const windows::WindowSpec ws = windows::RecognizeSpec(spec);
  for (platform::WindowHandle h : windows.TopLevelWindows()) {
    for (int mode = 0; mode <= 6; ++mode) (void)windows::MatchWindow(windows, h, ws.text, mode);
    (void)windows::MatchName(windows::TitleOf(windows, h), spec);
  }
  (void)windows::FindByTitleAndClass(windows, spec);
  (void)windows::CutBytes(spec, size % 300);
  std::string unquoted = spec;
  (void)windows::Unquote(unquoted);

  for (const platform::WallTime& now :
       {platform::WallTime{2026, 12, 31, 23, 59, 0, 0, 4}, platform::WallTime{2024, 2, 29, 0, 0, 0, 0, 4}})
    (void)player::MatchDateSpec(spec, now);
  for (int rep : {1, 2, 7, 1000000}) (void)player::MatchRepetitionList(spec, rep);
  return 0;
}
