// Message and input boxes played on the simulated desktop: the scenario
// answers the boxes; the trace shows what was shown.
#include "commands/data/box_commands.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_dialogs.h"
#include "player/player_kit.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

using document::ListKind;

struct BoxRig {
  SimRig rig;
  std::unique_ptr<PlayerKit> kit;
  std::unique_ptr<sim::SimDialogs> dialogs;
  std::unique_ptr<data::BoxCommands> boxes;
  std::vector<std::string> played;  // "list,line" of each label step played

  explicit BoxRig(std::vector<sim::SimDialogAnswer> answers) {
    kit = std::make_unique<PlayerKit>(rig.doc, rig.clock, rig.desktop, &rig.desktop, nullptr, rig.host, rig.logger);
    dialogs = std::make_unique<sim::SimDialogs>(std::move(answers), rig.clock, rig.trace);
    boxes = std::make_unique<data::BoxCommands>(kit->Player(), kit->Variables(), dialogs.get(), &rig.desktop);
    boxes->Attach(kit->Player());
    kit->Player().Bind(document::CommandId::Label, [this](player::StepContext& c) { played.push_back(c.step.param); });
  }
  void Play(std::vector<std::string> begin, std::vector<std::string> repeat = {}, std::vector<std::string> end = {}) {
    rig.List(ListKind::Begin) = std::move(begin);
    rig.List(ListKind::Repeat) = std::move(repeat);
    rig.List(ListKind::End) = std::move(end);
    rig.doc.content.countText = "1";
    kit->Player().Start();
    rig.Run();
  }
  std::vector<nlohmann::json> Boxes() const { return rig.Ops("dialog"); }
};

std::string Box(const std::string& param, ListKind list = ListKind::Begin) {
  return Step(0, 0, 0, "MsgBox", param, list);
}
std::string Mark(const std::string& name, ListKind list = ListKind::Begin) {
  return Step(0, 0, 0, "ﾗﾍﾞﾙ  ", name, list);
}

TEST(MessageBox, AutoCloseAboveTwoSecondsOnly) {
  {  // no answer: "3" closes after 3 s and playback goes on as after [OK]
    BoxRig r({});
    r.rig.clock.SetDeadline(60'000);
    r.Play({Box("hello,0,3"), Mark("after")});
    ASSERT_EQ(r.Boxes().size(), 1u);
    EXPECT_EQ(r.Boxes()[0]["result"], "autoclose");
    EXPECT_EQ(r.Boxes()[0]["autoClose"], 3000);
    EXPECT_EQ(r.played, std::vector<std::string>{"after"});
    EXPECT_LT(r.rig.clock.NowMs(), 4000);
  }
  {  // "2" never closes it: without an answer it waits for the time limit
    BoxRig r({});
    r.rig.clock.SetDeadline(30'000);
    r.Play({Box("hello,0,2"), Mark("after")});
    ASSERT_EQ(r.Boxes().size(), 1u);
    EXPECT_EQ(r.Boxes()[0]["result"], "unanswered");
    EXPECT_TRUE(r.played.empty());
    EXPECT_TRUE(r.rig.clock.DeadlinePassed());
  }
}

TEST(MessageBox, AbortActionsInEachList) {
  struct Case {
    const char* action;
    ListKind list;
    std::vector<std::string> played;  // label steps reached afterwards
    bool closed;                      // the program was asked to close
  } cases[] = {
      {"0", ListKind::Begin, {}, false},       {"1", ListKind::Begin, {"end"}, false},
      {"1", ListKind::Repeat, {"end"}, false}, {"1", ListKind::End, {}, false},  // in the End list "1" stops
      {"2", ListKind::Repeat, {}, true},       {"x", ListKind::Begin, {}, false},
  };
  for (const Case& c : cases) {
    BoxRig r({{"abort", 500, ""}});
    const std::string box = Box(std::string("stop?,") + c.action, c.list);
    std::vector<std::string> begin, repeat, end = {Mark("end", ListKind::End)};
    (c.list == ListKind::Begin    ? begin
     : c.list == ListKind::Repeat ? repeat
                                  : end)
        .insert(c.list == ListKind::End ? end.begin() : (c.list == ListKind::Begin ? begin.end() : repeat.end()), box);
    if (c.list == ListKind::Begin) begin.push_back(Mark("next"));
    if (c.list == ListKind::Repeat) repeat.push_back(Mark("next", ListKind::Repeat));
    r.Play(begin, repeat, end);
    EXPECT_EQ(r.played, c.played) << c.action << " list " << static_cast<int>(c.list);
    EXPECT_EQ(r.rig.host.closed, c.closed) << c.action;
    EXPECT_FALSE(r.kit->Player().Playing());
  }
}

TEST(MessageBox, ButtonsPlaceTitleAndColours) {
  BoxRig r({{"close", 100, ""}, {"ok", 100, ""}, {"ok", 100, ""}});
  r.rig.doc.fileName = "/tmp/作業手順.ksx";
  r.Play({Box("msg,0,0,指定なし,指定なし,2,指定なし,指定なし,指定なし"),
          Box("a!COMMA!b,0,0,10,20,1,題,clRed,$00FF0000"), Box("short,0,3"), Mark("done")});
  const auto boxes = r.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  // [中止] only; closing it still continues playback.
  EXPECT_EQ(boxes[0]["buttons"], nlohmann::json::array({"abort"}));
  EXPECT_EQ(boxes[0]["result"], "close");
  EXPECT_FALSE(boxes[0].contains("left"));  // centred
  EXPECT_EQ(boxes[0]["title"], "作業手順");
  EXPECT_EQ(boxes[0]["windowColour"], 0xD4D0C8);
  EXPECT_EQ(boxes[1]["text"], "a,b");
  EXPECT_EQ(boxes[1]["buttons"], nlohmann::json::array({"ok"}));
  EXPECT_EQ(boxes[1]["left"], 10);
  EXPECT_EQ(boxes[1]["top"], 20);
  EXPECT_EQ(boxes[1]["title"], "題");
  EXPECT_EQ(boxes[1]["windowColour"], 0xFF0000);
  EXPECT_EQ(boxes[1]["textColour"], 0x0000FF);
  // Missing fields with a default take it: centred, the macro's name.
  EXPECT_FALSE(boxes[2].contains("left"));
  EXPECT_FALSE(boxes[2].contains("top"));
  EXPECT_EQ(boxes[2]["title"], "作業手順");
  EXPECT_EQ(boxes[2]["windowColour"], 0xD4D0C8);
  EXPECT_EQ(r.played, std::vector<std::string>{"done"});
}

TEST(InputBox, OkPutsTheTextOnTheClipboardCancelLeavesIt) {
  BoxRig r({{"ok", 200, "入力した"}, {"close", 0, ""}, {"ok", 0, ""}});
  r.rig.desktop.SetText("before");
  std::vector<std::string> clips;
  r.kit->Player().Bind(document::CommandId::Label, [&](player::StepContext&) {
    std::string t;
    clips.push_back(r.rig.desktop.GetText(t) ? text::ToUtf8(t) : "<none>");
  });
  r.Play({Step(0, 0, 0, "入　力", "名前は?"), Mark("1"), Step(0, 0, 0, "入　力", "x"), Mark("2"),
          Step(0, 0, 0, "入　力", "y"), Mark("3")});
  EXPECT_EQ(clips, (std::vector<std::string>{"入力した", "入力した", ""}));
  ASSERT_EQ(r.Boxes().size(), 3u);
  EXPECT_EQ(r.Boxes()[0]["title"], "入力ﾎﾞｯｸｽ");
  EXPECT_EQ(r.Boxes()[0]["text"], "名前は?");
  EXPECT_EQ(r.Boxes()[1]["result"], "cancel");
}

TEST(BoxColours, NamesAndNumbers) {
  struct Case {
    const char* text;
    std::optional<uint32_t> rgb;
  } cases[] = {{"clBlack", 0x000000},   {"clred", 0xFF0000},     {"clBtnFace", 0xD4D0C8},    {"255", 0xFF0000},
               {"$00FF0000", 0x0000FF}, {"$FF00000F", 0xD4D0C8}, {"nonsense", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(data::ParseColourText(c.text), c.rgb) << c.text;
  EXPECT_EQ(data::ColourText(0xFF0000), "clRed");
  EXPECT_EQ(data::ColourText(0x123456), "$00563412");
}

}  // namespace
}  // namespace kx::testing
