// The option dialog of "MsgBox" and the message window itself.
#include "shell/dialogs/msgbox_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "qt_app.h"
#include "shell/dialogs/excel_dialog.h"
#include "shell/message_form.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}

TEST(MsgBoxDialogTest, ParametersRoundTrip) {
  test::App();
  for (const char* param : {
           "処理を続けますか,1,10,指定なし,指定なし,0,指定なし,指定なし,指定なし",
           "a!COMMA!b,2,0,100,200,1,題!COMMA!名,clRed,$00123456",
           "only ok,0,0,指定なし,指定なし,1,指定なし,clBtnFace,clBlack",
       }) {
    MsgBoxDialog d(C(param));
    ASSERT_TRUE(d.Confirm()) << param;
    EXPECT_EQ(text::ToUtf8(d.Result()), param);
  }
  MsgBoxDialog d(C("a!COMMA!b,2,0,100,200,1,題!COMMA!名,clRed,$00123456"));
  EXPECT_EQ(d.MessageBox()->text().toStdString(), "a,b");
  EXPECT_TRUE(d.Quit()->isChecked());
  EXPECT_TRUE(d.OkOnly()->isChecked());
  EXPECT_FALSE(d.Stop()->parentWidget()->isEnabled());  // [OK] only: no [中止] to act
  EXPECT_FALSE(d.AutoClose()->isChecked());
  EXPECT_TRUE(d.Placed()->isChecked());
  EXPECT_EQ(d.XBox()->value(), 100);
  EXPECT_EQ(d.TitleBox()->text().toStdString(), "題,名");
  // A button value other than 0, 1, 2 selects both; auto-close only above 2.
  MsgBoxDialog other(C("m,0,2,1,指定なし,7"));
  EXPECT_TRUE(other.Both()->isChecked());
  EXPECT_FALSE(other.AutoClose()->isChecked());
  EXPECT_FALSE(other.Placed()->isChecked());
  ASSERT_TRUE(other.Confirm());
  EXPECT_EQ(text::ToUtf8(other.Result()), "m,0,0,指定なし,指定なし,0,指定なし,指定なし,指定なし");
}

TEST(MsgBoxDialogTest, LimitsColoursAndMessages) {
  test::App();
  MsgBoxDialog d(C("m,0,0"));
  std::vector<std::string> said;
  d.message = [&](const std::string& t) { said.push_back(text::ToUtf8(t)); };
  d.MessageBox()->setText(QString(51, QChar(0x3042)));  // 51 full-width: 102 bytes
  d.TitleBox()->setText(QString(21, QChar(0x3042)));
  EXPECT_FALSE(d.Confirm());
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0],
            "文字数が制限をオーバーしています。\r\n\r\n[表示メッセージ]は全角50文字以内で指定してください。\r\n"
            "[タイトル文字]は全角20文字以内で指定してください。\r\n\r\n");
  // The colour boxes are not typed into.
  QTest::keyClick(d.WindowColourBox(), Qt::Key_A);
  EXPECT_TRUE(d.WindowColourBox()->text().isEmpty());
  EXPECT_EQ(said.back(), "直接入力はできません。入力欄右の\r\nｶﾗｰﾋﾟｯｶｰを使って指定してください。\r\n");
  // Nor pasted into from the context menu or dropped on.
  QApplication::clipboard()->setText("clRed");
  for (QLineEdit* box : {d.WindowColourBox(), d.TextColourBox()}) {
    bool looked = false;
    QTimer::singleShot(0, [&looked] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : menu->actions())
          if (a->text().startsWith("&Paste") && a->isEnabled()) a->trigger();
        menu->close();
      }
      looked = true;
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &menuEvent);
    for (int i = 0; i < 100 && !looked; ++i) QTest::qWait(10);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(box->text().isEmpty());
    QMimeData dragged;
    dragged.setText("clBlue");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    EXPECT_TRUE(box->text().isEmpty());
  }
  // The picker writes a colour text.
  d.chooseColour = [](long) { return 0xFF0000L; };
  d.PickWindowColour();
  EXPECT_EQ(d.WindowColourBox()->text().toStdString(), "clRed");
  d.chooseColour = [](long) { return 0x123456L; };
  d.PickTextColour();
  EXPECT_EQ(d.TextColourBox()->text().toStdString(), "$00563412");
}

TEST(MessageFormTest, ButtonsAndResults) {
  test::App();
  platform::MessageBoxRequest r;
  r.text = C("本文");
  r.okButton = false;
  MessageForm abortOnly(r);
  EXPECT_EQ(abortOnly.OkButton(), nullptr);
  ASSERT_NE(abortOnly.AbortButton(), nullptr);
  EXPECT_EQ(abortOnly.AbortButton()->text().toStdString(), "中止(&A)");
  abortOnly.AbortButton()->click();
  EXPECT_EQ(abortOnly.Result(), platform::BoxResult::Abort);
  r.okButton = true;
  MessageForm closed(r);
  closed.close();  // the title-bar close
  EXPECT_EQ(closed.Result(), platform::BoxResult::Closed);
  r.autoCloseMs = 200;
  MessageForm autoClosing(r);
  EXPECT_EQ(autoClosing.Run(), platform::BoxResult::AutoClosed);
}

// A message step's text, and an input box's prompt, show as written even
// when they start like markup.
TEST(MessageFormTest, TextsShowAsWritten) {
  test::App();
  platform::MessageBoxRequest r;
  r.text = "<b>x</b>";
  MessageForm form(r);
  EXPECT_EQ(form.Text()->textFormat(), Qt::PlainText);
  EXPECT_EQ(form.Text()->text(), "<b>x</b>");

  QtDialogs dialogs;
  QList<QLabel*> labels;
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("題"));
    labels = box->findChildren<QLabel*>();
    for (QLabel* l : labels) {
      EXPECT_EQ(l->text(), "<img src=\"/x.png\">");
      EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    box->setTextValue(QString::fromUtf8("答え"));
    box->accept();
  });
  EXPECT_EQ(dialogs.AskText(C("題"), "<img src=\"/x.png\">"), C("答え"));
  EXPECT_EQ(labels.size(), 1);
}

TEST(ExcelDialogTest, OperationsRoundTripAndDestinations) {
  test::App();
  for (const char* param : {"read,/d/book.xlsx,Sheet1,2,3,$v$", "write,/d/book.xlsx,,4,1,$a$と$b$",
                            "rows_count,/d/b.xls,,,,$n$", "cols_count,/d/b.xls,表,,,!CLIP!", "release"}) {
    ExcelDialog d(C(param));
    d.Confirm();
    EXPECT_EQ(text::ToUtf8(d.Result()), param);
  }
  ExcelDialog d(C("READ,/d/b.xlsx,,1,1,value"));
  EXPECT_EQ(d.Operation()->currentIndex(), 0);
  EXPECT_EQ(d.LastLabel()->text().toStdString(), "読み取ったｾﾙ値の格納先：");
  d.Confirm();  // the destination gets its "$" signs
  EXPECT_EQ(text::ToUtf8(d.Result()), "read,/d/b.xlsx,,1,1,$value$");
  EXPECT_TRUE(d.OkButton()->isEnabled());
  d.RowBox()->clear();
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.Operation()->setCurrentIndex(2);  // the counts need no cell
  EXPECT_TRUE(d.OkButton()->isEnabled());
  EXPECT_EQ(d.LastLabel()->text().toStdString(), "取得した行数の格納先：");
  d.Operation()->setCurrentIndex(4);
  EXPECT_FALSE(d.BookBox()->isVisibleTo(&d));
  d.Confirm();
  EXPECT_EQ(text::ToUtf8(d.Result()), "release");
}

// A comma typed into a box is written "!COMMA!", so every field stays in its
// place, and comes back as a comma when the dialog opens on the step.
TEST(ExcelDialogTest, CommasInTheBoxesKeepTheFields) {
  test::App();
  for (const char* text : {"a,b", ",前", "後,", "x,,y", "表,計"}) {
    for (int op : {0, 1, 2}) {
      ExcelDialog d("");
      d.Operation()->setCurrentIndex(op);
      d.BookBox()->setText(QString::fromUtf8(text));
      d.SheetBox()->setText(QString::fromUtf8(text));
      d.RowBox()->setText("2");
      d.ColumnBox()->setText("3");
      d.LastBox()->setText(op == 1 ? QString::fromUtf8(text) : QString::fromUtf8("$v,w$"));
      d.Confirm();
      EXPECT_EQ(text::Split(d.Result(), ',').size(), 6u) << text << " " << op;
      ExcelDialog back(d.Result());
      EXPECT_EQ(back.Operation()->currentIndex(), op);
      EXPECT_EQ(back.BookBox()->text(), d.BookBox()->text()) << text;
      EXPECT_EQ(back.SheetBox()->text(), d.SheetBox()->text()) << text;
      EXPECT_EQ(back.LastBox()->text(), d.LastBox()->text()) << text;
    }
  }
  ExcelDialog d(C("write,/d/a!COMMA!b.xlsx,S!COMMA!1,1,2,x!COMMA!y"));
  EXPECT_EQ(d.BookBox()->text().toStdString(), "/d/a,b.xlsx");
  d.Confirm();
  EXPECT_EQ(d.Result(), "write,/d/a!COMMA!b.xlsx,S!COMMA!1,1,2,x!COMMA!y");
}

TEST(ExcelDialogTest, ABookPathCp932CannotHoldIsRefused) {
  test::App();
  std::vector<std::string> said;
  for (const char* book : {"/d/résumé.xlsx", "/d/日本語.xlsx"}) {
    ExcelDialog d(C("read,/d/old.xlsx,S,1,1,$v$"));
    d.message = [&said](const std::string& m) { said.push_back(text::ToUtf8(m)); };
    d.BookBox()->setText(QString::fromUtf8(book));
    const bool plain = std::string(book).find("é") == std::string::npos;
    EXPECT_EQ(d.Confirm(), plain) << book;
    EXPECT_EQ(d.Result().empty(), !plain) << book;
  }
  EXPECT_EQ(said, std::vector<std::string>{"ﾌｧｲﾙ名にこの文字は使用できません。\r\n"});
}

}  // namespace
}  // namespace kx::shell
