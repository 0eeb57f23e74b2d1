// The definition, jump and window list dialogs: each restores its controls
// from a parameter and writes the exact parameter back.
#include "shell/dialogs/flow_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "qt_app.h"
#include "shell/dialogs/window_list_dialog.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

TEST(DefineDialogTest, ParametersRoundTripAndRefusals) {
  test::App();
  struct Case {
    const char* param;  // UTF-8
    bool fromFile;
    const char* name;
    const char* value;
  } cases[] = {
      {"$a$,1!COMMA!2", false, "$a$", "1,2"},
      {"$名前$,値", false, "$名前$", "値"},
      {"f,/data/vars.csv", true, "", ""},
      {"$x$,", false, "$x$", ""},  // an empty value
      // The clipboard: no "$" is added.
      {"!CLIP!,hello", false, "!CLIP!", "hello"},
  };
  for (const Case& c : cases) {
    DefineDialog d(C(c.param));
    EXPECT_EQ(d.FromFile()->isChecked(), c.fromFile) << c.param;
    EXPECT_EQ(d.NameBox()->text(), U(c.name)) << c.param;
    EXPECT_EQ(d.ValueBox()->text(), U(c.value)) << c.param;
    ASSERT_TRUE(d.Confirm()) << c.param;
    EXPECT_EQ(text::ToUtf8(d.Result()), c.param);
  }
  // A missing "$" is added in front and behind.
  DefineForm f;
  std::string msg;
  f.name = "n";
  f.value = "a,b";
  EXPECT_EQ(ComposeDefine(f, msg), "$n$,a!COMMA!b");
  struct Refusal {
    DefineForm form;
    const char* message;
  } refusals[] = {
      {{false, "", "v", ""}, "変数名を指定してください"},
      {{false, "$a,b$", "v", ""}, "変数名にｶﾝﾏを指定することはできません。"},
      {{true, "", "", " "}, "ﾌｧｲﾙを指定してください"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(ComposeDefine(r.form, msg), "");
    EXPECT_EQ(text::ToUtf8(msg), r.message);
  }
  // The dialog stays open on a refusal and says why.
  DefineDialog d(C("$a$,1"));
  std::string said;
  d.message = [&](const std::string& t) { said = text::ToUtf8(t); };
  d.NameBox()->clear();
  EXPECT_FALSE(d.Confirm());
  EXPECT_EQ(said, "変数名を指定してください");
}

TEST(JumpDialogTest, EveryFormRoundTrips) {
  test::App();
  for (const char* param :
       {"2,5", "1,3,+1", "3,1,-2", "2,4,3", "ﾗﾍﾞﾙ指定,ループ", "ﾗﾍﾞﾙ指定,x,+1", "停止", "ﾌｧｲﾙ終了"}) {
    JumpDialog d(C(param));
    d.Confirm();
    EXPECT_EQ(text::ToUtf8(d.Result()), param);
  }
  JumpDialog d(C("2,5,+1"));
  EXPECT_TRUE(d.ToLine()->isChecked());
  EXPECT_EQ(d.ListBox()->currentIndex(), 1);
  EXPECT_EQ(d.LineBox()->value(), 5);
  EXPECT_EQ(d.RepetitionBox()->currentIndex(), 1);
  d.Stop()->setChecked(true);
  d.Confirm();
  EXPECT_EQ(text::ToUtf8(d.Result()), "停止");
  d.ToLabel()->setChecked(true);
  d.LabelBox()->setText(U("終わり"));
  d.RepetitionBox()->setCurrentIndex(0);
  d.Confirm();
  EXPECT_EQ(text::ToUtf8(d.Result()), "ﾗﾍﾞﾙ指定,終わり");
}

// The dialog reads a parameter as the step does, so opening a step and
// pressing OK keeps what it does.
TEST(JumpDialogTest, ReadsTheParameterAsTheStepDoes) {
  test::App();
  const std::pair<const char*, const char*> cases[] = {
      // Only the first field names a stop or the end of the file.
      {"停止,x", "停止"},
      {"ﾌｧｲﾙ終了,2,5", "ﾌｧｲﾙ終了"},
      // A relative amount that is no number counts 1.
      {"2,5,+x", "2,5,+1"},
      {"2,5,-x", "2,5,+1"},
      {"ﾗﾍﾞﾙ指定,a,+y", "ﾗﾍﾞﾙ指定,a,+1"},
      // A given repetition is 1 or more.
      {"2,4,0", "2,4,1"},
  };
  for (const auto& [in, out] : cases) {
    JumpDialog d(C(in));
    d.Confirm();
    EXPECT_EQ(text::ToUtf8(d.Result()), out) << in;
  }
}

// A given repetition ("指定の回") is 1 or more: 0 stops playback and a
// negative number would be read as a relative one.
TEST(JumpDialogTest, AGivenRepetitionIsOneOrMore) {
  test::App();
  JumpDialog d(C("1,3,-2"));
  EXPECT_EQ(d.RepetitionValue()->value(), -2);
  d.RepetitionBox()->setCurrentIndex(2);
  EXPECT_EQ(d.RepetitionValue()->minimum(), 1);
  d.Confirm();
  EXPECT_EQ(text::ToUtf8(d.Result()), "1,3,1");
  for (int typed : {0, -5}) {
    d.RepetitionValue()->setValue(typed);
    d.Confirm();
    EXPECT_EQ(text::ToUtf8(d.Result()), "1,3,1") << typed;
  }
  // Relative again: back and forth is open.
  d.RepetitionBox()->setCurrentIndex(1);
  d.RepetitionValue()->setValue(-3);
  d.Confirm();
  EXPECT_EQ(text::ToUtf8(d.Result()), "1,3,-3");
  JumpForm f;
  f.repetition = JumpForm::Repetition::Absolute;
  f.repetitionValue = 0;
  EXPECT_EQ(ComposeJump(f), "1,1,1");
}

// OK and Cancel read as in the other option dialogs.
TEST(FlowDialogsTest, ButtonsReadAsInTheOtherOptionDialogs) {
  test::App();
  DefineDialog define(C("$a$,1"));
  JumpDialog jump(C("2,5"));
  for (QDialog* d : std::initializer_list<QDialog*>{&define, &jump}) {
    QStringList captions;
    for (QPushButton* b : d->findChildren<QPushButton*>()) captions << b->text();
    EXPECT_TRUE(captions.contains(U("設定(&O)"))) << captions.join(' ').toStdString();
    EXPECT_TRUE(captions.contains(U("ｷｬﾝｾﾙ"))) << captions.join(' ').toStdString();
    EXPECT_FALSE(captions.contains("&Cancel")) << captions.join(' ').toStdString();
  }
}

TEST(WindowListDialogTest, ComposesSpecsAndPlacements) {
  test::App();
  sim::Trace trace([] { return 0; });
  sim::SimWindowSpec memo;
  memo.title = "メモ, 下書き";  // UTF-8, as the scenario gives it
  memo.className = "Notepad";
  memo.rect = {10, 20, 300, 200};
  sim::SimWindowSpec hidden;
  hidden.title = "Hidden";
  hidden.className = "H";
  hidden.visible = false;
  sim::SimWindowSpec own;
  own.title = "Kestrix";
  own.className = "TfrmKestrix";
  sim::SimWindows wm({memo, hidden, own}, trace);

  WindowListDialog d(&wm, WindowListDialog::Mode::SpecWithPlacement);
  ASSERT_EQ(d.Rows().size(), 1u);  // visible only, this program's own forms left out
  d.PickExact();
  EXPECT_EQ(text::ToUtf8(d.Result()), "\"メモ!COMMA! 下書き\"");
  d.ByClass()->setChecked(true);
  d.WithPlacement()->setChecked(true);
  d.PickPartial();
  EXPECT_EQ(text::ToUtf8(d.Result()), "2,Notepad,10,20,300,200");
  d.VisibleOnly()->setChecked(false);
  ASSERT_EQ(d.Rows().size(), 2u);
  d.SelectRow(1);
  d.ByTitleAndClass()->setChecked(true);
  d.WithPlacement()->setChecked(false);
  d.PickExact();
  EXPECT_EQ(text::ToUtf8(d.Result()), "5,\"Hidden\";\"H\"");

  WindowListDialog adjust(&wm, WindowListDialog::Mode::Adjust);
  adjust.WithTitle()->setChecked(true);
  adjust.PickPartial();
  EXPECT_EQ(text::ToUtf8(adjust.Result()), "10,20,300,200,メモ!COMMA! 下書き");
}

}  // namespace
}  // namespace kx::shell
