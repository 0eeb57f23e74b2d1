// The key box the settings dialogs share, and the dialog that gives the
// menu items user-defined shortcuts ("ｼｮｰﾄｶｯﾄｷｰの設定").
#pragma once

#include <QDialog>
#include <QKeySequenceEdit>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kx::shell {

// A box that takes one key combination and gives its standard text
// ("Ctrl+Shift+F5"). Tab and Shift+Tab move on as elsewhere; Backspace or
// Delete alone clears the box. The text given is given back, as it was,
// until a key is pressed in the box (also one that names no combination
// this box knows; a modifier alone does not count), so opening and
// confirming a dialog changes nothing.
class ShortcutEdit : public QKeySequenceEdit {
  Q_OBJECT
 public:
  explicit ShortcutEdit(QWidget* parent = nullptr);
  // Texts are CP932.
  void SetText(const std::string& text);
  std::string Text() const;

  // The sequence of a standard text of one key combination; empty for any
  // other text.
  static QKeySequence Parse(const std::string& text);
  // The standard text of a sequence's first combination ("" for none).
  static std::string TextOf(const QKeySequence& seq);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  std::string given_;     // the text of SetText
  bool touched_ = false;  // a key was pressed since
};

// One configurable menu item as the main window has it.
struct ShortcutRow {
  int index = 0;        // in the menu shortcut table
  std::string caption;  // CP932
  std::string key;      // CP932 shortcut text, "" for none
  bool visible = true;  // hidden menu items are not listed
};

// The list of the visible items with their keys. Choosing a row (double
// click, or Enter) puts it into the key box; "更新(&R)" writes the box's key
// into the row. After the dialog closes, Updated() says whether anything
// was written; then every listed row's key goes to its menu item (Keys()).
class ShortcutKeysDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ShortcutKeysDialog(const std::vector<ShortcutRow>& rows, QWidget* parent = nullptr);

  bool Updated() const { return updated_; }
  // Every listed row as (index, key text), in list order.
  std::vector<std::pair<int, std::string>> Keys() const;

  // The row double-clicked (a position in the list).
  void Choose(int row);
  // "更新(&R)".
  void Update();

  QTreeWidget* List() const { return list_; }
  QLabel* FunctionLabel() const { return function_; }
  ShortcutEdit* KeyBox() const { return key_; }
  QPushButton* UpdateButton() const { return update_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<int> indexes_;  // the table index of each listed row
  int chosen_ = -1;
  bool updated_ = false;
  QTreeWidget* list_ = nullptr;
  QLabel* function_ = nullptr;
  ShortcutEdit* key_ = nullptr;
  QPushButton* update_ = nullptr;
};

}  // namespace kx::shell
