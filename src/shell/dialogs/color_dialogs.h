// The colour dialogs: the colour search's form and its occurrence option,
// the colour get's form, and the colour picker of the colour conditions.
// The eyedropper and the magnifier read the screen through the platform.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/image.h"
#include "shell/dialogs/assistant.h"
#include "shell/dialogs/vision_widgets.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kx::shell {

// Pressed, it follows the pointer (`onTrack`, every 100 ms and on every
// move) until released (`onPick` at the release point), with a cross-hair
// pointer meanwhile.
class Eyedropper : public QLabel {
 public:
  explicit Eyedropper(QWidget* parent = nullptr);
  std::function<void(int x, int y)> onTrack;
  std::function<void(int x, int y)> onPick;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QTimer timer_;
  bool held_ = false;
};

// The 40 x 40 pixels around a screen point, four times enlarged. A click
// on it names the screen pixel under the click.
class Magnifier : public ClickablePicture {
 public:
  Magnifier(platform::Screen* screen, QWidget* parent = nullptr);
  // Shows the pixels around (x, y).
  void Track(int x, int y);
  // The screen point and colour text of the magnifier's pixel (px, py);
  // false when nothing is shown.
  bool PointAt(int px, int py, int& x, int& y, std::string& color) const;
  std::function<void(int x, int y, const std::string& color)> onPick;

 private:
  platform::Screen* screen_;
  platform::BgrImage pixels_;
  int lastX_ = 0, lastY_ = 0;
};

// "高度な指定": which of the matching pixels the colour search takes.
class ColorTargetDialog : public QDialog {
 public:
  ColorTargetDialog(int occurrence, QWidget* parent = nullptr);
  QSpinBox* Occurrence() const { return number_; }

 private:
  QSpinBox* number_;
};

// The colour text of a screen pixel; "" outside the screen.
std::string ScreenColorText(platform::Screen* screen, int x, int y);

// "ｶﾗｰｻｰﾁｵﾌﾟｼｮﾝの設定".
class ColorSearchDialog : public QDialog {
 public:
  ColorSearchDialog(const std::string& param, const AssistantContext& ctx, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  std::string Compose() const;
  // The range button: the overlay, then the edits and the enlarged view.
  void PickRange();
  // A click on the enlarged view's pixel (px, py).
  void PickInView(int px, int py);
  // Sets the colour (text and panel) and enables OK.
  void SetColor(const std::string& colorText);

  QLineEdit* Left() const { return edits_[0]; }
  QLineEdit* Top() const { return edits_[1]; }
  QLineEdit* Right() const { return edits_[2]; }
  QLineEdit* Bottom() const { return edits_[3]; }
  QPushButton* RangeButton() const { return range_; }
  ClickablePicture* View() const { return view_; }
  QLabel* ColorPanel() const { return panel_; }
  QComboBox* Found() const { return found_; }
  const JumpControls& FoundJump() const { return foundJump_; }
  QComboBox* Miss() const { return miss_; }
  const JumpControls& MissJump() const { return missJump_; }
  int Occurrence() const { return occurrence_; }
  void SetOccurrence(int n) { occurrence_ = n; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void ShowView(const platform::BgrImage& region);
  void Update();

  AssistantContext ctx_;
  QLineEdit* edits_[4];
  QPushButton* range_;
  QLabel* hint_;
  ClickablePicture* view_;
  platform::BgrImage region_;
  QLabel* panel_;
  std::string color_;
  QComboBox* found_;
  JumpControls foundJump_;
  QComboBox* miss_;
  JumpControls missJump_;
  int occurrence_ = 1;
  QPushButton* ok_;
  std::string result_;
};

// "「指定座標のRGB値を取得」の設定".
class ColorGetDialog : public QDialog {
 public:
  ColorGetDialog(const std::string& param, const AssistantContext& ctx, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  bool Confirm();

  QSpinBox* X() const { return x_; }
  QSpinBox* Y() const { return y_; }
  QLineEdit* Destination() const { return dest_; }
  Eyedropper* Dropper() const { return dropper_; }
  Magnifier* Lens() const { return lens_; }
  QLabel* ColorLabel() const { return color_; }
  QPushButton* OkButton() const { return ok_; }
  std::function<void(const std::string&)> message;

 private:
  void Take(int x, int y, const std::string& color);

  AssistantContext ctx_;
  QSpinBox* x_;
  QSpinBox* y_;
  QLineEdit* dest_;
  Eyedropper* dropper_;
  Magnifier* lens_;
  QLabel* color_;
  QPushButton* ok_;
  std::string result_;
};

// "ｶﾗｰﾋﾟｯｶｰ": the colour condition's parameter.
class ColorPickerDialog : public QDialog {
 public:
  ColorPickerDialog(const std::string& param, const AssistantContext& ctx, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  std::string Compose() const;

  QLabel* Point() const { return point_; }
  QLineEdit* ColorBox() const { return color_; }
  QCheckBox* WithPoint() const { return withPoint_; }
  Eyedropper* Dropper() const { return dropper_; }
  Magnifier* Lens() const { return lens_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void Take(int x, int y, const std::string& color);

  AssistantContext ctx_;
  QLabel* point_;
  QLineEdit* color_;
  QCheckBox* withPoint_;
  Eyedropper* dropper_;
  Magnifier* lens_;
  QPushButton* ok_;
  std::string result_;
};

}  // namespace kx::shell
