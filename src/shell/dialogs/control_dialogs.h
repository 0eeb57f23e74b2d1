// The object browser ("高度な指定"), which composes the parameter of
// "高　度" from a window, one of its controls (or a menu command) and an
// operation; and the button picker, which composes the button text of the
// conditions Y and Z.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/windows.h"
#include "windows/control_browse.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kx::shell {

class ObjectBrowserDialog : public QDialog {
 public:
  // `windows` and `controls` may be null: the lists stay empty.
  ObjectBrowserDialog(platform::Windows* windows, platform::Controls* controls, QWidget* parent = nullptr);

  // Plays a parameter as the step would (the test button); unset, the
  // button is disabled.
  void SetTest(std::function<void(const std::string& param)> test);
  // Asks for the wheel amount of a test of "ﾎｲｰﾙ回転"; false when cancelled.
  // Unset: an input box "ﾎｲｰﾙ回転量の指定".
  std::function<bool(std::string& amount)> askWheel;

  // The composed parameter (CP932); empty until a window and a control (or
  // a menu command) are chosen.
  std::string Param() const;
  // What OK wrote.
  const std::string& Result() const { return result_; }

  void Refresh();
  void SelectWindow(int row);
  // A control (object mode) or a menu entry (menu mode), top-level row
  // `row`, child `child` (-1 the row itself), grandchild `grand`.
  void SelectItem(int row, int child = -1, int grand = -1);
  void Test();
  void Pick();

  QCheckBox* VisibleOnly() const { return visibleOnly_; }
  QRadioButton* ByTitle() const { return byTitle_; }
  QRadioButton* ByClass() const { return byClass_; }
  QRadioButton* ByTitleAndClass() const { return byBoth_; }
  QCheckBox* InvisibleToo() const { return invisibleToo_; }
  QRadioButton* ObjectMode() const { return objectMode_; }
  QRadioButton* MenuMode() const { return menuMode_; }
  QComboBox* Operation() const { return operation_; }
  QLineEdit* Value() const { return value_; }
  QTreeWidget* WindowList() const { return windowList_; }
  QTreeWidget* ItemList() const { return itemList_; }
  QLabel* Status() const { return status_; }
  QPushButton* TestButton() const { return test_; }

 private:
  void FillItems();
  void UpdateStatus();
  const windows::PickerRow* CurrentWindow() const;
  windows::LookupBy By() const;
  windows::ControlOp Op() const;

  platform::Windows* windows_;
  platform::Controls* controls_;
  std::function<void(const std::string&)> run_;
  std::vector<windows::PickerRow> rows_;
  std::string result_;
  QCheckBox* visibleOnly_ = nullptr;
  QRadioButton* byTitle_ = nullptr;
  QRadioButton* byClass_ = nullptr;
  QRadioButton* byBoth_ = nullptr;
  QCheckBox* invisibleToo_ = nullptr;
  QRadioButton* objectMode_ = nullptr;
  QRadioButton* menuMode_ = nullptr;
  QComboBox* operation_ = nullptr;
  QLineEdit* value_ = nullptr;
  QTreeWidget* windowList_ = nullptr;
  QTreeWidget* itemList_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* test_ = nullptr;
  QPushButton* ok_ = nullptr;
};

class ButtonPickerDialog : public QDialog {
 public:
  ButtonPickerDialog(platform::Windows* windows, platform::Controls* controls, QWidget* parent = nullptr);

  std::string Spec() const;
  const std::string& Result() const { return result_; }

  void Refresh();
  void SelectWindow(int row);
  void SelectButton(int row);
  void Pick();

  QRadioButton* AnyWindow() const { return any_; }
  QRadioButton* ByTitle() const { return byTitle_; }
  QRadioButton* ByClass() const { return byClass_; }
  QRadioButton* ByTitleAndClass() const { return byBoth_; }
  QTreeWidget* WindowList() const { return windowList_; }
  QTreeWidget* ButtonList() const { return buttonList_; }
  QLabel* Status() const { return status_; }

 private:
  void FillButtons();
  const windows::PickerRow* CurrentWindow() const;

  platform::Windows* windows_;
  platform::Controls* controls_;
  std::vector<windows::PickerRow> rows_;
  std::vector<std::string> buttons_;  // CP932 captions of the chosen window's buttons
  std::string result_;
  QRadioButton* any_ = nullptr;
  QRadioButton* byTitle_ = nullptr;
  QRadioButton* byClass_ = nullptr;
  QRadioButton* byBoth_ = nullptr;
  QTreeWidget* windowList_ = nullptr;
  QTreeWidget* buttonList_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace kx::shell
