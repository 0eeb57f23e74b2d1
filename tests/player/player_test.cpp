#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim_rig.h"

namespace kx::testing {
namespace {

using document::ListKind;

// Records what the player asks of the input layer, with virtual times.
class RecordingInput : public player::InputActions {
 public:
  explicit RecordingInput(SimRig& rig) : rig_(rig) {}
  void TypeKeyString(const std::string& keys, int intervalMs) override {
    rig_.trace.Emit("type", {{"keys", text::ToUtf8(keys)}, {"interval", intervalMs}});
  }
  void SendEnterMessage() override { rig_.trace.Emit("enter"); }
  void PerformMouseAction(const std::string& tag, int& x, int& y) override {
    rig_.trace.Emit("act", {{"tag", text::ToUtf8(tag)}, {"x", x}, {"y", y}});
  }

 private:
  SimRig& rig_;
};

// A condition poller that never resolves by itself.
class StuckPoller : public player::ConditionPoller {
 public:
  std::string ConditionText(char) override { return "x"; }
  void Begin(const player::CurrentStep&) override { ++begun; }
  void StopPolling() override {}
  void OnReset() override {}
  void OnStart() override {}
  int begun = 0;
};

struct PlayerTest : ::testing::Test {
  SimRig rig;
  RecordingInput input{rig};
  void SetUp() override { rig.player->SetInputActions(&input); }
};

TEST_F(PlayerTest, EmptyMacroFinishesAfterThreeTicks) {
  rig.player->Start();
  rig.Run();
  EXPECT_EQ(rig.clock.NowMs(), 30);
  ASSERT_GE(rig.titles.size(), 3u);
  EXPECT_EQ(rig.titles.front(), "0%完了 - Kestrix");
  EXPECT_EQ(rig.titles[rig.titles.size() - 2], "100%完了 - Kestrix");
  EXPECT_EQ(rig.titles.back(), "無題 - Kestrix");
  EXPECT_FALSE(rig.player->Playing());
  // Shift, Ctrl and the left button are released at the end.
  auto mouse = rig.Ops("mouse");
  ASSERT_EQ(mouse.size(), 1u);
  EXPECT_EQ(mouse[0]["flags"], 4);
}

TEST_F(PlayerTest, StepTimesFollowWaitsPauseAndJitter) {
  rig.List(ListKind::Begin) = {Step(1, 10, 20, "左ｸﾘｯｸ"), Step(2, 30, 40, "左ｸﾘｯｸ"), Step(0, 1, 1, "ﾉﾝｸﾘｯｸ")};
  rig.player->Start();
  rig.Run();
  auto acts = rig.Ops("act");
  ASSERT_EQ(acts.size(), 3u);
  // wait 1 s + jitter 0; then 100 ms pause, 2 s + jitter 7; then 100 ms, 10 ms + 0.
  EXPECT_EQ(acts[0]["t"], 1000);
  EXPECT_EQ(acts[1]["t"], 1000 + 100 + 2007);
  EXPECT_EQ(acts[2]["t"], 3107 + 100 + 10);
  EXPECT_EQ(acts[1]["x"], 30);
  EXPECT_EQ(rig.LogTexts()[0], "機能'左ｸﾘｯｸ'を実行");
}

TEST_F(PlayerTest, StepIntervalRules) {
  struct Case {
    int wait, speed;
    bool tenths;
    int want;
  };
  for (const Case& c :
       {Case{3, 200, false, 1500}, Case{3, 50, false, 6000}, Case{0, 100, false, 10}, Case{5, 100, true, 500},
        Case{1, 160, true, 62}, Case{3, 160, true, 188}, Case{1, 300, false, 333}, Case{0, 50, false, 10},
        // Exact halves, which floating point misses: 4062.5 and 312.5.
        Case{39, 96, true, 4062}, Case{6, 192, true, 312}}) {
    rig.doc.content.settings.speedPercent = c.speed;
    rig.doc.content.settings.tenths = c.tenths;
    EXPECT_EQ(rig.player->StepInterval(c.wait), c.want) << c.wait << " " << c.speed << " " << c.tenths;
  }
  rig.doc.content.settings.speedPercent = 100;
  rig.doc.content.settings.tenths = false;
  rig.doc.content.settings.randomWait = true;
  rig.doc.content.settings.randomWaitMin = 2;
  rig.doc.content.settings.randomWaitMax = 4;
  for (int i = 0; i < 50; ++i) {
    int ms = rig.player->StepInterval(9);
    EXPECT_TRUE(ms == 2000 || ms == 3000 || ms == 4000) << ms;
    EXPECT_EQ(rig.player->State().cur.wait * 1000, ms) << "the drawn wait replaces the step's wait";
  }
}

TEST_F(PlayerTest, RepeatListPlaysCountTimesWithRepetitionInTitles) {
  rig.doc.content.countText = "3";
  rig.List(ListKind::Repeat) = {Step(0, 0, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat),
                                Step(0, 0, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat)};
  rig.player->Start();
  rig.Run();
  EXPECT_EQ(rig.Ops("act").size(), 6u);
  std::vector<std::string> progress;
  for (const auto& t : rig.titles)
    if (t.find("回目") != std::string::npos) progress.push_back(t);
  EXPECT_EQ(progress, (std::vector<std::string>{"[2,1] 16%完了/1回目 - Kestrix", "[2,2] 33%完了/1回目 - Kestrix",
                                                "[2,1] 50%完了/2回目 - Kestrix", "[2,2] 66%完了/2回目 - Kestrix",
                                                "[2,1] 83%完了/3回目 - Kestrix", "[2,2] 100%完了/3回目 - Kestrix"}));
}

TEST_F(PlayerTest, RepeatStepMovesAndRepeatsKeysPerRepetition) {
  rig.doc.content.countText = "3";
  document::StepValues v;
  v.tag = text::ToCp932("左ｸﾘｯｸ");
  v.x = 100;
  v.y = 50;
  v.stepX = 10;
  v.stepY = -5;
  v.repeatKeys = 'R';
  v.param = "a";
  rig.List(ListKind::Repeat) = {document::ComposeStep(v, ListKind::Repeat)};
  rig.player->Start();
  rig.Run();
  auto acts = rig.Ops("act");
  ASSERT_EQ(acts.size(), 3u);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(acts[r]["x"], 100 + 10 * r);
    EXPECT_EQ(acts[r]["y"], 50 - 5 * r);
  }
  EXPECT_EQ(rig.Ops("type").size(), 1u + 2u + 3u);
  EXPECT_EQ(rig.Ops("type")[0]["interval"], 300);
}

TEST_F(PlayerTest, BeginLayoutLineInRepeatListDoesNotMove) {
  rig.doc.content.countText = "2";
  rig.List(ListKind::Repeat) = {Step(0, 7, 8, "左ｸﾘｯｸ", "k", ListKind::Begin)};
  rig.player->Start();
  rig.Run();
  auto acts = rig.Ops("act");
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(acts[1]["x"], 7);
  EXPECT_EQ(rig.Ops("type").size(), 2u);
}

TEST_F(PlayerTest, CommentedOutStepIsSilentButCounts) {
  std::string line = document::SetCommentedOut(Step(5, 1, 1, "左ｸﾘｯｸ", "abc"), true);
  rig.List(ListKind::Begin) = {line, Step(0, 2, 2, "左ｸﾘｯｸ")};
  rig.player->Start();
  rig.Run();
  auto acts = rig.Ops("act");
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0]["x"], 2);
  EXPECT_TRUE(rig.Ops("type").empty());
  EXPECT_EQ(rig.LogTexts().size(), 1u);
  // Wait forced to 0: 10 ms, then the next step 10 ms + jitter 7 later.
  EXPECT_EQ(acts[0]["t"], 10 + 17);
  bool sawHalf = false;
  for (const auto& t : rig.titles) sawHalf |= t.rfind("[", 0) == 0 && t.find("50%完了") != std::string::npos;
  EXPECT_TRUE(sawHalf) << "the skipped step still advances progress";
}

// A run stopped while a skipped step waits its turn: the next run starts
// with its own first step, which is not skipped.
TEST_F(PlayerTest, ASkipPendingAtTheStopIsNotCarriedIntoTheNextRun) {
  rig.doc.content.settings.randomWait = true;  // commented-out steps wait too
  rig.doc.content.settings.randomWaitMin = rig.doc.content.settings.randomWaitMax = 3;
  rig.List(ListKind::Begin) = {Step(0, 1, 1, "左ｸﾘｯｸ"), document::SetCommentedOut(Step(0, 5, 5, "左ｸﾘｯｸ"), true),
                               Step(0, 2, 2, "左ｸﾘｯｸ")};
  rig.player->Start();
  rig.clock.At(4500, [&] { rig.player->Stop(); });  // the commented-out step is pending
  rig.Run();
  rig.player->Start();
  rig.Run();
  std::vector<int> xs;
  for (const auto& a : rig.Ops("act")) xs.push_back(a["x"]);
  EXPECT_EQ(xs, (std::vector<int>{1, 1, 2}));
}

TEST_F(PlayerTest, NonNumericFieldsAreReportedNotRun) {
  std::string bad = Step(0, 5, 5, "左ｸﾘｯｸ", "typed");
  bad.replace(5, 4, "12a4");  // X
  rig.List(ListKind::Begin) = {bad, Step(0, 9, 9, "左ｸﾘｯｸ")};
  rig.player->Start();
  rig.Run();
  auto acts = rig.Ops("act");
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0]["x"], 9);
  EXPECT_TRUE(rig.Ops("type").empty());
  auto logs = rig.Ops("log");
  ASSERT_FALSE(logs.empty());
  std::string first = logs[0]["line"];
  EXPECT_NE(first.find("[1,1] 行の数値が不正なため実行しません(X)"), std::string::npos) << first;
}

TEST_F(PlayerTest, LogFileLineFormat) {
  rig.doc.fileName = rig.dir.path / "work.ksx";
  rig.List(ListKind::End) = {Step(0, 0, 0, "ｷｰOnly", "x")};
  rig.player->Start();
  rig.Run();
  std::ifstream f(rig.dir.path / "Kestrix_20261212.log", std::ios::binary);
  ASSERT_TRUE(f);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(text::ToUtf8(ss.str()), "2026/12/12 09:30:00 work.ksx [3,1] 機能'ｷｰOnly'を実行\r\n");
}

TEST_F(PlayerTest, PauseAndResumeContinueAtTheSameStep) {
  rig.doc.content.countText = "2";
  rig.List(ListKind::Repeat) = {Step(1, 1, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat),
                                Step(4, 2, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat)};
  rig.player->Start();
  // Pause during the wait of the second step of the second repetition.
  rig.clock.At(1000 + 100 + 4007 + 100 + 1000 + 100 + 2000, [&] { rig.player->PauseToggle(); });
  rig.clock.At(20000, [&] { rig.player->PauseToggle(); });
  rig.Run();
  auto acts = rig.Ops("act");
  ASSERT_EQ(acts.size(), 4u);
  EXPECT_EQ(acts[3]["x"], 2);
  // The one-second counter had counted 2 s of the 4 s wait: resume waits 4 - 2 + 2 s.
  EXPECT_EQ(acts[3]["t"], 20000 + 4000);
  EXPECT_NE(std::find(rig.titles.begin(), rig.titles.end(), "[2,2] 100%完了/2回目 - Kestrix"), rig.titles.end());
  EXPECT_EQ(std::count(rig.titles.begin(), rig.titles.end(), "[2,1] 75%完了/2回目 - Kestrix"), 1);
}

TEST_F(PlayerTest, StopDuringConditionWaitReleasesEverything) {
  StuckPoller poller;
  rig.player->SetConditionPoller(&poller);
  document::StepValues v;
  v.tag = text::ToCp932("左ｸﾘｯｸ");
  v.condOn = 1;
  v.condCode = '0';
  v.measurePoint = "p1";
  rig.List(ListKind::Begin) = {document::ComposeStep(v, ListKind::Begin)};
  rig.player->Start();
  rig.clock.At(5000, [&] { rig.player->Stop(); });
  rig.Run();
  EXPECT_EQ(poller.begun, 1);
  EXPECT_TRUE(rig.Ops("act").empty());
  EXPECT_EQ(rig.LogTexts(), std::vector<std::string>{"条件判断'x'を開始[p1]"});
  std::vector<std::pair<std::string, int>> released;
  for (const auto& l : rig.trace.Lines()) {
    if (l["t"] != 5000) continue;
    if (l["op"] == "mouse") released.emplace_back("mouse", l["flags"]);
    if (l["op"] == "key" && l["up"] == true) released.emplace_back("key", l["vk"]);
  }
  EXPECT_EQ(released, (std::vector<std::pair<std::string, int>>{{"mouse", 4}, {"key", 16}, {"key", 17}}));
  EXPECT_FALSE(rig.player->Playing());
  EXPECT_EQ(rig.titles.back(), "無題 - Kestrix");
}

TEST_F(PlayerTest, ConditionResumesFastAndRunsTheAction) {
  StuckPoller poller;
  rig.player->SetConditionPoller(&poller);
  document::StepValues v;
  v.tag = text::ToCp932("左ｸﾘｯｸ");
  v.condOn = 1;
  v.wait = 2;
  rig.List(ListKind::Begin) = {document::ComposeStep(v, ListKind::Begin)};
  rig.player->Start();
  bool fastAfterResume = true;
  rig.clock.At(7000, [&] {
    rig.player->State().resumeFast = true;
    rig.player->PauseToggle();
    fastAfterResume = rig.player->State().resumeFast;
  });
  rig.Run();
  auto acts = rig.Ops("act");
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0]["t"], 7000 + 12);
  EXPECT_FALSE(fastAfterResume) << "a later manual resume must wait again";
}

TEST_F(PlayerTest, EnterOnlySendsTheMessage) {
  rig.List(ListKind::Begin) = {Step(0, 0, 0, "ｷｰOnly", "{ENTER!}"), Step(0, 0, 0, "MsgBox", "not typed")};
  rig.player->Start();
  rig.Run();
  EXPECT_EQ(rig.Ops("enter").size(), 1u);
  EXPECT_TRUE(rig.Ops("type").empty());
}

TEST_F(PlayerTest, CsvInBeginListIsPlayedAsUnlistedTag) {
  rig.List(ListKind::Begin) = {Step(0, 3, 4, "CSV   ", "abc")};
  rig.doc.content.countText = "1";
  rig.player->Start();
  rig.Run();
  ASSERT_EQ(rig.Ops("act").size(), 1u);
  EXPECT_EQ(rig.Ops("type").size(), 1u);
}

TEST_F(PlayerTest, CountDownCaption) {
  rig.List(ListKind::Begin) = {Step(3, 0, 0, "ﾉﾝｸﾘｯｸ")};
  rig.player->Start();
  rig.clock.SetDeadline(2500);
  rig.Run();
  EXPECT_EQ(text::ToUtf8(rig.host.caption), "2/3(秒) - 無題");
}

TEST_F(PlayerTest, StepRunRunsOneLineWithoutLogging) {
  rig.List(ListKind::Repeat) = {Step(0, 1, 1, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat),
                                Step(0, 2, 2, "ﾉﾝｸﾘｯｸ", "q", ListKind::Repeat)};
  rig.player->StepRun(ListKind::Repeat, 1);
  rig.Run();
  auto acts = rig.Ops("act");
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0]["x"], 2);
  EXPECT_TRUE(rig.LogTexts().empty());
  ASSERT_GE(rig.titles.size(), 2u);
  EXPECT_EQ(rig.titles[0], "0%完了 - Kestrix");
  EXPECT_EQ(rig.titles[rig.titles.size() - 2], "100%完了 - Kestrix");
  EXPECT_FALSE(rig.player->Playing());
}

TEST_F(PlayerTest, PlayFromLineCountsPrecedingSteps) {
  rig.doc.content.countText = "2";
  rig.List(ListKind::Begin) = {Step(0, 0, 0, "ﾉﾝｸﾘｯｸ")};
  rig.List(ListKind::Repeat) = {Step(0, 1, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat),
                                Step(0, 2, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat)};
  rig.List(ListKind::End) = {Step(0, 3, 0, "ﾉﾝｸﾘｯｸ")};
  rig.player->PlayFromLine(ListKind::Repeat, 1);
  rig.Run();
  std::vector<int> xs;
  for (const auto& a : rig.Ops("act")) xs.push_back(a["x"]);
  EXPECT_EQ(xs, (std::vector<int>{2, 1, 2, 3}));
  // 1 Begin + 1 preceding Repeat step are counted as done: 3 of 6 is 50 %.
  EXPECT_NE(std::find(rig.titles.begin(), rig.titles.end(), "[2,2] 50%完了/1回目 - Kestrix"), rig.titles.end());
}

TEST_F(PlayerTest, CloseAtEndClosesTheProgram) {
  rig.doc.content.settings.closeAtEnd = true;
  rig.player->Start();
  rig.Run();
  EXPECT_TRUE(rig.host.closed);
  EXPECT_EQ(rig.clock.NowMs(), 130);
}

TEST_F(PlayerTest, ThrowingActionIsLoggedAndPlaybackGoesOn) {
  rig.player->Bind(document::CommandId::MsgBox, [](player::StepContext&) { throw std::runtime_error("boom"); });
  rig.List(ListKind::Begin) = {Step(0, 0, 0, "MsgBox", "x"), Step(0, 5, 0, "ﾉﾝｸﾘｯｸ")};
  rig.player->Start();
  rig.Run();
  EXPECT_EQ(rig.Ops("act").size(), 1u);
  auto logs = rig.LogTexts();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[1], "実行エラー: boom");
}

TEST_F(PlayerTest, ActionThatEntersTheEndListEndsTheRepeatList) {
  // A data step that runs out in the second repetition.
  rig.player->Bind(document::CommandId::Serial, [](player::StepContext& c) {
    if (c.player.State().repetition == 1) c.player.EnterEndPhase();
  });
  rig.doc.content.countText = "5";
  rig.List(ListKind::Repeat) = {Step(0, 1, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat),
                                Step(0, 0, 0, "連　番", "", ListKind::Repeat)};
  rig.List(ListKind::End) = {Step(0, 9, 0, "ﾉﾝｸﾘｯｸ")};
  rig.player->Start();
  rig.Run();
  std::vector<int> xs;
  for (const auto& a : rig.Ops("act")) xs.push_back(a["x"]);
  EXPECT_EQ(xs, (std::vector<int>{1, 1, 9}));
  EXPECT_FALSE(rig.player->Playing());
  EXPECT_LT(rig.clock.NowMs(), 2000);
}

TEST_F(PlayerTest, CountLoweredBelowWhatIsDoneEndsTheRepeatList) {
  // In the third repetition the count becomes 1: the list ends after the
  // step that lowered it instead of repeating without end.
  rig.player->Bind(document::CommandId::Serial, [this](player::StepContext& c) {
    if (c.player.State().repetition == 2) rig.doc.content.countText = "1";  // the third
  });
  rig.doc.content.countText = "5";
  rig.List(ListKind::Repeat) = {Step(0, 1, 0, "ﾉﾝｸﾘｯｸ", "", ListKind::Repeat),
                                Step(0, 0, 0, "連　番", "", ListKind::Repeat)};
  rig.List(ListKind::End) = {Step(0, 9, 0, "ﾉﾝｸﾘｯｸ")};
  rig.clock.SetDeadline(60000);
  rig.player->Start();
  rig.Run();
  EXPECT_FALSE(rig.clock.DeadlinePassed());
  std::vector<int> xs;
  for (const auto& a : rig.Ops("act")) xs.push_back(a["x"]);
  EXPECT_EQ(xs, (std::vector<int>{1, 1, 1, 9}));
  EXPECT_FALSE(rig.player->Playing());
}

}  // namespace
}  // namespace kx::testing
