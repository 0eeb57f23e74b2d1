// Key strings typed on the simulated desktop. The first byte chooses the
// paste method and key press length; then comes the clipboard text, a NUL
// and the key string (so {CLIP} types text of the input's choosing).
#include "document/macro_file.h"
#include "fuzz_util.h"
#include "input/key_string.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/trace.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::vector<std::string> p = fuzz::Parts(fuzz::Bytes(data + 1, size - 1), 2);
  sim::SimClock clock{platform::WallTime{2026, 3, 2, 10, 0, 0, 0, 1}};
  sim::Trace trace{[&clock] { return clock.NowMs(); }};
  trace.SetKeep(false);
  sim::SimDesktop desktop{sim::SimConfig{}, trace};
  sim::SimSystem system{desktop.Config(), {}};
  document::MacroSettings settings;
  settings.pasteMethod = data[0] % 3;
  settings.keyPressLength = (data[0] / 3) % 3;
  settings.keyInterval = (data[0] / 9) % 2;
  input::KeyStringEngine keys{desktop, desktop, clock,
                              [&settings]() -> const document::MacroSettings& { return settings; }, &system};
  desktop.SetText(p[0]);
  keys.SendKeyString(p[1], data[0] & 0x80 ? 1 : 0);
  keys.PasteText(p[1], 0, false);
  (void)input::RewriteCommas(p[1]);
  return 0;
}
