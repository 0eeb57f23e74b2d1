// Recording from the main window on a real X display, used as a user does:
// the record menu with the keyboard, XTest input on another program, a click
// on the recording panel's stop button, then saving.
#include <gtest/gtest.h>

#include "platform/x11/x11_desktop.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

constexpr int kVkReturn = 0x0D, kVkControl = 0x11, kVkMenu = 0x12;

void Press(platform::Input& in, platform::Clock& clock, int vk, int modifier = 0) {
  if (modifier) in.KeyEvent(modifier, 0, 0);
  in.KeyEvent(vk, 0, 0);
  in.KeyEvent(vk, 0, platform::kKeyUp);
  if (modifier) in.KeyEvent(modifier, 0, platform::kKeyUp);
  clock.Sleep(200);
}

std::string At(int x, int y) {
  return document::FormatField4(x) + "," + document::FormatField4(y);
}

std::vector<std::string> BeginList(const std::filesystem::path& macro) {
  document::MacroContent c;
  std::vector<std::string> v;
  if (!document::LoadMacroFile(macro, c)) return v;
  for (const std::string& l : c.List(document::ListKind::Begin)) v.push_back(text::ToUtf8(l));
  return v;
}

// The first visible window of `title` (UTF-8); 0 after `ms`.
platform::WindowHandle WaitForWindow(platform::Windows& windows, platform::Clock& clock, const std::string& title,
                                     int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    const platform::WindowHandle w = windows.Find(std::nullopt, text::ToCp932(title));
    if (w && windows.IsVisible(w)) return w;
    clock.Sleep(100);
  }
  return 0;
}

TEST(X11GuiRecord, TheMainWindowRecordsWhatKestrixRecordRecords) {
  TempDir dir;
  Probe probe({"--title", "GUI Record Probe", "--geometry", "600x400+150+120"});
  ASSERT_FALSE(probe.Ready().is_null());
  const int ox = probe.X(), oy = probe.Y();
  auto macro = WriteMacro(dir, "gui-rec.ksx", {{0, 5, 5, "左ｸﾘｯｸ", ""}});
  const std::vector<std::string> before = BeginList(macro);
  ASSERT_EQ(before.size(), 1u);

  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  platform::Windows& windows = desk->Windows();
  platform::Clock& clock = desk->Clock();
  platform::Input& in = desk->Input();
  const pid_t gui =
      Spawn({KX_KESTRIX_BIN, "-e", macro.string()}, nullptr,
            {"KESTRIX_HOME=" + (dir.path / "home").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  const platform::WindowHandle main = WaitForWindow(windows, clock, "gui-rec.ksx - Kestrix", 10000);
  ASSERT_NE(main, 0u) << "the main window did not appear";
  windows.SetForeground(main);
  clock.Sleep(500);

  // "記録(&R)", its first item; in the dialog a fixed interval of 1 s and
  // "記録開始(&R)" by Enter.
  Press(in, clock, 'R', kVkMenu);
  Press(in, clock, kVkReturn);
  const platform::WindowHandle dialog = WaitForWindow(windows, clock, "ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ操作の自動記録", 5000);
  ASSERT_NE(dialog, 0u) << "no recorder dialog";
  EXPECT_FALSE(windows.IsVisible(main));
  windows.SetForeground(dialog);
  clock.Sleep(300);
  Press(in, clock, 'F', kVkMenu);
  Press(in, clock, kVkReturn);
  const platform::WindowHandle panel = WaitForWindow(windows, clock, "終了", 5000);
  ASSERT_NE(panel, 0u) << "no recording panel";
  clock.Sleep(300);
  const platform::WindowRect r = windows.Rect(panel);
  EXPECT_EQ(r.width, 67);
  EXPECT_EQ(r.height, 39);

  // The same input as the kestrix-record test.
  using namespace platform;
  auto click = [&in] {
    in.MouseEvent(kMouseLeftDown, 0, 0, 0);
    in.MouseEvent(kMouseLeftUp, 0, 0, 0);
  };
  const int ax = ox + 200, ay = oy + 150;
  in.SetCursorPos(ax, ay);
  click();
  const int bx = ox + 300, by = oy + 200;
  in.SetCursorPos(bx, by);
  click();
  click();
  const int cx = ox + 100, cy = oy + 300;
  in.SetCursorPos(cx, cy);
  in.MouseEvent(kMouseLeftDown, 0, 0, 0);
  in.SetCursorPos(cx + 10, cy);
  in.MouseEvent(kMouseLeftUp, 0, 0, 0);
  in.PostChar("Hi, you.");
  const int dx = ox + 400, dy = oy + 250;
  in.SetCursorPos(dx, dy);
  in.MouseEvent(kMouseWheel, 0, 0, -120);
  ASSERT_FALSE(probe.Next([](const Json& j) { return j.value("event", "") == "click" && j["button"] == 5; }).is_null())
      << probe.Seen();
  clock.Sleep(300);

  // Far from the last double click: the stop click is a click of its own,
  // which is left out.
  in.SetCursorPos(r.left + 16, r.top + 12);
  clock.Sleep(100);
  click();
  ASSERT_NE(WaitForWindow(windows, clock, "gui-rec.ksx - Kestrix", 5000), 0u) << "the main window did not return";
  EXPECT_FALSE(windows.IsVisible(panel));
  windows.SetForeground(main);
  clock.Sleep(500);
  Press(in, clock, 'S', kVkControl);

  const std::vector<std::string> recorded = {
      "0001," + At(ax, ay) + ",左ｸﾘｯｸ,",         "0001," + At(bx, by) + ",Ｗｸﾘｯｸ,",
      "0001," + At(cx, cy) + ",ﾄﾞﾗｯｸﾞ,",         "0001," + At(cx + 10, cy) + ",ﾄﾞﾛｯﾌﾟ,",
      "0001,0000,0000,ｷｰOnly,+hi{,}{SPACE}you.", "0001," + At(dx, dy) + ",MWheel,-120",
  };
  // No line was selected: the recording goes to the top of the list.
  std::vector<std::string> want = recorded;
  want.insert(want.end(), before.begin(), before.end());
  std::vector<std::string> got;
  for (int i = 0; i < 50 && got != want; ++i) {
    clock.Sleep(100);
    got = BeginList(macro);
  }
  kill(gui, SIGTERM);
  WaitFor(gui, 10000);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kx::x11test
