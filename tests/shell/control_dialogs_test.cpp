// The object browser and the button picker on the simulated desktop: the
// lists they show and the exact parameters they compose.
#include "shell/dialogs/control_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_controls.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "qt_app.h"
#include "text/cp932.h"
#include "windows/string_cipher.h"

namespace kx::shell {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}
std::string Utf8(const std::string& cp932) {
  return text::ToUtf8(cp932);
}

struct Desk {
  sim::SimClock clock{platform::WallTime{2026, 12, 12, 9, 0, 0, 0, 6}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimWindows wm{sim::ParseSimWindows(nlohmann::json::parse(R"([
    {"title": "Memo, 1", "class": "Notepad",
     "controls": [{"class": "Edit", "text": "abc"}, {"class": "Edit", "text": "x"}, {"class": "Button", "text": "OK"},
                  {"class": "Button", "text": " "}, {"class": "Static", "text": "label"}],
     "menu": [{"caption": "File", "items": [{"caption": "Open", "id": 101},
                                          {"caption": "Recent", "items": [{"caption": "a.txt", "id": 201}]}]}]},
    {"title": "Hidden", "class": "H", "visible": false, "controls": [{"class": "Edit"}]},
    {"title": "Kestrix", "class": "TfrmKestrix", "own": "main"}
  ])")),
                     trace};
  sim::SimControls controls{wm, trace};
};

TEST(ObjectBrowserTest, ComposesControlAndMenuParameters) {
  test::App();
  Desk desk;
  ObjectBrowserDialog d(&desk.wm, &desk.controls);
  // Visible windows only, without this program's own.
  ASSERT_EQ(d.WindowList()->topLevelItemCount(), 1);
  EXPECT_EQ(d.WindowList()->topLevelItem(0)->text(0), U("Memo!COMMA! 1"));
  ASSERT_EQ(d.ItemList()->topLevelItemCount(), 5);
  EXPECT_EQ(d.ItemList()->topLevelItem(1)->text(0), U("Edit(2)"));
  EXPECT_EQ(d.ItemList()->topLevelItem(1)->text(1), U("x"));

  d.SelectItem(1);
  d.Operation()->setCurrentIndex(2);  // 文字列を送る(置換)
  d.Value()->setText(U("a,b"));
  EXPECT_EQ(Utf8(d.Param()), "ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作,Memo!COMMA! 1,Edit(2),文字列を送る(置換),a!COMMA!b");
  EXPECT_EQ(d.Status()->text(), QString::fromStdString(Utf8(d.Param())));
  d.ByClass()->setChecked(true);
  d.InvisibleToo()->setChecked(true);
  d.Value()->clear();
  d.Operation()->setCurrentIndex(0);
  EXPECT_EQ(Utf8(d.Param()), "ｸﾗｽ名(不可視含む)でｵﾌﾞｼﾞｪｸﾄ操作,Notepad,Edit(2),ﾏｳｽｸﾘｯｸ");
  d.ByTitleAndClass()->setChecked(true);
  d.InvisibleToo()->setChecked(false);
  EXPECT_EQ(Utf8(d.Param()), "ﾀｲﾄﾙ名&ｸﾗｽ名でｵﾌﾞｼﾞｪｸﾄ操作,Memo!COMMA! 1;Notepad,Edit(2),ﾏｳｽｸﾘｯｸ");

  // The encrypted text is stored encrypted and decrypts to what was typed.
  d.ByTitle()->setChecked(true);
  d.Operation()->setCurrentIndex(11);
  d.Value()->setText(U("秘密"));
  const std::string p = d.Param();
  const std::string head = text::ToCp932("ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作,Memo!COMMA! 1,Edit(2),暗号化文字列を送る,");
  ASSERT_EQ(p.rfind(head, 0), 0u);
  EXPECT_EQ(windows::StringCipher::Decrypt(p.substr(head.size())), text::ToCp932("秘密"));

  // Menus: the tree "caption --> id"; submenus are -1 and compose nothing.
  d.MenuMode()->setChecked(true);
  ASSERT_EQ(d.ItemList()->topLevelItemCount(), 1);
  QTreeWidgetItem* file = d.ItemList()->topLevelItem(0);
  EXPECT_EQ(file->text(0), U("File --> -1"));
  ASSERT_EQ(file->childCount(), 2);
  EXPECT_EQ(file->child(1)->child(0)->text(0), U("a.txt --> 201"));
  d.SelectItem(0);
  EXPECT_EQ(d.Param(), "");
  d.SelectItem(0, 1, 0);
  EXPECT_EQ(Utf8(d.Param()), "ﾀｲﾄﾙ名でﾒﾆｭｰ操作,Memo!COMMA! 1,201");
  // KX_DIALOG_SHOT=file.png: a picture of the browser for people to look at.
  if (const char* shot = std::getenv("KX_DIALOG_SHOT")) {
    EXPECT_TRUE(d.grab().save(QString::fromLocal8Bit(shot)));
  }
  d.Pick();
  EXPECT_EQ(Utf8(d.Result()), "ﾀｲﾄﾙ名でﾒﾆｭｰ操作,Memo!COMMA! 1,201");

  // Hidden windows are listed on request.
  d.VisibleOnly()->setChecked(false);
  EXPECT_EQ(d.WindowList()->topLevelItemCount(), 2);
}

TEST(ObjectBrowserTest, TestButtonPlaysTheParameterAndAsksForTheWheelAmount) {
  test::App();
  Desk desk;
  ObjectBrowserDialog d(&desk.wm, &desk.controls);
  EXPECT_FALSE(d.TestButton()->isEnabled());
  std::vector<std::string> played;
  d.SetTest([&](const std::string& p) { played.push_back(Utf8(p)); });
  EXPECT_TRUE(d.TestButton()->isEnabled());
  d.SelectItem(0);
  d.Operation()->setCurrentIndex(13);  // ﾎｲｰﾙ回転
  d.askWheel = [](std::string& amount) {
    amount = "-1";
    return true;
  };
  d.TestButton()->click();
  d.askWheel = [](std::string&) { return false; };
  d.TestButton()->click();  // cancelled: nothing played
  d.Operation()->setCurrentIndex(0);
  d.TestButton()->click();
  EXPECT_EQ(played, (std::vector<std::string>{"ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作,Memo!COMMA! 1,Edit,ﾎｲｰﾙ回転,-1",
                                              "ﾀｲﾄﾙ名でｵﾌﾞｼﾞｪｸﾄ操作,Memo!COMMA! 1,Edit,ﾏｳｽｸﾘｯｸ"}));
}

TEST(ButtonPickerTest, FourFormsAndThePlaceholder) {
  test::App();
  Desk desk;
  ButtonPickerDialog d(&desk.wm, &desk.controls);
  // Buttons with a caption only.
  ASSERT_EQ(d.ButtonList()->topLevelItemCount(), 1);
  EXPECT_EQ(Utf8(d.Spec()), "ﾎﾞﾀﾝ名");
  d.ByTitleAndClass()->setChecked(true);
  EXPECT_EQ(Utf8(d.Spec()), "ﾀｲﾄﾙ&ｸﾗｽ,\"Memo!COMMA! 1\";\"Notepad\",ﾎﾞﾀﾝ名");
  d.SelectButton(0);
  EXPECT_EQ(Utf8(d.Spec()), "ﾀｲﾄﾙ&ｸﾗｽ,\"Memo!COMMA! 1\";\"Notepad\",\"OK\"");
  d.ByClass()->setChecked(true);
  EXPECT_EQ(Utf8(d.Spec()), "ｸﾗｽ,\"Notepad\",\"OK\"");
  d.ByTitle()->setChecked(true);
  EXPECT_EQ(Utf8(d.Spec()), "ﾀｲﾄﾙ,\"Memo!COMMA! 1\",\"OK\"");
  d.AnyWindow()->setChecked(true);
  d.Pick();
  EXPECT_EQ(Utf8(d.Result()), "\"OK\"");
}

}  // namespace
}  // namespace kx::shell
