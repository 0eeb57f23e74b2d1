// Shortcut texts, and the program's hotkeys on the simulated desktop.
#include "player/global_hotkeys.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/trace.h"

namespace kx::testing {
namespace {

using platform::KeyCombo;

TEST(ShortcutText, ParsesTheStoredForms) {
  struct Case {
    const char* text;
    std::optional<KeyCombo> combo;
  } cases[] = {
      {"Ctrl+Shift+F5", KeyCombo{0x74, true, true, false}},
      {"shift+ctrl+f5", KeyCombo{0x74, true, true, false}},
      {"Alt+A", KeyCombo{'A', false, false, true}},
      {"Ctrl+a", KeyCombo{'A', false, true, false}},
      {"F24", KeyCombo{0x87, false, false, false}},
      {"Ctrl+PgDn", KeyCombo{0x22, false, true, false}},
      {"Ctrl+PgDown", KeyCombo{0x22, false, true, false}},
      {"Shift+Ins", KeyCombo{0x2D, true, false, false}},
      {"Ctrl+Num 5", KeyCombo{0x65, false, true, false}},
      {"Ctrl+Num++", KeyCombo{0x6B, false, true, false}},
      {" Ctrl+Return ", KeyCombo{0x0D, false, true, false}},
      {"", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Ctrl+Ctrl+A", std::nullopt},
      {"Meta+A", std::nullopt},
      {"Ctrl+F25", std::nullopt},
      {"Ctrl+;", std::nullopt},
      {"Ctrl+Banana", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ParseShortcutText(c.text), c.combo) << c.text;
    if (c.combo) {
      EXPECT_EQ(platform::ParseShortcutText(platform::ShortcutText(*c.combo)), c.combo) << c.text;
    }
  }
}

struct HotkeyRig {
  sim::SimClock clock{platform::WallTime{2026, 12, 12, 9, 0, 0, 0, 6}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimHotkeys desk{clock, trace, {*platform::ParseShortcutText("Ctrl+F12")}};
  player::GlobalHotkeys keys{&desk};
  std::vector<int> pressed;
  std::vector<std::string> refused;
  HotkeyRig() {
    keys.onHotkey = [this](int id) { pressed.push_back(id); };
    keys.onRefused = [this](const std::string& why) { refused.push_back(why); };
  }
  void Press(const char* text) { desk.Press(*platform::ParseShortcutText(text)); }
};

TEST(GlobalHotkeys, RegisterRefuseAndReplace) {
  HotkeyRig r;
  document::MacroSettings s;
  s.startStopHotkey = "Ctrl+Shift+F5";
  s.pauseHotkey = "Ctrl+F12";  // held by another program
  r.keys.ApplyMacroKeys(s);
  EXPECT_TRUE(r.keys.Registered(player::GlobalHotkeys::kStartStop));
  EXPECT_FALSE(r.keys.Registered(player::GlobalHotkeys::kPause));
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_NE(r.refused[0].find("held by another program"), std::string::npos);
  r.Press("Ctrl+Shift+F5");
  r.Press("Ctrl+F12");
  r.Press("Shift+F5");  // other modifiers: not the hotkey
  EXPECT_EQ(r.pressed, std::vector<int>{1});

  // New keys replace the old ones; a text that names no key registers nothing.
  s.startStopHotkey = "Alt+S";
  s.pauseHotkey = "nonsense";
  r.keys.ApplyMacroKeys(s);
  r.Press("Ctrl+Shift+F5");
  r.Press("Alt+S");
  EXPECT_EQ(r.pressed, (std::vector<int>{1, 1}));
  EXPECT_EQ(r.refused.size(), 2u);

  // A combination another id holds is refused, and the id holding it keeps it
  // when the refused one is let go.
  r.keys.Register(player::GlobalHotkeys::kLauncher, "Alt+S");
  EXPECT_FALSE(r.keys.Registered(player::GlobalHotkeys::kLauncher));
  ASSERT_EQ(r.refused.size(), 3u);
  EXPECT_NE(r.refused[2].find("already registered"), std::string::npos);
  r.keys.Unregister(player::GlobalHotkeys::kLauncher);
  r.Press("Alt+S");
  EXPECT_EQ(r.pressed, (std::vector<int>{1, 1, 1}));
}

TEST(GlobalHotkeys, SuspensionsNestAndGiveTheKeyBack) {
  HotkeyRig r;
  r.keys.Register(player::GlobalHotkeys::kStartStop, "Ctrl+F5");
  r.keys.SuspendStartStop(true);
  r.keys.SuspendStartStop(true);
  r.Press("Ctrl+F5");
  r.keys.SuspendStartStop(false);
  r.Press("Ctrl+F5");
  // A new key set while suspended waits for the end of the suspension.
  r.keys.Register(player::GlobalHotkeys::kStartStop, "Ctrl+F6");
  r.Press("Ctrl+F6");
  EXPECT_TRUE(r.pressed.empty());
  r.keys.SuspendStartStop(false);
  r.keys.SuspendStartStop(false);  // one too many: harmless
  r.Press("Ctrl+F6");
  EXPECT_EQ(r.pressed, std::vector<int>{1});
}

}  // namespace
}  // namespace kx::testing
