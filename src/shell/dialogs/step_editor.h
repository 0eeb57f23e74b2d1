// The step editor ("項目の編集"): edits one step of the active list field by
// field, moves to the previous or next step of the same list, and hands the
// edited list back on OK. It works on a copy of the list; the main list is
// replaced only on OK.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/dialogs/assistant.h"
#include "shell/step_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kx::shell {

struct StepEditorContext {
  std::vector<std::string> list;  // the active list (copied: the working copy)
  document::ListKind kind = document::ListKind::Begin;
  int index = 0;  // the edited line
  // Whether a command's insert item is shown ("Interface.ini" may hide some).
  std::function<bool(const document::CommandInfo&)> itemVisible;
  // Previous/next move the main list's selection to this line.
  std::function<void(int)> selectInMain;
  const AssistantRegistry* assistants = nullptr;
  AssistantContext assistant;  // windows and the like for the option dialogs
  // A message box (CP932 text); tests replace it.
  std::function<void(const std::string&)> message;
};

class StepEditor : public QDialog {
  Q_OBJECT
 public:
  StepEditor(StepEditorContext context, QWidget* parent = nullptr);

  // After OK: the list with the edits and the line edited last.
  const std::vector<std::string>& WorkingCopy() const { return list_; }
  int EditedIndex() const { return index_; }
  // The comment of the edited line, trimmed (the tab's hint after OK).
  std::string EditedComment() const;

  // Previous / next ("前の項目に移動", "次の項目に移動").
  void MovePrevious();
  void MoveNext();
  // The OK button: false when the step could not be committed (the dialog
  // then stays open).
  bool Confirm();

  // The controls, for the window's tests.
  QSpinBox* WaitBox() const { return wait_; }
  QSpinBox* XBox() const { return x_; }
  QSpinBox* YBox() const { return y_; }
  QComboBox* CommandBox() const { return command_; }
  QLineEdit* ParamBox() const { return param_; }
  QLabel* Guidance() const { return guidance_; }
  QToolButton* AssistantButton() const { return assistantButton_; }
  QCheckBox* RepeatKeysBox() const { return repeatKeys_; }
  QSpinBox* StepXBox() const { return stepX_; }
  QSpinBox* StepYBox() const { return stepY_; }
  QLineEdit* CommentBox() const { return comment_; }
  QCheckBox* ConditionOn() const { return condOn_; }
  QComboBox* ConditionBox() const { return condition_; }
  QLabel* ConditionLabel() const { return condLabel_; }
  QLineEdit* ConditionParamBox() const { return condParam_; }
  QToolButton* ConditionAssistant() const { return condAssistant_; }
  QSpinBox* MaxWaitBox() const { return maxWait_; }
  QLabel* CommentedOutLabel() const { return commentedOut_; }
  QCheckBox* MeasureBox() const { return measure_; }
  QLineEdit* MeasurePointBox() const { return measurePoint_; }
  QPushButton* KeyButton(const QString& caption) const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildLayout();
  void Load(int index);
  StepForm Collect() const;
  bool Commit();
  void ApplyCommandLayout();
  // The parameter, whether or not its box is in use.
  QString ParamText() const;
  void SetParamText(const QString& t);
  void ApplyConditionState();
  void UpdateMaxWaitColour();
  void RunAssistant();
  // True when an option dialog's text fits the 200-byte box; else says so.
  bool FitsTheBox(const std::string& text);
  void RunConditionAssistant();
  void ShowOtherKeysMenu();
  void InsertToken(const QString& token);
  void SetCommandBoxTag(const std::string& tag6);
  std::string CurrentTag() const;
  char CurrentCode() const;
  void Message(const std::string& cp932);

  StepEditorContext ctx_;
  std::vector<std::string> list_;
  int index_ = 0;
  std::string loadedTag_;  // the tag of the line, kept when the box does not offer it

  QSpinBox* wait_ = nullptr;
  QSpinBox* x_ = nullptr;
  QSpinBox* y_ = nullptr;
  QComboBox* command_ = nullptr;
  QLabel* guidance_ = nullptr;
  QLineEdit* param_ = nullptr;
  QString paramHeld_;  // the parameter while the box is disabled (it shows "この欄は使用しません。")
  QToolButton* assistantButton_ = nullptr;
  QWidget* keyButtons_ = nullptr;
  QCheckBox* repeatKeys_ = nullptr;
  QSpinBox* stepX_ = nullptr;
  QSpinBox* stepY_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QCheckBox* condOn_ = nullptr;
  QComboBox* condition_ = nullptr;
  QLabel* condLabel_ = nullptr;
  QLineEdit* condParam_ = nullptr;
  QToolButton* condAssistant_ = nullptr;
  QSpinBox* maxWait_ = nullptr;
  QLabel* commentedOut_ = nullptr;
  QCheckBox* measure_ = nullptr;
  QLineEdit* measurePoint_ = nullptr;
  bool commentedOutShown_ = false;
  bool loading_ = false;
};

// The editor's position of last time (registry "frmEdit"), kept inside the
// work area of the screen it is shown on.
QPoint KeepInsideWorkArea(const QRect& frame, const QRect& workArea);

}  // namespace kx::shell
