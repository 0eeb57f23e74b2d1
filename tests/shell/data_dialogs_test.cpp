// The option dialogs of the data steps: their forms read and write the exact
// parameters the steps parse, and the dialogs restore and compose them
// through their controls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "document/commands.h"
#include "qt_app.h"
#include "shell/dialogs/assistant.h"
#include "shell/dialogs/file_dialogs.h"
#include "shell/dialogs/flow_dialogs.h"
#include "shell/dialogs/ini_registry_dialogs.h"
#include "shell/dialogs/launch_dialogs.h"
#include "shell/dialogs/system_dialogs.h"
#include "shell/dialogs/text_dialogs.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

// CP932 of a UTF-8 literal.
std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

const std::string kCommaInDestination = C("格納先にｶﾝﾏを指定することはできません。\r\n");

// Clicks OK on a shown dialog and collects what it says.
struct Clicked {
  bool accepted = false;
  std::vector<std::string> messages;
};
Clicked ClickOk(DataDialog& d) {
  Clicked r;
  d.message = [&r](const std::string& m) { r.messages.push_back(m); };
  d.show();
  d.OkButton()->click();
  r.accepted = d.result() == QDialog::Accepted && !d.isVisible();
  return r;
}

class DataDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::App(); }
};

// --- file operations ------------------------------------------------------------

TEST_F(DataDialogTest, FileGroupFollowsTheTag) {
  const std::pair<const char*, FileGroup> cases[] = {
      {"Ｆ新規", FileGroup::NewFile},  {"Ｆ作成", FileGroup::NewFolder}, {"Ｆ書込", FileGroup::Write},
      {"Ｆ読込", FileGroup::Read},     {"Ｆ行数", FileGroup::LineCount}, {"Ｆｺﾋﾟｰ", FileGroup::CopyMove},
      {"Ｆ移動", FileGroup::CopyMove}, {"Ｆﾘﾈｰﾑ", FileGroup::Rename},    {"Ｆ削除", FileGroup::Delete},
  };
  for (const auto& [tag, group] : cases) EXPECT_EQ(FileGroupOf(C(tag)), group) << tag;
}

TEST_F(DataDialogTest, FileOperationParametersRoundTrip) {
  // Every form the dialog writes reads back to itself.
  const std::pair<FileGroup, const char*> cases[] = {
      {FileGroup::NewFile, "C:\\t\\a.txt"},
      {FileGroup::NewFolder, "C:\\t\\new"},
      {FileGroup::Write, "C:\\t\\a.txt,hello"},
      {FileGroup::Write, "C:\\t\\a.txt,hello,add"},
      {FileGroup::Write, "C:\\t\\a!COMMA!b.txt,x!COMMA!y $v$ !CLIP!,add"},
      {FileGroup::Write, "C:\\t\\a.txt,add,"},
      {FileGroup::Read, "C:\\t\\a.txt,$v$"},
      {FileGroup::Read, "C:\\t\\a.txt,!CLIP!,改行除去"},
      {FileGroup::LineCount, "C:\\t\\a.txt,$n$"},
      {FileGroup::CopyMove, "C:\\a.txt,C:\\b.txt"},
      {FileGroup::CopyMove, "C:\\a,C:\\ab,d"},
      {FileGroup::CopyMove, "C:\\a,C:\\b,f"},
      {FileGroup::Rename, "C:\\a.txt,C:\\b.txt"},
      {FileGroup::Delete, "C:\\a.txt"},
      {FileGroup::Delete, "C:\\a,a"},
      {FileGroup::Delete, "C:\\a,d"},
      {FileGroup::Delete, "C:\\a,f"},
  };
  for (const auto& [group, param] : cases) {
    const FileOperationForm f = ParseFileOperation(group, C(param));
    std::string msg;
    EXPECT_EQ(ComposeFileOperation(f, msg), C(param)) << param;
    EXPECT_TRUE(msg.empty());
  }
}

TEST_F(DataDialogTest, FileOperationFormsReadTheModeAsTheStepDoes) {
  FileOperationForm f = ParseFileOperation(FileGroup::Write, "C:\\a.txt,x!COMMA!y,ADD");
  EXPECT_EQ(f.path, "C:\\a.txt");
  EXPECT_EQ(f.second, "x,y");
  EXPECT_TRUE(f.append);
  // Two fields: the mode is field 2, so "add" appends.
  f = ParseFileOperation(FileGroup::Write, "C:\\a.txt,add");
  EXPECT_EQ(f.second, "add");
  EXPECT_TRUE(f.append);
  f = ParseFileOperation(FileGroup::Read, C("C:\\a.txt,$v$,改行除去"));
  EXPECT_EQ(f.second, "$v$");
  EXPECT_TRUE(f.stripLineEnds);
  f = ParseFileOperation(FileGroup::CopyMove, "C:\\a,C:\\b,F");
  EXPECT_TRUE(f.folder && f.ignoreSubfolders);
  // Deletion compares field 2 exactly: "A" deletes the name itself.
  f = ParseFileOperation(FileGroup::Delete, "C:\\a,A");
  EXPECT_FALSE(f.folder || f.deleteFolder);
  f = ParseFileOperation(FileGroup::Delete, "C:\\a,a");
  EXPECT_TRUE(f.folder && f.deleteFolder && !f.ignoreSubfolders);
}

TEST_F(DataDialogTest, FileOperationComposesFromTheForm) {
  struct Case {
    FileOperationForm form;
    const char* expected;
  };
  // {group, path, second, folder, ignoreSubfolders, deleteFolder, stripLineEnds, append}
  const Case cases[] = {
      // Commas in names and texts become "!COMMA!"; names are trimmed.
      {{FileGroup::Write, " C:\\a,b.txt ", "1,2", false, false, false, false, true}, "C:\\a!COMMA!b.txt,1!COMMA!2,add"},
      // A text or a target that the step would take for its mode gets an
      // empty mode field.
      {{FileGroup::Write, "C:\\a.txt", "Add", false, false, false, false, false}, "C:\\a.txt,Add,"},
      {{FileGroup::CopyMove, "C:\\a.txt", "d", false, false, false, false, false}, "C:\\a.txt,d,"},
      {{FileGroup::Rename, "C:\\a.txt", "F", false, false, false, false, false}, "C:\\a.txt,F,"},
      {{FileGroup::CopyMove, "C:\\a", "C:\\b", true, false, false, false, false}, "C:\\a,C:\\b,d"},
      // Options of another panel do not leak into the parameter.
      {{FileGroup::Delete, "C:\\a.txt", "", false, true, true, true, true}, "C:\\a.txt"},
      {{FileGroup::Delete, "C:\\a", "", true, true, false, false, false}, "C:\\a,f"},
      {{FileGroup::NewFolder, "C:\\a,b", "", true, false, false, false, true}, "C:\\a!COMMA!b"},
      // The destination of a read is stored as typed.
      {{FileGroup::Read, "C:\\a.txt", "v", false, false, false, true, false}, "C:\\a.txt,v,改行除去"},
  };
  for (const Case& c : cases) {
    std::string msg;
    EXPECT_EQ(ComposeFileOperation(c.form, msg), C(c.expected)) << c.expected;
  }
}

TEST_F(DataDialogTest, FileOperationRefusesACommaInTheDestination) {
  for (FileGroup g : {FileGroup::Read, FileGroup::LineCount}) {
    FileOperationForm f;
    f.group = g;
    f.path = "C:\\a.txt";
    f.second = "$a,b$";
    std::string msg;
    EXPECT_EQ(ComposeFileOperation(f, msg), "");
    EXPECT_EQ(msg, kCommaInDestination);
  }
}

TEST_F(DataDialogTest, FileOperationNeedsItsNames) {
  FileOperationForm f;
  f.group = FileGroup::CopyMove;
  f.path = "C:\\a.txt";
  EXPECT_FALSE(FileOperationComplete(f));
  f.second = "C:\\b.txt";
  EXPECT_TRUE(FileOperationComplete(f));
  f.path = "  ";
  EXPECT_FALSE(FileOperationComplete(f));
  f = {};
  f.group = FileGroup::Read;
  f.path = "C:\\a.txt";
  EXPECT_TRUE(FileOperationComplete(f));
}

TEST_F(DataDialogTest, FileOperationDialogRestoresAndComposesDelete) {
  FileOperationDialog d(FileGroup::Delete, "C:\\a,a");
  EXPECT_EQ(d.windowTitle(), U("ﾌｧｲﾙ・ﾌｫﾙﾀﾞの選択"));
  EXPECT_EQ(d.OkButton()->text(), U("設定(&O)"));
  EXPECT_EQ(d.PathBox()->text(), "C:\\a");
  EXPECT_TRUE(d.FolderBox()->isChecked());
  EXPECT_TRUE(d.DeleteFolderBox()->isChecked());
  EXPECT_FALSE(d.IgnoreSubfoldersBox()->isChecked());
  EXPECT_EQ(d.PathLabel()->text(), U("削除するﾌｫﾙﾀﾞ："));
  EXPECT_TRUE(d.SecondBox()->isHidden());
  EXPECT_TRUE(d.StripLineEndsBox()->isHidden());
  // Keeping the subfolders and deleting the folder itself exclude each other.
  d.IgnoreSubfoldersBox()->setChecked(true);
  EXPECT_FALSE(d.DeleteFolderBox()->isChecked());
  ASSERT_TRUE(d.Confirm());
  EXPECT_EQ(d.Result(), "C:\\a,f");
  // Without the folder box its options are off and the name is a file.
  d.FolderBox()->setChecked(false);
  EXPECT_FALSE(d.IgnoreSubfoldersBox()->isEnabled());
  EXPECT_EQ(d.PathLabel()->text(), U("削除するﾌｧｲﾙ："));
  ASSERT_TRUE(d.Confirm());
  EXPECT_EQ(d.Result(), "C:\\a");
}

TEST_F(DataDialogTest, FileOperationDialogEnablesOkWithTheNames) {
  FileOperationDialog d(FileGroup::CopyMove, "");
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.PathBox()->setText(U("C:\\元,1"));
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.SecondBox()->setText("C:\\b");
  EXPECT_TRUE(d.OkButton()->isEnabled());
  d.FolderBox()->setChecked(true);
  EXPECT_EQ(d.SecondLabel()->text(), U("先のﾌｫﾙﾀﾞ："));
  const Clicked r = ClickOk(d);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(d.Result(), C("C:\\元!COMMA!1,C:\\b,d"));
}

TEST_F(DataDialogTest, FileOperationDialogRestoresReadWriteAndLineCount) {
  FileOperationDialog read(FileGroup::Read, C("C:\\a.txt,$v$,改行除去"));
  EXPECT_EQ(read.SecondLabel()->text(), U("読み込んだ内容の格納先："));
  EXPECT_EQ(read.SecondBox()->text(), "$v$");
  EXPECT_TRUE(read.StripLineEndsBox()->isChecked());
  EXPECT_TRUE(read.AppendBox()->isHidden());
  FileOperationDialog write(FileGroup::Write, "C:\\a.txt,x!COMMA!y,add");
  EXPECT_EQ(write.SecondLabel()->text(), U("書き込む内容："));
  EXPECT_EQ(write.SecondBox()->text(), "x,y");
  EXPECT_TRUE(write.AppendBox()->isChecked());
  write.AppendBox()->setChecked(false);
  ASSERT_TRUE(write.Confirm());
  EXPECT_EQ(write.Result(), "C:\\a.txt,x!COMMA!y");
  FileOperationDialog lines(FileGroup::LineCount, "C:\\a.txt,$n$");
  EXPECT_EQ(lines.SecondLabel()->text(), U("行数の格納先："));
  EXPECT_EQ(lines.SecondBox()->text(), "$n$");
}

TEST_F(DataDialogTest, FileOperationDialogStaysOpenOnACommaInTheDestination) {
  FileOperationDialog d(FileGroup::LineCount, "C:\\a.txt,$n$");
  d.SecondBox()->setText("$a,b$");
  const Clicked r = ClickOk(d);
  EXPECT_FALSE(r.accepted);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], kCommaInDestination);
  d.SecondBox()->setText("$a$");
  EXPECT_TRUE(ClickOk(d).accepted);
  EXPECT_EQ(d.Result(), "C:\\a.txt,$a$");
}

// --- counting and listing the files of a folder -----------------------------------

TEST_F(DataDialogTest, FolderFilesParametersRoundTripAndWrapTheDestination) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\d,True,$n$", "C:\\d,True,$n$"},
      {"C:\\d,False,!CLIP!", "C:\\d,False,!CLIP!"},
      {"C:\\d!COMMA!e,true,n", "C:\\d!COMMA!e,True,$n$"},
      {"C:\\d,yes,$n", "C:\\d,False,$n$"},
      {"C:\\d,TRUE,n$", "C:\\d,True,$n$"},
  };
  for (const auto& [param, expected] : cases) {
    std::string msg;
    EXPECT_EQ(ComposeFolderFiles(ParseFolderFiles(param), msg), expected) << param;
  }
  const FolderFilesForm f = ParseFolderFiles("C:\\d!COMMA!e,True,$n$");
  EXPECT_EQ(f.folder, "C:\\d,e");
  EXPECT_TRUE(f.recursive);
  EXPECT_EQ(f.destination, "$n$");
  std::string msg;
  EXPECT_EQ(ComposeFolderFiles({"C:\\d", false, "$a,b$"}, msg), "");
  EXPECT_EQ(msg, kCommaInDestination);
}

TEST_F(DataDialogTest, FolderFilesDialogsOfCountAndList) {
  FolderFilesDialog count(FolderFilesDialog::Kind::Count, "C:\\d,True,$n$");
  EXPECT_EQ(count.windowTitle(), U("ﾌｧｲﾙ数ｵﾌﾟｼｮﾝ"));
  EXPECT_EQ(count.RecursiveBox()->text(), U("ｻﾌﾞﾌｫﾙﾀﾞも検索する(&S)"));
  EXPECT_EQ(count.FolderBox()->text(), "C:\\d");
  EXPECT_TRUE(count.RecursiveBox()->isChecked());
  EXPECT_EQ(count.DestinationBox()->text(), "$n$");

  FolderFilesDialog list(FolderFilesDialog::Kind::List, "");
  EXPECT_EQ(list.windowTitle(), U("ﾌｧｲﾙ名の列挙オプション"));
  EXPECT_EQ(list.RecursiveBox()->text(), U("ｻﾌﾞﾌｫﾙﾀﾞも検索対象にする(&S)"));
  EXPECT_FALSE(list.OkButton()->isEnabled());
  list.FolderBox()->setText("/data,1");
  list.DestinationBox()->setText("list");
  const Clicked r = ClickOk(list);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(list.Result(), "/data!COMMA!1,False,$list$");
}

// --- file-size conditions -----------------------------------------------------------

TEST_F(DataDialogTest, FileSizeParameters) {
  struct Case {
    const char* param;
    const char* file;
    int size;
    const char* composed;
  };
  const Case cases[] = {
      {"C:\\a.txt,1024", "C:\\a.txt", 1024, "C:\\a.txt,1024"},
      {"C:\\a.txt", "C:\\a.txt", 0, "C:\\a.txt,0"},
      {"C:\\a.txt,big", "C:\\a.txt", 0, "C:\\a.txt,0"},
      {"C:\\a.txt,-5", "C:\\a.txt", 0, "C:\\a.txt,0"},
      {"C:\\a.txt,99999999999", "C:\\a.txt", 2147483647, "C:\\a.txt,2147483647"},
  };
  for (const Case& c : cases) {
    const FileSizeForm f = ParseFileSize(c.param);
    EXPECT_EQ(f.file, c.file) << c.param;
    EXPECT_EQ(f.size, c.size) << c.param;
    std::string message;
    EXPECT_EQ(ComposeFileSize(f, message), c.composed) << c.param;
    EXPECT_EQ(message, "") << c.param;
  }
}

TEST_F(DataDialogTest, FileSizeDialogRoundTrips) {
  FileSizeDialog d('M', "C:\\a.txt,1024");
  EXPECT_EQ(d.windowTitle(), U("ﾌｧｲﾙｻｲｽﾞによる条件判断"));
  EXPECT_EQ(d.FileBox()->text(), "C:\\a.txt");
  EXPECT_EQ(d.SizeBox()->value(), 1024);
  d.SizeBox()->setValue(5);
  EXPECT_TRUE(ClickOk(d).accepted);
  EXPECT_EQ(d.Result(), "C:\\a.txt,5");
  d.FileBox()->clear();
  EXPECT_FALSE(d.OkButton()->isEnabled());
}

// --- paths the steps cannot hold -------------------------------------------------------

// What a dialog did with a path typed into its path box and OK clicked.
struct PathOutcome {
  bool accepted = false;
  std::string result;
  std::vector<std::string> said;
};
using PathDriver = std::function<PathOutcome(const QString& path)>;

PathOutcome OkOn(DataDialog& d) {
  const Clicked c = ClickOk(d);
  return {c.accepted, d.Result(), c.messages};
}

// Dialogs that take a path from a chooser or a path box, by step.
std::vector<std::pair<const char*, PathDriver>> PathDialogs() {
  return {
      {"Ｆ削除",
       [](const QString& path) {
         FileOperationDialog d(FileGroup::Delete, "");
         d.PathBox()->setText(path);
         return OkOn(d);
       }},
      {"Ｆｺﾋﾟｰ",
       [](const QString& path) {
         FileOperationDialog d(FileGroup::CopyMove, "");
         d.PathBox()->setText("/d/a.txt");
         d.SecondBox()->setText(path);
         return OkOn(d);
       }},
      {"ﾌｧｲﾙ数",
       [](const QString& path) {
         FolderFilesDialog d(FolderFilesDialog::Kind::Count, "");
         d.FolderBox()->setText(path);
         d.DestinationBox()->setText("$n$");
         return OkOn(d);
       }},
      {"ﾌｧｲﾙｻｲｽﾞ",
       [](const QString& path) {
         FileSizeDialog d('M', "");
         d.FileBox()->setText(path);
         return OkOn(d);
       }},
      {"INI",
       [](const QString& path) {
         IniDialog d("");
         d.WriteButton()->setChecked(true);
         d.FileBox()->setText(path);
         d.SectionBox()->setText("s");
         d.KeyBox()->setText("k");
         d.ValueBox()->setText("v");
         return OkOn(d);
       }},
      {"定　義",
       [](const QString& path) {
         DefineDialog d("");
         PathOutcome o;
         d.message = [&o](const std::string& m) { o.said.push_back(m); };
         d.FromFile()->setChecked(true);
         d.FileBox()->setText(path);
         o.accepted = d.Confirm();
         o.result = d.Result();
         return o;
       }},
      {"起　動",
       [](const QString& path) {
         LaunchDialog d("", false);
         PathOutcome o;
         d.message = [&o](const std::string& m) { o.said.push_back(m); };
         d.PathBox()->setText(path);
         d.SetButton()->click();
         o.accepted = d.result() == QDialog::Accepted;
         o.result = d.Result();
         return o;
       }},
      {"開　く",
       [](const QString& path) {
         OpenDialog d("");
         PathOutcome o;
         d.message = [&o](const std::string& m) { o.said.push_back(m); };
         d.PathBox()->setText(path);
         d.SetButton()->click();
         o.accepted = d.result() == QDialog::Accepted;
         o.result = d.Result();
         return o;
       }},
      {"壁　紙",
       [](const QString& path) {
         WallpaperDialog d("");
         PathOutcome o;
         d.message = [&o](const std::string& m) { o.said.push_back(m); };
         d.FileBox()->setText(path);
         d.SetButton()->click();
         o.accepted = d.result() == QDialog::Accepted;
         o.result = d.Result();
         return o;
       }},
  };
}

TEST_F(DataDialogTest, PathsCp932CannotHoldAreRefused) {
  // Written, "résumé" would become "r?sum?", a wildcard for other files.
  // The files exist: the wallpaper dialog needs its picture.
  const auto dir = std::filesystem::temp_directory_path() / ("kx_paths_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string foreign = (dir / "résumé.txt").string(), japanese = (dir / "日本語.txt").string();
  std::ofstream(foreign) << "x";
  std::ofstream(japanese) << "x";
  for (const auto& [step, drive] : PathDialogs()) {
    const PathOutcome refused = drive(QString::fromStdString(foreign));
    EXPECT_FALSE(refused.accepted) << step;
    EXPECT_EQ(refused.result, "") << step;
    EXPECT_EQ(refused.said, std::vector<std::string>{C("ﾌｧｲﾙ名にこの文字は使用できません。\r\n")}) << step;

    const PathOutcome taken = drive(QString::fromStdString(japanese));
    EXPECT_TRUE(taken.accepted) << step;
    EXPECT_NE(taken.result.find(C(japanese.c_str())), std::string::npos) << step << ": " << text::ToUtf8(taken.result);
    EXPECT_TRUE(taken.said.empty()) << step;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(DataDialogTest, CommaInAPathTheStepTakesWholeIsRefused) {
  // These steps split at the first "," and do not expand "!COMMA!".
  const auto dialogs = PathDialogs();
  for (const char* step : {"定　義", "ﾌｧｲﾙｻｲｽﾞ"}) {
    const auto it =
        std::find_if(dialogs.begin(), dialogs.end(), [step](const auto& d) { return std::string(d.first) == step; });
    ASSERT_NE(it, dialogs.end()) << step;
    const PathOutcome o = it->second(U("/d/a,b.txt"));
    EXPECT_FALSE(o.accepted) << step;
    EXPECT_EQ(o.result, "") << step;
    EXPECT_EQ(o.said, std::vector<std::string>{C("ﾌｧｲﾙ名にｶﾝﾏを指定することはできません。\r\n")}) << step;
  }
}

// --- INI and registry ------------------------------------------------------------------

TEST_F(DataDialogTest, IniParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"read,C:\\a.ini,App,Name,def,$v$", "read,C:\\a.ini,App,Name,def,$v$"},
      {"write,C:\\a.ini,App,Name,abc", "write,C:\\a.ini,App,Name,abc"},
      {"WRITE,C:\\a.ini,App,Name,abc", "write,C:\\a.ini,App,Name,abc"},
      {"read,C:\\a!COMMA!b.ini,A!COMMA!B,K!COMMA!,1!COMMA!2,!CLIP!",
       "read,C:\\a!COMMA!b.ini,A!COMMA!B,K!COMMA!,1!COMMA!2,!CLIP!"},
      {"read,C:\\a.ini,App,Name,,v", "read,C:\\a.ini,App,Name,,$v$"},
  };
  for (const auto& [param, expected] : cases) {
    std::string msg;
    EXPECT_EQ(ComposeIni(ParseIni(param), msg), expected) << param;
  }
  const IniForm f = ParseIni("read,C:\\a!COMMA!b.ini,A!COMMA!B,K,1!COMMA!2,$v$");
  EXPECT_EQ(f.file, "C:\\a,b.ini");
  EXPECT_EQ(f.section, "A,B");
  EXPECT_EQ(f.value, "1,2");
  // Fewer than five fields: an empty read form.
  const IniForm empty = ParseIni("write,C:\\a.ini,App,Name");
  EXPECT_FALSE(empty.write);
  EXPECT_EQ(empty.file, "");
  std::string msg;
  EXPECT_EQ(ComposeIni({false, "a.ini", "S", "K", "", "$a,b$"}, msg), "");
  EXPECT_EQ(msg, kCommaInDestination);
  // A write ignores the destination box.
  EXPECT_EQ(ComposeIni({true, "a.ini", "S", "K", "v", "$a,b$"}, msg), "write,a.ini,S,K,v");
}

TEST_F(DataDialogTest, IniNeedsValueForWriteAndDestinationForRead) {
  EXPECT_TRUE(IniComplete({false, "a.ini", "S", "K", "", "$v$"}));
  EXPECT_FALSE(IniComplete({false, "a.ini", "S", "K", "x", ""}));
  EXPECT_TRUE(IniComplete({true, "a.ini", "S", "K", "x", ""}));
  EXPECT_FALSE(IniComplete({true, "a.ini", "S", "K", "", "$v$"}));
  EXPECT_FALSE(IniComplete({false, "a.ini", "", "K", "", "$v$"}));
}

TEST_F(DataDialogTest, IniDialogSwitchesBetweenReadAndWrite) {
  IniDialog d("write,C:\\a.ini,App,Name,abc");
  EXPECT_EQ(d.windowTitle(), U("iniﾌｧｲﾙ操作の設定"));
  EXPECT_TRUE(d.WriteButton()->isChecked());
  EXPECT_EQ(d.FileBox()->text(), "C:\\a.ini");
  EXPECT_EQ(d.SectionBox()->text(), "App");
  EXPECT_EQ(d.KeyBox()->text(), "Name");
  EXPECT_EQ(d.ValueBox()->text(), "abc");
  EXPECT_EQ(d.ValueLabel()->text(), U("値："));
  EXPECT_TRUE(d.DestinationBox()->isHidden());
  EXPECT_TRUE(d.OkButton()->isEnabled());
  d.ReadButton()->setChecked(true);
  EXPECT_EQ(d.ValueLabel()->text(), U("ﾃﾞﾌｫﾙﾄ値："));
  EXPECT_FALSE(d.DestinationBox()->isHidden());
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.DestinationBox()->setText("$a,b$");
  Clicked r = ClickOk(d);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.messages, std::vector<std::string>{kCommaInDestination});
  d.DestinationBox()->setText("name");
  r = ClickOk(d);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(d.Result(), "read,C:\\a.ini,App,Name,abc,$name$");
}

TEST_F(DataDialogTest, RegistryParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"HKEY_LOCAL_MACHINE,Software\\X,Name,def,$v$", "HKEY_LOCAL_MACHINE,Software\\X,Name,def,$v$"},
      {"HKEY_CLASSES_ROOT,.txt,,,!CLIP!", "HKEY_CLASSES_ROOT,.txt,,,!CLIP!"},
      // The root is compared exactly: anything else is HKEY_CURRENT_USER.
      {"hkey_local_machine,K,N,D,v", "HKEY_CURRENT_USER,K,N,D,$v$"},
      {"HKEY_USERS,a!COMMA!b,c!COMMA!d,e!COMMA!f,$v$", "HKEY_USERS,a!COMMA!b,c!COMMA!d,e!COMMA!f,$v$"},
      {"HKEY_CURRENT_CONFIG,K,N,D,$v$", "HKEY_CURRENT_CONFIG,K,N,D,$v$"},
  };
  for (const auto& [param, expected] : cases) {
    std::string msg;
    EXPECT_EQ(ComposeRegistry(ParseRegistry(param), msg), expected) << param;
  }
  std::string msg;
  RegistryForm f;
  f.key = "K";
  f.destination = "a,b";
  EXPECT_EQ(ComposeRegistry(f, msg), "");
  EXPECT_EQ(msg, kCommaInDestination);
}

TEST_F(DataDialogTest, RegistryDialogRoundTrips) {
  RegistryDialog empty("");
  EXPECT_EQ(empty.windowTitle(), U("ﾚｼﾞｽﾄﾘ操作の設定"));
  EXPECT_TRUE(empty.RootButton(1)->isChecked());
  EXPECT_EQ(empty.RootButton(1)->text(), U("HKEY_CURRENT_USER(&U)"));
  EXPECT_FALSE(empty.OkButton()->isEnabled());

  RegistryDialog d("HKEY_LOCAL_MACHINE,Software\\X,Na!COMMA!me,def,$v$");
  EXPECT_TRUE(d.RootButton(2)->isChecked());
  EXPECT_EQ(d.KeyBox()->text(), "Software\\X");
  EXPECT_EQ(d.ValueNameBox()->text(), "Na,me");
  EXPECT_EQ(d.DefaultBox()->text(), "def");
  EXPECT_EQ(d.DestinationBox()->text(), "$v$");
  d.RootButton(4)->setChecked(true);
  d.DestinationBox()->clear();
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.DestinationBox()->setText("!CLIP!");
  EXPECT_TRUE(ClickOk(d).accepted);
  EXPECT_EQ(d.Result(), "HKEY_CURRENT_CONFIG,Software\\X,Na!COMMA!me,def,!CLIP!");
}

// --- text processing ----------------------------------------------------------------------

TEST_F(DataDialogTest, TextProcessComposesEachOperation) {
  using Op = TextProcessForm::Operation;
  TextProcessForm quote = TextProcessDefaults();
  TextProcessForm enclose = quote, reflow = quote, plain = quote, sets = quote;
  enclose.operation = Op::Enclose;
  enclose.keyMethod = true;
  reflow.operation = Op::Reflow;
  plain.operation = Op::Reflow;
  plain.width = 40;
  plain.join = false;
  plain.usePrefix = true;
  sets.operation = Op::Reflow;
  sets.keepParagraphs = false;
  sets.useNoJoinBefore = sets.useNoJoinAfter = true;
  TextProcessForm commas = quote;
  commas.quoteMark = ",>";
  const std::pair<TextProcessForm, const char*> cases[] = {
      {quote, "引用,> ,,,,,,API,"},
      {enclose, "挟む,「,」,,,,,KEY,"},
      {reflow, "整形,68,True,True,,,,API,"},
      {plain, "整形,40,,,,,> ,API,"},
      {sets, "整形,68,True,False,([{｢・（〔［｛〈《「『【,.。．,,API,"},
      {commas, "引用,!COMMA!>,,,,,,API,"},
  };
  for (const auto& [form, expected] : cases) {
    EXPECT_EQ(ComposeTextProcess(form), C(expected)) << expected;
    // Each reads back to the same parameter.
    EXPECT_EQ(ComposeTextProcess(ParseTextProcess(C(expected))), C(expected)) << expected;
  }
}

TEST_F(DataDialogTest, TextProcessReadsBackItsFields) {
  TextProcessForm f = ParseTextProcess(C("整形,1,True,False,「,,!COMMA!# ,key,"));
  EXPECT_EQ(f.operation, TextProcessForm::Operation::Reflow);
  EXPECT_EQ(f.width, 2);  // below 2 reads as 2
  EXPECT_TRUE(f.join);
  EXPECT_FALSE(f.keepParagraphs);
  EXPECT_TRUE(f.useNoJoinBefore);
  EXPECT_EQ(f.noJoinBefore, C("「"));
  // An empty set was an unticked box; it keeps the default characters.
  EXPECT_FALSE(f.useNoJoinAfter);
  EXPECT_EQ(f.noJoinAfter, C(".。．"));
  EXPECT_TRUE(f.usePrefix);
  EXPECT_EQ(f.prefix, ",# ");
  EXPECT_TRUE(f.keyMethod);
  EXPECT_EQ(ParseTextProcess(C("整形,wide,,,,,,API,")).width, 68);
  f = ParseTextProcess(C("挟む,<!COMMA!,>,,,,,API,"));
  EXPECT_EQ(f.left, "<,");
  EXPECT_EQ(f.right, ">");
  EXPECT_EQ(f.quoteMark, "> ");
}

TEST_F(DataDialogTest, TextProcessDialogRestoresAndEnablesItsControls) {
  TextProcessDialog d(C("整形,50,True,True,,.,> ,API,"));
  EXPECT_EQ(d.windowTitle(), U("ﾃｷｽﾄ処理ｵﾌﾟｼｮﾝ"));
  EXPECT_TRUE(d.ReflowButton()->isChecked());
  EXPECT_EQ(d.WidthBox()->value(), 50);
  EXPECT_TRUE(d.JoinBox()->isChecked());
  EXPECT_TRUE(d.KeepParagraphsBox()->isChecked());
  EXPECT_FALSE(d.NoJoinBeforeBox()->isChecked());
  EXPECT_FALSE(d.NoJoinBeforeText()->isEnabled());
  EXPECT_EQ(d.NoJoinBeforeText()->text(), U("([{｢・（〔［｛〈《「『【"));
  EXPECT_TRUE(d.NoJoinAfterBox()->isChecked());
  EXPECT_EQ(d.NoJoinAfterText()->text(), ".");
  EXPECT_TRUE(d.PrefixBox()->isChecked());
  EXPECT_EQ(d.PrefixText()->text(), "> ");
  EXPECT_TRUE(d.ApiButton()->isChecked());
  EXPECT_FALSE(d.QuoteMarkBox()->isEnabled());
  EXPECT_EQ(d.ApiButton()->text(), U("&API(推奨)"));

  d.JoinBox()->setChecked(false);
  EXPECT_FALSE(d.NoJoinAfterText()->isEnabled());
  EXPECT_FALSE(d.KeepParagraphsBox()->isEnabled());
  d.KeyButton()->setChecked(true);
  ASSERT_TRUE(d.Confirm());
  EXPECT_EQ(d.Result(), C("整形,50,,,,,> ,KEY,"));

  d.EncloseButton()->setChecked(true);
  EXPECT_FALSE(d.WidthBox()->isEnabled());
  EXPECT_TRUE(d.LeftBox()->isEnabled());
  d.RightBox()->setText(U("』"));
  ASSERT_TRUE(d.Confirm());
  EXPECT_EQ(d.Result(), C("挟む,「,』,,,,,KEY,"));
}

// --- functions ------------------------------------------------------------------------------

TEST_F(DataDialogTest, FunctionParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"1+2;$x$", "1+2;$x$"},
      {"Copy('a,b', 1, 1);x", "Copy('a,b', 1, 1);$x$"},
      {"Length('a;b');!CLIP!", "Length('a;b');!CLIP!"},
  };
  for (const auto& [param, expected] : cases) EXPECT_EQ(ComposeFunction(ParseFunction(param)), expected) << param;
  const FunctionForm f = ParseFunction("Length('a;b');$x$");
  EXPECT_EQ(f.expression, "Length('a;b')");
  EXPECT_EQ(f.destination, "$x$");
  EXPECT_EQ(ParseFunction("1+2").expression, "1+2");
}

TEST_F(DataDialogTest, FunctionDialogQuickInputInsertsAtTheCaret) {
  FunctionDialog d("1+;$x$");
  EXPECT_EQ(d.windowTitle(), U("関数ｵﾌﾟｼｮﾝの指定"));
  EXPECT_EQ(d.ExpressionBox()->maxLength(), 190);
  EXPECT_EQ(d.ExpressionBox()->text(), "1+");
  EXPECT_EQ(d.DestinationBox()->text(), "$x$");
  std::vector<QString> visible, hidden;
  for (QAction* a : d.QuickMenu()->actions()) {
    if (a->isSeparator()) continue;
    (a->isVisible() ? visible : hidden).push_back(a->text());
  }
  ASSERT_EQ(visible.size(), 24u);
  EXPECT_EQ(visible.front(), U("Abs(数値)"));
  EXPECT_EQ(visible.back(), U("StrToTime('文字列')"));
  EXPECT_EQ(hidden, (std::vector<QString>{U("EncodeDate(数値, 数値, 数値)"), U("EncodeTime(数値, 数値, 数値, 数値)")}));

  d.ExpressionBox()->setCursorPosition(1);
  for (QAction* a : d.QuickMenu()->actions())
    if (a->text() == U("Abs(数値)")) a->trigger();
  EXPECT_EQ(d.ExpressionBox()->text(), U("1Abs(数値)+"));
  d.DestinationBox()->setText("y");
  EXPECT_TRUE(ClickOk(d).accepted);
  EXPECT_EQ(d.Result(), C("1Abs(数値)+;$y$"));
}

// The expression box limits what is typed to 190 characters; a longer
// expression of an existing step is kept whole.
TEST_F(DataDialogTest, FunctionDialogKeepsALongerExpressionOfTheStep) {
  const std::string expression = "Length('" + std::string(185, 'a') + "')";  // 195 characters
  FunctionDialog d(expression + ";$x$");
  EXPECT_EQ(d.ExpressionBox()->text().size(), 195);
  // Typing does not make it longer.
  d.ExpressionBox()->end(false);
  QTest::keyClick(d.ExpressionBox(), Qt::Key_B);
  EXPECT_TRUE(ClickOk(d).accepted);
  EXPECT_EQ(d.Result(), expression + ";$x$");

  FunctionDialog typed("");
  QTest::keyClicks(typed.ExpressionBox(), QString(200, 'c'));
  EXPECT_EQ(typed.ExpressionBox()->text().size(), 190);
}

// The frame's buttons read as in the other option dialogs, not with the
// toolkit's own untranslated captions.
TEST_F(DataDialogTest, TheFramesButtonsReadAsInTheOtherOptionDialogs) {
  FunctionDialog function("1+2;$x$");
  IniDialog ini(C("r,/a.ini,S,K,$v$"));
  for (DataDialog* d : std::initializer_list<DataDialog*>{&function, &ini}) {
    QStringList captions;
    for (QPushButton* b : d->findChildren<QPushButton*>()) captions << b->text();
    EXPECT_TRUE(captions.contains(U("設定(&O)"))) << captions.join(' ').toStdString();
    EXPECT_TRUE(captions.contains(U("ｷｬﾝｾﾙ"))) << captions.join(' ').toStdString();
    EXPECT_FALSE(captions.contains("&Cancel")) << captions.join(' ').toStdString();
  }
}

// --- random numbers --------------------------------------------------------------------------

TEST_F(DataDialogTest, RandomParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "0,100,ﾍﾟｰｽﾄ"},
      {"5,10,ｾﾝﾄﾞｷｰ", "5,10,ｾﾝﾄﾞｷｰ"},
      {"-3,3,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ", "-3,3,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ"},
      {"1,2,x", "1,2,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ"},  // any other mode is the clipboard
      {"-2000000000,2000000000,ﾍﾟｰｽﾄ", "-999999999,999999999,ﾍﾟｰｽﾄ"},
  };
  for (const auto& [param, expected] : cases) {
    std::string msg;
    EXPECT_EQ(ComposeRandom(ParseRandom(C(param)), msg), C(expected)) << param;
  }
  const std::string refusal = C("数値の指定が間違っています。左の数値のほうが\r\n小さくなければなりません\r\n");
  for (const auto& [lo, hi] : {std::pair{5, 5}, std::pair{6, 5}}) {
    std::string msg;
    EXPECT_EQ(ComposeRandom({lo, hi, RandomForm::Mode::Paste}, msg), "");
    EXPECT_EQ(msg, refusal);
  }
}

TEST_F(DataDialogTest, RandomDialogRefusesAnEmptyRange) {
  RandomDialog d(C("5,10,ｾﾝﾄﾞｷｰ"));
  EXPECT_EQ(d.windowTitle(), U("乱数ｵﾌﾟｼｮﾝ"));
  EXPECT_EQ(d.MinimumBox()->value(), 5);
  EXPECT_EQ(d.MaximumBox()->value(), 10);
  EXPECT_TRUE(d.SendKeysButton()->isChecked());
  EXPECT_EQ(d.MinimumBox()->minimum(), -999999999);
  EXPECT_EQ(d.MaximumBox()->maximum(), 999999999);
  d.MinimumBox()->setValue(10);
  const Clicked r = ClickOk(d);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.messages.size(), 1u);
  d.MinimumBox()->setValue(9);
  d.ClipboardButton()->setChecked(true);
  EXPECT_TRUE(ClickOk(d).accepted);
  EXPECT_EQ(d.Result(), C("9,10,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ"));
}

// --- serial numbers --------------------------------------------------------------------------

TEST_F(DataDialogTest, SerialParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "1,1,1,u,"},
      {"1,3,1,u,$n$", "1,3,1,u,$n$"},
      {"5,1,2,d,$n$", "5,1,2,d,$n$"},
      {"FF,4,16,u,!CLIP!", "FF,4,16,u,!CLIP!"},
      {"ff,4,16,D,!CLIP!", "FF,4,16,d,!CLIP!"},
      {"7,30,0,x,n", "7,20,1,u,$n$"},
      {"x,,,,", "1,1,1,u,"},
  };
  for (const auto& [param, expected] : cases) {
    std::string msg;
    EXPECT_EQ(ComposeSerial(ParseSerial(param), msg), expected) << param;
  }
  EXPECT_EQ(ParseSerial("FF,4,16,u,").start, 255);
  // "FF" is no decimal start: the default.
  EXPECT_EQ(ParseSerial("FF,4,1,u,").start, 1);
  std::string msg;
  EXPECT_EQ(ComposeSerial({1, 1, 1, false, Output::Variable, "$a,b$"}, msg), "");
  EXPECT_EQ(msg, kCommaInDestination);
}

TEST_F(DataDialogTest, SerialDialogShowsTheStartInTheBaseOfTheStep) {
  SerialNumberDialog d("FF,4,16,u,!CLIP!");
  EXPECT_EQ(d.windowTitle(), U("連番の設定"));
  EXPECT_EQ(d.StartBox()->text(), "FF");
  EXPECT_EQ(d.DigitsBox()->value(), 4);
  EXPECT_EQ(d.StepBox()->value(), 16);
  EXPECT_TRUE(d.UpButton()->isChecked());
  EXPECT_TRUE(d.ClipboardButton()->isChecked());
  EXPECT_EQ(d.DigitsBox()->maximum(), 20);
  EXPECT_EQ(d.StepBox()->maximum(), 9999999);
  // The start keeps its number when the step leaves hexadecimal.
  d.StepBox()->setValue(1);
  EXPECT_EQ(d.StartBox()->text(), "255");
  d.DownButton()->setChecked(true);
  d.VariableButton()->setChecked(true);
  EXPECT_FALSE(d.OkButton()->isEnabled());
  d.VariableBox()->setText("n");
  EXPECT_TRUE(ClickOk(d).accepted);
  EXPECT_EQ(d.Result(), "255,4,1,d,$n$");

  SerialNumberDialog cursor("1,1,1,u,");
  EXPECT_TRUE(cursor.CursorButton()->isChecked());
  EXPECT_FALSE(cursor.VariableBox()->isEnabled());
}

// --- date formats ------------------------------------------------------------------------------

TEST_F(DataDialogTest, DateFormatParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "yy/mm/dd,0,"},
      {"yyyy/mm/dd", "yyyy/mm/dd,0,"},
      {"yyyy/mm/dd,0,$d$", "yyyy/mm/dd,0,$d$"},
      {"yy/mm/dd,30,!CLIP!", "yy/mm/dd,30,!CLIP!"},
      {"hh!COMMA!nn,-90,$t$,2024/01/31 23:50", "hh!COMMA!nn,-90,$t$,2024/01/31 23:50"},
      {"yyyy\"年\"mm\"月\"dd\"日\",x,paste", "yyyy\"年\"mm\"月\"dd\"日\",0,"},
  };
  for (const auto& [param, expected] : cases) {
    std::string msg;
    EXPECT_EQ(ComposeDateFormat(ParseDateFormat(C(param)), msg), C(expected)) << param;
  }
  const DateFormatForm f = ParseDateFormat("hh!COMMA!nn,-90,$t$,2024/01/31 23:50");
  EXPECT_EQ(f.format, "hh,nn");
  EXPECT_EQ(f.minutes, -90);
  EXPECT_EQ(f.output, Output::Variable);
  EXPECT_TRUE(f.hasBase);
  EXPECT_EQ(f.base, "2024/01/31 23:50");

  struct Refusal {
    DateFormatForm form;
    const char* message;
  };
  const Refusal refusals[] = {
      {{"yy", 0, Output::Variable, "$a,b$", false, ""}, "変数名にｶﾝﾏを指定することはできません。\r\n"},
      {{"yy", 0, Output::Clipboard, "", true, "2024/1/1,1"}, "基準日時にｶﾝﾏを指定することはできません。\r\n"},
  };
  for (const Refusal& r : refusals) {
    std::string msg;
    EXPECT_EQ(ComposeDateFormat(r.form, msg), "");
    EXPECT_EQ(msg, C(r.message));
  }
  // A comma in a box that is not used is no matter.
  std::string msg;
  EXPECT_EQ(ComposeDateFormat({"yy", 0, Output::Clipboard, "a,b", false, "1,2"}, msg), "yy,0,!CLIP!");
}

TEST_F(DataDialogTest, DateFormatDialogRoundTrips) {
  DateFormatDialog d("yyyy/mm/dd,30,$d$,2024/01/31 23:50");
  EXPECT_EQ(d.windowTitle(), U("日時ｵﾌﾟｼｮﾝの指定"));
  EXPECT_EQ(d.FormatBox()->count(), 7);
  EXPECT_EQ(d.FormatBox()->itemText(6), U("yyyy\"年\"mm\"月\"dd\"日\""));
  EXPECT_EQ(d.FormatBox()->currentText(), "yyyy/mm/dd");
  EXPECT_EQ(d.MinutesBox()->value(), 30);
  EXPECT_TRUE(d.VariableButton()->isChecked());
  EXPECT_EQ(d.VariableBox()->text(), "$d$");
  EXPECT_TRUE(d.BaseBox()->isChecked());
  EXPECT_EQ(d.BaseText()->text(), "2024/01/31 23:50");
  EXPECT_EQ(d.Preview()->text().size(), 10);  // yyyy/mm/dd of now

  d.BaseText()->setText("2024/01/31,1");
  Clicked r = ClickOk(d);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.messages, std::vector<std::string>{C("基準日時にｶﾝﾏを指定することはできません。\r\n")});
  d.BaseBox()->setChecked(false);
  d.FormatBox()->setCurrentIndex(6);
  d.PasteButton()->setChecked(true);
  r = ClickOk(d);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(d.Result(), C("yyyy\"年\"mm\"月\"dd\"日\",30,"));
}

// --- registration -----------------------------------------------------------------------------

TEST_F(DataDialogTest, EveryDataAssistantHasItsDialog) {
  using A = document::Assistant;
  const AssistantRegistry& r = StandardAssistants();
  for (A kind : {A::FileOperationDialog, A::FileCountDialog, A::FileListDialog, A::IniDialog, A::RegistryDialog,
                 A::TextDialog, A::FunctionDialog, A::RandomDialog, A::NumberingDialog, A::DateFormatDialog})
    EXPECT_NE(r.Find(kind), nullptr) << static_cast<int>(kind);
  EXPECT_NE(r.Find(document::CondAssistant::FileSizeDialog), nullptr);
}

}  // namespace
}  // namespace kx::shell
