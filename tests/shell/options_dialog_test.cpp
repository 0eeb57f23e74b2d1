// The options dialog and its advanced dialog: what OK applies, what it
// refuses, when the macro counts as modified, and the folders it creates.
#include "shell/dialogs/options_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "qt_app.h"
#include "shell/dialogs/shortcut_keys_dialog.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {
namespace fs = std::filesystem;

std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    file_ = {};
    program_ = {};
    dir_ = fs::temp_directory_path() / ("kx_options_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "macros");
    file_.startStopHotkey = "Ctrl+F5";
    file_.pauseHotkey = "Shift+F6";
    file_.keyInterval = 4;
    file_.alertText = C("再生中です");
    program_.macroFolder = (dir_ / "macros").string() + "/";
    program_.resultsFolder = program_.macroFolder;
    program_.timeoutPictureFolder = program_.macroFolder;
    program_.imageFolder = program_.macroFolder;
    program_.recentInFileMenu = 3;
    program_.recentInTrayMenu = 5;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A dialog whose boxes and side effects are recorded.
  std::unique_ptr<OptionsDialog> Open() {
    auto d = std::make_unique<OptionsDialog>(file_, program_);
    d->warning = [this](const std::string& m) { warnings_.push_back(text::ToUtf8(m)); };
    d->info = [this](const std::string& m) { infos_.push_back(text::ToUtf8(m)); };
    d->apply = [this](const document::MacroSettings& f, const document::ProgramSettings& p, bool modified) {
      file_ = f;
      program_ = p;
      modified_ = modified_ || modified;
      ++applied_;
    };
    d->registerHotkeys = [this](const std::string& startStop, const std::string& pause) {
      hotkeys_.push_back(startStop + "|" + pause);
    };
    return d;
  }

  fs::path dir_;
  document::MacroSettings file_;
  document::ProgramSettings program_;
  std::vector<std::string> warnings_, infos_, hotkeys_;
  bool modified_ = false;
  int applied_ = 0;
};

TEST_F(OptionsDialogTest, OpensWithTheCurrentValuesAndConfirmsThemUnchanged) {
  file_.stopTimer = true;
  file_.stopAll = false;
  file_.stopPlaysEnd = true;
  file_.pasteMethod = 2;
  file_.clickLength = 7;
  file_.alertPosition = 3;
  program_.timeoutAsValue = 1;
  program_.trayLauncherOn = true;
  program_.recentInFileMenu = 20;  // more than the box offers
  auto d = Open();
  EXPECT_EQ(d->windowTitle(), U("ｵﾌﾟｼｮﾝ設定"));
  EXPECT_EQ(d->Pages()->tabText(0), U("ﾌｧｲﾙ別の設定"));
  EXPECT_EQ(d->Pages()->tabText(1), U("全般の設定"));
  EXPECT_EQ(d->StartStopKeyBox()->Text(), "Ctrl+F5");
  EXPECT_TRUE(d->StopPlaysEndRadio()->isChecked());
  EXPECT_TRUE(d->PasteRadio(2)->isChecked());
  EXPECT_EQ(d->ClickLengthLabel()->text(), U("7/10 秒"));
  EXPECT_EQ(d->AlertPositionBox()->currentText(), U("右上"));
  EXPECT_EQ(d->AlertTextBox()->text(), U("再生中です"));
  EXPECT_TRUE(d->TimeoutValueRadio()->isChecked());
  EXPECT_EQ(d->HistoryBox()->value(), 10);
  const document::MacroSettings before = file_;
  ASSERT_TRUE(d->Confirm());
  EXPECT_EQ(applied_, 1);
  EXPECT_FALSE(modified_);
  EXPECT_EQ(file_, before);
  EXPECT_EQ(program_.macroFolder, (dir_ / "macros").string() + "/");
  EXPECT_EQ(program_.recentInFileMenu, 10);
  EXPECT_EQ(program_.recentInTrayMenu, 10);
  EXPECT_EQ(hotkeys_, std::vector<std::string>{"Ctrl+F5|Shift+F6"});
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(OptionsDialogTest, AnAlertTextCp932CannotShowStaysAsItCameUnlessEdited) {
  file_.alertText = C("再生中") + std::string("\x85\x40");  // a code with no character
  auto d = Open();
  ASSERT_TRUE(d->Confirm());
  EXPECT_EQ(file_.alertText, C("再生中") + std::string("\x85\x40"));
  d = Open();
  d->AlertTextBox()->setText(U("停止"));
  ASSERT_TRUE(d->Confirm());
  EXPECT_EQ(file_.alertText, C("停止"));
}

TEST_F(OptionsDialogTest, OnlyAComparedPerFileSettingMarksTheMacroModified) {
  struct Case {
    const char* name;
    std::function<void(OptionsDialog&)> edit;
    bool modified;
  } cases[] = {
      {"history count", [](OptionsDialog& d) { d.HistoryBox()->setValue(7); }, false},
      {"program check box", [](OptionsDialog& d) { d.BackupCheck()->setChecked(true); }, false},
      {"key interval", [](OptionsDialog& d) { d.KeyIntervalBox()->setValue(5); }, true},
      {"stop mode", [](OptionsDialog& d) { d.StopPlaysEndRadio()->setChecked(true); }, true},
      {"paste method", [](OptionsDialog& d) { d.PasteRadio(0)->setChecked(true); }, true},
      {"alert text", [](OptionsDialog& d) { d.AlertTextBox()->setText("x"); }, true},
      {"pause key", [](OptionsDialog& d) { d.PauseKeyBox()->SetText("F9"); }, true},
  };
  for (const Case& c : cases) {
    SetUp();
    modified_ = false;
    auto d = Open();
    c.edit(*d);
    ASSERT_TRUE(d->Confirm()) << c.name;
    EXPECT_EQ(modified_, c.modified) << c.name;
    EXPECT_EQ(d->MarkModified(), c.modified) << c.name;
  }
  EXPECT_EQ(program_.recentInFileMenu, 3);
  auto d = Open();
  d->HistoryBox()->setValue(7);
  d->StopPlaysEndRadio()->setChecked(true);
  ASSERT_TRUE(d->Confirm());
  EXPECT_EQ(program_.recentInFileMenu, 7);
  EXPECT_EQ(program_.recentInTrayMenu, 7);
  EXPECT_FALSE(file_.stopAll);
  EXPECT_TRUE(file_.stopPlaysEnd);
}

// The stop time plays the End list whenever stopPlaysEnd is set; the radio
// shows that, and OK with no edit leaves both flags as they came.
TEST_F(OptionsDialogTest, TheStopModeShowsWhatTheStopTimeDoesAndKeepsItsFlags) {
  for (auto [stopAll, playsEnd] : {std::pair{true, false}, {false, true}, {true, true}, {false, false}}) {
    SetUp();
    modified_ = false;
    file_.stopTimer = true;
    file_.stopAll = stopAll;
    file_.stopPlaysEnd = playsEnd;
    const std::string name = std::to_string(stopAll) + "," + std::to_string(playsEnd);
    auto d = Open();
    EXPECT_EQ(d->StopPlaysEndRadio()->isChecked(), playsEnd) << name;
    EXPECT_EQ(d->StopAllRadio()->isChecked(), !playsEnd) << name;
    ASSERT_TRUE(d->Confirm()) << name;
    EXPECT_FALSE(modified_) << name;
    EXPECT_EQ(file_.stopAll, stopAll) << name;
    EXPECT_EQ(file_.stopPlaysEnd, playsEnd) << name;
    // Choosing the other mode writes both flags.
    (playsEnd ? d->StopAllRadio() : d->StopPlaysEndRadio())->setChecked(true);
    ASSERT_TRUE(d->Confirm()) << name;
    EXPECT_TRUE(modified_) << name;
    EXPECT_EQ(file_.stopAll, playsEnd) << name;
    EXPECT_EQ(file_.stopPlaysEnd, !playsEnd) << name;
  }
}

TEST_F(OptionsDialogTest, AHotkeyOnAnEditingShortcutIsReplacedAndNothingApplies) {
  struct Case {
    const char* startStop;
    const char* pause;
    const char* message;
    const char* startStopAfter;
    const char* pauseAfter;
  } cases[] = {
      {"Ctrl+C", "Ctrl+A",
       "再生・停止の制御ｷｰにCtrl+Z,X,C,V,E,Aを使用する\r\nことはできません。制御ｷｰの設定を変更し直して下さい。\r\n",
       "Ctrl+S", "Ctrl+A"},
      {"F5", "Ctrl+A",
       "一時停止の制御ｷｰにCtrl+Z,X,C,V,E,Aを使用すること\r\nはできません。制御ｷｰの設定を変更し直して下さい。\r\n", "F5",
       "Ctrl+P"},
      {"ctrl+z", "",
       "再生・停止の制御ｷｰにCtrl+Z,X,C,V,E,Aを使用する\r\nことはできません。制御ｷｰの設定を変更し直して下さい。\r\n",
       "Ctrl+S", ""},
  };
  for (const Case& c : cases) {
    warnings_.clear();
    auto d = Open();
    d->KeyIntervalBox()->setValue(9);
    d->StartStopKeyBox()->SetText(c.startStop);
    d->PauseKeyBox()->SetText(c.pause);
    EXPECT_FALSE(d->Confirm()) << c.startStop;
    EXPECT_EQ(warnings_, std::vector<std::string>{c.message}) << c.startStop;
    EXPECT_EQ(d->StartStopKeyBox()->Text(), c.startStopAfter);
    EXPECT_EQ(d->PauseKeyBox()->Text(), c.pauseAfter);
    EXPECT_FALSE(d->Applied());
  }
  EXPECT_EQ(applied_, 0);
  EXPECT_TRUE(hotkeys_.empty());
  EXPECT_EQ(file_.keyInterval, 4);
  // The check follows the editing shortcuts as they are now.
  warnings_.clear();
  auto d = Open();
  d->editingShortcuts[1] = "Ctrl+Shift+C";
  d->StartStopKeyBox()->SetText("Ctrl+C");
  EXPECT_TRUE(d->Confirm());
  EXPECT_TRUE(warnings_.empty());
  EXPECT_EQ(file_.startStopHotkey, "Ctrl+C");
}

TEST_F(OptionsDialogTest, FoldersAreCreatedOrKeptAndAnUnusableMacroFolderKeepsTheDialogOpen) {
  std::ofstream(dir_ / "plain.txt") << "x";
  const std::string blocked = (dir_ / "plain.txt" / "sub").string();  // under a file: never creatable
  auto d = Open();
  d->show();
  d->HistoryBox()->setValue(6);
  d->KeyIntervalBox()->setValue(8);
  d->MacroFolderBox()->setText(QString::fromStdString(blocked));
  d->ResultsFolderBox()->setText(QString::fromStdString((dir_ / "new" / "results").string()));
  d->TimeoutPictureFolderBox()->setText(QString::fromStdString(blocked));
  d->ImageFolderBox()->setText(QString::fromStdString((dir_ / "images/").string()));
  d->ResultsFileNameBox()->setText(U(" 結果.csv"));
  d->OkButton()->click();
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(warnings_, (std::vector<std::string>{"「ksxファイルのデフォルト保存場所」が作成できません。",
                                                 "「ﾀｲﾑｱｳﾄ時の画像保存場所」が作成できません。"}));
  // Everything else applied, and the hotkeys registered again.
  EXPECT_TRUE(d->Applied());
  EXPECT_TRUE(modified_);
  EXPECT_EQ(file_.keyInterval, 8);
  EXPECT_EQ(program_.recentInFileMenu, 6);
  EXPECT_EQ(program_.macroFolder, (dir_ / "macros").string() + "/");
  EXPECT_EQ(program_.timeoutPictureFolder, (dir_ / "macros").string() + "/");
  EXPECT_TRUE(fs::is_directory(dir_ / "new" / "results"));
  EXPECT_EQ(program_.resultsFolder, (dir_ / "new" / "results").string() + "/");
  EXPECT_EQ(program_.imageFolder, (dir_ / "images").string() + "/");
  EXPECT_EQ(program_.resultsFileName, C(" 結果.csv"));
  EXPECT_EQ(hotkeys_.size(), 1u);
  // An unusable image or timeout folder alone does not keep it open.
  warnings_.clear();
  d->MacroFolderBox()->setText(QString::fromStdString((dir_ / "macros2").string()));
  d->ImageFolderBox()->setText(QString::fromStdString(blocked));
  d->OkButton()->click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(warnings_, (std::vector<std::string>{"「ﾀｲﾑｱｳﾄ時の画像保存場所」が作成できません。",
                                                 "「画像ファイルの保管場所」が作成できません。"}));
  EXPECT_EQ(program_.macroFolder, (dir_ / "macros2").string() + "/");
  EXPECT_EQ(program_.imageFolder, (dir_ / "images").string() + "/");
  EXPECT_EQ(applied_, 2);
}

TEST_F(OptionsDialogTest, AFolderNameCp932CannotHoldIsNeitherCreatedNorKept) {
  auto d = Open();
  d->show();
  d->MacroFolderBox()->setText(QString::fromStdString((dir_ / "résumé").string()));
  d->ResultsFolderBox()->setText(QString::fromStdString((dir_ / "日本語").string()));
  d->OkButton()->click();
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(warnings_, std::vector<std::string>{"ﾌｧｲﾙ名にこの文字は使用できません。\r\n"});
  EXPECT_FALSE(fs::exists(dir_ / "résumé"));
  EXPECT_EQ(program_.macroFolder, (dir_ / "macros").string() + "/");
  EXPECT_TRUE(fs::is_directory(dir_ / "日本語"));
  EXPECT_EQ(program_.resultsFolder, C(((dir_ / "日本語").string() + "/").c_str()));
}

TEST_F(OptionsDialogTest, AFileNameCp932CannotHoldIsRefused) {
  for (bool startFile : {true, false}) {
    auto d = Open();
    d->show();
    warnings_.clear();
    const std::string before = startFile ? program_.startFileName : program_.resultsFileName;
    (startFile ? d->ReadFileNameBox() : d->ResultsFileNameBox())->setText("résumé.ksx");
    d->OkButton()->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(warnings_, std::vector<std::string>{"ﾌｧｲﾙ名にこの文字は使用できません。\r\n"});
    EXPECT_EQ(startFile ? program_.startFileName : program_.resultsFileName, before);
  }
}

TEST_F(OptionsDialogTest, EnablingRulesAndRestartNotices) {
  auto d = Open();
  d->show();
  struct Rule {
    QCheckBox* check;
    std::vector<QWidget*> controls;
  } rules[] = {
      {d->StartTimerCheck(), {d->StartHourBox(), d->StartMinuteBox()}},
      {d->StopTimerCheck(), {d->StopHourBox(), d->StopMinuteBox(), d->StopAllRadio(), d->StopPlaysEndRadio()}},
      {d->AlertCheck(), {d->AlertTextBox(), d->AlertPositionBox(), d->AlertOnTopCheck()}},
      {d->LauncherCheck(), {d->LauncherButton()}},
  };
  for (const Rule& r : rules) {
    for (bool on : {true, false}) {
      r.check->setChecked(on);
      for (QWidget* w : r.controls) EXPECT_EQ(w->isEnabled(), on) << r.check->text().toStdString();
    }
  }
  d->SingleCheck()->click();
  d->SingleCheck()->click();
  d->LauncherCheck()->click();
  EXPECT_EQ(infos_,
            (std::vector<std::string>{"この設定を有効にするには、いったんKestrixを終了させて下さい。\r\n\r\n",
                                      "この設定を有効にするには、いったんKestrixを終了させて下さい。\r\n\r\n",
                                      "この設定のON/OFFを切り替えるにはKestrixを再起動する必要があります。\r\n\r\n"}));
  int opened = 0;
  d->openLauncherSettings = [&] { ++opened; };
  d->LauncherButton()->click();
  EXPECT_EQ(opened, 1);
  // The alert text holds at most 256 bytes of CP932.
  d->AlertTextBox()->setText(QString(129, QChar(0x3042)));
  EXPECT_EQ(d->AlertTextBox()->text(), QString(128, QChar(0x3042)));
  d->AlertTextBox()->setText("a" + QString(128, QChar(0x3042)));  // the last 2-byte character would pass 256
  EXPECT_EQ(d->AlertTextBox()->text(), "a" + QString(127, QChar(0x3042)));
  d->ClickLengthSlider()->setValue(9);
  EXPECT_EQ(d->ClickLengthLabel()->text(), U("9/10 秒"));
  // The browsers fill their boxes; a folder gets its separator.
  d->chooseFolder = [](const QString&) { return QString("/chosen"); };
  d->chooseMacroFile = [](const QString&) { return U("/m/初期.ksx"); };
  for (QPushButton* b : d->findChildren<QPushButton*>())
    if (b->text() == U("参照...")) b->click();
  EXPECT_EQ(d->MacroFolderBox()->text(), "/chosen/");
  EXPECT_EQ(d->ImageFolderBox()->text(), "/chosen/");
  EXPECT_EQ(d->ReadFileNameBox()->text(), U("/m/初期.ksx"));
}

TEST_F(OptionsDialogTest, AdvancedDialogRangesSpeedAndDefaults) {
  file_.speedPercent = 120;
  file_.condPollMs = 250;
  file_.randomWaitMin = 1;
  file_.randomWaitMax = 2;
  auto d = Open();
  std::vector<std::string> rangeMessages;
  int runs = 0;
  d->runAdvanced = [&](AdvancedDialog& a) {
    ++runs;
    EXPECT_EQ(a.windowTitle(), U("高度な設定"));
    EXPECT_EQ(a.SpeedSlider()->value(), 70);
    EXPECT_EQ(a.SpeedLabel()->text(), "120%");
    EXPECT_EQ(a.ConditionIntervalBox()->value(), 25);
    if (runs == 1) return false;  // cancelled: nothing applies
    // A range from 10 to 5 is refused and the dialog stays.
    a.WaitMinBox()->setValue(10);
    a.WaitMaxBox()->setValue(5);
    EXPECT_FALSE(a.Confirm());
    EXPECT_EQ(warnings_, std::vector<std::string>{"範囲の数値に誤りがあります。左側の数値のほうが\r\n"
                                                  "小さくなるように設定してください。\r\n"});
    a.WaitMaxBox()->setValue(10);
    a.YMinBox()->setValue(3);
    EXPECT_FALSE(a.Confirm());
    a.YMaxBox()->setValue(3);
    for (auto [slider, label] : {std::pair{0, "50%"}, {250, "300%"}}) {
      a.SpeedSlider()->setValue(slider);
      EXPECT_EQ(a.SpeedLabel()->text(), label);
    }
    a.StepIntervalBox()->setValue(99);
    a.ConditionIntervalBox()->setValue(7);
    a.ResetIntervals();
    EXPECT_EQ(a.StepIntervalBox()->value(), 10);
    EXPECT_EQ(a.MoveClickIntervalBox()->value(), 50);
    EXPECT_EQ(a.MouseIntervalBox()->value(), 10);
    EXPECT_EQ(a.ConditionIntervalBox()->value(), 1);
    return a.Confirm();
  };
  d->KeyIntervalBox()->setValue(9);  // an unconfirmed page edit
  d->OpenAdvanced();
  EXPECT_EQ(applied_, 0);
  d->OpenAdvanced();
  ASSERT_EQ(applied_, 1);
  EXPECT_TRUE(modified_);
  EXPECT_EQ(file_.speedPercent, 300);
  EXPECT_EQ(file_.randomWaitMin, 10);
  EXPECT_EQ(file_.randomWaitMax, 10);
  EXPECT_EQ(file_.condPollMs, 10);
  EXPECT_EQ(file_.keyInterval, 4);  // the page applies only with OK
  // Cancelling the options dialog afterwards keeps what the advanced OK applied.
  d->reject();
  EXPECT_TRUE(d->Applied());
  EXPECT_EQ(d->File().speedPercent, 300);

  // An advanced OK that changes nothing does not mark the macro modified.
  AdvancedDialog same(file_);
  ASSERT_TRUE(same.Confirm());
  EXPECT_FALSE(same.Modified());
  EXPECT_EQ(same.Result(), file_);
}

}  // namespace
}  // namespace kx::shell
