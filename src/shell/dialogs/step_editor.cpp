#include "shell/dialogs/step_editor.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {

using document::ListKind;

namespace {

QString U(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}
// The key buttons: caption and the token each inserts at the caret.
struct KeyButtonSpec {
  const char* caption;
  const char* token;
};
constexpr KeyButtonSpec kKeyButtons[] = {
    {"F1", "{F1}"},         {"F2", "{F2}"},
    {"F3", "{F3}"},         {"F4", "{F4}"},
    {"F5", "{F5}"},         {"F6", "{F6}"},
    {"F7", "{F7}"},         {"F8", "{F8}"},
    {"F9", "{F9}"},         {"F10", "{F10}"},
    {"F11", "{F11}"},       {"F12", "{F12}"},
    {"+", "{+}"},           {"^", "{^}"},
    {"%", "{%}"},           {"`", "{`}"},
    {"~", "{~}"},           {"(", "{(}"},
    {")", "{)}"},           {"{", "{{}"},
    {"}", "{}}"},           {"Shift+", "+"},
    {"Ctrl+", "^"},         {"Alt+", "%"},
    {"Win+", "`"},          {"Tab", "{TAB}"},
    {"Back", "{BS}"},       {"Esc", "{ESC}"},
    {"Win", "{WIN}"},       {"PageUp", "{PGUP}"},
    {"PageDn", "{PGDN}"},   {"Caps", "{CAPSLOCK}"},
    {"Enter", "{ENTER}"},   {"Insert", "{INSERT}"},
    {"Home", "{HOME}"},     {"Alt", "{ALT}"},
    {"Menu", "{MENU}"},     {"Delete", "{DELETE}"},
    {"End", "{END}"},       {"↑", "{UP}"},
    {"↓", "{DOWN}"},        {"←", "{LEFT}"},
    {"→", "{RIGHT}"},       {"Space", "{SPACE}"},
    {"comma", "{,}"},       {"PrtSc", "{PRINTSCREEN}"},
    {"NumLk", "{NUMLOCK}"}, {"IME", "{IME}"},
    {"Shift", "{SHIFT}"},   {"Ctrl", "{CTRL}"},
    {"Clip", "{CLIP}"},     {"Clear", "{CLEAR}"},
    {"Wait", "{WAIT}"},
};

// The "その他" menu: groups of tokens.
struct OtherGroup {
  const char* caption;  // a submenu, or null for items at the top
  std::vector<const char*> tokens;
};
const std::vector<OtherGroup>& OtherKeys() {
  static const std::vector<OtherGroup> groups = {
      {"ﾃﾝｷｰ",
       {"{Num0}", "{Num1}", "{Num2}", "{Num3}", "{Num4}", "{Num5}", "{Num6}", "{Num7}", "{Num8}", "{Num9}", "{Num*}",
        "{Num+}", "{Num-}", "{Num.}", "{Num/}", "{ENTER!}"}},
      {"Shift", {"{SHIFT}", "{SHIFTDOWN}", "{SHIFTUP}", "{RSHIFT}", "{RSHIFTDOWN}", "{RSHIFTUP}"}},
      {"Ctrl", {"{CTRL}", "{CTRLDOWN}", "{CTRLUP}", "{RCTRL}", "{RCTRLDOWN}", "{RCTRLUP}"}},
      {"Alt", {"{ALTDOWN}", "{ALTUP}", "{RALTDOWN}", "{RALTUP}"}},
      {"Win", {"{WINDOWN}", "{WINUP}", "{RWINDOWN}", "{RWINUP}"}},
      {"End", {"{ENDDOWN}", "{ENDUP}"}},
      {"ON/OFF", {"{IMEON}", "{IMEOFF}", "{NUMLOCKON}", "{NUMLOCKOFF}", "{CAPSLOCKON}", "{CAPSLOCKOFF}"}},
      {nullptr, {"{NAME}", "{CLIP2}"}},
  };
  return groups;
}

QSpinBox* Spin(QWidget* parent, int min, int max) {
  auto* s = new QSpinBox(parent);
  s->setRange(min, max);
  s->setAccelerated(true);
  return s;
}

// Refuses an edit that would make a box hold more than 200 CP932 bytes:
// typing, pasting or a key button in a full box leaves its text as it was,
// never losing what stood at its end.
class Cp932ByteLimit : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return ToCp(input).size() <= document::kTextWidth ? Acceptable : Invalid;
  }
};

// A line edit that holds at most 200 CP932 bytes.
void LimitTo200Bytes(QLineEdit* box) {
  box->setValidator(new Cp932ByteLimit(box));
}

const char kUnused[] = "この欄は使用しません。";

}  // namespace

QPoint KeepInsideWorkArea(const QRect& frame, const QRect& area) {
  QPoint to = frame.topLeft();
  if (frame.right() > area.right()) to.setX(area.right() - frame.width() + 1);
  if (frame.bottom() > area.bottom()) to.setY(area.bottom() - frame.height() + 1);
  if (to.x() < area.left()) to.setX(area.left());
  if (to.y() < area.top()) to.setY(area.top());
  return to;
}

StepEditor::StepEditor(StepEditorContext context, QWidget* parent)
    : QDialog(parent), ctx_(std::move(context)), list_(ctx_.list), index_(ctx_.index) {
  setObjectName("frmEdit");
  BuildLayout();
  Load(index_);
}

void StepEditor::BuildLayout() {
  auto* root = new QVBoxLayout(this);

  // The wait and the position.
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(U("実行までの間隔："), this));
  wait_ = Spin(this, 0, 9999);
  top->addWidget(wait_);
  top->addWidget(new QLabel(U("秒"), this));
  top->addSpacing(16);
  top->addWidget(new QLabel(U("横："), this));
  x_ = Spin(this, -999, 9999);
  top->addWidget(x_);
  top->addWidget(new QLabel(U("縦："), this));
  y_ = Spin(this, -999, 9999);
  top->addWidget(y_);
  top->addStretch(1);
  root->addLayout(top);

  // The command and its parameter.
  auto* cmdRow = new QHBoxLayout;
  command_ = new QComboBox(this);
  command_->setEditable(false);
  command_->setMinimumContentsLength(8);
  cmdRow->addWidget(command_);
  guidance_ = new QLabel(this);
  guidance_->setWordWrap(true);
  cmdRow->addWidget(guidance_, 1);
  root->addLayout(cmdRow);
  auto* paramRow = new QHBoxLayout;
  param_ = new QLineEdit(this);
  LimitTo200Bytes(param_);
  paramRow->addWidget(param_, 1);
  assistantButton_ = new QToolButton(this);
  assistantButton_->setText("...");
  paramRow->addWidget(assistantButton_);
  root->addLayout(paramRow);

  // The key buttons and "その他".
  keyButtons_ = new QWidget(this);
  auto* keys = new QGridLayout(keyButtons_);
  keys->setContentsMargins(0, 0, 0, 0);
  keys->setSpacing(2);
  QFont keyFont = font();
  keyFont.setPixelSize(11);
  int i = 0;
  for (const KeyButtonSpec& k : kKeyButtons) {
    auto* b = new QPushButton(U(k.caption), keyButtons_);
    b->setObjectName(QString("key_") + k.caption);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(keyFont);
    b->setMinimumWidth(10);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QString token = U(k.token);
    connect(b, &QPushButton::clicked, this, [this, token] { InsertToken(token); });
    keys->addWidget(b, i / 14, i % 14);
    ++i;
  }
  auto* other = new QPushButton(U("その他"), keyButtons_);
  other->setFont(keyFont);
  other->setObjectName("key_other");
  other->setFocusPolicy(Qt::NoFocus);
  other->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  connect(other, &QPushButton::clicked, this, [this] { ShowOtherKeysMenu(); });
  keys->addWidget(other, i / 14, i % 14);
  root->addWidget(keyButtons_);

  // Repeat list only: the key count and the movement per repetition.
  auto* rep = new QHBoxLayout;
  repeatKeys_ = new QCheckBox(U("繰り返すたびにｷｰﾎﾞｰﾄﾞ操作の実行回数を増加(&R)"), this);
  rep->addWidget(repeatKeys_);
  rep->addSpacing(12);
  rep->addWidget(new QLabel(U("横："), this));
  stepX_ = Spin(this, -999, 9999);
  rep->addWidget(stepX_);
  rep->addWidget(new QLabel(U("縦："), this));
  stepY_ = Spin(this, -999, 9999);
  rep->addWidget(stepY_);
  rep->addStretch(1);
  root->addLayout(rep);

  // The comment.
  auto* com = new QHBoxLayout;
  com->addWidget(new QLabel(U("ｺﾒﾝﾄ："), this));
  comment_ = new QLineEdit(this);
  LimitTo200Bytes(comment_);
  com->addWidget(comment_, 1);
  root->addLayout(com);

  // The condition.
  auto* cond = new QGroupBox(this);
  auto* cl = new QGridLayout(cond);
  condOn_ = new QCheckBox(U("条件判断使用(&F)"), cond);
  cl->addWidget(condOn_, 0, 0);
  condition_ = new QComboBox(cond);
  condition_->setEditable(false);
  cl->addWidget(condition_, 0, 1, 1, 3);
  condLabel_ = new QLabel(cond);
  cl->addWidget(condLabel_, 1, 0);
  condParam_ = new QLineEdit(cond);
  LimitTo200Bytes(condParam_);
  cl->addWidget(condParam_, 1, 1, 1, 2);
  condAssistant_ = new QToolButton(cond);
  condAssistant_->setText("...");
  cl->addWidget(condAssistant_, 1, 3);
  auto* mw = new QHBoxLayout;
  mw->addWidget(new QLabel(U("最大"), cond));
  maxWait_ = Spin(cond, 0, 9999);
  mw->addWidget(maxWait_);
  mw->addWidget(new QLabel(U("秒"), cond));
  mw->addStretch(1);
  cl->addLayout(mw, 2, 1, 1, 3);
  root->addWidget(cond);

  commentedOut_ = new QLabel(U("この項目はｺﾒﾝﾄｱｳﾄ行です。"), this);
  commentedOut_->setStyleSheet("color: #a00000;");
  root->addWidget(commentedOut_);

  auto* meas = new QHBoxLayout;
  measure_ = new QCheckBox(U("ﾚｽﾎﾟﾝｽﾀｲﾑを計測する(&T)"), this);
  meas->addWidget(measure_);
  meas->addWidget(new QLabel(U("計測ﾎﾟｲﾝﾄ名："), this));
  measurePoint_ = new QLineEdit(this);
  LimitTo200Bytes(measurePoint_);
  meas->addWidget(measurePoint_, 1);
  root->addLayout(meas);

  // Moving and closing.
  auto* buttons = new QHBoxLayout;
  auto* prev = new QPushButton(U("前の項目に移動"), this);
  prev->setObjectName("previous");
  prev->setToolTip(U("前の項目に移動"));
  auto* next = new QPushButton(U("次の項目に移動"), this);
  next->setObjectName("next");
  next->setToolTip(U("次の項目に移動"));
  buttons->addWidget(prev);
  buttons->addWidget(next);
  buttons->addStretch(1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->addWidget(box);
  root->addLayout(buttons);

  connect(prev, &QPushButton::clicked, this, [this] { MovePrevious(); });
  connect(next, &QPushButton::clicked, this, [this] { MoveNext(); });
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(command_, &QComboBox::currentIndexChanged, this, [this] {
    if (!loading_) ApplyCommandLayout();
  });
  connect(condOn_, &QCheckBox::toggled, this, [this] {
    if (!loading_) ApplyConditionState();
  });
  connect(condition_, &QComboBox::currentIndexChanged, this, [this] {
    if (!loading_) ApplyConditionState();
  });
  connect(maxWait_, &QSpinBox::valueChanged, this, [this] { UpdateMaxWaitColour(); });
  connect(measure_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_) return;
    if (on && wait_->value() > 0) {
      measure_->setChecked(false);
      Message(MeasureNeedsZeroWaitMessage());
      return;
    }
    ApplyConditionState();
  });
  connect(assistantButton_, &QToolButton::clicked, this, [this] { RunAssistant(); });
  connect(condAssistant_, &QToolButton::clicked, this, [this] { RunConditionAssistant(); });

  // Wide enough for every key caption; small enough for a 1280x1024 screen.
  setMinimumWidth(680);
  setTabOrder(wait_, x_);
  setTabOrder(x_, y_);
  setTabOrder(y_, command_);
  setTabOrder(command_, param_);
  setTabOrder(param_, assistantButton_);
}

QPushButton* StepEditor::KeyButton(const QString& caption) const {
  return findChild<QPushButton*>(QString("key_") + caption);
}

void StepEditor::Message(const std::string& cp932) {
  if (ctx_.message) {
    ctx_.message(cp932);
    return;
  }
  QMessageBox::warning(this, U("Kestrix"), FromCp(cp932));
}

std::string StepEditor::CurrentTag() const {
  const QVariant v = command_->currentData();
  return v.isValid() ? v.toByteArray().toStdString() : loadedTag_;
}

char StepEditor::CurrentCode() const {
  const QVariant v = condition_->currentData();
  return v.isValid() ? static_cast<char>(v.toInt()) : '0';
}

void StepEditor::SetCommandBoxTag(const std::string& tag6) {
  int found = -1;
  for (int i = 0; i < command_->count(); ++i)
    if (command_->itemData(i).toByteArray().toStdString() == tag6) found = i;
  if (found < 0) {
    // A tag the box does not offer still shows, and is stored unchanged.
    command_->addItem(FromCp(tag6), QByteArray::fromStdString(tag6));
    found = command_->count() - 1;
  }
  command_->setCurrentIndex(found);
}

void StepEditor::Load(int index) {
  loading_ = true;
  index_ = index;
  setWindowTitle(FromCp(EditorCaption(ctx_.kind, index)));
  const StepForm f = LoadStepForm(list_[static_cast<size_t>(index)], ctx_.kind);
  loadedTag_ = f.tag;

  command_->clear();
  for (const document::CommandInfo* c : CommandBoxItems(ctx_.kind, ctx_.itemVisible))
    command_->addItem(U(c->utf8), QByteArray::fromStdString(c->tag));
  SetCommandBoxTag(f.tag);

  condition_->clear();
  for (const document::ConditionInfo* c : ConditionBoxItems(ctx_.kind))
    condition_->addItem(U(c->utf8), static_cast<int>(c->code));
  int codeIndex = condition_->findData(static_cast<int>(f.condCode));
  if (codeIndex < 0 && f.condCode == '#') {
    // "#" is never offered but loads and stores.
    const document::ConditionInfo* c = document::FindCondition('#');
    condition_->addItem(U(c->utf8), static_cast<int>('#'));
    codeIndex = condition_->count() - 1;
  }
  condition_->setCurrentIndex(std::max(0, codeIndex));

  wait_->setValue(f.wait);
  x_->setValue(f.x);
  y_->setValue(f.y);
  SetParamText(FromCp(f.param));
  const bool repeat = ctx_.kind == ListKind::Repeat;
  repeatKeys_->setChecked(repeat && f.repeatKeys);
  stepX_->setValue(repeat ? f.stepX : 0);
  stepY_->setValue(repeat ? f.stepY : 0);
  comment_->setText(FromCp(f.comment));
  condOn_->setChecked(f.condOn);
  condParam_->setText(FromCp(f.condParam));
  maxWait_->setValue(f.condMaxWait);
  commentedOutShown_ = f.commentedOut;
  commentedOut_->setVisible(f.commentedOut);
  measure_->setChecked(f.measureOn);
  measurePoint_->setText(FromCp(f.measurePoint));
  loading_ = false;
  ApplyConditionState();
  ApplyCommandLayout();
  UpdateMaxWaitColour();
}

StepForm StepEditor::Collect() const {
  StepForm f;
  f.wait = wait_->value();
  f.x = x_->value();
  f.y = y_->value();
  f.tag = CurrentTag();
  // The boxes are stored as they stand (the step's fields lose only their
  // padding when read); blanks the user typed at the start stay.
  f.param = ToCp(ParamText());
  f.repeatKeys = repeatKeys_->isChecked();
  f.stepX = stepX_->value();
  f.stepY = stepY_->value();
  f.comment = ToCp(comment_->text());
  f.condOn = condOn_->isChecked();
  f.condCode = CurrentCode();
  f.condParam = ToCp(condParam_->text());
  f.condMaxWait = maxWait_->value();
  f.commentedOut = commentedOutShown_;
  f.measureOn = measure_->isChecked();
  f.measurePoint = ToCp(measurePoint_->text());
  return f;
}

bool StepEditor::Commit() {
  StepForm f = Collect();
  const CommitCheck check = CheckForCommit(f);
  if (!check.message.empty()) Message(check.message);
  if (!check.ok) return false;
  if (!f.condOn && condOn_->isChecked()) condOn_->setChecked(false);
  if (f.condParam.empty() && !condParam_->text().isEmpty()) condParam_->clear();
  list_[static_cast<size_t>(index_)] = BuildStepLine(f, ctx_.kind);
  return true;
}

void StepEditor::MovePrevious() {
  if (index_ <= 0) {
    Message(FirstLineMessage(ctx_.kind));
    return;
  }
  if (!Commit()) return;
  if (ctx_.selectInMain) ctx_.selectInMain(index_ - 1);
  Load(index_ - 1);
}

void StepEditor::MoveNext() {
  if (index_ + 1 >= static_cast<int>(list_.size())) {
    Message(LastLineMessage(ctx_.kind));
    return;
  }
  if (!Commit()) return;
  if (ctx_.selectInMain) ctx_.selectInMain(index_ + 1);
  Load(index_ + 1);
}

bool StepEditor::Confirm() {
  return Commit();
}

std::string StepEditor::EditedComment() const {
  return text::Trim(text::Cols(list_[static_cast<size_t>(index_)], document::kColComment, document::kTextWidth));
}

QString StepEditor::ParamText() const {
  return param_->isEnabled() ? param_->text() : paramHeld_;
}

void StepEditor::SetParamText(const QString& t) {
  if (param_->isEnabled())
    param_->setText(t);
  else
    paramHeld_ = t;
}

void StepEditor::ApplyCommandLayout() {
  const std::string tag = CurrentTag();
  const document::CommandInfo* c = document::FindCommand(tag);
  const bool repeat = ctx_.kind == ListKind::Repeat;
  document::PositionRule pos = c ? c->position : document::PositionRule::MouseMove;
  const bool mouseOrKeys = !c || c->kind == document::CommandKind::Mouse || c->id == document::CommandId::KeyOnly;

  guidance_->setText(c ? U(c->guidance) : QString());
  const bool paramOn = !(c && c->paramDisabled);
  if (paramOn != param_->isEnabled()) {
    // A disabled box shows that it is not used; the parameter it held is
    // kept and comes back with a command that uses it.
    const QString held = ParamText();
    param_->setEnabled(paramOn);
    paramHeld_ = held;
    param_->setText(paramOn ? held : U(kUnused));
  }

  const bool hasAssistant = c && c->assistant != document::Assistant::None && ctx_.assistants &&
                            ctx_.assistants->Find(c->assistant) != nullptr;
  assistantButton_->setEnabled(hasAssistant);
  QString hint = c ? U(c->hint) : QString();
  if (hint.endsWith('|')) hint.chop(1);
  assistantButton_->setToolTip(hint);

  keyButtons_->setEnabled(mouseOrKeys);
  const bool positionOn = pos == document::PositionRule::On || pos == document::PositionRule::MouseMove;
  x_->setEnabled(positionOn);
  y_->setEnabled(positionOn);
  const bool keyCount = repeat && (pos == document::PositionRule::MouseMove || pos == document::PositionRule::KeysOnly);
  const bool movement = repeat && pos == document::PositionRule::MouseMove;
  repeatKeys_->setEnabled(keyCount);
  stepX_->setEnabled(movement);
  stepY_->setEnabled(movement);
}

void StepEditor::ApplyConditionState() {
  const bool on = condOn_->isChecked();
  const char code = CurrentCode();
  const document::ConditionInfo* c = document::FindCondition(code);
  condition_->setEnabled(on);
  const bool paramOn = on && c && !c->paramDisabled;
  condLabel_->setText(c && !c->paramDisabled ? U(c->label) : QString());
  condLabel_->setEnabled(on);
  condParam_->setEnabled(paramOn);
  const bool hasAssistant = c && c->assistant != document::CondAssistant::None && ctx_.assistants &&
                            ctx_.assistants->Find(c->assistant) != nullptr;
  condAssistant_->setEnabled(on && hasAssistant);
  maxWait_->setEnabled(on && c && c->maxWait);
  const bool waits = on && ConditionWaits(code);
  measure_->setEnabled(waits);
  measurePoint_->setEnabled(waits && measure_->isChecked());
  UpdateMaxWaitColour();
}

void StepEditor::UpdateMaxWaitColour() {
  // Grey while 0, white above.
  maxWait_->setStyleSheet(maxWait_->value() == 0 ? "background: #d4d0c8;" : "background: white;");
}

void StepEditor::InsertToken(const QString& token) {
  param_->insert(token);
  param_->setFocus();
}

void StepEditor::ShowOtherKeysMenu() {
  QMenu menu(this);
  for (const OtherGroup& g : OtherKeys()) {
    QMenu* target = g.caption ? menu.addMenu(U(g.caption)) : &menu;
    for (const char* t : g.tokens) {
      const QString token = U(t);
      target->addAction(token, this, [this, token] { InsertToken(token); });
    }
  }
  menu.exec(QCursor::pos());
}

void StepEditor::RunAssistant() {
  const document::CommandInfo* c = document::FindCommand(CurrentTag());
  if (!c || !ctx_.assistants) return;
  const AssistantFn* fn = ctx_.assistants->Find(c->assistant);
  if (!fn) return;
  AssistantContext a = ctx_.assistant;
  a.parent = this;
  a.list = ctx_.kind;
  a.tag = c->tag;
  std::string text = ToCp(ParamText());
  while ((*fn)(a, text)) {
    if (FitsTheBox(text)) {
      SetParamText(FromCp(text));
      return;
    }
  }
}

void StepEditor::RunConditionAssistant() {
  const char code = CurrentCode();
  const document::ConditionInfo* c = document::FindCondition(code);
  if (!c || !ctx_.assistants) return;
  const ConditionAssistantFn* fn = ctx_.assistants->Find(c->assistant);
  if (!fn) return;
  AssistantContext a = ctx_.assistant;
  a.parent = this;
  a.list = ctx_.kind;
  a.tag = CurrentTag();
  std::string text = ToCp(condParam_->text());
  while ((*fn)(a, code, text)) {
    if (FitsTheBox(text)) {
      condParam_->setText(FromCp(text));
      return;
    }
  }
}

bool StepEditor::FitsTheBox(const std::string& text) {
  // A text longer than the box holds would be cut when the step is stored:
  // refused, and the dialog opens again on what it composed.
  if (text.size() <= document::kTextWidth) return true;
  Message(KS("設定文字数をｵｰﾊﾞｰしました。"));
  return false;
}

void StepEditor::keyPressEvent(QKeyEvent* e) {
  // Enter or Escape in the interval or maximum-wait box act as OK or Cancel.
  QWidget* f = focusWidget();
  const bool numberBox = f == wait_ || f == maxWait_ || (f && (f->parent() == wait_ || f->parent() == maxWait_));
  if (numberBox && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    if (Confirm()) accept();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Elsewhere Enter presses only the button that has the focus; it never
    // closes the editor by surprise.
    if (!qobject_cast<QAbstractButton*>(f)) return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace kx::shell
