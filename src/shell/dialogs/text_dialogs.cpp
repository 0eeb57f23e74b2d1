#include "shell/dialogs/text_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <vector>

#include "commands/data/calc.h"
#include "shell/qt_text.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::shell {
using form::CommaRefusal;
using form::EscapeCommas;
using form::Field;
using form::Filled;
using form::UnescapeCommas;
using form::WrapDestination;

namespace {

// A whole number of the text, limited to [lo, hi]; `fallback` when the text
// is not a number.
int NumberOr(const std::string& s, int fallback, long long lo, long long hi) {
  long long v = 0;
  if (!text::ParseInt(s, v)) return fallback;
  return static_cast<int>(std::clamp(v, lo, hi));
}

// The destination of an output choice.
std::string OutputText(Output o, const std::string& variable) {
  switch (o) {
    case Output::Cursor:
      return {};
    case Output::Clipboard:
      return "!CLIP!";
    case Output::Variable:
      return WrapDestination(variable);
  }
  return {};
}

// A group of three output buttons, the last with its variable box.
QGroupBox* OutputGroup(QWidget* parent, const char* cursorCaption, QRadioButton*& cursor, QRadioButton*& clipboard,
                       QRadioButton*& variable, QLineEdit*& name) {
  auto* box = new QGroupBox(U("出力先"), parent);
  auto* grid = new QGridLayout(box);
  cursor = new QRadioButton(U(cursorCaption), box);
  clipboard = new QRadioButton(U("ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰする(&C)"), box);
  variable = new QRadioButton(U("変数に格納する(&V)"), box);
  name = new QLineEdit(box);
  name->setToolTip(U("$変数名$"));
  grid->addWidget(cursor, 0, 0, 1, 2);
  grid->addWidget(clipboard, 1, 0, 1, 2);
  grid->addWidget(variable, 2, 0);
  grid->addWidget(name, 2, 1);
  return box;
}

void SetOutput(Output o, QRadioButton* cursor, QRadioButton* clipboard, QRadioButton* variable) {
  (o == Output::Clipboard ? clipboard : o == Output::Variable ? variable : cursor)->setChecked(true);
}

Output OutputOf(const QRadioButton* clipboard, const QRadioButton* variable) {
  return clipboard->isChecked() ? Output::Clipboard : variable->isChecked() ? Output::Variable : Output::Cursor;
}

}  // namespace

// --- "ﾃｷｽﾄ処理ｵﾌﾟｼｮﾝ" ----------------------------------------------------------

TextProcessForm TextProcessDefaults() {
  TextProcessForm f;
  f.quoteMark = "> ";
  f.left = KS("「");
  f.right = KS("」");
  f.noJoinBefore = KS("([{｢・（〔［｛〈《「『【");
  f.noJoinAfter = KS(".。．");
  f.prefix = "> ";
  return f;
}

TextProcessForm ParseTextProcess(const std::string& param) {
  TextProcessForm f = TextProcessDefaults();
  if (param.empty()) return f;
  const std::vector<std::string> p = text::Split(param, ',');
  using Op = TextProcessForm::Operation;
  if (p[0] == KS("引用")) {
    f.operation = Op::Quote;
    f.quoteMark = UnescapeCommas(Field(p, 1));
  } else if (p[0] == KS("挟む")) {
    f.operation = Op::Enclose;
    f.left = UnescapeCommas(Field(p, 1));
    f.right = UnescapeCommas(Field(p, 2));
  } else if (p[0] == KS("整形")) {
    f.operation = Op::Reflow;
    // The step's own reading: below 2 is 2, not a number is 68.
    f.width = NumberOr(Field(p, 1), 68, 2, 9999);
    f.join = Field(p, 2) == "True";
    if (f.join) f.keepParagraphs = Field(p, 3) == "True";
    // An empty set or prefix was an unticked box: it keeps its default text.
    auto restore = [&p](size_t i, bool& use, std::string& s) {
      use = !Field(p, i).empty();
      if (use) s = UnescapeCommas(p[i]);
    };
    restore(4, f.useNoJoinBefore, f.noJoinBefore);
    restore(5, f.useNoJoinAfter, f.noJoinAfter);
    restore(6, f.usePrefix, f.prefix);
  }
  f.keyMethod = text::UpperCaseAscii(Field(p, 7)) == "KEY";
  return f;
}

std::string ComposeTextProcess(const TextProcessForm& f) {
  const std::string method = f.keyMethod ? "KEY," : "API,";
  switch (f.operation) {
    case TextProcessForm::Operation::Quote:
      return KS("引用") + "," + EscapeCommas(f.quoteMark) + ",,,,,," + method;
    case TextProcessForm::Operation::Enclose:
      return KS("挟む") + "," + EscapeCommas(f.left) + "," + EscapeCommas(f.right) + ",,,,," + method;
    case TextProcessForm::Operation::Reflow:
      break;
  }
  const std::string head = KS("整形") + "," + std::to_string(f.width);
  const std::string prefix = f.usePrefix ? EscapeCommas(f.prefix) : std::string();
  if (!f.join) return head + ",,,,," + prefix + "," + method;
  return head + ",True," + (f.keepParagraphs ? "True" : "False") + "," +
         (f.useNoJoinBefore ? EscapeCommas(f.noJoinBefore) : std::string()) + "," +
         (f.useNoJoinAfter ? EscapeCommas(f.noJoinAfter) : std::string()) + "," + prefix + "," + method;
}

TextProcessDialog::TextProcessDialog(const std::string& param, QWidget* parent)
    : DataDialog("frmTextOp", "ﾃｷｽﾄ処理ｵﾌﾟｼｮﾝ", parent) {
  auto* root = new QVBoxLayout(this);
  auto* ops = new QGroupBox(U("処理"), this);
  auto* grid = new QGridLayout(ops);
  quote_ = new QRadioButton(U("引用(&Q)"), ops);
  quoteMark_ = new QLineEdit(ops);
  grid->addWidget(quote_, 0, 0);
  grid->addWidget(new QLabel(U("引用符："), ops), 0, 1);
  grid->addWidget(quoteMark_, 0, 2, 1, 3);
  enclose_ = new QRadioButton(U("挟む(&B)"), ops);
  left_ = new QLineEdit(ops);
  right_ = new QLineEdit(ops);
  grid->addWidget(enclose_, 1, 0);
  grid->addWidget(new QLabel(U("左："), ops), 1, 1);
  grid->addWidget(left_, 1, 2);
  grid->addWidget(new QLabel(U("右："), ops), 1, 3);
  grid->addWidget(right_, 1, 4);
  reflow_ = new QRadioButton(U("整形(&W)"), ops);
  width_ = new QSpinBox(ops);
  width_->setRange(2, 9999);
  width_->setSuffix(U(" ﾊﾞｲﾄ"));
  grid->addWidget(reflow_, 2, 0);
  grid->addWidget(new QLabel(U("1行の幅："), ops), 2, 1);
  grid->addWidget(width_, 2, 2);
  join_ = new QCheckBox(U("改行ｺｰﾄﾞを連結(&E)"), ops);
  grid->addWidget(join_, 3, 1, 1, 4);
  keepParagraphs_ = new QCheckBox(U("空白行による改行は連結しない(&F)"), ops);
  useNoJoinBefore_ = new QCheckBox(U("行頭が次の文字なら連結しない(&H)"), ops);
  noJoinBefore_ = new QLineEdit(ops);
  useNoJoinAfter_ = new QCheckBox(U("行末が次の文字なら連結しない(&T)"), ops);
  noJoinAfter_ = new QLineEdit(ops);
  // The joining options sit indented under their box.
  grid->addWidget(keepParagraphs_, 4, 2, 1, 3);
  grid->addWidget(useNoJoinBefore_, 5, 2);
  grid->addWidget(noJoinBefore_, 5, 3, 1, 2);
  grid->addWidget(useNoJoinAfter_, 6, 2);
  grid->addWidget(noJoinAfter_, 6, 3, 1, 2);
  usePrefix_ = new QCheckBox(U("各行の先頭に付加する(&P)"), ops);
  prefix_ = new QLineEdit(ops);
  grid->addWidget(usePrefix_, 7, 1, 1, 2);
  grid->addWidget(prefix_, 7, 3, 1, 2);
  root->addWidget(ops);
  auto* methods = new QGroupBox(U("ｺﾋﾟｰと貼り付けの方法"), this);
  auto* methodRow = new QHBoxLayout(methods);
  api_ = new QRadioButton(U("&API(推奨)"), methods);
  key_ = new QRadioButton(U("&KEY"), methods);
  methodRow->addWidget(api_);
  methodRow->addWidget(key_);
  methodRow->addStretch();
  root->addWidget(methods);
  AddButtons(root);

  const TextProcessForm f = ParseTextProcess(param);
  using Op = TextProcessForm::Operation;
  (f.operation == Op::Enclose ? enclose_ : f.operation == Op::Reflow ? reflow_ : quote_)->setChecked(true);
  quoteMark_->setText(FromCp(f.quoteMark));
  left_->setText(FromCp(f.left));
  right_->setText(FromCp(f.right));
  width_->setValue(f.width);
  join_->setChecked(f.join);
  keepParagraphs_->setChecked(f.keepParagraphs);
  useNoJoinBefore_->setChecked(f.useNoJoinBefore);
  noJoinBefore_->setText(FromCp(f.noJoinBefore));
  useNoJoinAfter_->setChecked(f.useNoJoinAfter);
  noJoinAfter_->setText(FromCp(f.noJoinAfter));
  usePrefix_->setChecked(f.usePrefix);
  prefix_->setText(FromCp(f.prefix));
  (f.keyMethod ? key_ : api_)->setChecked(true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{quote_, enclose_, reflow_, join_, useNoJoinBefore_, useNoJoinAfter_, usePrefix_})
    Track(w);
  Refresh();
}

void TextProcessDialog::Sync() {
  const bool reflow = reflow_->isChecked(), join = reflow && join_->isChecked();
  quoteMark_->setEnabled(quote_->isChecked());
  left_->setEnabled(enclose_->isChecked());
  right_->setEnabled(enclose_->isChecked());
  width_->setEnabled(reflow);
  join_->setEnabled(reflow);
  keepParagraphs_->setEnabled(join);
  useNoJoinBefore_->setEnabled(join);
  noJoinBefore_->setEnabled(join && useNoJoinBefore_->isChecked());
  useNoJoinAfter_->setEnabled(join);
  noJoinAfter_->setEnabled(join && useNoJoinAfter_->isChecked());
  usePrefix_->setEnabled(reflow);
  prefix_->setEnabled(reflow && usePrefix_->isChecked());
}

std::string TextProcessDialog::Compose(std::string&) const {
  TextProcessForm f;
  using Op = TextProcessForm::Operation;
  f.operation = enclose_->isChecked() ? Op::Enclose : reflow_->isChecked() ? Op::Reflow : Op::Quote;
  f.quoteMark = ToCp(quoteMark_->text());
  f.left = ToCp(left_->text());
  f.right = ToCp(right_->text());
  f.width = width_->value();
  f.join = join_->isChecked();
  f.keepParagraphs = keepParagraphs_->isChecked();
  f.useNoJoinBefore = useNoJoinBefore_->isChecked();
  f.noJoinBefore = ToCp(noJoinBefore_->text());
  f.useNoJoinAfter = useNoJoinAfter_->isChecked();
  f.noJoinAfter = ToCp(noJoinAfter_->text());
  f.usePrefix = usePrefix_->isChecked();
  f.prefix = ToCp(prefix_->text());
  f.keyMethod = key_->isChecked();
  return ComposeTextProcess(f);
}

// --- "関数ｵﾌﾟｼｮﾝの指定" ---------------------------------------------------------

FunctionForm ParseFunction(const std::string& param) {
  FunctionForm f;
  const size_t semi = text::FindLastChar(param, ';');
  f.expression = param.substr(0, semi);
  if (semi != std::string::npos) f.destination = param.substr(semi + 1);
  return f;
}

std::string ComposeFunction(const FunctionForm& f) {
  return f.expression + ";" + WrapDestination(f.destination);
}

FunctionDialog::FunctionDialog(const std::string& param, QWidget* parent)
    : DataDialog("frmKansu", "関数ｵﾌﾟｼｮﾝの指定", parent) {
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  expression_ = new QLineEdit(this);
  expression_->setMinimumWidth(420);
  auto* quickButton = new QPushButton(U("関数の入力(&I)"), this);
  quick_ = new QMenu(quickButton);
  // The templates by kind: numbers, texts, dates. The two encoders exist
  // but are not offered.
  static const char* const kTemplates[] = {"Abs(数値)",
                                           "FloatToStr(数値)",
                                           "IntToStr(数値)",
                                           "Round(数値)",
                                           nullptr,
                                           "AnsiLowerCase('文字列')",
                                           "AnsiUpperCase('文字列')",
                                           "CompareStr('文字列', '文字列')",
                                           "Copy('文字列', 数値, 数値)",
                                           "IsAscii('文字列')",
                                           "IsIncludeZenkaku('文字列')",
                                           "IsNumeric('文字列')",
                                           "Length('文字列')",
                                           "Pos('文字列', '文字列')",
                                           "StrToInt('文字列')",
                                           "Trim('文字列')",
                                           "Line('文字列', 数値)",
                                           nullptr,
                                           "DayOfWeek(DateTime)",
                                           "FormatDateTime('文字列', DateTime)",
                                           "IncMonth(DateTime, 数値)",
                                           "IsDateTimeStr('文字列')",
                                           "IsLeapYear(数値)",
                                           "StrToDate('文字列')",
                                           "StrToDateTime('文字列')",
                                           "StrToTime('文字列')",
                                           "EncodeDate(数値, 数値, 数値)",
                                           "EncodeTime(数値, 数値, 数値, 数値)"};
  for (const char* t : kTemplates) {
    if (!t) {
      quick_->addSeparator();
      continue;
    }
    QAction* a = quick_->addAction(U(t));
    a->setVisible(!QString::fromUtf8(t).startsWith("Encode"));
    connect(a, &QAction::triggered, this, [this, t] {
      expression_->insert(U(t));
      expression_->setFocus();
    });
  }
  quickButton->setMenu(quick_);
  grid->addWidget(new QLabel(U("式："), this), 0, 0);
  grid->addWidget(expression_, 0, 1);
  grid->addWidget(quickButton, 0, 2);
  destination_ = new QLineEdit(this);
  destination_->setToolTip(U("$変数名$、またはｸﾘｯﾌﾟﾎﾞｰﾄﾞなら!CLIP!"));
  grid->addWidget(new QLabel(U("格納先："), this), 1, 0);
  grid->addWidget(destination_, 1, 1);
  root->addLayout(grid);
  AddButtons(root);

  const FunctionForm f = ParseFunction(param);
  // The limit is on typing: the expression of an existing step is kept
  // whole, however long.
  const QString expression = FromCp(f.expression);
  expression_->setMaxLength(std::max(kMaxExpression, static_cast<int>(expression.size())));
  expression_->setText(expression);
  destination_->setText(FromCp(f.destination));
  Track(expression_);
  Track(destination_);
  Refresh();
}

std::string FunctionDialog::Compose(std::string&) const {
  return ComposeFunction({ToCp(expression_->text()), ToCp(destination_->text())});
}

bool FunctionDialog::Complete() const {
  return Filled(ToCp(expression_->text())) && Filled(ToCp(destination_->text()));
}

// --- "乱数ｵﾌﾟｼｮﾝ" ----------------------------------------------------------------

namespace {
constexpr int kRandomLimit = 999999999;
}

RandomForm ParseRandom(const std::string& param) {
  RandomForm f;
  if (param.empty()) return f;
  const std::vector<std::string> p = text::Split(param, ',');
  f.minimum = NumberOr(p[0], 0, -kRandomLimit, kRandomLimit);
  f.maximum = NumberOr(Field(p, 1), 100, -kRandomLimit, kRandomLimit);
  if (p.size() >= 3)
    f.mode = p[2] == KS("ﾍﾟｰｽﾄ")    ? RandomForm::Mode::Paste
             : p[2] == KS("ｾﾝﾄﾞｷｰ") ? RandomForm::Mode::SendKeys
                                    : RandomForm::Mode::Clipboard;
  return f;
}

std::string ComposeRandom(const RandomForm& f, std::string& message) {
  message.clear();
  if (f.minimum >= f.maximum) {
    message = KS("数値の指定が間違っています。左の数値のほうが") + "\r\n" + KS("小さくなければなりません") + "\r\n";
    return {};
  }
  const std::string mode = f.mode == RandomForm::Mode::Paste      ? KS("ﾍﾟｰｽﾄ")
                           : f.mode == RandomForm::Mode::SendKeys ? KS("ｾﾝﾄﾞｷｰ")
                                                                  : KS("ｸﾘｯﾌﾟﾎﾞｰﾄﾞ");
  return std::to_string(f.minimum) + "," + std::to_string(f.maximum) + "," + mode;
}

RandomDialog::RandomDialog(const std::string& param, QWidget* parent) : DataDialog("frmRansu", "乱数ｵﾌﾟｼｮﾝ", parent) {
  auto* root = new QVBoxLayout(this);
  auto* range = new QHBoxLayout;
  minimum_ = new QSpinBox(this);
  maximum_ = new QSpinBox(this);
  for (QSpinBox* s : {minimum_, maximum_}) s->setRange(-kRandomLimit, kRandomLimit);
  range->addWidget(new QLabel(U("範囲："), this));
  range->addWidget(minimum_, 1);
  range->addWidget(new QLabel(U("～"), this));
  range->addWidget(maximum_, 1);
  root->addLayout(range);
  auto* use = new QGroupBox(U("用途"), this);
  auto* useLayout = new QVBoxLayout(use);
  paste_ = new QRadioButton(U("ｶｰｿﾙ位置に貼り付ける(&P)"), use);
  sendKeys_ = new QRadioButton(U("ｶｰｿﾙ位置にｷｰ入力する(&K)"), use);
  clipboard_ = new QRadioButton(U("ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰする(&C)"), use);
  for (QRadioButton* r : {paste_, sendKeys_, clipboard_}) useLayout->addWidget(r);
  root->addWidget(use);
  AddButtons(root);

  const RandomForm f = ParseRandom(param);
  minimum_->setValue(f.minimum);
  maximum_->setValue(f.maximum);
  (f.mode == RandomForm::Mode::SendKeys    ? sendKeys_
   : f.mode == RandomForm::Mode::Clipboard ? clipboard_
                                           : paste_)
      ->setChecked(true);
  Refresh();
}

std::string RandomDialog::Compose(std::string& msg) const {
  RandomForm f;
  f.minimum = minimum_->value();
  f.maximum = maximum_->value();
  f.mode = sendKeys_->isChecked()    ? RandomForm::Mode::SendKeys
           : clipboard_->isChecked() ? RandomForm::Mode::Clipboard
                                     : RandomForm::Mode::Paste;
  return ComposeRandom(f, msg);
}

// --- "連番の設定" ------------------------------------------------------------------

namespace {

constexpr int kMaxSerialStep = 9999999;

// The step text that switches counting to hexadecimal.
bool HexStep(int step) {
  return step == 16;
}

bool ParseHex(const std::string& s, long long& out) {
  const std::string t = text::Trim(s);
  if (t.empty() || t.size() > 15) return false;
  long long v = 0;
  for (char c : t) {
    const char l = text::AsciiLower(c);
    if (c >= '0' && c <= '9')
      v = v * 16 + (c - '0');
    else if (l >= 'a' && l <= 'f')
      v = v * 16 + (l - 'a' + 10);
    else
      return false;
  }
  out = v;
  return true;
}

// The start box: upper-case digits while it counts in hexadecimal.
class StartSpinBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  QString textFromValue(int value) const override {
    if (displayIntegerBase() == 16) return QString::number(value, 16).toUpper();
    return QSpinBox::textFromValue(value);
  }
};

}  // namespace

SerialForm ParseSerial(const std::string& param) {
  SerialForm f;
  const std::vector<std::string> p = text::Split(param, ',');
  // Absent or blank fields take the step's defaults.
  auto given = [&p](size_t i) { return i < p.size() && Filled(p[i]); };
  const std::string stepText = given(2) ? p[2] : "1";
  f.step = NumberOr(stepText, 1, 1, kMaxSerialStep);
  long long start = 1;
  if (given(0) && !(stepText == "16" ? ParseHex(p[0], start) : text::ParseInt(p[0], start))) start = 1;
  f.start = static_cast<int>(std::clamp<long long>(start, 0, INT_MAX));
  f.digits = given(1) ? NumberOr(p[1], 1, 1, 20) : 1;
  f.down = text::LowerCaseAscii(Field(p, 3)) == "d";
  const std::string dest = Field(p, 4);
  f.output = dest == "!CLIP!" ? Output::Clipboard : dest.empty() ? Output::Cursor : Output::Variable;
  if (f.output == Output::Variable) f.variable = dest;
  return f;
}

std::string ComposeSerial(const SerialForm& f, std::string& message) {
  message.clear();
  if (f.output == Output::Variable) {
    message = CommaRefusal(f.variable, "格納先");
    if (!message.empty()) return {};
  }
  const std::string start =
      HexStep(f.step) ? QString::number(f.start, 16).toUpper().toStdString() : std::to_string(f.start);
  return start + "," + std::to_string(f.digits) + "," + std::to_string(f.step) + "," + (f.down ? "d" : "u") + "," +
         OutputText(f.output, f.variable);
}

SerialNumberDialog::SerialNumberDialog(const std::string& param, QWidget* parent)
    : DataDialog("frmRenban", "連番の設定", parent) {
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  start_ = new StartSpinBox(this);
  start_->setRange(0, INT_MAX);
  digits_ = new QSpinBox(this);
  digits_->setRange(1, 20);
  step_ = new QSpinBox(this);
  step_->setRange(1, kMaxSerialStep);
  grid->addWidget(new QLabel(U("開始番号："), this), 0, 0);
  grid->addWidget(start_, 0, 1);
  grid->addWidget(new QLabel(U("桁数："), this), 1, 0);
  grid->addWidget(digits_, 1, 1);
  grid->addWidget(new QLabel(U("増減値："), this), 2, 0);
  grid->addWidget(step_, 2, 1);
  grid->addWidget(new QLabel(U("(16を指定した場合は16進数で増減)"), this), 2, 2);
  root->addLayout(grid);
  auto* direction = new QGroupBox(U("増減"), this);
  auto* directionRow = new QHBoxLayout(direction);
  up_ = new QRadioButton(U("増やす(&U)"), direction);
  down_ = new QRadioButton(U("減らす(&D)"), direction);
  directionRow->addWidget(up_);
  directionRow->addWidget(down_);
  directionRow->addStretch();
  root->addWidget(direction);
  root->addWidget(OutputGroup(this, "ｶｰｿﾙ位置にｷｰ入力する(&K)", cursor_, clipboard_, variable_, variableName_));
  AddButtons(root);

  const SerialForm f = ParseSerial(param);
  step_->setValue(f.step);
  start_->setDisplayIntegerBase(HexStep(f.step) ? 16 : 10);
  start_->setValue(f.start);
  digits_->setValue(f.digits);
  (f.down ? down_ : up_)->setChecked(true);
  SetOutput(f.output, cursor_, clipboard_, variable_);
  variableName_->setText(FromCp(f.variable));
  for (QWidget* w : std::initializer_list<QWidget*>{step_, variable_, variableName_}) Track(w);
  Refresh();
}

void SerialNumberDialog::Sync() {
  // The start keeps its number; only its notation follows the step.
  const int base = HexStep(step_->value()) ? 16 : 10;
  if (start_->displayIntegerBase() != base) start_->setDisplayIntegerBase(base);
  variableName_->setEnabled(variable_->isChecked());
}

bool SerialNumberDialog::Complete() const {
  return !variable_->isChecked() || Filled(ToCp(variableName_->text()));
}

std::string SerialNumberDialog::Compose(std::string& msg) const {
  SerialForm f;
  f.start = start_->value();
  f.digits = digits_->value();
  f.step = step_->value();
  f.down = down_->isChecked();
  f.output = OutputOf(clipboard_, variable_);
  f.variable = ToCp(variableName_->text());
  return ComposeSerial(f, msg);
}

// --- "日時ｵﾌﾟｼｮﾝの指定" ---------------------------------------------------------

namespace {
constexpr int kMaxMinutes = 99999999;
}

DateFormatForm ParseDateFormat(const std::string& param) {
  DateFormatForm f;
  const std::vector<std::string> p = text::Split(param, ',');
  f.format = UnescapeCommas(p[0]);
  if (!Filled(f.format)) f.format = "yy/mm/dd";
  f.minutes = NumberOr(Field(p, 1), 0, -kMaxMinutes, kMaxMinutes);
  const std::string dest = Field(p, 2);
  const bool isVariable = dest.size() >= 2 && dest.front() == '$' && dest.back() == '$';
  f.output = dest == "!CLIP!" ? Output::Clipboard : isVariable ? Output::Variable : Output::Cursor;
  // Any other text pastes like an empty one; it stays in the box.
  if (f.output != Output::Clipboard) f.variable = dest;
  f.hasBase = p.size() >= 4 && Filled(p[3]);
  if (f.hasBase) f.base = p[3];
  return f;
}

std::string ComposeDateFormat(const DateFormatForm& f, std::string& message) {
  message.clear();
  if (f.output == Output::Variable) message = CommaRefusal(f.variable, "変数名");
  if (message.empty() && f.hasBase) message = CommaRefusal(f.base, "基準日時");
  if (!message.empty()) return {};
  std::string out = EscapeCommas(f.format) + "," + std::to_string(f.minutes) + "," + OutputText(f.output, f.variable);
  if (f.hasBase && Filled(f.base)) out += "," + text::Trim(f.base);
  return out;
}

DateFormatDialog::DateFormatDialog(const std::string& param, QWidget* parent)
    : DataDialog("frmNitiji", "日時ｵﾌﾟｼｮﾝの指定", parent) {
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  format_ = new QComboBox(this);
  format_->setEditable(true);
  format_->setInsertPolicy(QComboBox::NoInsert);
  format_->addItems({"yy/mm/dd", "yyyy/mm/dd", "yyyy/m/d", "yyyy/m/d(aaa)", "yyyy/mm/dd hh:nn:ss", "AM/PMh:nn",
                     U("yyyy\"年\"mm\"月\"dd\"日\"")});
  format_->setMinimumWidth(280);
  grid->addWidget(new QLabel(U("書式："), this), 0, 0);
  grid->addWidget(format_, 0, 1);
  preview_ = new QLabel(this);
  grid->addWidget(new QLabel(U("例："), this), 1, 0);
  grid->addWidget(preview_, 1, 1);
  minutes_ = new QSpinBox(this);
  minutes_->setRange(-kMaxMinutes, kMaxMinutes);
  minutes_->setSuffix(U(" 分"));
  grid->addWidget(new QLabel(U("加算する時間："), this), 2, 0);
  grid->addWidget(minutes_, 2, 1);
  root->addLayout(grid);
  root->addWidget(OutputGroup(this, "ｱｸﾃｨﾌﾞｳｨﾝﾄﾞｳに貼り付ける(&P)", paste_, clipboard_, variable_, variableName_));
  auto* baseRow = new QHBoxLayout;
  hasBase_ = new QCheckBox(U("基準日時を指定する(&B)"), this);
  base_ = new QLineEdit(this);
  base_->setToolTip(U("例：2024/01/31 09:00:00"));
  baseRow->addWidget(hasBase_);
  baseRow->addWidget(base_, 1);
  root->addLayout(baseRow);
  AddButtons(root);

  const DateFormatForm f = ParseDateFormat(param);
  format_->setEditText(FromCp(f.format));
  minutes_->setValue(f.minutes);
  SetOutput(f.output, paste_, clipboard_, variable_);
  variableName_->setText(FromCp(f.variable));
  hasBase_->setChecked(f.hasBase);
  base_->setText(FromCp(f.base));
  for (QWidget* w : std::initializer_list<QWidget*>{format_, minutes_, variable_, variableName_, hasBase_, base_})
    Track(w);
  Refresh();
}

void DateFormatDialog::Sync() {
  variableName_->setEnabled(variable_->isChecked());
  base_->setEnabled(hasBase_->isChecked());
  // The format applied to now (moved by the minutes), as the step would.
  const QDateTime now = QDateTime::currentDateTime().addSecs(60LL * minutes_->value());
  platform::WallTime t;
  t.year = now.date().year();
  t.month = now.date().month();
  t.day = now.date().day();
  t.hour = now.time().hour();
  t.minute = now.time().minute();
  t.second = now.time().second();
  t.weekday = now.date().dayOfWeek() % 7;
  std::string pattern = ToCp(format_->currentText());
  if (!Filled(pattern)) pattern = "yy/mm/dd";
  double serial = 0;
  preview_->setText(data::EncodeDateTime(t, serial) ? FromCp(data::FormatDateTime(pattern, serial)) : QString());
}

DateFormatForm DateFormatDialog::Form() const {
  DateFormatForm f;
  f.format = ToCp(format_->currentText());
  f.minutes = minutes_->value();
  f.output = OutputOf(clipboard_, variable_);
  f.variable = ToCp(variableName_->text());
  f.hasBase = hasBase_->isChecked();
  f.base = ToCp(base_->text());
  return f;
}

bool DateFormatDialog::Complete() const {
  const DateFormatForm f = Form();
  return (f.output != Output::Variable || Filled(f.variable)) && (!f.hasBase || Filled(f.base));
}

std::string DateFormatDialog::Compose(std::string& msg) const {
  return ComposeDateFormat(Form(), msg);
}

}  // namespace kx::shell
