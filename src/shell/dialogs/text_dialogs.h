// The dialogs of the text and number steps: text processing ("Ｔ処理"),
// functions ("関　数"), random numbers ("乱　数"), serial numbers ("連　番",
// "変　数") and date formats ("日　時"). Their parameters as forms, and the
// dialogs that edit them.
#pragma once

#include <string>

#include "shell/dialogs/data_dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kx::shell {

// Where a serial number or a date goes: typed or pasted at the cursor, the
// clipboard ("!CLIP!"), or a variable.
enum class Output { Cursor, Clipboard, Variable };

// --- "ﾃｷｽﾄ処理ｵﾌﾟｼｮﾝ" ----------------------------------------------------------

struct TextProcessForm {
  enum class Operation { Quote, Enclose, Reflow } operation = Operation::Quote;
  std::string quoteMark;
  std::string left, right;
  int width = 68;
  bool join = true;            // "改行ｺｰﾄﾞを連結(&E)"
  bool keepParagraphs = true;  // "空白行による改行は連結しない(&F)"
  bool useNoJoinBefore = false;
  std::string noJoinBefore;  // a break followed by one of these stays
  bool useNoJoinAfter = false;
  std::string noJoinAfter;  // a break preceded by one of these stays
  bool usePrefix = false;
  std::string prefix;
  bool keyMethod = false;  // "KEY", else "API"
};
// The dialog's defaults: quote mark "> ", marks "「" "」", width 68, the two
// character sets and the prefix filled in but not ticked.
TextProcessForm TextProcessDefaults();
// The defaults, overlaid with what the parameter holds.
TextProcessForm ParseTextProcess(const std::string& param);
std::string ComposeTextProcess(const TextProcessForm& f);

class TextProcessDialog : public DataDialog {
  Q_OBJECT
 public:
  TextProcessDialog(const std::string& param, QWidget* parent = nullptr);

  QRadioButton* QuoteButton() const { return quote_; }
  QRadioButton* EncloseButton() const { return enclose_; }
  QRadioButton* ReflowButton() const { return reflow_; }
  QLineEdit* QuoteMarkBox() const { return quoteMark_; }
  QLineEdit* LeftBox() const { return left_; }
  QLineEdit* RightBox() const { return right_; }
  QSpinBox* WidthBox() const { return width_; }
  QCheckBox* JoinBox() const { return join_; }
  QCheckBox* KeepParagraphsBox() const { return keepParagraphs_; }
  QCheckBox* NoJoinBeforeBox() const { return useNoJoinBefore_; }
  QLineEdit* NoJoinBeforeText() const { return noJoinBefore_; }
  QCheckBox* NoJoinAfterBox() const { return useNoJoinAfter_; }
  QLineEdit* NoJoinAfterText() const { return noJoinAfter_; }
  QCheckBox* PrefixBox() const { return usePrefix_; }
  QLineEdit* PrefixText() const { return prefix_; }
  QRadioButton* ApiButton() const { return api_; }
  QRadioButton* KeyButton() const { return key_; }

 protected:
  std::string Compose(std::string& msg) const override;
  void Sync() override;

 private:
  QRadioButton* quote_ = nullptr;
  QRadioButton* enclose_ = nullptr;
  QRadioButton* reflow_ = nullptr;
  QLineEdit* quoteMark_ = nullptr;
  QLineEdit* left_ = nullptr;
  QLineEdit* right_ = nullptr;
  QSpinBox* width_ = nullptr;
  QCheckBox* join_ = nullptr;
  QCheckBox* keepParagraphs_ = nullptr;
  QCheckBox* useNoJoinBefore_ = nullptr;
  QLineEdit* noJoinBefore_ = nullptr;
  QCheckBox* useNoJoinAfter_ = nullptr;
  QLineEdit* noJoinAfter_ = nullptr;
  QCheckBox* usePrefix_ = nullptr;
  QLineEdit* prefix_ = nullptr;
  QRadioButton* api_ = nullptr;
  QRadioButton* key_ = nullptr;
};

// --- "関数ｵﾌﾟｼｮﾝの指定" ---------------------------------------------------------

struct FunctionForm {
  std::string expression;
  std::string destination;  // as typed; stored with "$" around unless "!CLIP!"
};
// The expression is everything before the last ";".
FunctionForm ParseFunction(const std::string& param);
std::string ComposeFunction(const FunctionForm& f);

class FunctionDialog : public DataDialog {
  Q_OBJECT
 public:
  FunctionDialog(const std::string& param, QWidget* parent = nullptr);

  // The expression box holds at most this many characters.
  static constexpr int kMaxExpression = 190;

  QLineEdit* ExpressionBox() const { return expression_; }
  QLineEdit* DestinationBox() const { return destination_; }
  // The quick-input menu: each item inserts its template at the caret.
  QMenu* QuickMenu() const { return quick_; }

 protected:
  std::string Compose(std::string& msg) const override;
  bool Complete() const override;

 private:
  QLineEdit* expression_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QMenu* quick_ = nullptr;
};

// --- "乱数ｵﾌﾟｼｮﾝ" ----------------------------------------------------------------

struct RandomForm {
  int minimum = 0, maximum = 100;  // each within ±999 999 999
  enum class Mode { Paste, SendKeys, Clipboard } mode = Mode::Paste;
};
RandomForm ParseRandom(const std::string& param);
std::string ComposeRandom(const RandomForm& f, std::string& message);

class RandomDialog : public DataDialog {
  Q_OBJECT
 public:
  RandomDialog(const std::string& param, QWidget* parent = nullptr);

  QSpinBox* MinimumBox() const { return minimum_; }
  QSpinBox* MaximumBox() const { return maximum_; }
  QRadioButton* PasteButton() const { return paste_; }
  QRadioButton* SendKeysButton() const { return sendKeys_; }
  QRadioButton* ClipboardButton() const { return clipboard_; }

 protected:
  std::string Compose(std::string& msg) const override;

 private:
  QSpinBox* minimum_ = nullptr;
  QSpinBox* maximum_ = nullptr;
  QRadioButton* paste_ = nullptr;
  QRadioButton* sendKeys_ = nullptr;
  QRadioButton* clipboard_ = nullptr;
};

// --- "連番の設定" ------------------------------------------------------------------

struct SerialForm {
  int start = 1;  // written in hexadecimal when the step is 16
  int digits = 1;
  int step = 1;
  bool down = false;
  Output output = Output::Cursor;  // Cursor: typed at the cursor
  std::string variable;            // as typed
};
SerialForm ParseSerial(const std::string& param);
std::string ComposeSerial(const SerialForm& f, std::string& message);

class SerialNumberDialog : public DataDialog {
  Q_OBJECT
 public:
  SerialNumberDialog(const std::string& param, QWidget* parent = nullptr);

  // Shows the start in hexadecimal while the step is 16.
  QSpinBox* StartBox() const { return start_; }
  QSpinBox* DigitsBox() const { return digits_; }
  QSpinBox* StepBox() const { return step_; }
  QRadioButton* UpButton() const { return up_; }
  QRadioButton* DownButton() const { return down_; }
  QRadioButton* CursorButton() const { return cursor_; }
  QRadioButton* ClipboardButton() const { return clipboard_; }
  QRadioButton* VariableButton() const { return variable_; }
  QLineEdit* VariableBox() const { return variableName_; }

 protected:
  std::string Compose(std::string& msg) const override;
  bool Complete() const override;
  void Sync() override;

 private:
  QSpinBox* start_ = nullptr;
  QSpinBox* digits_ = nullptr;
  QSpinBox* step_ = nullptr;
  QRadioButton* up_ = nullptr;
  QRadioButton* down_ = nullptr;
  QRadioButton* cursor_ = nullptr;
  QRadioButton* clipboard_ = nullptr;
  QRadioButton* variable_ = nullptr;
  QLineEdit* variableName_ = nullptr;
};

// --- "日時ｵﾌﾟｼｮﾝの指定" ---------------------------------------------------------

struct DateFormatForm {
  std::string format;  // "," as typed
  int minutes = 0;
  Output output = Output::Cursor;  // Cursor: pasted into the active window
  std::string variable;            // as typed
  bool hasBase = false;
  std::string base;
};
// An empty format reads as "yy/mm/dd", the format the step uses for it.
DateFormatForm ParseDateFormat(const std::string& param);
std::string ComposeDateFormat(const DateFormatForm& f, std::string& message);

class DateFormatDialog : public DataDialog {
  Q_OBJECT
 public:
  DateFormatDialog(const std::string& param, QWidget* parent = nullptr);

  QComboBox* FormatBox() const { return format_; }  // editable, with the preset formats
  QLabel* Preview() const { return preview_; }      // the format applied to now
  QSpinBox* MinutesBox() const { return minutes_; }
  QRadioButton* PasteButton() const { return paste_; }
  QRadioButton* ClipboardButton() const { return clipboard_; }
  QRadioButton* VariableButton() const { return variable_; }
  QLineEdit* VariableBox() const { return variableName_; }
  QCheckBox* BaseBox() const { return hasBase_; }
  QLineEdit* BaseText() const { return base_; }

 protected:
  std::string Compose(std::string& msg) const override;
  bool Complete() const override;
  void Sync() override;

 private:
  DateFormatForm Form() const;
  QComboBox* format_ = nullptr;
  QLabel* preview_ = nullptr;
  QSpinBox* minutes_ = nullptr;
  QRadioButton* paste_ = nullptr;
  QRadioButton* clipboard_ = nullptr;
  QRadioButton* variable_ = nullptr;
  QLineEdit* variableName_ = nullptr;
  QCheckBox* hasBase_ = nullptr;
  QLineEdit* base_ = nullptr;
};

}  // namespace kx::shell
