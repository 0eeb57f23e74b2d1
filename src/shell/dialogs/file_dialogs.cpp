#include "shell/dialogs/file_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>
#include <vector>

#include "document/commands.h"
#include "document/conditions.h"
#include "shell/dialogs/file_filter.h"
#include "shell/qt_text.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::shell {
using form::ChooseFile;
using form::ChooseFolder;
using form::CommaRefusal;
using form::EscapeCommas;
using form::Field;
using form::Filled;
using form::UnescapeCommas;

namespace {

QString TextFilter() {
  return FileFilter({{"ﾃｷｽﾄﾌｧｲﾙ(*.txt)", "*.txt"}, kAllFiles});
}
QString AllFilter() {
  return FileFilter({kAllFiles});
}

// The step reads its mode from field 2 when there is no field 3; a second
// field that looks like a mode then gets an empty field 3 behind it, so a
// file named "d" or a text "add" is not taken for one.
std::string ModeGuard(const std::string& second, std::initializer_list<const char*> modes) {
  const std::string low = text::LowerCaseAscii(text::TrimRight(second));
  for (const char* m : modes)
    if (low == m) return ",";
  return {};
}

}  // namespace

// --- "ﾌｧｲﾙ・ﾌｫﾙﾀﾞの選択" ------------------------------------------------------

FileGroup FileGroupOf(std::string_view tag) {
  using document::CommandId;
  const std::optional<CommandId> id = document::CommandOf(tag);
  if (!id) return FileGroup::NewFile;
  switch (*id) {
    case CommandId::FolderNew:
      return FileGroup::NewFolder;
    case CommandId::FileWrite:
      return FileGroup::Write;
    case CommandId::FileRead:
      return FileGroup::Read;
    case CommandId::FileLines:
      return FileGroup::LineCount;
    case CommandId::FileCopy:
    case CommandId::FileMove:
      return FileGroup::CopyMove;
    case CommandId::FileRename:
      return FileGroup::Rename;
    case CommandId::FileDelete:
      return FileGroup::Delete;
    default:
      return FileGroup::NewFile;
  }
}

FileOperationForm ParseFileOperation(FileGroup group, const std::string& param) {
  FileOperationForm f;
  f.group = group;
  if (param.empty()) return f;
  const std::vector<std::string> p = text::Split(param, ',');
  f.path = UnescapeCommas(p[0]);
  const std::string second = Field(p, 1);
  // The mode as the step reads it: field 3, or field 2 when there is none.
  const std::string mode = text::LowerCaseAscii(p.size() >= 3 ? p[2] : second);
  switch (group) {
    case FileGroup::NewFile:
    case FileGroup::NewFolder:
      break;
    case FileGroup::Write:
      f.second = UnescapeCommas(second);
      f.append = mode == "add";
      break;
    case FileGroup::Read:
      f.second = second;
      f.stripLineEnds = mode == KS("改行除去");
      break;
    case FileGroup::LineCount:
      f.second = second;
      break;
    case FileGroup::CopyMove:
      f.second = UnescapeCommas(second);
      f.folder = mode == "d" || mode == "f";
      f.ignoreSubfolders = mode == "f";
      break;
    case FileGroup::Rename:
      f.second = UnescapeCommas(second);
      break;
    case FileGroup::Delete:
      // Deletion reads field 2 exactly as written.
      f.folder = second == "a" || second == "d" || second == "f";
      f.deleteFolder = second == "a";
      f.ignoreSubfolders = second == "f";
      break;
  }
  return f;
}

bool FileOperationComplete(const FileOperationForm& f) {
  if (!Filled(f.path)) return false;
  if (f.group == FileGroup::CopyMove || f.group == FileGroup::Rename) return Filled(f.second);
  return true;
}

std::string ComposeFileOperation(const FileOperationForm& f, std::string& message) {
  message.clear();
  const std::string path = EscapeCommas(text::Trim(f.path));
  const std::string name2 = EscapeCommas(text::Trim(f.second));
  switch (f.group) {
    case FileGroup::NewFile:
    case FileGroup::NewFolder:
      return path;
    case FileGroup::Write:
      return path + "," + EscapeCommas(f.second) + (f.append ? ",add" : ModeGuard(f.second, {"add"}));
    case FileGroup::Read:
    case FileGroup::LineCount:
      message = CommaRefusal(f.second, "格納先");
      if (!message.empty()) return {};
      if (f.group == FileGroup::Read && f.stripLineEnds) return path + "," + f.second + "," + KS("改行除去");
      return path + "," + f.second;
    case FileGroup::CopyMove:
      if (f.folder) return path + "," + name2 + (f.ignoreSubfolders ? ",f" : ",d");
      return path + "," + name2 + ModeGuard(name2, {"d", "f", "a"});
    case FileGroup::Rename:
      return path + "," + name2 + ModeGuard(name2, {"d", "f", "a"});
    case FileGroup::Delete:
      if (!f.folder) return path;
      return path + (f.deleteFolder ? ",a" : f.ignoreSubfolders ? ",f" : ",d");
  }
  return path;
}

FileOperationDialog::FileOperationDialog(FileGroup group, const std::string& param, QWidget* parent)
    : DataDialog("frmFileIO", "ﾌｧｲﾙ・ﾌｫﾙﾀﾞの選択", parent), group_(group) {
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  pathLabel_ = new QLabel(this);
  path_ = new QLineEdit(this);
  path_->setMinimumWidth(320);
  pathBrowse_ = new QPushButton(U("参照..."), this);
  grid->addWidget(pathLabel_, 0, 0);
  grid->addWidget(path_, 0, 1);
  grid->addWidget(pathBrowse_, 0, 2);
  secondLabel_ = new QLabel(this);
  second_ = new QLineEdit(this);
  secondBrowse_ = new QPushButton(U("参照..."), this);
  grid->addWidget(secondLabel_, 1, 0);
  grid->addWidget(second_, 1, 1);
  grid->addWidget(secondBrowse_, 1, 2);
  root->addLayout(grid);

  folder_ = new QCheckBox(U("ﾌｫﾙﾀﾞ内ﾌｧｲﾙ全てを対象にする(&D)"), this);
  deleteFolder_ = new QCheckBox(U("ﾌｫﾙﾀﾞ自身も削除する(&A)"), this);
  ignore_ = new QCheckBox(U("ｻﾌﾞﾌｫﾙﾀﾞは無視する(&F)"), this);
  strip_ = new QCheckBox(U("末尾の改行コードを除去する(&D)"), this);
  append_ = new QCheckBox(U("ﾌｧｲﾙが存在する場合は追記する(&A)"), this);
  for (QCheckBox* b : {folder_, deleteFolder_, ignore_, strip_, append_}) root->addWidget(b);
  AddButtons(root);

  const bool copyMove = group == FileGroup::CopyMove, del = group == FileGroup::Delete;
  const bool text = group == FileGroup::Write || group == FileGroup::Read || group == FileGroup::LineCount;
  const bool hasSecond = HasSecond();
  secondLabel_->setVisible(hasSecond);
  second_->setVisible(hasSecond);
  secondBrowse_->setVisible(copyMove || group == FileGroup::Rename);
  folder_->setVisible(copyMove || del);
  ignore_->setVisible(copyMove || del);
  deleteFolder_->setVisible(del);
  strip_->setVisible(group == FileGroup::Read);
  append_->setVisible(group == FileGroup::Write);
  if (text) {
    pathLabel_->setText(U("ﾌｧｲﾙ名："));
    secondLabel_->setText(group == FileGroup::Write  ? U("書き込む内容：")
                          : group == FileGroup::Read ? U("読み込んだ内容の格納先：")
                                                     : U("行数の格納先："));
  }
  if (group == FileGroup::Write) second_->setToolTip(U("変数や!CLIP!を含めることができます"));
  if (group == FileGroup::Rename) {
    pathLabel_->setText(U("元のﾌｧｲﾙ名："));
    secondLabel_->setText(U("新しいﾌｧｲﾙ名："));
  }
  if (group == FileGroup::NewFile) pathLabel_->setText(U("ﾌｧｲﾙ名："));
  if (group == FileGroup::NewFolder) pathLabel_->setText(U("ﾌｫﾙﾀﾞ名："));

  const FileOperationForm f = ParseFileOperation(group, param);
  path_->setText(FromCp(f.path));
  second_->setText(FromCp(f.second));
  folder_->setChecked(f.folder);
  ignore_->setChecked(f.ignoreSubfolders);
  deleteFolder_->setChecked(f.deleteFolder);
  strip_->setChecked(f.stripLineEnds);
  append_->setChecked(f.append);

  // Deleting the folder itself and keeping its subfolders exclude each other.
  connect(deleteFolder_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) ignore_->setChecked(false);
  });
  connect(ignore_, &QCheckBox::toggled, this, [this](bool on) {
    if (on && group_ == FileGroup::Delete) deleteFolder_->setChecked(false);
  });
  connect(pathBrowse_, &QPushButton::clicked, this, [this] { BrowsePath(); });
  connect(secondBrowse_, &QPushButton::clicked, this, [this] { BrowseSecond(); });
  for (QWidget* w : std::initializer_list<QWidget*>{path_, second_, folder_, ignore_, deleteFolder_}) Track(w);
  Refresh();
}

bool FileOperationDialog::HasSecond() const {
  return group_ != FileGroup::NewFile && group_ != FileGroup::NewFolder && group_ != FileGroup::Delete;
}

void FileOperationDialog::Sync() {
  const bool folder = folder_->isChecked();
  ignore_->setEnabled(folder);
  deleteFolder_->setEnabled(folder);
  if (group_ == FileGroup::CopyMove) {
    pathLabel_->setText(folder ? U("元のﾌｫﾙﾀﾞ：") : U("元のﾌｧｲﾙ："));
    secondLabel_->setText(folder ? U("先のﾌｫﾙﾀﾞ：") : U("先のﾌｧｲﾙ："));
  } else if (group_ == FileGroup::Delete) {
    pathLabel_->setText(folder ? U("削除するﾌｫﾙﾀﾞ：") : U("削除するﾌｧｲﾙ："));
  }
}

void FileOperationDialog::BrowsePath() {
  QString p;
  switch (group_) {
    case FileGroup::NewFile:
      p = ChooseFile(this, QString(), path_->text(), TextFilter(), "txt", true);
      break;
    case FileGroup::Write:
    case FileGroup::Read:
    case FileGroup::LineCount:
      p = ChooseFile(this, QString(), path_->text(), TextFilter(), "txt", false);
      break;
    case FileGroup::NewFolder:
      p = ChooseFolder(this, path_->text());
      break;
    case FileGroup::CopyMove:
    case FileGroup::Delete:
      p = folder_->isChecked() ? ChooseFolder(this, path_->text())
                               : ChooseFile(this, QString(), path_->text(), AllFilter(), QString(), false);
      break;
    case FileGroup::Rename:
      p = ChooseFile(this, QString(), path_->text(), AllFilter(), QString(), false);
      break;
  }
  if (!p.isEmpty()) path_->setText(p);
}

void FileOperationDialog::BrowseSecond() {
  const QString p = group_ == FileGroup::CopyMove && folder_->isChecked()
                        ? ChooseFolder(this, second_->text())
                        : ChooseFile(this, QString(), second_->text(), AllFilter(), QString(), true);
  if (!p.isEmpty()) second_->setText(p);
}

FileOperationForm FileOperationDialog::Form() const {
  FileOperationForm f;
  f.group = group_;
  f.path = ToCp(path_->text());
  if (HasSecond()) f.second = ToCp(second_->text());
  f.folder = folder_->isChecked();
  f.ignoreSubfolders = ignore_->isChecked();
  f.deleteFolder = deleteFolder_->isChecked();
  f.stripLineEnds = strip_->isChecked();
  f.append = append_->isChecked();
  return f;
}

std::string FileOperationDialog::Compose(std::string& msg) const {
  msg = form::PathRefusal(path_->text());
  if (msg.empty() && (group_ == FileGroup::CopyMove || group_ == FileGroup::Rename))
    msg = form::PathRefusal(second_->text());
  if (!msg.empty()) return {};
  return ComposeFileOperation(Form(), msg);
}

bool FileOperationDialog::Complete() const {
  return FileOperationComplete(Form());
}

// --- "ﾌｧｲﾙ数ｵﾌﾟｼｮﾝ", "ﾌｧｲﾙ名の列挙オプション" ----------------------------------

FolderFilesForm ParseFolderFiles(const std::string& param) {
  FolderFilesForm f;
  if (param.empty()) return f;
  const std::vector<std::string> p = text::Split(param, ',');
  f.folder = UnescapeCommas(p[0]);
  f.recursive = text::LowerCaseAscii(Field(p, 1)) == "true";
  f.destination = Field(p, 2);
  return f;
}

std::string ComposeFolderFiles(const FolderFilesForm& f, std::string& message) {
  message = CommaRefusal(f.destination, "格納先");
  if (!message.empty()) return {};
  return EscapeCommas(text::Trim(f.folder)) + (f.recursive ? ",True," : ",False,") +
         form::WrapDestination(f.destination);
}

FolderFilesDialog::FolderFilesDialog(Kind kind, const std::string& param, QWidget* parent)
    : DataDialog(kind == Kind::Count ? "frmFilesCount" : "frmFRekkyo",
                 kind == Kind::Count ? "ﾌｧｲﾙ数ｵﾌﾟｼｮﾝ" : "ﾌｧｲﾙ名の列挙オプション", parent) {
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  folder_ = new QLineEdit(this);
  folder_->setMinimumWidth(320);
  auto* browse = new QPushButton(U("参照..."), this);
  grid->addWidget(new QLabel(U("ﾌｫﾙﾀﾞ名："), this), 0, 0);
  grid->addWidget(folder_, 0, 1);
  grid->addWidget(browse, 0, 2);
  recursive_ =
      new QCheckBox(kind == Kind::Count ? U("ｻﾌﾞﾌｫﾙﾀﾞも検索する(&S)") : U("ｻﾌﾞﾌｫﾙﾀﾞも検索対象にする(&S)"), this);
  grid->addWidget(recursive_, 1, 1, 1, 2);
  destination_ = new QLineEdit(this);
  destination_->setToolTip(U("$変数名$、またはｸﾘｯﾌﾟﾎﾞｰﾄﾞなら!CLIP!"));
  grid->addWidget(new QLabel(U("格納先："), this), 2, 0);
  grid->addWidget(destination_, 2, 1, 1, 2);
  root->addLayout(grid);
  AddButtons(root);

  const FolderFilesForm f = ParseFolderFiles(param);
  folder_->setText(FromCp(f.folder));
  recursive_->setChecked(f.recursive);
  destination_->setText(FromCp(f.destination));
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString p = ChooseFolder(this, folder_->text());
    if (!p.isEmpty()) folder_->setText(p);
  });
  Track(folder_);
  Track(destination_);
  Refresh();
}

std::string FolderFilesDialog::Compose(std::string& msg) const {
  msg = form::PathRefusal(folder_->text());
  if (!msg.empty()) return {};
  return ComposeFolderFiles({ToCp(folder_->text()), recursive_->isChecked(), ToCp(destination_->text())}, msg);
}

bool FolderFilesDialog::Complete() const {
  return Filled(ToCp(folder_->text())) && Filled(ToCp(destination_->text()));
}

// --- "ﾌｧｲﾙｻｲｽﾞによる条件判断" ------------------------------------------------------

FileSizeForm ParseFileSize(const std::string& param) {
  FileSizeForm f;
  // The condition splits at the first ",".
  const size_t comma = text::FindChar(param, ',');
  f.file = param.substr(0, comma);
  long long n = 0;
  if (comma != std::string::npos && text::ParseInt(param.substr(comma + 1), n) && n >= 0)
    f.size = static_cast<int>(std::min<long long>(n, INT_MAX));
  return f;
}

std::string ComposeFileSize(const FileSizeForm& f, std::string& message) {
  // The condition takes everything before the first "," as the file.
  message = CommaRefusal(f.file, "ﾌｧｲﾙ名");
  if (!message.empty()) return {};
  return f.file + "," + std::to_string(f.size);
}

FileSizeDialog::FileSizeDialog(char code, const std::string& param, QWidget* parent)
    : DataDialog("frmFileSize", "ﾌｧｲﾙｻｲｽﾞによる条件判断", parent) {
  auto* root = new QVBoxLayout(this);
  if (const document::ConditionInfo* c = document::FindCondition(code))
    root->addWidget(new QLabel(QString::fromUtf8(c->utf8.data(), static_cast<int>(c->utf8.size())), this));
  auto* grid = new QGridLayout;
  file_ = new QLineEdit(this);
  file_->setMinimumWidth(320);
  auto* browse = new QPushButton(U("参照..."), this);
  grid->addWidget(new QLabel(U("ﾌｧｲﾙ名："), this), 0, 0);
  grid->addWidget(file_, 0, 1);
  grid->addWidget(browse, 0, 2);
  size_ = new QSpinBox(this);
  size_->setRange(0, INT_MAX);
  size_->setSuffix(U(" ﾊﾞｲﾄ"));
  grid->addWidget(new QLabel(U("ｻｲｽﾞ："), this), 1, 0);
  grid->addWidget(size_, 1, 1);
  root->addLayout(grid);
  AddButtons(root);

  const FileSizeForm f = ParseFileSize(param);
  file_->setText(FromCp(f.file));
  size_->setValue(f.size);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString p = ChooseFile(this, QString(), file_->text(), AllFilter(), QString(), false);
    if (!p.isEmpty()) file_->setText(p);
  });
  Track(file_);
  Refresh();
}

std::string FileSizeDialog::Compose(std::string& msg) const {
  msg = form::PathRefusal(file_->text());
  if (!msg.empty()) return {};
  return ComposeFileSize({ToCp(file_->text()), size_->value()}, msg);
}

bool FileSizeDialog::Complete() const {
  return Filled(ToCp(file_->text()));
}

}  // namespace kx::shell
