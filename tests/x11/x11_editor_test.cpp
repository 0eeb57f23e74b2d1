// The step editor on a real X display, used with the keyboard alone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/x11/x11_desktop.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

constexpr int kVkReturn = 0x0D, kVkControl = 0x11, kVkUp = 0x26, kVkDown = 0x28;

void Press(platform::Input& in, platform::Clock& clock, int vk, bool ctrl = false) {
  if (ctrl) in.KeyEvent(kVkControl, 0, 0);
  in.KeyEvent(vk, 0, 0);
  in.KeyEvent(vk, 0, platform::kKeyUp);
  if (ctrl) in.KeyEvent(kVkControl, 0, platform::kKeyUp);
  clock.Sleep(150);
}

int FirstWait(const std::filesystem::path& file) {
  document::MacroContent c;
  if (!document::LoadMacroFile(file, c)) return -1;
  if (c.List(document::ListKind::Begin).empty()) return -1;
  return document::ParseStep(c.List(document::ListKind::Begin)[0], document::ListKind::Begin).values.wait;
}

TEST(X11Editor, CtrlEChangesTheWaitWithTheKeyboardAndSaves) {
  TempDir dir;
  auto macro = WriteMacro(dir, "edit-me.ksx", {{1, 0, 0, "ｷｰOnly", "a"}, {2, 0, 0, "ｷｰOnly", "b"}});
  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  const pid_t gui =
      Spawn({KX_KESTRIX_BIN, "-e", macro.string()}, nullptr,
            {"KESTRIX_HOME=" + (dir.path / "home").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  platform::Windows& windows = desk->Windows();
  platform::Clock& clock = desk->Clock();
  platform::WindowHandle main = 0;
  for (int i = 0; i < 100 && !main; ++i) {
    main = windows.Find(std::nullopt, "edit-me.ksx - Kestrix");
    if (!main) clock.Sleep(100);
  }
  ASSERT_NE(main, 0u) << "the main window did not appear";
  windows.SetForeground(main);
  clock.Sleep(500);

  platform::Input& in = desk->Input();
  // The list has the keyboard with its first line current but not selected:
  // down and up again select it.
  Press(in, clock, kVkDown);
  Press(in, clock, kVkUp);
  Press(in, clock, 'E', /*ctrl=*/true);  // the editor, on the wait box
  clock.Sleep(500);
  for (int i = 0; i < 3; ++i) Press(in, clock, kVkUp);  // 1 -> 4
  Press(in, clock, kVkReturn);                          // OK
  clock.Sleep(300);
  Press(in, clock, 'S', /*ctrl=*/true);  // save
  int wait = -1;
  for (int i = 0; i < 50 && wait != 4; ++i) {
    clock.Sleep(100);
    wait = FirstWait(macro);
  }
  kill(gui, SIGTERM);
  WaitFor(gui, 10000);
  EXPECT_EQ(wait, 4);
}

}  // namespace
}  // namespace kx::x11test
