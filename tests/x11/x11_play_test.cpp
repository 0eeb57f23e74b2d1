// kestrix-play on a real X display (Xvfb with openbox) against the probe.
#include <gtest/gtest.h>

#include "platform/x11/x11_desktop.h"
#include "x11_harness.h"

namespace kx::x11test {
namespace {

TEST(X11Play, TypesAsciiJapaneseAndHalfWidthKatakanaWithoutDelay) {
  TempDir dir;
  Probe probe({"--title", "Typing Target", "--class", "KxTyping"});
  ASSERT_FALSE(probe.Ready().is_null());
  const std::string ascii = "Hello World! 0123456789 abc.XYZ-/;:?@#$&*=_|<>[]\"'\\ end";
  const std::string japanese = "日本語の入力、カタカナとひらがな①〒";
  const std::string kana = "ｱｲｳｴｵｶﾞﾊﾟｰﾝ｡｢ｹ｣";
  // The key string's own characters ({ } + ^ % ~ ( )) are typed from braces.
  auto macro = WriteMacro(dir, "typing.ksx",
                          {{0, 0, 0, "ｱｸﾃｨﾌﾞ", "1,\"Typing Target\""},
                           {0, 0, 0, "ｷｰOnly", ascii + "{ENTER}"},
                           {0, 0, 0, "ｷｰOnly", japanese + "{ENTER}"},
                           {0, 0, 0, "ｷｰOnly", kana + "{ENTER}"},
                           {0, 0, 0, "ｷｰOnly", "{{}{}}{+}{^}{%}{~}{(}{)}{ENTER}"}});
  ASSERT_EQ(Play(dir, macro), 0);
  ExpectEnters(probe, {ascii, ascii + japanese, ascii + japanese + kana, ascii + japanese + kana + "{}+^%~()"});
}

// A client that reads its events late (stopped here, as a busy one would be)
// still reads the Japanese typed just before kestrix-play ends: the keycodes
// keep their symbols for a while after the last press.
TEST(X11Play, JapaneseTypedJustBeforeTheEndReachesASlowClient) {
  TempDir dir;
  Probe probe({"--title", "Slow Target", "--class", "KxSlow"});
  ASSERT_FALSE(probe.Ready().is_null());
  const std::string japanese = "遅れて読むかな漢字ｶﾅ";
  auto macro = WriteMacro(dir, "slow.ksx",
                          {{0, 0, 0, "ｱｸﾃｨﾌﾞ", "1,\"Slow Target\""}, {0, 0, 0, "ｷｰOnly", japanese + "{ENTER}"}});
  ::kill(probe.Pid(), SIGSTOP);
  const pid_t play = StartPlay(dir, macro);
  ::usleep(1200 * 1000);
  ::kill(probe.Pid(), SIGCONT);
  ASSERT_EQ(WaitPlay(play), 0);
  ExpectEnters(probe, {japanese});
}

TEST(X11Play, ClicksLandOnTheIntendedPixels) {
  TempDir dir;
  Probe probe({"--title", "Click Target", "--geometry", "400x200+300+250"});
  Json ready = probe.Ready();
  ASSERT_FALSE(ready.is_null());
  const int ox = probe.X(), oy = probe.Y();
  auto macro = WriteMacro(dir, "clicks.ksx",
                          {{0, ox + 60, oy + 80, "左ｸﾘｯｸ", ""},
                           {0, ox + 131, oy + 61, "右ｸﾘｯｸ", ""},
                           {0, ox + 20, oy + 20, "中ｸﾘｯｸ", ""},
                           {0, ox + 399, oy + 199, "左ｸﾘｯｸ", ""}});
  ASSERT_EQ(Play(dir, macro), 0);
  struct Want {
    int button, x, y;
    const char* target;
  };
  for (const Want& w :
       {Want{1, 60, 80, "ok"}, Want{3, 131, 61, "cancel"}, Want{2, 20, 20, "field"}, Want{1, 399, 199, "none"}}) {
    Json c = probe.Next("click");
    ASSERT_FALSE(c.is_null()) << probe.Seen();
    EXPECT_EQ(c["button"], w.button);
    EXPECT_EQ(c["x"], w.x);
    EXPECT_EQ(c["y"], w.y);
    EXPECT_EQ(c["root_x"], ox + w.x);
    EXPECT_EQ(c["root_y"], oy + w.y);
    EXPECT_EQ(c["target"], w.target);
  }
}

TEST(X11Play, ClipboardRoundTrips) {
  TempDir dir;
  // The probe owns the clipboard; {CLIP} types what it serves.
  Probe probe({"--title", "Clip Target", "--clipboard", "クリップ board ｶﾅ"});
  ASSERT_FALSE(probe.Ready().is_null());
  // "文字列" takes the clipboard over and pastes with Ctrl+V: the probe asks
  // kestrix-play (now the owner) for the text.
  auto macro = WriteMacro(dir, "clip.ksx",
                          {{0, 0, 0, "ｱｸﾃｨﾌﾞ", "1,\"Clip Target\""},
                           {0, 0, 0, "ｷｰOnly", "{CLIP}{ENTER}"},
                           {0, 0, 0, "文字列", "貼り付け テキスト①"},
                           {1, 0, 0, "ｷｰOnly", "{ENTER}"}});
  ASSERT_EQ(Play(dir, macro), 0);
  ExpectEnters(probe, {"クリップ board ｶﾅ"});
  Json paste = probe.Next("paste");
  ASSERT_FALSE(paste.is_null()) << probe.Seen();
  EXPECT_EQ(paste["text"], "貼り付け テキスト①");
  ExpectEnters(probe, {"クリップ board ｶﾅ貼り付け テキスト①"});
}

TEST(X11Play, WindowStepsFindWindowsByTitleAndByClass) {
  TempDir dir;
  Probe first({"--title", "First Probe", "--class", "KxFirst", "--geometry", "300x150+50+50"});
  ASSERT_FALSE(first.Ready().is_null());
  Probe second({"--title", "Second Probe", "--class", "KxSecond", "--geometry", "300x150+500+50"});
  ASSERT_FALSE(second.Ready().is_null());

  // By class, then by a title part: each types into the window it activated.
  auto macro = WriteMacro(dir, "activate.ksx",
                          {{0, 0, 0, "ｱｸﾃｨﾌﾞ", "3,KxFirst"},
                           {0, 0, 0, "ｷｰOnly", "one{ENTER}"},
                           {0, 0, 0, "ｱｸﾃｨﾌﾞ", "Second"},
                           {0, 0, 0, "ｷｰOnly", "two{ENTER}"},
                           {0, 0, 0, "調　整", "600,400,420,260,Second Probe"}});
  ASSERT_EQ(Play(dir, macro), 0);
  ExpectEnters(first, {"one"});
  ExpectEnters(second, {"two"});
  Json placed = second.Next([](const Json& j) { return j.value("event", "") == "configure" && j["width"] != 300; });
  ASSERT_FALSE(placed.is_null()) << second.Seen();
  // The frame's outer corner is at 600,400 and the frame is 420x260: the
  // client area lies inside it.
  EXPECT_GE(placed["x"].get<int>(), 600);
  EXPECT_GE(placed["y"].get<int>(), 400);
  EXPECT_LE(placed["x"].get<int>() + placed["width"].get<int>(), 1020);
  EXPECT_LE(placed["y"].get<int>() + placed["height"].get<int>(), 660);

  auto close = WriteMacro(dir, "close.ksx", {{0, 0, 0, "閉じる", "2,KxFirst"}});
  ASSERT_EQ(Play(dir, close), 0);
  EXPECT_FALSE(first.Next("close").is_null()) << first.Seen();
  EXPECT_TRUE(first.Exited(5000));
  EXPECT_FALSE(second.Exited(200));
}

TEST(X11Play, WindowStepsMaximiseMinimiseRestoreAndQuit) {
  TempDir dir;
  Probe probe({"--title", "State Probe", "--class", "KxState", "--geometry", "300x150+100+100"});
  ASSERT_FALSE(probe.Ready().is_null());
  auto macro = WriteMacro(dir, "states.ksx",
                          {{0, 0, 0, "調　整", "0,0,9999,9999,State Probe"},
                           {1, 0, 0, "調　整", "0,0,0,0,State Probe"},
                           {1, 0, 0, "ｱｸﾃｨﾌﾞ", "State Probe"},
                           {1, 0, 0, "ｷｰOnly", "back{ENTER}"}});
  ASSERT_EQ(Play(dir, macro), 0);
  Json big = probe.Next([](const Json& j) { return j.value("event", "") == "configure" && j["width"] > 1000; });
  EXPECT_FALSE(big.is_null()) << "not maximised\n" << probe.Seen();
  EXPECT_FALSE(probe.Next("unmap").is_null()) << "not minimised\n" << probe.Seen();
  EXPECT_FALSE(probe.Next("map").is_null()) << "not restored\n" << probe.Seen();
  ExpectEnters(probe, {"back"});

  // ",F" ends the window's program.
  auto quit = WriteMacro(dir, "quit.ksx", {{0, 0, 0, "閉じる", "State Probe,F"}});
  ASSERT_EQ(Play(dir, quit), 0);
  EXPECT_TRUE(probe.Exited(5000));
}

TEST(X11Play, ConditionZeroWaitsForAWindowThatAppearsLater) {
  TempDir dir;
  auto macro = WriteMacro(dir, "wait.ksx",
                          {{0, 0, 0, "ｷｰOnly", "", '0', "Late Window", 20},
                           {0, 0, 0, "ｱｸﾃｨﾌﾞ", "Late Window"},
                           {0, 0, 0, "ｷｰOnly", "arrived{ENTER}"}});
  pid_t play = StartPlay(dir, macro);
  usleep(1500 * 1000);
  Probe late({"--title", "Late Window"});
  ASSERT_FALSE(late.Ready().is_null());
  EXPECT_EQ(WaitPlay(play), 0);
  ExpectEnters(late, {"arrived"});
}

// A termination request stops playback as Stop does: the Shift the macro
// held is let go, and the run ends with the signal's exit code.
TEST(X11Play, ATerminationRequestLetsGoOfHeldKeys) {
  TempDir dir;
  auto macro = WriteMacro(dir, "held.ksx",
                          {{0, 0, 0, "ｷｰOnly", "{SHIFTDOWN}"}, {0, 0, 0, "ｷｰOnly", "x", '0', "Never Window", 60}});
  std::string error;
  auto desk = x11::X11Desktop::Open("", error);
  ASSERT_NE(desk, nullptr) << error;
  pid_t play = StartPlay(dir, macro);
  bool held = false;
  for (int i = 0; i < 100 && !held; ++i) {
    held = (desk->Input().KeyState(0xA0) & 0x8000) != 0;
    if (!held) usleep(50000);
  }
  ASSERT_TRUE(held);
  kill(play, SIGTERM);
  EXPECT_EQ(WaitFor(play, 10000), 128 + SIGTERM);
  EXPECT_FALSE(desk->Input().KeyState(0xA0) & 0x8000);
}

TEST(X11Play, MissingDisplayIsReportedNotACrash) {
  TempDir dir;
  auto macro = WriteMacro(dir, "none.ksx", {{0, 0, 0, "ｷｰOnly", "x"}});
  std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("DISPLAY", ":9999", 1);
  EXPECT_EQ(Play(dir, macro), 2);
  unsetenv("DISPLAY");
  EXPECT_EQ(Play(dir, macro), 2);
  setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace kx::x11test
