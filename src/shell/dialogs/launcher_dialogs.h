// The tray launcher's settings ("ﾄﾚｲﾗﾝﾁｬｰ設定"): the menu tree of
// "Launch.txt", its editing buttons and the launcher hotkey; and the entry
// dialog ("ﾒﾆｭｰ内容") for one menu entry.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/launcher_file.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kx::shell {

class ShortcutEdit;

class LauncherEntryDialog : public QDialog {
  Q_OBJECT
 public:
  // `entry` fills the boxes (its children are not looked at).
  explicit LauncherEntryDialog(const document::LauncherEntry& entry, QWidget* parent = nullptr);

  // OK: refuses an empty or blank name (with its message).
  bool Confirm();
  // After Confirm: the name and file (CP932), without children.
  const document::LauncherEntry& Result() const { return result_; }
  // The file browser.
  void Browse();

  std::function<void(const std::string&)> warning;  // CP932
  // The chosen macro file, or "" when cancelled (tests replace it).
  std::function<QString(const QString& current)> chooseMacroFile;

  QLineEdit* NameBox() const { return name_; }
  QLineEdit* FileBox() const { return file_; }

 private:
  document::LauncherEntry result_;
  QLineEdit* name_ = nullptr;
  QLineEdit* file_ = nullptr;
};

class LauncherDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows the menu file `launchFile` (missing: an empty menu) and the
  // launcher hotkey settings ("TrayLaunchPopupEnabled",
  // "TrayLaunchPopupHotkey").
  LauncherDialog(const std::filesystem::path& launchFile, bool hotkeyOn, const std::string& hotkey,
                 QWidget* parent = nullptr);

  // &OK: writes the tree to the menu file (atomically). False, after a
  // warning, when it cannot be written or could not be read when the
  // dialog opened; the dialog then stays open.
  bool Confirm();
  // After Confirm: what the window stores and registers (id 2 when on and
  // the text converts), and the tree written, for rebuilding the menu.
  bool HotkeyOn() const { return hotkeyOn_; }
  const std::string& Hotkey() const { return hotkey_; }  // CP932 shortcut text
  const std::vector<document::LauncherEntry>& Entries() const { return entries_; }

  // The buttons. Add and edit run the entry dialog; the others act on the
  // current entry and do nothing without one (or at the end of its row).
  void AddMenu();
  void AddSubmenu();
  void Edit();
  void MoveUp();
  void MoveDown();
  void Delete();

  std::function<void(const std::string&)> warning;  // CP932
  // Runs the entry dialog modally; true when it was confirmed (tests drive
  // it here instead).
  std::function<bool(LauncherEntryDialog&)> runEntryDialog;
  // Handed to the entry dialogs.
  std::function<QString(const QString& current)> chooseMacroFile;

  QTreeWidget* Tree() const { return tree_; }
  QCheckBox* HotkeyCheck() const { return hotkeyCheck_; }
  ShortcutEdit* HotkeyBox() const { return hotkeyBox_; }
  QPushButton* SubmenuButton() const { return submenu_; }
  QPushButton* EditButton() const { return edit_; }

 private:
  bool RunEntry(document::LauncherEntry& entry);
  QTreeWidgetItem* NewItem(const document::LauncherEntry& e);
  void SetEntry(QTreeWidgetItem* item, const document::LauncherEntry& e);
  document::LauncherEntry EntryOf(const QTreeWidgetItem* item) const;
  void Move(int by);
  void UpdateEnabled();
  void Say(const std::string& cp932);

  std::filesystem::path file_;
  bool unreadable_ = false;  // the file is there but could not be read
  bool hotkeyOn_ = false;
  std::string hotkey_;
  std::vector<document::LauncherEntry> entries_;
  QTreeWidget* tree_ = nullptr;
  QCheckBox* hotkeyCheck_ = nullptr;
  ShortcutEdit* hotkeyBox_ = nullptr;
  QPushButton* submenu_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace kx::shell
