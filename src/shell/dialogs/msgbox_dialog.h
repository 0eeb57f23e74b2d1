// The option dialog of "MsgBox" ("MsgBoxｵﾌﾟｼｮﾝ"): the message, the buttons,
// what [中止] does, the auto-close, the place, the title and the colours.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace kx::shell {

struct MsgBoxForm {
  std::string message;  // "," as typed
  int buttons = 0;      // 0 both, 1 [OK] only, 2 [中止] only
  int action = 0;       // 0 stop, 1 the End list, 2 quit the program
  bool autoClose = false;
  int seconds = 3;  // 3-9999
  bool placed = false;
  int x = 0, y = 0;  // 0-9999
  std::string title;
  std::string windowColour, textColour;  // colour texts, "" for the default
};
// Reads a parameter split at "," without expansion.
MsgBoxForm ParseMsgBox(const std::string& param);
// The parameter; "" with `message` set (the texts to show) when a text is
// too long.
std::string ComposeMsgBox(const MsgBoxForm& f, std::string& message);

class MsgBoxDialog : public QDialog {
  Q_OBJECT
 public:
  MsgBoxDialog(const std::string& param, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  bool Confirm();
  std::function<void(const std::string&)> message;
  // The colour chooser (tests replace it): 0xRRGGBB, or -1 when cancelled.
  std::function<long(long current)> chooseColour;

  QLineEdit* MessageBox() const { return message_; }
  QRadioButton* Both() const { return both_; }
  QRadioButton* OkOnly() const { return okOnly_; }
  QRadioButton* AbortOnly() const { return abortOnly_; }
  QRadioButton* Stop() const { return stop_; }
  QRadioButton* EndList() const { return endList_; }
  QRadioButton* Quit() const { return quit_; }
  QCheckBox* AutoClose() const { return autoClose_; }
  QSpinBox* Seconds() const { return seconds_; }
  QCheckBox* Placed() const { return placed_; }
  QSpinBox* XBox() const { return x_; }
  QSpinBox* YBox() const { return y_; }
  QLineEdit* TitleBox() const { return title_; }
  QLineEdit* WindowColourBox() const { return windowColour_; }
  QLineEdit* TextColourBox() const { return textColour_; }
  // The colour buttons.
  void PickWindowColour();
  void PickTextColour();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateEnabled();
  void Pick(QLineEdit* box);
  void Say(const std::string& cp932);

  std::string result_;
  QLineEdit* message_ = nullptr;
  QRadioButton* both_ = nullptr;
  QRadioButton* okOnly_ = nullptr;
  QRadioButton* abortOnly_ = nullptr;
  QRadioButton* stop_ = nullptr;
  QRadioButton* endList_ = nullptr;
  QRadioButton* quit_ = nullptr;
  QWidget* actionGroup_ = nullptr;
  QCheckBox* autoClose_ = nullptr;
  QSpinBox* seconds_ = nullptr;
  QCheckBox* placed_ = nullptr;
  QSpinBox* x_ = nullptr;
  QSpinBox* y_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* windowColour_ = nullptr;
  QLineEdit* textColour_ = nullptr;
};

}  // namespace kx::shell
