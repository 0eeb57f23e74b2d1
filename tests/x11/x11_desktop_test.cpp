// The X11 backend's own answers on a real display, against the probe.
#include "platform/x11/x11_desktop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "x11_harness.h"

// Last: Xlib's macros (None, Bool) must not reach the headers above.
#include <X11/Xlib.h>

namespace kx::x11test {
namespace {

struct DesktopTest : ::testing::Test {
  void SetUp() override {
    std::string error;
    desk = x11::X11Desktop::Open("", error);
    ASSERT_TRUE(desk) << error;
  }
  std::unique_ptr<x11::X11Desktop> desk;
};

TEST_F(DesktopTest, ScreenCapturesPixelsAndTheCursor) {
  Probe probe({"--title", "Screen Probe", "--geometry", "200x120+40+60"});
  ASSERT_FALSE(probe.Ready().is_null());
  platform::Screen& screen = desk->Screen();
  EXPECT_EQ(screen.Width(), 1920);
  EXPECT_EQ(screen.Height(), 1080);
  // The probe's background is white and its field's border black.
  EXPECT_EQ(screen.Pixel(probe.X() + 100, probe.Y() + 110), 0xFFFFFF);
  EXPECT_EQ(screen.Pixel(probe.X() + 10, probe.Y() + 10), 0x000000);
  EXPECT_EQ(screen.Pixel(-1, 0), -1);
  EXPECT_EQ(screen.Pixel(1920, 0), -1);

  // A rectangle across the screen's bottom-right corner: black outside.
  platform::BgrImage img;
  ASSERT_TRUE(screen.CaptureRect(1910, 1070, 20, 20, img));
  ASSERT_EQ(img.width, 20);
  ASSERT_EQ(img.height, 20);
  EXPECT_EQ(img.Row(15)[15 * 3], 0);
  platform::BgrImage full;
  ASSERT_TRUE(screen.CaptureRect(0, 0, 1920, 1080, full));
  const uint8_t* white = full.Row(probe.Y() + 110) + static_cast<size_t>(probe.X() + 100) * 3;
  EXPECT_EQ(white[0] + white[1] + white[2], 3 * 255);
  EXPECT_FALSE(screen.CaptureRect(0, 0, 0, 5, img));

  platform::WindowHandle w = desk->Windows().Find(std::nullopt, "Screen Probe");
  ASSERT_NE(w, 0u);
  platform::BgrImage own;
  ASSERT_TRUE(screen.CaptureWindow(w, own));
  platform::WindowRect r = desk->Windows().Rect(w);
  EXPECT_EQ(own.width, r.width);
  EXPECT_EQ(own.height, r.height);
  EXPECT_FALSE(screen.CaptureWindow(0, own));

  platform::CursorImage cursor;
  ASSERT_TRUE(screen.Cursor(cursor));
  EXPECT_GT(cursor.width, 0);
  EXPECT_EQ(cursor.bgra.size(), static_cast<size_t>(cursor.width * cursor.height * 4));
}

TEST_F(DesktopTest, ContentVersionMovesOnWhenTheScreenIsDrawn) {
  Probe probe(
      {"--title", "Damage Probe", "--geometry", "200x120+500+500", "--change-after", "1500,10,10,50,50,FF0000"});
  ASSERT_FALSE(probe.Ready().is_null());
  platform::Screen& screen = desk->Screen();
  const uint64_t before = screen.ContentVersion();
  ASSERT_NE(before, 0u) << "Xvfb offers DAMAGE";
  ASSERT_FALSE(probe.Next([](const Json& j) { return j.value("event", "") == "changed"; }).is_null());
  EXPECT_GT(screen.ContentVersion(), before);
  EXPECT_EQ(screen.Pixel(probe.X() + 20, probe.Y() + 20), 0x0000FF);
}

// Frames come straight from the capture segments; one that is held must
// keep its pixels however many captures follow.
TEST_F(DesktopTest, FramesMatchCapturesAndKeepTheirPixelsWhileHeld) {
  Probe probe({"--title", "Frame Probe", "--geometry", "200x120+600+300", "--change-after", "1500,10,10,50,50,FF0000"});
  ASSERT_FALSE(probe.Ready().is_null());
  platform::Screen& screen = desk->Screen();
  const int x = probe.X(), y = probe.Y();
  auto colour = [](const platform::ScreenFrame& f, int px, int py) {
    const uint8_t* p = f.Row(py) + static_cast<size_t>(px) * static_cast<size_t>(f.pixelBytes);
    return static_cast<long>(p[0]) << 16 | static_cast<long>(p[1]) << 8 | p[2];
  };
  platform::ScreenFrame before;
  ASSERT_TRUE(screen.CaptureFrame(x, y, 200, 120, before));
  EXPECT_EQ(before.pixelBytes, 4) << "Xvfb's 24-bit screen is kept as BGRX";
  platform::BgrImage rect, converted;
  ASSERT_TRUE(screen.CaptureRect(x, y, 200, 120, rect));
  before.ToBgr(0, 0, 200, 120, converted);
  EXPECT_TRUE(converted.bgr == rect.bgr);
  const long old = colour(before, 20, 20);
  ASSERT_NE(old, 0x0000FF);

  ASSERT_FALSE(probe.Next([](const Json& j) { return j.value("event", "") == "changed"; }).is_null());
  std::vector<platform::ScreenFrame> after(4);
  for (platform::ScreenFrame& f : after) {
    ASSERT_TRUE(screen.CaptureFrame(x, y, 200, 120, f));
    EXPECT_EQ(colour(f, 20, 20), 0x0000FF);
    EXPECT_EQ(colour(f, 100, 110), 0xFFFFFF);
  }
  EXPECT_EQ(colour(before, 20, 20), old);
  EXPECT_FALSE(before.SamePixels(after[0]));
  EXPECT_TRUE(after[3].SamePixels(after[0]));

  // Across the screen's corner: black outside, as with CaptureRect.
  platform::ScreenFrame corner;
  ASSERT_TRUE(screen.CaptureFrame(1910, 1070, 20, 20, corner));
  EXPECT_EQ(colour(corner, 15, 15), 0);
  EXPECT_FALSE(screen.CaptureFrame(0, 0, 5, 0, corner));
}

TEST_F(DesktopTest, WindowsAnswerFromTheWindowManager) {
  Probe probe({"--title", "Props Probe 日本", "--class", "KxProps", "--geometry", "200x120+300+200"});
  ASSERT_FALSE(probe.Ready().is_null());
  platform::Windows& win = desk->Windows();
  platform::WindowHandle w = win.Find(text::ToCp932("KxProps"), std::nullopt);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(win.Title(w), text::ToCp932("Props Probe 日本"));
  EXPECT_EQ(win.ProcessId(w), probe.Pid());
  EXPECT_TRUE(win.IsVisible(w));
  EXPECT_FALSE(win.IsMinimized(w));
  EXPECT_TRUE(win.Responds(w, 1000));  // the probe answers _NET_WM_PING
  // The frame holds the client area the probe reports.
  platform::WindowRect r = win.Rect(w);
  EXPECT_LE(r.left, probe.X());
  EXPECT_LE(r.top, probe.Y());
  EXPECT_GE(r.left + r.width, probe.X() + 200);
  EXPECT_GE(r.top + r.height, probe.Y() + 120);
  {
    // Any client may set the frame extents: values beyond the screen are
    // no frame, and the window is taken as it is.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const long bogus[4] = {0, 60000, 0, 2147483000};
    XChangeProperty(other, w, XInternAtom(other, "_NET_FRAME_EXTENTS", False), 6 /* CARDINAL */, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bogus), 4);
    XSync(other, False);
    const platform::WindowRect bare = win.Rect(w);
    EXPECT_EQ(bare.width, 200);
    EXPECT_EQ(bare.height, 120);
    XCloseDisplay(other);
  }
  EXPECT_TRUE(win.SetForeground(w));
  EXPECT_EQ(win.Foreground(), w);
  // The text and client point under a screen point. The window manager
  // raises the window after it has made it active, and the frame of an
  // earlier test's window may still stand there for a moment: the point
  // shows the probe once the stacking has settled.
  std::string title;
  for (int i = 0; i < 100 && title != text::ToCp932("Props Probe 日本"); ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(desk->Input().WindowTextAt(probe.X() + 5, probe.Y() + 5, title));
  }
  EXPECT_EQ(title, text::ToCp932("Props Probe 日本"));
  platform::Point p = desk->Input().ScreenToClientAt(probe.X() + 5, probe.Y() + 7);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 7);

  win.Quit(w);
  EXPECT_TRUE(probe.Exited(5000));
  EXPECT_FALSE(win.Exists(w));
  EXPECT_EQ(win.Title(w), "");
  EXPECT_FALSE(win.Responds(w, 10));
}

TEST_F(DesktopTest, KeyboardAnswersFromTheLiveKeymap) {
  platform::Input& in = desk->Input();
  // On the US layout of the virtual desktop: "a" is the A key, "A" and "!"
  // need Shift, "~" is Shift + the grave key; bytes no key makes answer -1.
  EXPECT_EQ(in.VkKeyScan('a'), 'A');
  EXPECT_EQ(in.VkKeyScan('A'), 0x100 | 'A');
  EXPECT_EQ(in.VkKeyScan('1'), '1');
  EXPECT_EQ(in.VkKeyScan('!'), 0x100 | '1');
  EXPECT_EQ(in.VkKeyScan('~'), 0x100 | 0xC0);
  EXPECT_EQ(in.VkKeyScan('\r'), 0x0D);
  EXPECT_EQ(in.VkKeyScan(0xB1), -1);  // half-width katakana
  EXPECT_EQ(in.MapVirtualKey('A', 0), 0x1Eu);
  EXPECT_EQ(in.MapVirtualKey(0x1E, 1), static_cast<unsigned>('A'));
  EXPECT_EQ(in.MapVirtualKey('A', 2), static_cast<unsigned>('A'));
  EXPECT_EQ(in.MapVirtualKey(0x2A, 3), 0xA0u);
  EXPECT_EQ(in.MapVirtualKey(0x2A, 1), 0x10u);
  EXPECT_EQ(in.DoubleClickTime(), 500);
  // Caps Lock toggles the indicator; pressing it again puts it back.
  const bool was = (in.KeyState(0x14) & 1) != 0;
  in.KeyEvent(0x14, 0, 0);
  in.KeyEvent(0x14, 0, platform::kKeyUp);
  EXPECT_NE((in.KeyState(0x14) & 1) != 0, was);
  in.KeyEvent(0x14, 0, 0);
  EXPECT_TRUE(in.KeyState(0x14) & 0x8000);
  in.KeyEvent(0x14, 0, platform::kKeyUp);
  EXPECT_EQ((in.KeyState(0x14) & 1) != 0, was);
  // Shift let go without a side (as a stop lets go) lets go of the right one too.
  in.KeyEvent(0x10, 0, platform::kKeyExtended);
  EXPECT_TRUE(in.KeyState(0xA1) & 0x8000);
  in.KeyEvent(0x10, 0, platform::kKeyUp);
  EXPECT_FALSE(in.KeyState(0xA1) & 0x8000);
  // The pointer.
  in.SetCursorPos(123, 456);
  EXPECT_EQ(in.CursorPos().x, 123);
  EXPECT_EQ(in.CursorPos().y, 456);
  in.SetCursorPos(5000, -3);
  EXPECT_EQ(in.CursorPos().x, 1919);
  EXPECT_EQ(in.CursorPos().y, 0);
}

// On a Japanese keymap the punctuation keys are named by their place, as
// on the JIS keyboard: ":" is 0xBA (where a US keymap has ";"), ";" 0xBB.
TEST_F(DesktopTest, PunctuationKeysOfAJapaneseKeymapAreNamedByTheirPlace) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  // The punctuation keys of the JIS keyboard, unshifted and shifted.
  const std::vector<std::pair<int, std::pair<KeySym, KeySym>>> jis = {
      {17, {'8', '('}}, {20, {'-', '='}}, {21, {'^', '~'}}, {34, {'@', '`'}},  {35, {'[', '{'}},
      {47, {';', '+'}}, {48, {':', '*'}}, {51, {']', '}'}}, {97, {'\\', '_'}}, {132, {'\\', '|'}},
  };
  int per = 0;
  std::vector<std::pair<int, std::vector<KeySym>>> saved;
  for (const auto& [kc, syms] : jis) {
    KeySym* old = XGetKeyboardMapping(dpy, static_cast<KeyCode>(kc), 1, &per);
    saved.emplace_back(kc, std::vector<KeySym>(old, old + per));
    XFree(old);
    KeySym two[2] = {syms.first, syms.second};
    XChangeKeyboardMapping(dpy, kc, 2, two, 1);
  }
  XSync(dpy, False);
  platform::Input& in = desk->Input();
  for (int i = 0; i < 100 && in.VkKeyScan(':') != 0xBA; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(in.VkKeyScan(':'), 0xBA);
  EXPECT_EQ(in.VkKeyScan('*'), 0x1BA);
  EXPECT_EQ(in.VkKeyScan(';'), 0xBB);
  EXPECT_EQ(in.VkKeyScan('+'), 0x1BB);
  EXPECT_EQ(in.VkKeyScan('^'), 0xDE);
  EXPECT_EQ(in.VkKeyScan('|'), 0x1DC);
  EXPECT_EQ(in.VkKeyScan('_'), 0x1E2);
  EXPECT_EQ(in.MapVirtualKey(0xBA, 0), 0x28u);
  EXPECT_EQ(in.MapVirtualKey(0x28, 1), 0xBAu);
  EXPECT_EQ(in.MapVirtualKey(0xBA, 2), static_cast<unsigned>(':'));
  // 0xBA presses the key that types ":".
  in.KeyEvent(0xBA, 0, 0);
  (void)in.KeyState(0x10);  // a round trip: the press has been handled
  char keys[32] = {};
  XQueryKeymap(dpy, keys);
  in.KeyEvent(0xBA, 0, platform::kKeyUp);
  EXPECT_TRUE(keys[48 / 8] & (1 << (48 % 8)));
  for (auto& [kc, syms] : saved) XChangeKeyboardMapping(dpy, kc, per, syms.data(), 1);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  for (int i = 0; i < 100 && in.VkKeyScan(':') != 0x1BA; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(in.VkKeyScan(':'), 0x1BA);  // the US keymap again
}

TEST_F(DesktopTest, OwnClipboardTextIsReadBackAndAPictureIsNoText) {
  platform::Clipboard& clip = desk->Clipboard();
  clip.SetText(text::ToCp932("表① text"));
  std::string got;
  ASSERT_TRUE(clip.GetText(got));
  EXPECT_EQ(got, text::ToCp932("表① text"));
  platform::BgrImage pic;
  pic.Resize(3, 2);
  EXPECT_TRUE(clip.SetImage(pic));
  EXPECT_FALSE(clip.GetText(got));
  EXPECT_FALSE(clip.SetImage(platform::BgrImage{}));
}

TEST_F(DesktopTest, ClipboardIsServedToOtherPrograms) {
  // The probe pastes (Ctrl+V) what this connection serves while it pumps.
  Probe probe({"--title", "Paste Probe"});
  ASSERT_FALSE(probe.Ready().is_null());
  desk->Clipboard().SetText(text::ToCp932("served ①"));
  desk->Windows().SetForeground(desk->Windows().Find(std::nullopt, "Paste Probe"));
  platform::Input& in = desk->Input();
  in.KeyEvent(platform::kVkControl, 0, 0);
  in.KeyEvent('V', 0, 0);
  in.KeyEvent('V', 0, platform::kKeyUp);
  in.KeyEvent(platform::kVkControl, 0, platform::kKeyUp);
  desk->Clock().Sleep(500);  // a sleeping player still serves the clipboard
  Json paste = probe.Next("paste", 2000);
  ASSERT_FALSE(paste.is_null()) << probe.Seen();
  EXPECT_EQ(paste["text"], "served ①");
}

// Runs `xclip -o` on the clipboard while the desktop keeps serving it; what
// it printed.
std::string PasteWithXclip(x11::X11Desktop* desk, int ms = 20000) {
  int out = -1;
  const pid_t pid = Spawn({"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}, &out);
  std::string text;
  char buf[65536];
  for (int waited = 0; waited < ms;) {
    pollfd p{out, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (desk)
      desk->Clock().Sleep(5);  // serves the clipboard meanwhile
    else
      ::usleep(5000);
    waited += 5;
  }
  ::close(out);
  WaitFor(pid, 2000);
  return text;
}

TEST_F(DesktopTest, LargeTextsAreServedInPieces) {
  // 20 MB: more than one X request can carry, so only a transfer in pieces
  // gets it across.
  std::string big;
  while (big.size() < 20u << 20) big += "行" + std::to_string(big.size()) + " line of text ①\n";
  desk->Clipboard().SetText(text::ToCp932(big));
  const std::string got = PasteWithXclip(desk.get());
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

TEST_F(DesktopTest, OwnedTextIsHandedToAClipboardManagerAtTheEnd) {
  const pid_t manager = Spawn({"/usr/bin/xfce4-clipman"}, nullptr);
  ASSERT_GT(manager, 0);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom cm = XInternAtom(d, "CLIPBOARD_MANAGER", False);
  int waited = 0;
  for (; waited < 10000 && XGetSelectionOwner(d, cm) == None; waited += 50) ::usleep(50000);
  if (XGetSelectionOwner(d, cm) == None) {
    XCloseDisplay(d);
    kill(manager, SIGTERM);
    WaitFor(manager, 2000);
    FAIL() << "xfce4-clipman did not take CLIPBOARD_MANAGER";
  }
  // xfce4-clipman keeps what it can take as STRING, so the text is Latin-1.
  desk->Clipboard().SetText(text::ToCp932("kept after the end"));
  desk.reset();  // the program ends
  EXPECT_EQ(PasteWithXclip(nullptr, 5000), "kept after the end");
  XCloseDisplay(d);
  kill(manager, SIGTERM);
  WaitFor(manager, 2000);
}

}  // namespace
}  // namespace kx::x11test
