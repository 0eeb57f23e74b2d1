// "ｷｬﾌﾟﾁｬｵﾌﾟｼｮﾝ": composes the capture step's parameter (CP932).
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kx::platform {
class Screen;
class Windows;
}  // namespace kx::platform

namespace kx::shell {

class CaptureDialog : public QDialog {
 public:
  // `screen` and `windows` (the program's own windows are put aside while
  // the range is picked) may be null.
  CaptureDialog(const std::string& param, platform::Screen* screen, platform::Windows* windows = nullptr,
                QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  // The parameter of the current choices; false (message set) when the
  // range is not "end > start".
  bool Compose(std::string& param, std::string& message) const;
  // OK: false when refused (the message shown).
  bool Confirm();
  // Runs the overlay and takes the rectangle into the four boxes.
  void PickRange();

  QRadioButton* Desktop() const { return desktop_; }
  QRadioButton* ActiveWindow() const { return active_; }
  QRadioButton* Range() const { return range_; }
  QSpinBox* X1() const { return x1_; }
  QSpinBox* Y1() const { return y1_; }
  QSpinBox* X2() const { return x2_; }
  QSpinBox* Y2() const { return y2_; }
  QPushButton* PickButton() const { return pick_; }
  QRadioButton* CursorOn() const { return cursorOn_; }
  QRadioButton* CursorOff() const { return cursorOff_; }
  QRadioButton* Clipboard() const { return clipboard_; }
  QRadioButton* ToFile() const { return toFile_; }
  QLineEdit* PathBox() const { return path_; }
  QCheckBox* TimeName() const { return timeName_; }
  QComboBox* Depth() const { return depth_; }
  QSpinBox* Quality() const { return quality_; }
  QPushButton* OkButton() const { return ok_; }
  // Shows a refusal; a message box when not set.
  std::function<void(const std::string&)> message;

 private:
  void Update();

  platform::Screen* screen_;
  platform::Windows* windows_;
  QRadioButton* desktop_;
  QRadioButton* active_;
  QRadioButton* range_;
  QSpinBox* x1_;
  QSpinBox* y1_;
  QSpinBox* x2_;
  QSpinBox* y2_;
  QPushButton* pick_;
  QRadioButton* cursorOn_;
  QRadioButton* cursorOff_;
  QRadioButton* clipboard_;
  QRadioButton* toFile_;
  QLineEdit* path_;
  QPushButton* browse_;
  QCheckBox* timeName_;
  QComboBox* depth_;
  QSpinBox* quality_;
  QPushButton* ok_;
  std::string result_;
};

}  // namespace kx::shell
