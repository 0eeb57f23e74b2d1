// The macro's start/stop key on a real X display: pressed while another
// program has the focus, it starts the main window's playback, and pressed
// again it stops it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "document/macro_file.h"
#include "platform/input.h"
#include "platform/x11/x11_desktop.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

void PressCombo(platform::Input& in, std::initializer_list<int> vks) {
  for (int vk : vks) in.KeyEvent(vk, 0, 0);
  for (auto it = std::rbegin(vks); it != std::rend(vks); ++it) in.KeyEvent(*it, 0, platform::kKeyUp);
}

TEST(X11Hotkeys, TheStartStopKeyStartsAndStopsTheMainWindowFromAnotherProgram) {
  TempDir dir;
  Probe probe({"--title", "Hotkey Probe", "--geometry", "300x200+500+300"});
  ASSERT_FALSE(probe.Ready().is_null());
  // A macro that types "a" every 0.3 s for as long as it is let.
  document::MacroContent c;
  c.countText = "999999";
  c.settings.tenths = true;
  c.settings.keyInterval = 0;
  c.settings.startStopHotkey = "Ctrl+Shift+F9";
  document::StepValues v;
  v.wait = 3;
  v.tag = text::ToCp932("ｷｰOnly");
  v.param = "a";
  c.List(document::ListKind::Repeat) = {document::ComposeStep(v, document::ListKind::Repeat)};
  ASSERT_TRUE(document::SaveMacroFile(dir.path / "keys.ksx", c, false));

  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  const pid_t gui =
      Spawn({KX_KESTRIX_BIN, (dir.path / "keys.ksx").string()}, nullptr,
            {"KESTRIX_HOME=" + (dir.path / "home").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  platform::Windows& windows = desk->Windows();
  platform::WindowHandle main = 0;
  for (int i = 0; i < 200 && !main; ++i) {
    main = windows.Find(std::string("TfrmKestrix"), std::nullopt);
    if (!main) desk->Clock().Sleep(50);
  }
  ASSERT_NE(main, 0u) << "the main window did not show";
  desk->Clock().Sleep(500);
  const platform::WindowHandle target = windows.Find(std::nullopt, std::string("Hotkey Probe"));
  ASSERT_NE(target, 0u);
  windows.SetForeground(target);
  ASSERT_FALSE(probe.Next("activate").is_null()) << probe.Seen();

  // Ctrl, Shift and F9 pressed as a user presses them.
  PressCombo(desk->Input(), {0x11, 0x10, 0x78});
  Json typed = probe.Next("char", 5000);
  ASSERT_FALSE(typed.is_null()) << "playback did not start\n" << probe.Seen();
  EXPECT_EQ(typed["text"], "a");
  ASSERT_FALSE(probe.Next("char", 2000).is_null()) << probe.Seen();
  EXPECT_EQ(windows.Foreground(), target);  // the key did not bring the main window forward

  // With Num Lock and Caps Lock on, the key still works.
  PressCombo(desk->Input(), {0x90});
  PressCombo(desk->Input(), {0x14});
  PressCombo(desk->Input(), {0x11, 0x10, 0x78});
  PressCombo(desk->Input(), {0x14});
  PressCombo(desk->Input(), {0x90});
  // What was on its way arrives; then nothing more.
  while (!probe.Next("char", 700).is_null()) {
  }
  EXPECT_TRUE(probe.Next("char", 1500).is_null()) << "playback did not stop";
  EXPECT_EQ(text::ToUtf8(windows.Title(main)), "keys.ksx - Kestrix");

  kill(gui, SIGTERM);
  waitpid(gui, nullptr, 0);
}

}  // namespace
}  // namespace kx::x11test
