// The input subsystem under a player: the player's ticks reach the mouse
// actions, the step commands and the typing of parameters.
#include "input/input_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "document/step_record.h"
#include "input_rig.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player_kit.h"

namespace kx::testing {
namespace {

using document::ListKind;
using V = std::vector<std::string>;

std::string Line(int wait, int x, int y, const char* tag, const char* param) {
  document::StepValues v;
  v.wait = wait;
  v.x = x;
  v.y = y;
  v.tag = text::ToCp932(tag);
  v.param = text::ToCp932(param);
  return document::ComposeStep(v, ListKind::Begin);
}

struct PlayRig {
  std::filesystem::path logDir =
      std::filesystem::temp_directory_path() / ("kx-input-" + std::to_string(std::random_device{}()));
  sim::SimClock clock{platform::WallTime{2026, 3, 2, 10, 0, 0, 0, 1}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimDesktop desktop{sim::SimConfig{}, trace};
  sim::SimSystem system{desktop.Config(), {}};
  player::Logger logger{clock, logDir};
  document::MacroDocument doc;
  player::HeadlessHost host;
  std::unique_ptr<PlayerKit> engine;
  std::unique_ptr<input::InputCommands> inputCommands;

  PlayRig() {
    engine = std::make_unique<PlayerKit>(doc, clock, desktop, &desktop, &system, host, logger);
    inputCommands = std::make_unique<input::InputCommands>(engine->Player(), desktop, desktop, clock, &system);
    inputCommands->Attach(engine->Player());
    inputCommands->SetVariableSetter(
        [this](const std::string& name, const std::string& value) { engine->Variables().SetVariable(name, value); });
    clock.SetDeadline(3600 * 1000);
  }
  ~PlayRig() {
    std::error_code ec;
    std::filesystem::remove_all(logDir, ec);
  }
};

TEST(InputPlay, StepsOfEveryInputTagPlayWithExactTimes) {
  PlayRig rig;
  rig.desktop.AddPointWindow({100, 150, 400, 300, KS("電卓")});
  rig.doc.content.List(ListKind::Begin) = {
      Line(0, 100, 200, "左ｸﾘｯｸ", "ab"),    // click, then the parameter is typed
      Line(0, 10, -5, "相　対", "Ｗｸﾘｯｸ"),  // relative double click, nothing typed
      Line(0, 0, 0, "MWheel", "120"),       // at the pointer
      Line(0, 0, 0, "文字列", "xyz"),       // pasted with Ctrl+V
      Line(0, 0, 0, "吸出し", "$cap$"),     // the window under the pointer into $cap$
      Line(0, 0, 0, "ｷｰOnly", "{ENTER!}"),  // the Enter message
  };
  rig.engine->Player().Start();
  rig.clock.Run();
  // Step ticks at 10, 1227, 2087, 2704, 2915, 3032: 10 ms + the 0/7 jitter
  // after each step's 100 ms pause.
  EXPECT_EQ(CompactAll(rig.trace), (V{
                                       "10 cur 100,200",
                                       "510 cur 100,200",
                                       "510 mouse 2 @0,50",
                                       "510 mouse 4 @0,50",
                                       "610 +65",
                                       "610 -65",
                                       "910 +66",
                                       "910 -66",
                                       "1227 cur 110,195",
                                       "1727 cur 110,195",
                                       "1727 mouse 2 @10,45",
                                       "1727 mouse 4 @10,45",
                                       "1977 mouse 2 @10,45",
                                       "1977 mouse 4 @10,45",
                                       "2587 mouse 2048 d120 @0,0",
                                       "2704 clip xyz",
                                       "2705 +17",
                                       "2705 +86",
                                       "2705 -86",
                                       "2705 -17",
                                       "3132 msg 256 13 16777216",
                                       // the end of the run (after the empty Repeat and End
                                       // lists, 10 ms each) releases the left button, Shift and Ctrl
                                       "3152 mouse 4 @0,0",
                                       "3152 -16 s0",
                                       "3152 -17 s0",
                                   }));
  const auto& vars = rig.engine->Variables().List();
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0].name, "$cap$");
  EXPECT_EQ(vars[0].value, KS("電卓"));
}

TEST(InputPlay, LeftHandedOptionAndRepeatKeys) {
  PlayRig rig;
  rig.engine->Player().Options().leftHanded = true;
  rig.doc.content.countText = "2";
  document::StepValues v;
  v.x = 5;
  v.y = 6;
  v.tag = KS("左ｸﾘｯｸ");
  v.param = "q";
  v.repeatKeys = 'R';
  rig.doc.content.List(ListKind::Repeat) = {document::ComposeStep(v, ListKind::Repeat)};
  rig.doc.content.settings.keyInterval = 0;
  rig.engine->Player().Start();
  rig.clock.Run();
  std::vector<std::string> buttons, keys;
  for (const auto& l : rig.trace.Lines()) {
    if (l["op"] == "mouse") buttons.push_back(std::to_string(l["flags"].get<int>()));
    if (l["op"] == "key" && l["up"] == false) keys.push_back(std::to_string(l["vk"].get<int>()));
  }
  // Right clicks; "q" once in the first repetition and twice in the second.
  EXPECT_EQ(buttons, (V{"8", "16", "8", "16", "4"}));
  EXPECT_EQ(keys, (V{"81", "81", "81"}));
}

}  // namespace
}  // namespace kx::testing
