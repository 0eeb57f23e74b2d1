#include "shell/step_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "document/commands.h"
#include "qt_app.h"
#include "shell/dialogs/assistant.h"
#include "shell/dialogs/step_editor.h"
#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

using document::ListKind;

std::string FullLine(ListKind list, const char* tag, const char* param) {
  document::StepValues v;
  v.wait = 12;
  v.x = -5;
  v.y = 480;
  v.tag = text::ToCp932(tag);
  v.param = text::ToCp932(param);
  if (list == ListKind::Repeat) {
    v.repeatKeys = 'R';
    v.stepX = 3;
    v.stepY = -2;
  }
  v.comment = KS("ログイン画面");
  v.condOn = 1;
  v.condCode = '0';
  v.condParam = KS("1,\"ﾒﾓ帳\"");
  v.condMaxWait = 30;
  v.measureOn = 1;
  v.measurePoint = KS("login");
  return document::ComposeStep(v, list);
}

TEST(StepForm, LinesRoundTripByteForByte) {
  for (ListKind list : {ListKind::Begin, ListKind::Repeat, ListKind::End}) {
    const std::string line = FullLine(list, "左ｸﾘｯｸ", "abc{ENTER}");
    const StepForm f = LoadStepForm(line, list);
    EXPECT_EQ(f.wait, 12);
    EXPECT_EQ(f.x, -5);
    EXPECT_EQ(f.comment, KS("ログイン画面"));
    EXPECT_TRUE(f.condOn);
    EXPECT_EQ(f.condMaxWait, 30);
    EXPECT_EQ(f.measurePoint, "login");
    EXPECT_EQ(f.repeatKeys, list == ListKind::Repeat);
    EXPECT_EQ(BuildStepLine(f, list), line) << static_cast<int>(list);
  }
}

TEST(StepForm, RebuildRulesForEveryField) {
  // A Begin line stores ten spaces after the parameter whatever it held.
  std::string line = FullLine(ListKind::Begin, "ｷｰOnly", "x");
  line.replace(document::kColLayout - 1, 10, "R0003-002X");
  EXPECT_EQ(BuildStepLine(LoadStepForm(line, ListKind::Begin), ListKind::Begin).substr(document::kColLayout - 1, 10),
            std::string(10, ' '));
  // A tag the command box does not offer is kept.
  StepForm odd = LoadStepForm(FullLine(ListKind::Begin, "左ｸﾘｯｸ", ""), ListKind::Begin);
  odd.tag = "ABCDEF";
  EXPECT_EQ(LoadStepForm(BuildStepLine(odd, ListKind::Begin), ListKind::Begin).tag, "ABCDEF");
  // Unreadable numbers load as 0, an unreadable condition flag as off; the
  // parameter is trimmed at both ends.
  std::string bad = FullLine(ListKind::Begin, "左ｸﾘｯｸ", "  p  ");
  bad.replace(0, 4, "ab12");
  bad[document::kColCondOn - 1] = 'x';
  StepForm f = LoadStepForm(bad, ListKind::Begin);
  EXPECT_EQ(f.wait, 0);
  EXPECT_FALSE(f.condOn);
  EXPECT_EQ(f.param, "p");
  // Texts over 200 bytes are cut at a character boundary.
  f.param = std::string(199, 'a') + KS("あ");
  const std::string rebuilt = BuildStepLine(f, ListKind::Begin);
  EXPECT_EQ(LoadStepForm(rebuilt, ListKind::Begin).param, std::string(199, 'a'));
  EXPECT_EQ(rebuilt.size(), document::kLineLength);
}

TEST(StepForm, CommitRules) {
  struct Case {
    char code;
    const char* condParam;
    const char* point;
    bool ok;
    bool condOnAfter;
    const char* message;  // UTF-8, "" none
  } cases[] = {
      {'0', "Memo", "a b", false, true, "計測ﾎﾟｲﾝﾄ名に半角ｽﾍﾟｰｽは使えません。"},
      {'0', "  ", "", true, false, ""},  // no parameter: the condition goes off
      {'I', "", "", true, true, ""},     // ... except for the dial-up waits
      {'J', "", "", true, true, ""},
      {'4', "50%", "", true, false, "CPUの負荷率は半角数字で指定して下さい(%は付けません)。\r\n"},
      {'4', "50", "", true, true, ""},
      {'4', "", "", true, false, "CPUの負荷率は半角数字で指定して下さい(%は付けません)。\r\n"},  // unticked first
  };
  for (const Case& c : cases) {
    StepForm f;
    f.condOn = true;
    f.condCode = c.code;
    f.condParam = text::ToCp932(c.condParam);
    f.measurePoint = text::ToCp932(c.point);
    const CommitCheck r = CheckForCommit(f);
    EXPECT_EQ(r.ok, c.ok) << c.code << c.condParam;
    EXPECT_EQ(f.condOn, c.condOnAfter) << c.code << c.condParam;
    EXPECT_EQ(text::ToUtf8(r.message), c.message) << c.code << c.condParam;
  }
}

TEST(StepForm, BoxesCaptionAndEndMessages) {
  auto all = [](const document::CommandInfo&) { return true; };
  auto begin = CommandBoxItems(ListKind::Begin, all);
  auto repeat = CommandBoxItems(ListKind::Repeat, all);
  ASSERT_EQ(repeat.size(), begin.size() + 3);
  EXPECT_EQ(repeat.back()->utf8, "Column");
  EXPECT_EQ(begin.front()->utf8, "左ｸﾘｯｸ");
  // A hidden file-operation submenu takes its tags out of the box; mouse
  // actions have no menu item and stay.
  auto noFiles = CommandBoxItems(
      ListKind::Begin, [](const document::CommandInfo& c) { return c.group != document::MenuGroup::FileOps; });
  EXPECT_EQ(noFiles.size(), begin.size() - 11);

  auto codes = [](ListKind list) {
    std::string s;
    for (const auto* c : ConditionBoxItems(list)) s += c->code;
    return s;
  };
  EXPECT_EQ(codes(ListKind::Begin), "0123!YZ56OPVQRWX789LMNBCDEFGHSTUIJK4");
  EXPECT_EQ(codes(ListKind::Repeat), "0123!YZ56OPVQRWX789LMNBCDEFGHSTUIJK4A");

  EXPECT_EQ(text::ToUtf8(EditorCaption(ListKind::Repeat, 4)), "項目の編集 - 繰り返し処理の5行目");
  EXPECT_EQ(text::ToUtf8(FirstLineMessage(ListKind::Begin)), "この項目が『最初の処理』のはじめです。");
  EXPECT_EQ(text::ToUtf8(LastLineMessage(ListKind::End)), "この項目が『最後の処理』のおわりです。");
  EXPECT_TRUE(ConditionWaits('0'));
  EXPECT_FALSE(ConditionWaits('2'));
}

// The editor's text boxes: a full box takes nothing more (its end is never
// lost), and a box is stored as it stands, blanks at its start included.
TEST(StepEditorBoxes, AFullBoxKeepsItsTextAndBlanksAtTheStartStay) {
  test::App();
  std::vector<std::string> messages;
  StepEditorContext ctx;
  ctx.list = {FullLine(ListKind::Begin, "ｷｰOnly", "x")};
  ctx.message = [&](const std::string& m) { messages.push_back(m); };
  {
    StepEditor e(ctx);
    const QString full = QString(199, 'a') + "z";
    e.ParamBox()->setText(full);
    e.ParamBox()->setCursorPosition(0);
    QTest::keyClicks(e.ParamBox(), "b");
    e.ParamBox()->insert("{F1}");
    EXPECT_EQ(e.ParamBox()->text(), full);
    e.ParamBox()->setText(QString(198, 'a'));
    QTest::keyClicks(e.ParamBox(), "bcd");  // "d" would be the 201st byte
    e.ParamBox()->insert(QString::fromUtf8("あ"));
    EXPECT_EQ(e.ParamBox()->text(), QString(198, 'a') + "bc");
  }
  StepEditor e(ctx);
  e.ParamBox()->setText("  x ");
  e.CommentBox()->setText(QString::fromUtf8("  メモ"));
  e.MeasurePointBox()->setText(" login");
  EXPECT_FALSE(e.Confirm());  // a blank in the measuring point's name
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], KS("計測ﾎﾟｲﾝﾄ名に半角ｽﾍﾟｰｽは使えません。"));
  e.MeasurePointBox()->setText("login");
  ASSERT_TRUE(e.Confirm());
  const document::ParsedStep p = document::ParseStep(e.WorkingCopy()[0], ListKind::Begin);
  EXPECT_EQ(p.values.param, "  x");
  EXPECT_EQ(p.values.comment, KS("メモ"));  // a comment is read trimmed
}

// An option dialog's text that the box cannot hold is refused and the dialog
// opens again on it: nothing is cut when the step is stored.
TEST(StepEditorBoxes, ADialogsTextOverTheBoxOpensTheDialogAgain) {
  test::App();
  const document::CommandInfo* adjust = document::FindCommand(KS("調　整"));
  ASSERT_NE(adjust, nullptr);
  std::vector<std::string> opened, messages;
  AssistantRegistry assistants;
  assistants.Add(adjust->assistant, [&](const AssistantContext&, std::string& text) {
    opened.push_back(text);
    text = opened.size() == 1 ? std::string(201, 'x') : std::string(200, 'y');
    return true;
  });
  StepEditorContext ctx;
  ctx.list = {FullLine(ListKind::Begin, "調　整", "old")};
  ctx.assistants = &assistants;
  ctx.message = [&](const std::string& m) { messages.push_back(m); };
  StepEditor e(ctx);
  e.AssistantButton()->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"old", std::string(201, 'x')}));
  EXPECT_EQ(messages, std::vector<std::string>{KS("設定文字数をｵｰﾊﾞｰしました。")});
  EXPECT_EQ(e.ParamBox()->text(), QString(200, 'y'));
}

}  // namespace
}  // namespace kx::shell
