// The option dialogs of the data steps: the shared frame and field helpers,
// and their registration by assistant kind.
#include "shell/dialogs/data_dialogs.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "shell/dialogs/assistant.h"
#include "shell/dialogs/file_dialogs.h"
#include "shell/dialogs/ini_registry_dialogs.h"
#include "shell/dialogs/text_dialogs.h"
#include "shell/qt_text.h"
#include "text/commas.h"
#include "text/cp932.h"

namespace kx::shell {
namespace form {

std::string EscapeCommas(const std::string& s) {
  return text::EscapeCommas(s);
}

std::string UnescapeCommas(std::string s) {
  return text::UnescapeCommas(std::move(s));
}

std::string WrapDestination(const std::string& s) {
  std::string d = text::Trim(s);
  if (d.empty() || d == "!CLIP!") return d;
  if (d.front() != '$') d = "$" + d;
  if (d.size() < 2 || d.back() != '$') d += '$';
  return d;
}

std::string CommaRefusal(const std::string& s, const char* whatUtf8) {
  if (text::FindChar(s, ',') == std::string::npos) return {};
  return text::ToCp932(whatUtf8) + KS("にｶﾝﾏを指定することはできません。") + "\r\n";
}

std::string PathRefusal(const QString& path) {
  const std::string utf8 = path.toStdString();
  if (text::ToUtf8(text::ToCp932(utf8)) == utf8) return {};
  return KS("ﾌｧｲﾙ名にこの文字は使用できません。") + "\r\n";
}

bool Warn(QWidget* parent, const std::function<void(const std::string&)>& hook, const std::string& msg) {
  if (msg.empty()) return false;
  if (hook)
    hook(msg);
  else
    QMessageBox::warning(parent, U("Kestrix"), FromCp(msg));
  return true;
}

void CaptionButtons(QDialogButtonBox* box) {
  if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(U("設定(&O)"));
  if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) cancel->setText(U("ｷｬﾝｾﾙ"));
}

bool Filled(const std::string& s) {
  return !text::Trim(s).empty();
}

QString ChooseFile(QWidget* parent, const QString& title, const QString& current, const QString& filter,
                   const QString& suffix, bool save) {
  QFileDialog d(parent, title, QString(), filter);
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  d.setOption(QFileDialog::DontConfirmOverwrite);
  if (!suffix.isEmpty()) d.setDefaultSuffix(suffix);
  if (!current.trimmed().isEmpty()) d.selectFile(current.trimmed());
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  return d.selectedFiles().front();
}

QString ChooseFolder(QWidget* parent, const QString& current) {
  return QFileDialog::getExistingDirectory(parent, QString(), current.trimmed());
}

}  // namespace form

// --- the frame ---------------------------------------------------------------

DataDialog::DataDialog(const char* objectName, const char* titleUtf8, QWidget* parent) : QDialog(parent) {
  setObjectName(objectName);
  setWindowTitle(QString::fromUtf8(titleUtf8));
}

void DataDialog::AddButtons(QBoxLayout* root) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form::CaptionButtons(box);
  ok_ = box->button(QDialogButtonBox::Ok);
  root->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DataDialog::Track(QWidget* w) {
  auto refresh = [this] { Refresh(); };
  if (auto* e = qobject_cast<QLineEdit*>(w))
    connect(e, &QLineEdit::textChanged, this, refresh);
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    connect(b, &QAbstractButton::toggled, this, refresh);
  else if (auto* s = qobject_cast<QSpinBox*>(w))
    connect(s, &QSpinBox::valueChanged, this, refresh);
  else if (auto* c = qobject_cast<QComboBox*>(w))
    connect(c, &QComboBox::editTextChanged, this, refresh);
}

void DataDialog::Refresh() {
  Sync();
  if (ok_) ok_->setEnabled(Complete());
}

bool DataDialog::Confirm() {
  if (!Complete()) return false;
  std::string msg;
  std::string composed = Compose(msg);
  if (form::Warn(this, message, msg)) return false;
  result_ = std::move(composed);
  return true;
}

// --- registration --------------------------------------------------------------

namespace {

// Opens dialog `d`; on OK its parameter replaces `text`.
bool Run(DataDialog& d, std::string& text) {
  if (d.exec() != QDialog::Accepted) return false;
  text = d.Result();
  return true;
}

// A command assistant for a dialog built from (param, parent).
template <class D>
AssistantFn Simple() {
  return [](const AssistantContext& c, std::string& text) {
    D d(text, c.parent);
    return Run(d, text);
  };
}

}  // namespace

void RegisterDataDialogs(AssistantRegistry& registry) {
  using A = document::Assistant;
  registry.Add(A::FileOperationDialog, [](const AssistantContext& c, std::string& text) {
    FileOperationDialog d(FileGroupOf(c.tag), text, c.parent);
    return Run(d, text);
  });
  registry.Add(A::FileCountDialog, [](const AssistantContext& c, std::string& text) {
    FolderFilesDialog d(FolderFilesDialog::Kind::Count, text, c.parent);
    return Run(d, text);
  });
  registry.Add(A::FileListDialog, [](const AssistantContext& c, std::string& text) {
    FolderFilesDialog d(FolderFilesDialog::Kind::List, text, c.parent);
    return Run(d, text);
  });
  registry.Add(document::CondAssistant::FileSizeDialog, [](const AssistantContext& c, char code, std::string& text) {
    FileSizeDialog d(code, text, c.parent);
    return Run(d, text);
  });
  registry.Add(A::IniDialog, Simple<IniDialog>());
  registry.Add(A::RegistryDialog, Simple<RegistryDialog>());
  registry.Add(A::TextDialog, Simple<TextProcessDialog>());
  registry.Add(A::FunctionDialog, Simple<FunctionDialog>());
  registry.Add(A::RandomDialog, Simple<RandomDialog>());
  registry.Add(A::NumberingDialog, Simple<SerialNumberDialog>());
  registry.Add(A::DateFormatDialog, Simple<DateFormatDialog>());
}

}  // namespace kx::shell
