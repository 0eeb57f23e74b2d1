// Pieces the picture and colour dialogs share: the mouse actions they
// offer, the jump target controls, a picture that reports clicks on its
// pixels, and the folder shortening of picture paths.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <functional>
#include <string>

namespace kx::platform {
class System;
}

namespace kx::shell {

// The mouse tags a found picture or colour can be acted on with, then the
// jump and the nothing items (UTF-8).
inline constexpr const char* kPictureMouseTags[] = {
    "左ｸﾘｯｸ", "右ｸﾘｯｸ", "Ｗｸﾘｯｸ", "RWｸﾘｯｸ", "ﾄﾞﾗｯｸﾞ", "ﾄﾞﾛｯﾌﾟ", "右Drag", "右Drop", "ﾉﾝｸﾘｯｸ", "S+ｸﾘｯｸ", "S+Drag",
    "S+Drop", "S+ﾉﾝｸﾘ", "C+ｸﾘｯｸ", "C+Drag", "C+Drop", "C+ﾉﾝｸﾘ", "中ｸﾘｯｸ", "MWｸﾘｯｸ", "中Drag", "中Drop"};
inline constexpr const char* kJumpItem = "指定行にｼﾞｬﾝﾌﾟ";
inline constexpr const char* kNothingItem = "何もしない";
// The jump's list choices: Begin, Repeat, End and a label.
inline constexpr const char* kJumpLists[] = {"最初の処理", "繰り返し処理", "最後の処理", "ﾗﾍﾞﾙ指定"};

// A jump target: the list, the line (1..9999) or the label name.
struct JumpControls {
  QComboBox* list = nullptr;
  QSpinBox* line = nullptr;
  QLineEdit* label = nullptr;
  QLabel* labelCaption = nullptr;

  void Build(QWidget* parent);
  // Shows the line or the label box by the list; all hidden when not
  // `active`.
  void Update(bool active);
  // 1, 2, 3 or 4 (label).
  int ListNumber() const { return list->currentIndex() + 1; }
  bool IsLabel() const { return list->currentIndex() == 3; }
  // The line or the label as text (CP932), a "," of the label written
  // "!COMMA!".
  std::string Target() const;
  // Shows a stored label (CP932, "!COMMA!" back to ",").
  void SetLabel(const std::string& field);
};

// A picture that reports which of its pixels was clicked.
class ClickablePicture : public QLabel {
 public:
  explicit ClickablePicture(QWidget* parent = nullptr) : QLabel(parent) {}
  std::function<void(int x, int y)> onClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

// Selects the item `text`, added at the end when `box` does not offer it: a
// tag of an existing step that the list leaves out is kept.
void SelectOrAdd(QComboBox* box, const QString& text);

// Replaces the application-data folder by "!APPDATA!" and then the common
// documents folder by "!PUBDOC!": every occurrence that is the whole folder
// (it ends the path or a "/" follows), letter case counting.
std::string ShortenPicturePath(const std::string& cp932, platform::System* system);
// The reverse, for reading the file.
std::string ExpandPicturePath(const std::string& cp932, platform::System* system);

}  // namespace kx::shell
