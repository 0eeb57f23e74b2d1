/*
 * Converts the comma-separated parameters of the INI and registry steps into editable forms and
 * back, and builds the dialogs that edit them. Each Parse function turns a CP932 parameter into a
 * form struct. Each Complete function says whether the required fields are filled. Each Compose
 * function rebuilds the parameter, or sets a refusal message and returns an empty string. Each
 * dialog fills its controls from the parsed form, reads them back in CP932 through Form(), and
 * answers DataDialog's Compose and Complete by passing that form to the free functions.
 */
#include "shell/dialogs/ini_registry_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <vector>

#include "shell/dialogs/file_filter.h"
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

// --- "iniﾌｧｲﾙ操作の設定" -------------------------------------------------------

IniForm ParseIni(const std::string& param) {
  IniForm f;
  const std::vector<std::string> p = text::Split(param, ',');
  // With fewer than five fields the default form is returned untouched: read mode, with every
  // string empty.
  if (p.size() < 5) return f;
  // Only the first field decides the mode, and it is compared without ASCII case, so "WRITE" and
  // "Write" both mean write and any other word means read.
  f.write = text::LowerCaseAscii(p[0]) == "write";
  f.file = UnescapeCommas(p[1]);
  f.section = UnescapeCommas(p[2]);
  f.key = UnescapeCommas(p[3]);
  f.value = UnescapeCommas(p[4]);
  // The destination is kept as written, without unescaping, unlike the four fields before it.
  f.destination = Field(p, 5);
  return f;
}

bool IniComplete(const IniForm& f) {
  // The fourth required field depends on the mode: a write needs the value and a read needs the
  // destination, so a read's default value may stay empty.
  return Filled(f.file) && Filled(f.section) && Filled(f.key) && Filled(f.write ? f.value : f.destination);
}

std::string ComposeIni(const IniForm& f, std::string& message) {
  message.clear();
  // Only the file name is trimmed; section, key and value keep their spaces. Every field has its
  // commas escaped so that the parameter keeps its field count.
  const std::string common = EscapeCommas(text::Trim(f.file)) + "," + EscapeCommas(f.section) + "," +
                             EscapeCommas(f.key) + "," + EscapeCommas(f.value);
  // A write carries no destination, so the destination is neither checked for commas nor appended
  // here.
  if (f.write) return "write," + common;
  // A read's destination is refused whenever CommaRefusal returns text; the function then returns
  // an empty string with that message set.
  message = CommaRefusal(f.destination, "格納先");
  if (!message.empty()) return {};
  return "read," + common + "," + WrapDestination(f.destination);
}

IniDialog::IniDialog(const std::string& param, QWidget* parent) : DataDialog("frmIni", "iniﾌｧｲﾙ操作の設定", parent) {
  auto* root = new QVBoxLayout(this);
  read_ = new QRadioButton(U("iniﾌｧｲﾙからﾃﾞｰﾀを読み込む(&R)"), this);
  write_ = new QRadioButton(U("iniﾌｧｲﾙにﾃﾞｰﾀを書き込む(&W)"), this);
  root->addWidget(read_);
  root->addWidget(write_);
  auto* grid = new QGridLayout;
  file_ = new QLineEdit(this);
  file_->setMinimumWidth(320);
  auto* browse = new QPushButton(U("参照..."), this);
  grid->addWidget(new QLabel(U("iniﾌｧｲﾙ名："), this), 0, 0);
  grid->addWidget(file_, 0, 1);
  grid->addWidget(browse, 0, 2);
  section_ = new QLineEdit(this);
  grid->addWidget(new QLabel(U("ｾｸｼｮﾝ："), this), 1, 0);
  grid->addWidget(section_, 1, 1, 1, 2);
  key_ = new QLineEdit(this);
  grid->addWidget(new QLabel(U("ｷｰ："), this), 2, 0);
  grid->addWidget(key_, 2, 1, 1, 2);
  valueLabel_ = new QLabel(this);
  value_ = new QLineEdit(this);
  grid->addWidget(valueLabel_, 3, 0);
  grid->addWidget(value_, 3, 1, 1, 2);
  destinationLabel_ = new QLabel(U("格納先："), this);
  destination_ = new QLineEdit(this);
  destination_->setToolTip(U("$変数名$、またはｸﾘｯﾌﾟﾎﾞｰﾄﾞなら!CLIP!"));
  grid->addWidget(destinationLabel_, 4, 0);
  grid->addWidget(destination_, 4, 1, 1, 2);
  root->addLayout(grid);
  AddButtons(root);

  const IniForm f = ParseIni(param);
  (f.write ? write_ : read_)->setChecked(true);
  file_->setText(FromCp(f.file));
  section_->setText(FromCp(f.section));
  key_->setText(FromCp(f.key));
  value_->setText(FromCp(f.value));
  destination_->setText(FromCp(f.destination));
  // The chosen path replaces the file box only when the chooser returns a non-empty path, so
  // cancelling keeps the typed name.
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString p = form::ChooseFile(this, U("読み込むiniﾌｧｲﾙを指定してください"), file_->text(),
                                       FileFilter({{"iniﾌｧｲﾙ (*.ini)", "*.ini *.INI"}, {"すべてのﾌｧｲﾙ (*.*)", "*"}}),
                                       QString(), false);
    if (!p.isEmpty()) file_->setText(p);
  });
  // write_ stands for the mode on its own: both radio buttons have this dialog as parent, so
  // checking read_ unchecks write_.
  for (QWidget* w : std::initializer_list<QWidget*>{write_, file_, section_, key_, value_, destination_}) Track(w);
  Refresh();
}

void IniDialog::Sync() {
  const bool write = write_->isChecked();
  // In read mode the value box holds the default that IniForm.value carries for a read, hence the
  // label change; the destination row is shown only in read mode.
  valueLabel_->setText(write ? U("値：") : U("ﾃﾞﾌｫﾙﾄ値："));
  destinationLabel_->setVisible(!write);
  destination_->setVisible(!write);
}

IniForm IniDialog::Form() const {
  IniForm f;
  f.write = write_->isChecked();
  f.file = ToCp(file_->text());
  f.section = ToCp(section_->text());
  f.key = ToCp(key_->text());
  f.value = ToCp(value_->text());
  f.destination = ToCp(destination_->text());
  return f;
}

std::string IniDialog::Compose(std::string& msg) const {
  // The path is checked on the box's own text before any CP932 conversion, and a refusal here
  // stops ComposeIni from running.
  msg = form::PathRefusal(file_->text());
  if (!msg.empty()) return {};
  return ComposeIni(Form(), msg);
}

bool IniDialog::Complete() const {
  return IniComplete(Form());
}

// --- "ﾚｼﾞｽﾄﾘ操作の設定" ---------------------------------------------------------

RegistryForm ParseRegistry(const std::string& param) {
  RegistryForm f;
  // An empty parameter leaves the default form, whose root is index 1.
  if (param.empty()) return f;
  const std::vector<std::string> p = text::Split(param, ',');
  // The first field is matched exactly, case included, against the root names; when nothing
  // matches, root stays at 1, HKEY_CURRENT_USER.
  for (size_t i = 0; i < kRegistryRoots.size(); ++i)
    if (p[0] == kRegistryRoots[i]) f.root = static_cast<int>(i);
  f.key = UnescapeCommas(Field(p, 1));
  f.valueName = UnescapeCommas(Field(p, 2));
  f.defaultValue = UnescapeCommas(Field(p, 3));
  f.destination = Field(p, 4);
  return f;
}

bool RegistryComplete(const RegistryForm& f) {
  // Value name and default may be empty; only the key and the destination are required.
  return Filled(f.key) && Filled(f.destination);
}

std::string ComposeRegistry(const RegistryForm& f, std::string& message) {
  message = CommaRefusal(f.destination, "格納先");
  if (!message.empty()) return {};
  // A root outside kRegistryRoots falls back to index 1; for example, a root of 7 writes
  // HKEY_CURRENT_USER.
  const size_t root = f.root >= 0 && f.root < static_cast<int>(kRegistryRoots.size()) ? static_cast<size_t>(f.root) : 1;
  return std::string(kRegistryRoots[root]) + "," + EscapeCommas(text::Trim(f.key)) + "," + EscapeCommas(f.valueName) +
         "," + EscapeCommas(f.defaultValue) + "," + WrapDestination(f.destination);
}

RegistryDialog::RegistryDialog(const std::string& param, QWidget* parent)
    : DataDialog("frmRegistry", "ﾚｼﾞｽﾄﾘ操作の設定", parent) {
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(U("ﾚｼﾞｽﾄﾘからﾃﾞｰﾀを読み込みます"), this));
  auto* rootBox = new QGroupBox(U("ﾙｰﾄｷｰ"), this);
  auto* rootLayout = new QVBoxLayout(rootBox);
  static const char* const kCaptions[] = {"HKEY_CLASSES_ROOT(&C)", "HKEY_CURRENT_USER(&U)", "HKEY_LOCAL_MACHINE(&L)",
                                          "HKEY_USERS(&S)", "HKEY_CURRENT_CONFIG(&G)"};
  for (size_t i = 0; i < roots_.size(); ++i) {
    roots_[i] = new QRadioButton(U(kCaptions[i]), rootBox);
    rootLayout->addWidget(roots_[i]);
  }
  root->addWidget(rootBox);
  auto* grid = new QGridLayout;
  key_ = new QLineEdit(this);
  key_->setMinimumWidth(320);
  grid->addWidget(new QLabel(U("ﾚｼﾞｽﾄﾘｷｰ："), this), 0, 0);
  grid->addWidget(key_, 0, 1);
  valueName_ = new QLineEdit(this);
  valueName_->setToolTip(U("空欄のときはｷｰの既定値を読み込みます"));
  grid->addWidget(new QLabel(U("値の名前："), this), 1, 0);
  grid->addWidget(valueName_, 1, 1);
  default_ = new QLineEdit(this);
  grid->addWidget(new QLabel(U("ﾃﾞﾌｫﾙﾄ値："), this), 2, 0);
  grid->addWidget(default_, 2, 1);
  destination_ = new QLineEdit(this);
  destination_->setToolTip(U("$変数名$、またはｸﾘｯﾌﾟﾎﾞｰﾄﾞなら!CLIP!"));
  grid->addWidget(new QLabel(U("格納先："), this), 3, 0);
  grid->addWidget(destination_, 3, 1);
  root->addLayout(grid);
  AddButtons(root);

  const RegistryForm f = ParseRegistry(param);
  // f.root is a valid index here, because ParseRegistry only sets it inside the loop over
  // kRegistryRoots or leaves it at 1.
  roots_[static_cast<size_t>(f.root)]->setChecked(true);
  key_->setText(FromCp(f.key));
  valueName_->setText(FromCp(f.valueName));
  default_->setText(FromCp(f.defaultValue));
  destination_->setText(FromCp(f.destination));
  // Only the two boxes that RegistryComplete checks are tracked.
  Track(key_);
  Track(destination_);
  Refresh();
}

RegistryForm RegistryDialog::Form() const {
  RegistryForm f;
  // With no button checked, root stays at its default of 1.
  for (size_t i = 0; i < roots_.size(); ++i)
    if (roots_[i]->isChecked()) f.root = static_cast<int>(i);
  f.key = ToCp(key_->text());
  f.valueName = ToCp(valueName_->text());
  f.defaultValue = ToCp(default_->text());
  f.destination = ToCp(destination_->text());
  return f;
}

std::string RegistryDialog::Compose(std::string& msg) const {
  return ComposeRegistry(Form(), msg);
}

bool RegistryDialog::Complete() const {
  return RegistryComplete(Form());
}

}  // namespace kx::shell
