// The window list ("ｳｨﾝﾄﾞｳ一覧", the window class "TfrmTitle"): the desktop's
// top-level windows, from which a window spec is composed for "ｱｸﾃｨﾌﾞ",
// "閉じる", the window conditions, or a position and size for "調　整".
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "windows/window_commands.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kx::shell {

class WindowListDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { Spec, SpecWithPlacement, Adjust };
  WindowListDialog(platform::Windows* windows, Mode mode, QWidget* parent = nullptr);

  // The composed text (CP932), after "絶対指定", "あいまい指定" or "設定する".
  const std::string& Result() const { return result_; }

  void Refresh();
  void SelectRow(int row);
  // "絶対指定" (exact) and "あいまい指定" (partial; "設定する" for "調　整").
  void PickExact();
  void PickPartial();

  QCheckBox* VisibleOnly() const { return visibleOnly_; }
  QRadioButton* ByTitle() const { return byTitle_; }
  QRadioButton* ByClass() const { return byClass_; }
  QRadioButton* ByTitleAndClass() const { return byBoth_; }
  QCheckBox* WithPlacement() const { return withPlacement_; }
  QCheckBox* WithTitle() const { return withTitle_; }
  QTreeWidget* List() const { return list_; }
  const std::vector<windows::PickerRow>& Rows() const { return rows_; }

 private:
  const windows::PickerRow* Current() const;
  windows::PickBy By() const;

  platform::Windows* windows_;
  Mode mode_;
  std::vector<windows::PickerRow> rows_;
  std::string result_;
  QTreeWidget* list_ = nullptr;
  QCheckBox* visibleOnly_ = nullptr;
  QRadioButton* byTitle_ = nullptr;
  QRadioButton* byClass_ = nullptr;
  QRadioButton* byBoth_ = nullptr;
  QCheckBox* withPlacement_ = nullptr;
  QCheckBox* withTitle_ = nullptr;
  QPushButton* exact_ = nullptr;
  QPushButton* partial_ = nullptr;
};

}  // namespace kx::shell
