// Shortcut creation: the check before the dialog, the dialog's defaults,
// and what 作成 does with the recommendation, the place and a failure. The
// shortcuts are written by the Linux desktop-entry writer into a temporary
// home, as the program binds it.
#include "shell/dialogs/shortcut_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/desktop_entry.h"
#include "qt_app.h"
#include "shell/dialogs/shortcut_keys_dialog.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

namespace fs = std::filesystem;
using platform::linux_os::EntryPlace;

// Converts to CP932 so that expected messages match the encoding the dialog passes to its
// callbacks.
std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The binding of the program's entry point.
std::string WriteDesktopEntry(const ShortcutRequest& r) {
  // A ShortcutPlace indexes this array, so its order has to match the dialog's place order:
  // program menu, desktop, start menu (written to applications) and autostart.
  static constexpr EntryPlace kPlaces[] = {EntryPlace::ProgramMenu, EntryPlace::Desktop, EntryPlace::Applications,
                                           EntryPlace::Autostart};
  const auto result =
      platform::linux_os::WriteMacroEntry({r.name, r.programFile, r.macroFile}, kPlaces[static_cast<int>(r.place)]);
  // The dialog reads an empty string as success; otherwise the writer's error text is returned.
  return result.ok ? std::string() : result.error;
}

TEST(ShortcutCheck, OnlyASavedUnmodifiedDocumentGetsAShortcut) {
  test::App();
  const std::string refusal =
      C("現在開いてるﾌｧｲﾙの変更が保存されていません。\r\n変更を保存してからやり直して下さい。\r\n");
  EXPECT_EQ(UnsavedForShortcutMessage(), refusal);
  struct Case {
    const char* file;
    bool modified;
    bool ready;
  };
  for (const Case& c :
       {Case{"", false, false}, Case{"", true, false}, Case{"/m/a.ksx", true, false}, Case{"/m/a.ksx", false, true}}) {
    document::MacroDocument doc;
    doc.fileName = c.file;
    doc.modified = c.modified;
    std::vector<std::string> said;
    EXPECT_EQ(ReadyForShortcut(doc, nullptr, [&](const std::string& m) { said.push_back(m); }), c.ready)
        << c.file << " " << c.modified;
    EXPECT_EQ(said, c.ready ? std::vector<std::string>{} : std::vector<std::string>{refusal});
  }
}

class ShortcutDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    std::random_device rd;
    // Two random numbers in the folder name keep this fixture's folders apart across runs.
    root_ = fs::temp_directory_path() / ("kx-shortcut-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "macros");
    // The old values are saved first, null where a variable was unset, so that TearDown can
    // restore or unset each one.
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    // Pointing HOME and the XDG folders into the temporary root makes the desktop-entry writer
    // place everything there.
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }

  // A dialog for "report.ksx" whose messages are collected.
  std::unique_ptr<ShortcutDialog> Make() {
    auto d = std::make_unique<ShortcutDialog>(root_ / "macros" / "report.ksx", "/opt/kestrix/bin/kestrix",
                                              platform::linux_os::ProgramMenuFolder());
    d->writeShortcut = WriteDesktopEntry;
    d->info = [this](const std::string& m) { infos_.push_back(m); };
    d->warning = [this](const std::string& m) { warnings_.push_back(m); };
    return d;
  }
  // Every entry file under the temporary home.
  std::vector<fs::path> Written() const {
    std::vector<fs::path> out;
    // Searches the whole temporary root, so an entry written to any place is found.
    for (const auto& e : fs::recursive_directory_iterator(root_))
      if (e.path().extension() == ".desktop") out.push_back(e.path());
    return out;
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::vector<std::string> infos_, warnings_;
};

TEST_F(ShortcutDialogTest, OpensWithTheDefaults) {
  auto d = Make();
  EXPECT_EQ(d->NameBox()->text(), U("report.ksxへのｼｮｰﾄｶｯﾄ"));
  EXPECT_EQ(d->HotkeyBox()->Text(), "");
  EXPECT_FALSE(d->HotkeyBox()->isEnabled());
  EXPECT_FALSE(d->HotkeyBox()->toolTip().isEmpty());
  QStringList places;
  for (int i = 0; i < d->PlaceBox()->count(); ++i) places << d->PlaceBox()->itemText(i);
  EXPECT_EQ(places, QStringList({U("Kestrixのﾌﾟﾛｸﾞﾗﾑﾌｫﾙﾀﾞ"), U("ﾃﾞｽｸﾄｯﾌﾟ"), U("ｽﾀｰﾄﾒﾆｭｰ"), U("ｽﾀｰﾄｱｯﾌﾟ")}));
  EXPECT_EQ(d->Place(), ShortcutPlace::ProgramMenu);
  EXPECT_FALSE(d->PlaceBox()->isEditable());
  EXPECT_TRUE(d->RecommendYes()->isChecked());
  EXPECT_FALSE(d->RecommendNo()->isChecked());
  EXPECT_EQ(d->RecommendYes()->text(), U("はい、設定を変更して下さい。"));
  EXPECT_EQ(d->RecommendNo()->text(), U("いいえ、現在の設定をこのまま使用します。"));
  EXPECT_EQ(d->OpenFolderButton()->text(), U("Kestrixのﾌﾟﾛｸﾞﾗﾑﾌｫﾙﾀﾞを開く"));
  // The arrow keys walk the places; a blank name cannot be made.
  QTest::keyClick(d->PlaceBox(), Qt::Key_Down);
  QTest::keyClick(d->PlaceBox(), Qt::Key_Down);
  EXPECT_EQ(d->Place(), ShortcutPlace::StartMenu);
  EXPECT_TRUE(d->CreateButton()->isEnabled());
  // A name made only of spaces disables the button, and Create refuses it as well, so no file
  // appears.
  d->NameBox()->setText("   ");
  EXPECT_FALSE(d->CreateButton()->isEnabled());
  EXPECT_FALSE(d->Create());
  EXPECT_TRUE(Written().empty());
}

TEST_F(ShortcutDialogTest, TheRecommendationSavesTheMacroBeforeTheShortcutIsWritten) {
  auto d = Make();
  std::vector<std::string> order;
  d->applyRecommendedSettingsAndSave = [&] {
    order.push_back("save");
    return true;
  };
  const ShortcutWriter write = d->writeShortcut;
  // Wraps the real writer so that the order of the save and the write is logged.
  d->writeShortcut = [&](const ShortcutRequest& r) {
    order.push_back("write");
    return write(r);
  };
  QTest::keyClick(d->PlaceBox(), Qt::Key_Down);  // ﾃﾞｽｸﾄｯﾌﾟ
  d->CreateButton()->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(order, (std::vector<std::string>{"save", "write"}));
  EXPECT_EQ(infos_, std::vector<std::string>{C("ｼｮｰﾄｶｯﾄを作成しました。")});
  EXPECT_TRUE(warnings_.empty());
  // The desktop place writes into HOME/Desktop, using the dialog's name with .desktop added.
  EXPECT_EQ(Written(), std::vector<fs::path>{root_ / "home" / "Desktop" / "report.ksxへのｼｮｰﾄｶｯﾄ.desktop"});

  // Without the recommendation the macro is left as it is.
  order.clear();
  auto keep = Make();
  keep->applyRecommendedSettingsAndSave = [&] {
    order.push_back("save");
    return true;
  };
  keep->RecommendNo()->setChecked(true);
  // The name is trimmed: "  毎朝  " gives 毎朝.desktop. With the recommendation declined, the save
  // callback never runs.
  keep->NameBox()->setText(U("  毎朝  "));
  ASSERT_TRUE(keep->Create());
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(fs::exists(platform::linux_os::ProgramMenuFolder() / "毎朝.desktop"));
}

TEST_F(ShortcutDialogTest, AFailedOrCancelledSaveMakesNothing) {
  auto d = Make();
  int saves = 0;
  d->applyRecommendedSettingsAndSave = [&] {
    ++saves;
    return false;
  };
  d->CreateButton()->click();
  // A failed save stops Create before anything is written: no entry, no menu folder under the
  // config home and no message of its own.
  EXPECT_EQ(saves, 1);
  EXPECT_NE(d->result(), QDialog::Accepted);
  EXPECT_TRUE(Written().empty());
  EXPECT_FALSE(fs::exists(root_ / "config" / "menus"));
  EXPECT_TRUE(infos_.empty());
  // The window's own save reports why; the dialog adds nothing.
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(ShortcutDialogTest, AWriteFailureIsShownAndTheDialogStaysOpen) {
  // A file stands where the desktop folder should be.
  std::ofstream(root_ / "home" / "Desktop") << "";
  auto d = Make();
  d->RecommendNo()->setChecked(true);
  QTest::keyClick(d->PlaceBox(), Qt::Key_Down);
  d->CreateButton()->click();
  EXPECT_NE(d->result(), QDialog::Accepted);
  EXPECT_TRUE(infos_.empty());
  ASSERT_EQ(warnings_.size(), 1u);
  const std::string shown = text::ToUtf8(warnings_[0]);
  const std::string expected = "ｼｮｰﾄｶｯﾄを作成できませんでした。\r\n" + (root_ / "home" / "Desktop").string();
  // rfind at position 0 tests for a prefix: the warning starts with the failure text followed by
  // the blocked path.
  EXPECT_EQ(shown.rfind(expected, 0), 0u) << shown;
}

TEST_F(ShortcutDialogTest, TheFolderButtonShowsTheSubmenuFolder) {
  auto d = Make();
  std::vector<fs::path> shown;
  d->openFolder = [&](const fs::path& p) { shown.push_back(p); };
  d->OpenFolderButton()->click();
  // Opening the folder also creates the program's subfolder under XDG_DATA_HOME/applications.
  const fs::path folder = root_ / "data" / "applications" / "kestrix";
  EXPECT_EQ(shown, std::vector<fs::path>{folder});
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace kx::shell
