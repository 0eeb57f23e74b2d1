// The definition dialog ("定　義") and the jump dialog ("ｼﾞｬﾝﾌﾟ"): their
// parameters as forms, and the dialogs that edit them.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace kx::shell {

// --- "定　義" ----------------------------------------------------------------

struct DefineForm {
  bool fromFile = false;
  std::string name;   // "$name$" (CP932)
  std::string value;  // as typed: "," stays ","
  std::string file;
};
DefineForm ParseDefine(const std::string& param);
// The parameter, or "" with `message` set when the form is refused.
std::string ComposeDefine(const DefineForm& f, std::string& message);

class DefineDialog : public QDialog {
  Q_OBJECT
 public:
  DefineDialog(const std::string& param, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  // OK: false (with the message shown) when the form is refused.
  bool Confirm();
  std::function<void(const std::string&)> message;

  QRadioButton* OneVariable() const { return one_; }
  QRadioButton* FromFile() const { return file_; }
  QLineEdit* NameBox() const { return name_; }
  QLineEdit* ValueBox() const { return value_; }
  QLineEdit* FileBox() const { return path_; }

 private:
  std::string result_;
  QRadioButton* one_ = nullptr;
  QRadioButton* file_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLineEdit* path_ = nullptr;
};

// --- "ｼﾞｬﾝﾌﾟ" -----------------------------------------------------------------

struct JumpForm {
  enum class Kind { Line, Label, Stop, EndOfFile } kind = Kind::Line;
  int list = 1;  // 1 Begin, 2 Repeat, 3 End
  int line = 1;
  std::string label;
  enum class Repetition { Current, Relative, Absolute } repetition = Repetition::Current;
  int repetitionValue = 1;  // Relative: signed; Absolute: 1-based
};
JumpForm ParseJump(const std::string& param);
std::string ComposeJump(const JumpForm& f);

class JumpDialog : public QDialog {
  Q_OBJECT
 public:
  JumpDialog(const std::string& param, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  void Confirm();

  QRadioButton* ToLine() const { return toLine_; }
  QRadioButton* ToLabel() const { return toLabel_; }
  QRadioButton* Stop() const { return stop_; }
  QRadioButton* EndOfFile() const { return end_; }
  QComboBox* ListBox() const { return list_; }
  QSpinBox* LineBox() const { return line_; }
  QLineEdit* LabelBox() const { return label_; }
  QComboBox* RepetitionBox() const { return repetition_; }
  QSpinBox* RepetitionValue() const { return repetitionValue_; }

 private:
  void UpdateEnabled();
  std::string result_;
  QRadioButton* toLine_ = nullptr;
  QRadioButton* toLabel_ = nullptr;
  QRadioButton* stop_ = nullptr;
  QRadioButton* end_ = nullptr;
  QComboBox* list_ = nullptr;
  QSpinBox* line_ = nullptr;
  QLineEdit* label_ = nullptr;
  QComboBox* repetition_ = nullptr;
  QSpinBox* repetitionValue_ = nullptr;
};

}  // namespace kx::shell
