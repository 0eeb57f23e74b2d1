// The image recognition dialogs: the step's form (all eleven fields), the
// condition's compact form (five fields, codes "!" and "#") and the window
// picker they share.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "shell/dialogs/assistant.h"
#include "shell/dialogs/vision_widgets.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTreeWidget;

namespace kx::shell {

// "ｳｨﾝﾄﾞｳ一覧": the visible, responding, titled top-level windows that are
// not the program's own. Result: "T," + title, "C," + class or "TC," +
// title + ";" + class, a "," of the title written as "!COMMA!" (CP932).
class WindowPickerDialog : public QDialog {
 public:
  WindowPickerDialog(platform::Windows* windows, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QTreeWidget* List() const { return list_; }
  QRadioButton* ByTitle() const { return byTitle_; }
  QRadioButton* ByClass() const { return byClass_; }
  QRadioButton* ByBoth() const { return byBoth_; }
  // The chosen row's text; false when no row is chosen.
  bool Confirm();

 private:
  QTreeWidget* list_;
  QRadioButton* byTitle_;
  QRadioButton* byClass_;
  QRadioButton* byBoth_;
  std::string result_;
};

// "画認識" (11 fields) or, with `condition`, the image condition (5 fields).
class ImageSearchDialog : public QDialog {
 public:
  ImageSearchDialog(const std::string& param, bool condition, const AssistantContext& ctx, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  // The parameter of the controls; with `checks`, false and the message
  // when the form is refused.
  bool Compose(std::string& param, std::string& message, bool checks = true) const;
  bool Confirm();
  // The new-image button: the overlay, a new template file in the image
  // folder.
  void NewImage();
  // The test button: the search on the real screen and its report.
  void RunTest();
  // Picks the window with the window picker.
  void PickWindow();

  QLineEdit* FileBox() const { return file_; }
  ClickablePicture* Preview() const { return preview_; }
  QRadioButton* WholeScreen() const { return wholeScreen_; }
  QRadioButton* InWindow() const { return inWindow_; }
  QLineEdit* WindowBox() const { return window_; }
  QComboBox* Found() const { return found_; }
  QSpinBox* OffsetX() const { return offsetX_; }
  QSpinBox* OffsetY() const { return offsetY_; }
  const JumpControls& FoundJump() const { return foundJump_; }
  QComboBox* Miss() const { return miss_; }
  const JumpControls& MissJump() const { return missJump_; }
  QComboBox* Method() const { return method_; }
  QSlider* Level() const { return level_; }
  QPushButton* TestButton() const { return test_; }
  QPushButton* NewButton() const { return new_; }
  QPushButton* OkButton() const { return ok_; }
  // Shows a refusal or a test report; a message box when not set.
  std::function<void(const std::string&)> message;

 private:
  // Loads the preview; `setOffsets`: the offsets go to its centre.
  void FileChanged(bool setOffsets);
  void Update();
  void Say(const std::string& cp932);

  AssistantContext ctx_;
  bool condition_;
  QLineEdit* file_;
  ClickablePicture* preview_;
  QPushButton* new_;
  QRadioButton* wholeScreen_;
  QRadioButton* inWindow_;
  QLineEdit* window_;
  QPushButton* pickWindow_;
  QComboBox* found_ = nullptr;
  QSpinBox* offsetX_ = nullptr;
  QSpinBox* offsetY_ = nullptr;
  QWidget* offsets_ = nullptr;
  JumpControls foundJump_;
  QComboBox* miss_ = nullptr;
  JumpControls missJump_;
  QComboBox* method_;
  QSlider* level_;
  QWidget* levelRow_;
  QPushButton* test_;
  QPushButton* ok_;
  std::string result_;
};

}  // namespace kx::shell
