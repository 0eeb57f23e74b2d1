// The option dialogs of the machine's steps: what they read back from a
// parameter and what they compose.
#include "shell/dialogs/system_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextCursor>
#include <QTimeEdit>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_display.h"
#include "platform/sim/sim_speech.h"
#include "platform/sim/trace.h"
#include "qt_app.h"
#include "shell/dialogs/internet_dialogs.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

TEST(SystemDialogs, WakeUpOption) {
  test::App();
  EXPECT_EQ(ComposeWakeUp(true, QDate(2026, 12, 24), QTime(7, 5, 0)), C("毎日,7:05:00"));
  EXPECT_EQ(ComposeWakeUp(false, QDate(2026, 12, 24), QTime(23, 0, 9)), "2026/12/24,23:00:09");

  WakeUpDialog d;
  EXPECT_EQ(d.objectName(), "frmStandby");
  EXPECT_TRUE(d.Once()->isChecked());
  EXPECT_EQ(d.DateBox()->date(), QDate::currentDate());
  d.Daily()->setChecked(true);
  EXPECT_FALSE(d.DateBox()->isEnabled());
  d.TimeBox()->setTime(QTime(6, 30, 0));
  for (QPushButton* b : d.findChildren<QPushButton*>())
    if (b->text() == U("設定(&O)")) b->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.Result(), C("毎日,6:30:00"));
}

TEST(SystemDialogs, WallpaperNeedsAnExistingFile) {
  test::App();
  const auto dir = std::filesystem::temp_directory_path() / "kx-wallpaper-dialog";
  std::filesystem::create_directories(dir);
  const std::string pic = (dir / "壁紙.png").string();
  std::ofstream(pic) << "png";
  WallpaperDialog d(C((pic + ",拡大して表示").c_str()));
  EXPECT_EQ(d.objectName(), "frmWallPaper");
  EXPECT_EQ(d.Placement()->currentText(), U("拡大して表示"));
  EXPECT_TRUE(d.SetButton()->isEnabled());
  d.FileBox()->setText(QString::fromStdString((dir / "none.png").string()));
  EXPECT_FALSE(d.SetButton()->isEnabled());
  d.FileBox()->setText(QString::fromStdString(pic));
  d.Placement()->setCurrentIndex(1);
  d.SetButton()->click();
  EXPECT_EQ(d.Result(), C((pic + ",並べて表示").c_str()));
  // A new parameter starts centred.
  WallpaperDialog fresh("");
  EXPECT_EQ(fresh.Placement()->currentText(), U("中央に表示"));
  EXPECT_FALSE(fresh.SetButton()->isEnabled());
  std::filesystem::remove_all(dir);
}

TEST(SystemDialogs, WallpaperKeepsACommaInThePicturesName) {
  test::App();
  const auto dir = std::filesystem::temp_directory_path() / "kx-wallpaper-comma";
  std::filesystem::create_directories(dir);
  const std::string pic = (dir / "b, 2020.png").string();
  std::ofstream(pic) << "png";
  WallpaperDialog d("");
  d.FileBox()->setText(QString::fromStdString(pic));
  d.Placement()->setCurrentIndex(1);
  d.SetButton()->click();
  // The step splits its parameter at ",": the picture stays one field.
  const std::string escaped = (dir / "b!COMMA! 2020.png").string();
  EXPECT_EQ(d.Result(), C((escaped + ",並べて表示").c_str()));
  WallpaperDialog again(d.Result());
  EXPECT_EQ(again.FileBox()->text(), QString::fromStdString(pic));
  EXPECT_EQ(again.Placement()->currentText(), U("並べて表示"));
  EXPECT_TRUE(again.SetButton()->isEnabled());
  std::filesystem::remove_all(dir);
}

TEST(SystemDialogs, RemoteOptionsReadBackOnlyFourFields) {
  test::App();
  const std::string param = C("/m/a.ksx,/m/b.ksx,/m/c.ksx;host.example;9000;25");
  RemoteDialog d(param);
  EXPECT_EQ(d.objectName(), "frmRemote");
  EXPECT_EQ(d.Links()->count(), 2);
  EXPECT_EQ(d.Port()->value(), 9000);
  EXPECT_EQ(d.Compose(), param);
  EXPECT_TRUE(d.SetButton()->isEnabled());
  d.HostBox()->clear();
  EXPECT_FALSE(d.SetButton()->isEnabled());

  // A macro or linked file name CP932 cannot hold is refused.
  std::vector<std::string> said;
  for (bool link : {false, true}) {
    RemoteDialog r(param);
    r.message = [&said](const std::string& m) { said.push_back(text::ToUtf8(m)); };
    if (link)
      r.Links()->item(1)->setText(QString::fromUtf8("/m/résumé.ksx"));
    else
      r.FileBox()->setText(QString::fromUtf8("/m/résumé.ksx"));
    r.SetButton()->click();
    EXPECT_EQ(r.Result(), "") << link;
  }
  EXPECT_EQ(said.size(), 2u);

  RemoteDialog three("/m/a.ksx;host;9000");
  EXPECT_TRUE(three.FileBox()->text().isEmpty());
  EXPECT_EQ(three.Port()->value(), 8090);
  EXPECT_EQ(three.Interval()->value(), 10);
  EXPECT_EQ(three.Interval()->maximum(), 99999);
  EXPECT_FALSE(three.SetButton()->isEnabled());
}

TEST(SystemDialogs, SpeechTextOrFileAndAVoice) {
  test::App();
  sim::SimClock clock(platform::WallTime{2026, 12, 13, 9, 0, 0, 0, 0});
  sim::Trace trace([] { return 0; });
  sim::SimSpeechConfig config;
  config.voices = {"English", "Japanese"};
  sim::SimSpeech speech(config, clock, trace);
  struct Case {
    const char* param;  // UTF-8
    bool file;
    const char* shown;  // the memo or the file box
    int voice;          // the selected row, -1 none
  } cases[] = {
      {"こんにちは;Japanese", false, "こんにちは", 1},
      {"FILE:/t/a.txt;English", true, "/t/a.txt", 0},
      {"text;Unknown", false, "text", -1},
      {"", false, "", -1},
  };
  for (const Case& c : cases) {
    SpeechDialog d(C(c.param), &speech);
    EXPECT_EQ(d.objectName(), "frmSpeech");
    EXPECT_EQ(d.FromFile()->isChecked(), c.file) << c.param;
    EXPECT_EQ(c.file ? d.FileBox()->text() : d.Memo()->toPlainText(), U(c.shown)) << c.param;
    EXPECT_EQ(d.Voices()->currentRow(), c.voice) << c.param;
    EXPECT_EQ(d.OkButton()->isEnabled(), c.voice >= 0) << c.param;
  }
  SpeechDialog d("", &speech);
  QTest::keyClicks(d.Memo(), QString(200, 'a'));
  EXPECT_EQ(d.Memo()->toPlainText().size(), 160);
  {
    // In a full memo a typed key is refused where it is typed: the text and
    // the cursor stay.
    const QString full = QString(159, 'a') + "z";
    d.Memo()->setPlainText(full);
    QTextCursor at = d.Memo()->textCursor();
    at.setPosition(10);
    d.Memo()->setTextCursor(at);
    QTest::keyClick(d.Memo(), Qt::Key_X);
    EXPECT_EQ(d.Memo()->toPlainText(), full);
    EXPECT_EQ(d.Memo()->textCursor().position(), 10);
    // A paste keeps what fits, and one undo takes it back.
    const QString room = QString(150, 'a') + "z";
    d.Memo()->setPlainText(room);
    at = d.Memo()->textCursor();
    at.setPosition(5);
    d.Memo()->setTextCursor(at);
    QApplication::clipboard()->setText("0123456789ABC");
    d.Memo()->paste();
    EXPECT_EQ(d.Memo()->toPlainText(), room.left(5) + "012345678" + room.mid(5));
    EXPECT_EQ(d.Memo()->textCursor().position(), 14);
    d.Memo()->undo();
    EXPECT_EQ(d.Memo()->toPlainText(), room);
    // So does an input method's text.
    d.Memo()->setPlainText(QString(158, 'a'));
    d.Memo()->moveCursor(QTextCursor::End);
    QInputMethodEvent ime;
    ime.setCommitString(U("あいう"));
    QApplication::sendEvent(d.Memo(), &ime);
    EXPECT_EQ(d.Memo()->toPlainText(), QString(158, 'a') + U("あい"));
  }
  d.Memo()->setPlainText(U("おはよう"));
  d.Voices()->setCurrentRow(1);
  d.OkButton()->click();
  EXPECT_EQ(d.Result(), C("おはよう;Japanese"));
  SpeechDialog f("", &speech);
  f.FromFile()->setChecked(true);
  f.FileBox()->setText("/t/b.txt");
  f.Voices()->setCurrentRow(0);
  f.OkButton()->click();
  EXPECT_EQ(f.Result(), "file:/t/b.txt;English");
  // A file name CP932 cannot hold is refused; the same name as text is not a path.
  std::vector<std::string> said;
  SpeechDialog g("", &speech);
  g.message = [&said](const std::string& m) { said.push_back(text::ToUtf8(m)); };
  g.FromFile()->setChecked(true);
  g.FileBox()->setText(QString::fromUtf8("/t/résumé.txt"));
  g.Voices()->setCurrentRow(0);
  g.OkButton()->click();
  EXPECT_EQ(g.Result(), "");
  EXPECT_EQ(said, std::vector<std::string>{"ﾌｧｲﾙ名にこの文字は使用できません。\r\n"});
}

TEST(SystemDialogs, DisplayModeList) {
  test::App();
  sim::Trace trace([] { return 0; });
  sim::SimDisplayConfig config;
  config.modes = sim::ParseSimDisplayModes(nlohmann::json::array({"1280x1024x32x60", "800x600x16x75"}));
  sim::SimDisplay display(config, 1920, 1080, trace);
  DisplayModeDialog d(&display);
  EXPECT_EQ(d.windowTitle(), "Current Display: Wid=1280 Hig=1024 BPP=32");
  EXPECT_EQ(d.List()->headerItem()->text(0), U("横幅x縦幅x色数xﾘﾌﾚｯｼｭﾚｰﾄ"));
  ASSERT_EQ(d.List()->topLevelItemCount(), 2);
  EXPECT_FALSE(d.SetButton()->isEnabled());
  d.List()->setCurrentItem(d.List()->topLevelItem(1));
  d.SetButton()->click();
  EXPECT_EQ(d.Result(), "800x600x16x75");
}

TEST(SystemDialogs, WebFormReadsBackComposesAndRefuses) {
  test::App();
  std::vector<std::string> messages;
  const auto say = [&](const std::string& m) { messages.push_back(m); };
  // Four fields fill the boxes; any other count leaves them as new.
  WebFormDialog d(C("f1,文字入力,q,日本語"), say);
  EXPECT_EQ(d.objectName(), "frmForm");
  EXPECT_EQ(d.windowTitle(), U("Webﾌｫｰﾑ操作のｵﾌﾟｼｮﾝ"));
  EXPECT_EQ(d.FormBox()->text(), "f1");
  EXPECT_EQ(d.ElementBox()->text(), "q");
  EXPECT_EQ(d.ValueBox()->text(), U("日本語"));
  d.SetButton()->click();
  EXPECT_EQ(d.Result(), C("f1,文字入力,q,日本語"));
  WebFormDialog three(C("f1,ｻﾌﾞﾐｯﾄ,q"), say);
  EXPECT_TRUE(three.FormBox()->text().isEmpty());
  EXPECT_EQ(three.ActionBox()->currentText(), U("文字入力"));

  // Submitting: the element and value boxes hide, and the parameter ends
  // in two empty fields.
  WebFormDialog s(C("f2,ｻﾌﾞﾐｯﾄ,,"), say);
  s.show();
  EXPECT_FALSE(s.ElementBox()->isVisible());
  EXPECT_FALSE(s.ValueBox()->isVisible());
  s.SetButton()->click();
  EXPECT_EQ(s.Result(), C("f2,ｻﾌﾞﾐｯﾄ,,"));
  s.ActionBox()->setCurrentText(U("文字入力"));
  s.show();
  EXPECT_TRUE(s.ValueBox()->isVisible());

  // Typing with an empty box is refused and the dialog stays open.
  struct Case {
    const char *form, *element, *value;
  } refused[] = {{"f", "q", ""}, {"f", "", "v"}, {"", "q", "v"}};
  for (const Case& c : refused) {
    WebFormDialog r("", say);
    r.show();
    r.FormBox()->setText(U(c.form));
    r.ElementBox()->setText(U(c.element));
    r.ValueBox()->setText(U(c.value));
    messages.clear();
    r.SetButton()->click();
    EXPECT_EQ(messages, std::vector<std::string>{C("すべての項目を入力する必要があります。")}) << c.form << c.element;
    EXPECT_TRUE(r.Result().empty());
    EXPECT_TRUE(r.isVisible());
  }
  // A comma typed into a box keeps the four fields.
  WebFormDialog comma("", say);
  comma.FormBox()->setText("f");
  comma.ElementBox()->setText("q");
  comma.ValueBox()->setText("a,b");
  comma.SetButton()->click();
  EXPECT_EQ(comma.Result(), C("f,文字入力,q,a!COMMA!b"));
}

}  // namespace
}  // namespace kx::shell
