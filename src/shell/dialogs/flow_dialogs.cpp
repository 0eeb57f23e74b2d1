#include "shell/dialogs/flow_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "shell/dialogs/data_dialogs.h"
#include "text/cp932.h"

namespace kx::shell {
using form::EscapeCommas;
using form::FromCp;
using form::ToCp;
using form::U;
using form::UnescapeCommas;

// --- "定　義" ----------------------------------------------------------------

DefineForm ParseDefine(const std::string& param) {
  DefineForm f;
  if (param.size() >= 2 && param[0] == 'f' && param[1] == ',') {
    f.fromFile = true;
    f.file = param.substr(2);
    return f;
  }
  const size_t comma = text::FindChar(param, ',');
  f.name = comma == std::string::npos ? param : param.substr(0, comma);
  f.value = comma == std::string::npos ? std::string() : UnescapeCommas(param.substr(comma + 1));
  return f;
}

std::string ComposeDefine(const DefineForm& f, std::string& message) {
  message.clear();
  if (f.fromFile) {
    const std::string file = text::Trim(f.file);
    if (file.empty()) {
      message = KS("ﾌｧｲﾙを指定してください");
      return {};
    }
    // The step reads the file name as written, "!COMMA!" included.
    message = form::CommaRefusal(file, "ﾌｧｲﾙ名");
    if (!message.empty()) return {};
    return "f," + file;
  }
  std::string name = text::Trim(f.name);
  if (name.empty()) {
    message = KS("変数名を指定してください");
    return {};
  }
  if (text::FindChar(name, ',') != std::string::npos) {
    message = KS("変数名にｶﾝﾏを指定することはできません。");
    return {};
  }
  // A missing "$" in front or behind is added; "!CLIP!" (the clipboard)
  // stays as it is.
  return form::WrapDestination(name) + "," + EscapeCommas(f.value);
}

DefineDialog::DefineDialog(const std::string& param, QWidget* parent) : QDialog(parent) {
  setObjectName("frmTeigi");
  setWindowTitle(U("ﾕｰｻﾞｰ変数の定義"));
  auto* root = new QVBoxLayout(this);
  one_ = new QRadioButton(U("変数を定義する(&V)"), this);
  root->addWidget(one_);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(U("変数名「$変数名$」："), this), 0, 0);
  name_ = new QLineEdit(this);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel(U("値："), this), 1, 0);
  value_ = new QLineEdit(this);
  grid->addWidget(value_, 1, 1);
  root->addLayout(grid);
  file_ = new QRadioButton(U("ﾌｧｲﾙから一括で定義する(&F)"), this);
  root->addWidget(file_);
  auto* fileRow = new QHBoxLayout;
  path_ = new QLineEdit(this);
  auto* browse = new QPushButton(U("参照..."), this);
  fileRow->addWidget(path_, 1);
  fileRow->addWidget(browse);
  root->addLayout(fileRow);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form::CaptionButtons(box);
  root->addWidget(box);

  const DefineForm f = ParseDefine(param);
  (f.fromFile ? file_ : one_)->setChecked(true);
  name_->setText(FromCp(f.name));
  value_->setText(FromCp(f.value));
  path_->setText(FromCp(f.file));
  auto update = [this] {
    name_->setEnabled(one_->isChecked());
    value_->setEnabled(one_->isChecked());
    path_->setEnabled(file_->isChecked());
  };
  update();
  connect(one_, &QRadioButton::toggled, this, update);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString p =
        QFileDialog::getOpenFileName(this, QString(), path_->text(), U("変数定義ﾌｧｲﾙ (*.txt *.csv);;すべてのﾌｧｲﾙ (*)"));
    if (!p.isEmpty()) path_->setText(p);
  });
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool DefineDialog::Confirm() {
  DefineForm f;
  f.fromFile = file_->isChecked();
  f.name = ToCp(name_->text());
  f.value = ToCp(value_->text());
  f.file = ToCp(path_->text());
  std::string msg = f.fromFile ? form::PathRefusal(path_->text()) : std::string();
  if (msg.empty()) result_ = ComposeDefine(f, msg);
  return !form::Warn(this, message, msg);
}

// --- "ｼﾞｬﾝﾌﾟ" -----------------------------------------------------------------

JumpForm ParseJump(const std::string& param) {
  JumpForm f;
  const std::vector<std::string> p = text::Split(param, ',');
  // Only the first field names a stop or the end of the file; the step
  // ignores the rest.
  if (p[0] == KS("停止")) {
    f.kind = JumpForm::Kind::Stop;
    return f;
  }
  if (p[0] == KS("ﾌｧｲﾙ終了")) {
    f.kind = JumpForm::Kind::EndOfFile;
    return f;
  }
  size_t repField = 2;
  if (!p.empty() && p[0] == KS("ﾗﾍﾞﾙ指定")) {
    f.kind = JumpForm::Kind::Label;
    f.label = p.size() > 1 ? p[1] : std::string();
  } else {
    f.list = std::clamp(p.empty() ? 1 : text::IntOr(p[0], 1), 1, 3);
    f.line = std::max(1, p.size() > 1 ? text::IntOr(p[1], 1) : 1);
  }
  if (p.size() > repField && !p[repField].empty()) {
    const std::string& r = p[repField];
    // A number that does not read counts 1, as the step counts it.
    const int n = text::IntOr(r, 1);
    if (r[0] == '+' || r[0] == '-') {
      f.repetition = JumpForm::Repetition::Relative;
      f.repetitionValue = n;
    } else {
      f.repetition = JumpForm::Repetition::Absolute;
      f.repetitionValue = std::max(1, n);
    }
  }
  return f;
}

std::string ComposeJump(const JumpForm& f) {
  std::string out;
  switch (f.kind) {
    case JumpForm::Kind::Stop:
      return KS("停止");
    case JumpForm::Kind::EndOfFile:
      return KS("ﾌｧｲﾙ終了");
    case JumpForm::Kind::Label:
      out = KS("ﾗﾍﾞﾙ指定") + "," + text::Trim(f.label);
      break;
    case JumpForm::Kind::Line:
      out = std::to_string(f.list) + "," + std::to_string(f.line);
      break;
  }
  if (f.repetition == JumpForm::Repetition::Relative)
    out += "," + std::string(f.repetitionValue < 0 ? "-" : "+") + std::to_string(std::abs(f.repetitionValue));
  else if (f.repetition == JumpForm::Repetition::Absolute)
    out += "," + std::to_string(std::max(1, f.repetitionValue));  // 0 or less would stop playback
  return out;
}

JumpDialog::JumpDialog(const std::string& param, QWidget* parent) : QDialog(parent) {
  setObjectName("frmJump");
  setWindowTitle(U("ｼﾞｬﾝﾌﾟｵﾌﾟｼｮﾝ"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  toLine_ = new QRadioButton(U("行を指定(&L)"), this);
  list_ = new QComboBox(this);
  list_->addItems({U("1.最初の処理"), U("2.繰り返し処理"), U("3.最後の処理")});
  line_ = new QSpinBox(this);
  line_->setRange(1, 99999);
  grid->addWidget(toLine_, 0, 0);
  grid->addWidget(list_, 0, 1);
  grid->addWidget(new QLabel(U("行目："), this), 0, 2);
  grid->addWidget(line_, 0, 3);
  toLabel_ = new QRadioButton(U("ﾗﾍﾞﾙを指定(&B)"), this);
  label_ = new QLineEdit(this);
  grid->addWidget(toLabel_, 1, 0);
  grid->addWidget(label_, 1, 1, 1, 3);
  grid->addWidget(new QLabel(U("繰り返し："), this), 2, 0);
  repetition_ = new QComboBox(this);
  repetition_->addItems({U("現在の回"), U("現在の回から相対(+/-)"), U("指定の回")});
  repetitionValue_ = new QSpinBox(this);
  repetitionValue_->setRange(-99999, 99999);
  grid->addWidget(repetition_, 2, 1);
  grid->addWidget(repetitionValue_, 2, 3);
  root->addLayout(grid);
  stop_ = new QRadioButton(U("再生を停止する(&S)"), this);
  end_ = new QRadioButton(U("このﾌｧｲﾙを終了する(&E)"), this);
  root->addWidget(stop_);
  root->addWidget(end_);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form::CaptionButtons(box);
  root->addWidget(box);

  const JumpForm f = ParseJump(param);
  switch (f.kind) {
    case JumpForm::Kind::Line:
      toLine_->setChecked(true);
      break;
    case JumpForm::Kind::Label:
      toLabel_->setChecked(true);
      break;
    case JumpForm::Kind::Stop:
      stop_->setChecked(true);
      break;
    case JumpForm::Kind::EndOfFile:
      end_->setChecked(true);
      break;
  }
  list_->setCurrentIndex(f.list - 1);
  line_->setValue(f.line);
  label_->setText(FromCp(f.label));
  repetition_->setCurrentIndex(static_cast<int>(f.repetition));
  repetitionValue_->setValue(f.repetitionValue);
  for (QRadioButton* r : {toLine_, toLabel_, stop_, end_})
    connect(r, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(repetition_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
  UpdateEnabled();
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    Confirm();
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void JumpDialog::UpdateEnabled() {
  const bool line = toLine_->isChecked(), label = toLabel_->isChecked();
  list_->setEnabled(line);
  line_->setEnabled(line);
  label_->setEnabled(label);
  repetition_->setEnabled(line || label);
  repetitionValue_->setEnabled((line || label) && repetition_->currentIndex() != 0);
  // A given repetition is 1 or more (a relative one carried over becomes
  // 1); a relative one goes either way.
  const bool given = repetition_->currentIndex() == static_cast<int>(JumpForm::Repetition::Absolute);
  repetitionValue_->setMinimum(given ? 1 : -99999);
}

void JumpDialog::Confirm() {
  JumpForm f;
  f.kind = toLine_->isChecked()    ? JumpForm::Kind::Line
           : toLabel_->isChecked() ? JumpForm::Kind::Label
           : stop_->isChecked()    ? JumpForm::Kind::Stop
                                   : JumpForm::Kind::EndOfFile;
  f.list = list_->currentIndex() + 1;
  f.line = line_->value();
  f.label = ToCp(label_->text());
  f.repetition = static_cast<JumpForm::Repetition>(repetition_->currentIndex());
  f.repetitionValue = repetitionValue_->value();
  result_ = ComposeJump(f);
}

}  // namespace kx::shell
