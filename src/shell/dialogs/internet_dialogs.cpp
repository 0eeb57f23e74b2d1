/*
 * Edits the four-field parameter of the web-form step and registers this editor with the assistant
 * registry. The constructor splits the CP932 parameter and fills the boxes. ApplyAction hides the
 * element and value rows whenever the action reads as submit. Confirm checks the boxes and joins
 * them back into four fields before accepting. RegisterInternetDialogs runs the dialog modally and
 * replaces the editor's text only when the dialog is accepted.
 */
#include "shell/dialogs/internet_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/dialogs/data_dialogs.h"
#include "text/cp932.h"

namespace kx::shell {

using form::FromCp;
using form::ToCp;
using form::U;

namespace {

// These are compared against the combo box's current text; because the box is editable, any other
// typed action is treated as typing, not submit.
const char kTyping[] = "文字入力";
const char kSubmit[] = "ｻﾌﾞﾐｯﾄ";

}  // namespace

WebFormDialog::WebFormDialog(const std::string& param, std::function<void(const std::string&)> message, QWidget* parent)
    : QDialog(parent), message_(std::move(message)) {
  setObjectName("frmForm");
  setWindowTitle(U("Webﾌｫｰﾑ操作のｵﾌﾟｼｮﾝ"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  form_ = new QLineEdit(this);
  form_->setObjectName("txtFormName");
  action_ = new QComboBox(this);
  action_->setObjectName("cmbType");
  action_->setEditable(true);
  action_->addItem(U(kTyping));
  action_->addItem(U(kSubmit));
  action_->setCurrentText(U(kTyping));
  element_ = new QLineEdit(this);
  element_->setObjectName("txtInputName");
  value_ = new QLineEdit(this);
  value_->setObjectName("txtVal");
  elementLabel_ = new QLabel(U("項目名："), this);
  valueLabel_ = new QLabel(U("値："), this);
  grid->addWidget(new QLabel(U("ﾌｫｰﾑ名："), this), 0, 0);
  grid->addWidget(form_, 0, 1);
  grid->addWidget(action_, 1, 1);
  grid->addWidget(elementLabel_, 2, 0);
  grid->addWidget(element_, 2, 1);
  grid->addWidget(valueLabel_, 3, 0);
  grid->addWidget(value_, 3, 1);
  root->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  set_ = new QPushButton(U("設定(&O)"), this);
  set_->setDefault(true);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ(&C)"), this);
  help_ = new QPushButton(U("ﾍﾙﾌﾟ(&H)"), this);
  buttons->addWidget(set_);
  buttons->addWidget(cancel);
  buttons->addWidget(help_);
  root->addLayout(buttons);

  // The boxes show the fields as written: a variable stays a variable, and
  // a comma written "!COMMA!" is shown as a comma.
  if (!param.empty()) {
    const std::vector<std::string> f = text::Split(param, ',');
    // A parameter that does not split into exactly four fields is ignored, which leaves empty
    // boxes and the typing action.
    if (f.size() == 4) {
      form_->setText(FromCp(form::UnescapeCommas(f[0])));
      action_->setCurrentText(FromCp(form::UnescapeCommas(f[1])));
      element_->setText(FromCp(form::UnescapeCommas(f[2])));
      value_->setText(FromCp(form::UnescapeCommas(f[3])));
    }
  }
  // Run once before the signal is connected so that the visible rows match the parsed action.
  ApplyAction();
  connect(action_, &QComboBox::currentTextChanged, this, [this] { ApplyAction(); });
  connect(set_, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help_, &QPushButton::clicked, this, [this] {
    if (help) help();
  });
}

void WebFormDialog::ApplyAction() {
  const bool submit = action_->currentText() == U(kSubmit);
  for (QWidget* w : {static_cast<QWidget*>(elementLabel_), static_cast<QWidget*>(element_),
                     static_cast<QWidget*>(valueLabel_), static_cast<QWidget*>(value_)})
    w->setVisible(!submit);
}

void WebFormDialog::Confirm() {
  const bool submit = action_->currentText() == U(kSubmit);
  // Emptiness is tested on the raw text, so a box holding only spaces counts as filled; on submit
  // only the form name is required.
  const bool complete =
      !form_->text().isEmpty() && (submit || (!element_->text().isEmpty() && !value_->text().isEmpty()));
  if (!complete) {
    // With no message function set, an incomplete form simply keeps the dialog open without a
    // notice.
    if (message_) message_(KS("すべての項目を入力する必要があります。"));
    return;
  }
  // A comma typed into a box is written "!COMMA!", so the step still has
  // its four fields.
  const auto field = [](const QLineEdit* e) { return form::EscapeCommas(ToCp(e->text())); };
  const std::string action = form::EscapeCommas(ToCp(action_->currentText()));
  // On submit the element and value are dropped but two empty fields are kept: form "f1" gives
  // "f1,ｻﾌﾞﾐｯﾄ,,", still four fields.
  result_ = field(form_) + "," + action + "," + (submit ? std::string(",") : field(element_) + "," + field(value_));
  accept();
}

void RegisterInternetDialogs(AssistantRegistry& r) {
  r.Add(document::Assistant::WebFormDialog, [](const AssistantContext& c, std::string& text) {
    WebFormDialog d(text, c.message, c.parent);
    // The help lambda holds c by reference, which stays valid through exec() because c belongs to
    // this call.
    if (c.openGuide) d.help = [&c] { c.openGuide("internet"); };
    // On cancel, text is left unchanged and false is returned.
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
}

}  // namespace kx::shell
