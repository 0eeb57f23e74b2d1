// The tray launcher's settings and entry dialogs, the menu shortcut dialog
// and the key box they share.
#include "shell/dialogs/launcher_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "io/files.h"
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

// The tree as shown: one line per node, indented by a dot per level.
std::string Shown(const QTreeWidget& tree) {
  std::string out;
  std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
    out += std::string(static_cast<size_t>(depth), '.') + item->text(0).toStdString() + "\n";
    EXPECT_TRUE(item->childCount() == 0 || item->isExpanded()) << item->text(0).toStdString();
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
  return out;
}

QTreeWidgetItem* Find(const QTreeWidget& tree, const char* text) {
  const auto found = tree.findItems(U(text), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

class LauncherDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    dir_ = fs::temp_directory_path() / ("kx_launcher_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "Launch.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Written() {
    std::string bytes;
    io::ReadAll(file_, bytes);
    return text::ToUtf8(bytes);
  }
  fs::path dir_, file_;
};

TEST_F(LauncherDialogTest, EditsTheTreeAndWritesItBack) {
  ASSERT_TRUE(io::ReplaceFile(file_, C("業務;/m/業務.ksx\r\n\t\t日次;/m/d.ksx\r\n\t週次\r\nその他\r\n")));
  LauncherDialog d(file_, true, "Ctrl+Alt+L");
  EXPECT_EQ(d.windowTitle(), U("ﾄﾚｲﾗﾝﾁｬｰ設定"));
  // Two tabs right after none nest under the entry before.
  EXPECT_EQ(Shown(*d.Tree()), "業務;/m/業務.ksx\n.日次;/m/d.ksx\n.週次\nその他\n");
  EXPECT_TRUE(d.HotkeyCheck()->isChecked());
  EXPECT_TRUE(d.HotkeyBox()->isEnabled());

  // The entry dialog is answered here: a name and a file, or cancelled.
  std::vector<std::pair<const char*, const char*>> answers;
  std::vector<std::string> shownNames;
  d.runEntryDialog = [&](LauncherEntryDialog& e) {
    shownNames.push_back(e.NameBox()->text().toStdString());
    if (answers.empty()) return false;
    e.NameBox()->setText(U(answers.front().first));
    e.FileBox()->setText(U(answers.front().second));
    answers.erase(answers.begin());
    return e.Confirm();
  };
  answers = {{"新規", ""}};
  d.AddMenu();  // at the end, top level
  d.Tree()->setCurrentItem(Find(*d.Tree(), "週次"));
  answers = {{"月次", "/m/月.ksx"}};
  d.AddSubmenu();
  d.Tree()->setCurrentItem(Find(*d.Tree(), "日次;/m/d.ksx"));
  answers = {{"日次A", ""}};
  d.Edit();  // the file is cleared too
  EXPECT_EQ(shownNames.back(), "日次");
  d.AddMenu();  // cancelled: nothing added
  d.Tree()->setCurrentItem(Find(*d.Tree(), "週次"));
  d.MoveUp();  // before 日次A, with its child
  d.MoveUp();  // already first: nothing
  d.Tree()->setCurrentItem(Find(*d.Tree(), "業務;/m/業務.ksx"));
  d.MoveDown();  // after その他
  d.Tree()->setCurrentItem(Find(*d.Tree(), "新規"));
  d.MoveDown();  // already last: nothing
  d.Delete();
  EXPECT_EQ(Shown(*d.Tree()), "その他\n業務;/m/業務.ksx\n.週次\n..月次;/m/月.ksx\n.日次A\n");

  d.HotkeyCheck()->setChecked(false);
  EXPECT_FALSE(d.HotkeyBox()->isEnabled());
  ASSERT_TRUE(d.Confirm());
  EXPECT_EQ(Written(), "その他\r\n業務;/m/業務.ksx\r\n\t週次\r\n\t\t月次;/m/月.ksx\r\n\t日次A\r\n");
  EXPECT_FALSE(d.HotkeyOn());
  EXPECT_EQ(d.Hotkey(), "Ctrl+Alt+L");
  ASSERT_EQ(d.Entries().size(), 2u);
  EXPECT_EQ(d.Entries()[1].children[0].children[0].file, C("/m/月.ksx"));
}

TEST_F(LauncherDialogTest, WithoutAFileOrSelection) {
  LauncherDialog d(file_, false, "");
  EXPECT_EQ(d.Tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(d.HotkeyBox()->isEnabled());
  EXPECT_FALSE(d.SubmenuButton()->isEnabled());  // needs a selection
  EXPECT_FALSE(d.EditButton()->isEnabled());
  int runs = 0;
  d.runEntryDialog = [&](LauncherEntryDialog&) { return ++runs, false; };
  d.AddSubmenu();
  d.Edit();
  d.Delete();
  EXPECT_EQ(runs, 0);
  d.HotkeyCheck()->setChecked(true);
  d.HotkeyBox()->SetText("Ctrl+Shift+F12");
  ASSERT_TRUE(d.Confirm());
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_EQ(Written(), "");
  EXPECT_TRUE(d.HotkeyOn());
  EXPECT_EQ(d.Hotkey(), "Ctrl+Shift+F12");

  // A file that cannot be written is said and keeps the dialog open.
  LauncherDialog blocked(dir_ / "missing" / "Launch.txt", false, "");
  std::vector<std::string> said;
  blocked.warning = [&](const std::string& m) { said.push_back(text::ToUtf8(m)); };
  blocked.show();
  EXPECT_FALSE(blocked.Confirm());
  EXPECT_EQ(said,
            std::vector<std::string>{(dir_ / "missing" / "Launch.txt").string() + "に書き込めませんでした。\r\n"});
}

TEST_F(LauncherDialogTest, AFileThatCannotBeReadIsNeverReplaced) {
  // Neither a named pipe nor a folder reads as a menu file, for root too.
  const fs::path pipe = dir_ / "pipe.txt", folder = dir_ / "folder.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directories(folder / "inside");
  const std::pair<fs::path, std::function<bool(const fs::path&)>> cases[] = {
      {pipe, [](const fs::path& p) { return fs::is_fifo(p); }},
      {folder, [](const fs::path& p) { return fs::is_directory(p / "inside"); }},
  };
  for (const auto& [path, unchanged] : cases) {
    LauncherDialog d(path, false, "");
    std::vector<std::string> said;
    d.warning = [&](const std::string& m) { said.push_back(text::ToUtf8(m)); };
    d.show();
    EXPECT_FALSE(d.Confirm()) << path;
    EXPECT_EQ(said, std::vector<std::string>{path.string() + "を読み込めませんでした。\r\n"});
    EXPECT_TRUE(unchanged(path)) << path;
    EXPECT_TRUE(d.isVisible());
  }
}

TEST_F(LauncherDialogTest, EntryDialogNeedsANameAndBrowsesForMacros) {
  document::LauncherEntry entry;
  entry.caption = C("名前");
  entry.file = C("/m/a.ksx");
  LauncherEntryDialog d(entry);
  EXPECT_EQ(d.windowTitle(), U("ﾒﾆｭｰ内容"));
  EXPECT_EQ(d.NameBox()->text(), U("名前"));
  std::vector<std::string> said;
  d.warning = [&](const std::string& m) { said.push_back(text::ToUtf8(m)); };
  for (const char* blank : {"", "  "}) {
    d.NameBox()->setText(U(blank));
    EXPECT_FALSE(d.Confirm()) << '"' << blank << '"';
  }
  EXPECT_EQ(said, std::vector<std::string>(2, "表示名を設定してください。\r\n"));
  QString offered;
  d.chooseMacroFile = [&](const QString& current) {
    offered = current;
    return U("/m/選択.ksxu");
  };
  d.Browse();
  EXPECT_EQ(offered, "/m/a.ksx");
  d.NameBox()->setText(U("全角　名"));
  ASSERT_TRUE(d.Confirm());
  EXPECT_EQ(d.Result().caption, C("全角　名"));
  EXPECT_EQ(d.Result().file, C("/m/選択.ksxu"));
}

TEST(ShortcutEditTest, TakesOneCombinationAndLetsTabMoveOn) {
  test::App();
  QDialog d;
  auto* box = new ShortcutEdit(&d);
  auto* next = new QLineEdit(&d);
  box->move(0, 0);
  next->move(0, 40);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  box->setFocus();
  QTest::keyClick(box, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(box->Text(), "Ctrl+Shift+F5");
  QTest::keyClick(box, Qt::Key_K, Qt::AltModifier);  // a second key replaces the first
  EXPECT_EQ(box->Text(), "Alt+K");
  EXPECT_EQ(box->keySequence().count(), 1);
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->Text(), "");
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), next);
  EXPECT_EQ(box->Text(), "");
  // A text given is given back unchanged until a key is pressed.
  for (const char* given : {"ctrl+f5", "Ctrl+Num 5", "Ctrl+F5, F6"}) {
    box->SetText(given);
    EXPECT_EQ(box->Text(), given);
  }
  // A modifier alone is no key: Shift, then Shift+Tab, leave the box as it was.
  for (const char* given : {"Ctrl+F5", "Ctrl+F5, F6"}) {
    box->SetText(given);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Shift);
    QTest::keyClick(box, Qt::Key_Control);
    QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), box) << given;
    EXPECT_EQ(box->Text(), given);
    EXPECT_EQ(box->keySequence(), ShortcutEdit::Parse(given)) << given;
  }
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Z);  // a key, though, replaces the given text
  EXPECT_EQ(box->Text(), "Z");
  EXPECT_EQ(ShortcutEdit::Parse("Ctrl+F5, F6").count(), 0);
  EXPECT_EQ(ShortcutEdit::Parse("Ctrl+Shift+F5"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
}

TEST(ShortcutKeysDialogTest, UpdatesRowsAndReportsEveryKey) {
  test::App();
  ShortcutKeysDialog d({{0, C("自動/ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ..."), "Ctrl+R", true},
                        {12, C("ﾘﾓｰﾄ接続..."), "", false},
                        {64, C("画像認識..."), "", true}});
  EXPECT_EQ(d.windowTitle(), U("ｼｮｰﾄｶｯﾄｷｰの設定(設定したい機能名をﾀﾞﾌﾞﾙｸﾘｯｸ)"));
  ASSERT_EQ(d.List()->topLevelItemCount(), 2);  // the hidden item is not listed
  EXPECT_EQ(d.List()->headerItem()->text(0), U("機能"));
  EXPECT_EQ(d.List()->headerItem()->text(1), U("割り当てｷｰ"));
  EXPECT_FALSE(d.KeyBox()->isEnabled());
  EXPECT_FALSE(d.UpdateButton()->isEnabled());
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  // Enter on a row chooses it, as a double click does.
  d.List()->setFocus();
  d.List()->setCurrentItem(d.List()->topLevelItem(1));
  QTest::keyClick(d.List(), Qt::Key_Return);
  EXPECT_EQ(d.FunctionLabel()->text(), U("機能：画像認識..."));
  EXPECT_TRUE(d.KeyBox()->isEnabled());
  EXPECT_TRUE(d.UpdateButton()->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), d.KeyBox());
  QTest::keyClick(d.KeyBox(), Qt::Key_F8, Qt::ControlModifier);
  EXPECT_FALSE(d.Updated());
  d.UpdateButton()->click();
  EXPECT_TRUE(d.Updated());
  EXPECT_EQ(d.List()->topLevelItem(1)->text(1), "Ctrl+F8");
  d.Choose(0);
  EXPECT_EQ(d.KeyBox()->Text(), "Ctrl+R");
  QTest::keyClick(d.KeyBox(), Qt::Key_Delete);
  d.Update();
  EXPECT_EQ(d.Keys(), (std::vector<std::pair<int, std::string>>{{0, ""}, {64, "Ctrl+F8"}}));
}

}  // namespace
}  // namespace kx::shell
