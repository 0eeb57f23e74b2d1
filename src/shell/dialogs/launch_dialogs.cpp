/*
 * Builds the option dialogs of the program-starting steps and converts their comma-separated CP932
 * parameter to and from form structs. Each dialog parses the incoming parameter in its constructor
 * and fills its boxes. Its set or operation button composes a new parameter into result_ and
 * accepts. RegisterLaunchDialogs ties each dialog to an assistant id: the callback runs the dialog
 * modally and replaces the caller's text only on acceptance. The run-as groups are hidden when the
 * Interface.ini beside the program lists the dialog's name under Hide_ChangeUser.
 */
#include "shell/dialogs/launch_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "io/ini_file.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "shell/dialogs/data_dialogs.h"
#include "shell/dialogs/file_filter.h"
#include "shell/qt_text.h"
#include "text/cp932.h"
#include "windows/string_cipher.h"

namespace kx::shell {
namespace {

// Commas of a field as the step's escape.
std::string Escape(const std::string& s) {
  // Only commas are replaced and every other byte is copied as is; for example "a,b" becomes
  // "a!COMMA!b", so the field stays one item when the parameter is split at commas.
  std::string out;
  for (char c : s) {
    if (c == ',')
      out += "!COMMA!";
    else
      out += c;
  }
  return out;
}

// The window-size box: normal, minimised, maximised.
QComboBox* SizeCombo(QWidget* parent) {
  // The item order fixes the mapping used by SizeIndex and SizeLetter: index 0 normal, 1
  // minimised, 2 maximised.
  auto* box = new QComboBox(parent);
  for (const char* item : {"通常のｳｨﾝﾄﾞｳ", "最小化", "最大化"}) box->addItem(U(item));
  return box;
}
// Any letter other than "n" or "x", including "r" and an empty string, gives index 0.
int SizeIndex(const std::string& letter) {
  return letter == "n" ? 1 : letter == "x" ? 2 : 0;
}
// SizeLetter undoes SizeIndex, so SizeLetter(SizeIndex(s)) normalises an unknown letter: "z" gives
// index 0 and then "r".
const char* SizeLetter(int index) {
  return index == 1 ? "n" : index == 2 ? "x" : "r";
}

// A line edit with a browse button that calls `browse` with the edit.
QLineEdit* BrowseRow(QWidget* parent, QGridLayout* grid, int row, const QString& label,
                     std::function<void(QLineEdit*)> browse) {
  // The edit and the button are owned by parent; the caller keeps only the edit.
  auto* edit = new QLineEdit(parent);
  edit->setMinimumWidth(320);
  auto* button = new QPushButton(U("..."), parent);
  grid->addWidget(new QLabel(label, parent), row, 0);
  grid->addWidget(edit, row, 1);
  grid->addWidget(button, row, 2);
  // The lambda holds its own copy of browse, and parent as context drops the connection when
  // parent is destroyed.
  QObject::connect(button, &QPushButton::clicked, parent, [edit, browse] { browse(edit); });
  return edit;
}

std::function<void(QLineEdit*)> FileBrowser(QWidget* parent, QString filter) {
  return [parent, filter](QLineEdit* edit) {
    // The dialog opens at the edit's current text; cancelling returns an empty string, which
    // leaves the edit unchanged.
    const QString f = QFileDialog::getOpenFileName(parent, QString(), edit->text(), filter);
    if (!f.isEmpty()) edit->setText(f);
  };
}
std::function<void(QLineEdit*)> FolderBrowser(QWidget* parent, QString title) {
  return [parent, title](QLineEdit* edit) {
    const QString f = QFileDialog::getExistingDirectory(parent, title, edit->text());
    if (!f.isEmpty()) edit->setText(f);
  };
}

// Only the cancel button is wired here; the caller connects set to its own confirm step.
QHBoxLayout* Buttons(QDialog* d, QPushButton* set) {
  auto* row = new QHBoxLayout;
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), d);
  row->addStretch();
  row->addWidget(set);
  row->addWidget(cancel);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  return row;
}

// The check box "別のﾕｰｻﾞｰとして実行" and the boxes it enables.
QGroupBox* MakeRunAsGroup(QWidget* parent, QCheckBox*& check, std::vector<std::pair<QLabel*, QLineEdit*>>& rows,
                          const std::vector<const char*>& labels) {
  auto* group = new QGroupBox(parent);
  auto* grid = new QGridLayout(group);
  // check is an out parameter so the caller can read and set the run-as state later.
  check = new QCheckBox(U("別のﾕｰｻﾞｰとして実行"), group);
  grid->addWidget(check, 0, 0, 1, 2);
  // Labelled rows start under the check box, so three labels take grid rows 1 to 3.
  int r = 1;
  for (const char* l : labels) {
    auto* label = new QLabel(U(l), group);
    auto* edit = new QLineEdit(group);
    grid->addWidget(label, r, 0);
    grid->addWidget(edit, r, 1);
    rows.emplace_back(label, edit);
    ++r;
  }
  // The lambda copies rows after every pair is added, so it switches all of them, including any
  // pairs the caller put in rows before the call.
  auto enable = [rows](bool on) {
    for (const auto& [label, edit] : rows) {
      label->setEnabled(on);
      edit->setEnabled(on);
    }
  };
  QObject::connect(check, &QCheckBox::toggled, group, enable);
  // The rows start disabled; a later setChecked(true) emits toggled and enables them.
  enable(false);
  return group;
}

// "Interface.ini" beside the program: where the user's files of the program
// folder live (the platform's program folder), else this program's folder.
std::filesystem::path InterfaceIni(const AssistantContext& c) {
  // c.system may be null, and an empty folder also falls back to the application directory; the
  // folder is converted from CP932 to UTF-8 before the path is built.
  if (c.system) {
    const std::string folder = c.system->ProgramFolder();
    if (!folder.empty()) return std::filesystem::path(text::ToUtf8(folder)) / "Interface.ini";
  }
  return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Interface.ini";
}

}  // namespace

bool HidesChangeUser(const std::filesystem::path& interfaceIni, const std::string& nameCp932) {
  std::error_code ec;
  // A missing file, or a path that is not a regular file, means nothing is hidden; the error_code
  // overload keeps is_regular_file from throwing.
  if (!std::filesystem::is_regular_file(interfaceIni, ec)) return false;
  io::IniFile ini(interfaceIni);
  // Item holds comma-separated dialog names compared byte for byte, so nameCp932 must be in CP932
  // as the file is.
  for (const std::string& entry : text::Split(ini.ReadString("Hide_ChangeUser", "Item", ""), ','))
    if (entry == nameCp932) return true;
  return false;
}

LaunchForm ParseLaunch(const std::string& param) {
  LaunchForm f;
  if (param.empty()) return f;
  // Field order is path, size letter, folder, user, encrypted password, domain. Example:
  // "a.exe,x,C:\w,bob,K" gives letter "x", runAs true and an empty domain.
  const std::vector<std::string> p = text::Split(param, ',');
  f.path = p[0];
  // A letter other than "n" or "x" becomes "r".
  if (p.size() > 1) f.letter = p[1] == "n" || p[1] == "x" ? p[1] : "r";
  if (p.size() > 2) f.folder = p[2];
  // Run-as needs the password field as well; four fields leave runAs false and the user unread.
  if (p.size() > 4) {
    f.runAs = true;
    f.user = p[3];
    try {
      // When decryption fails the password is cleared while runAs stays true, so the dialog shows
      // the user with a blank password.
      f.password = windows::StringCipher::Decrypt(p[4]);
    } catch (const windows::CipherError&) {
      f.password.clear();
    }
    // The domain is read only when there are exactly six fields.
    if (p.size() == 6) f.domain = p[5];
  }
  return f;
}

std::string ComposeLaunch(const LaunchForm& f) {
  // The first three fields are always written, even when empty: an empty folder gives "a.exe,r,".
  std::string out = Escape(f.path) + "," + SizeLetter(SizeIndex(f.letter)) + "," + Escape(f.folder);
  // Run-as fields are written only when the box is checked and both user and password are filled;
  // a checked box with an empty password composes no run-as part. The encrypted password is not
  // passed through Escape.
  if (f.runAs && !f.user.empty() && !f.password.empty()) {
    out += "," + Escape(f.user) + "," + windows::StringCipher::Encrypt(f.password);
    if (!f.domain.empty()) out += "," + Escape(f.domain);
  }
  return out;
}

OpenForm ParseOpen(const std::string& param) {
  OpenForm f;
  if (param.empty()) return f;
  const std::vector<std::string> p = text::Split(param, ',');
  f.path = p[0];
  if (p.size() > 1) f.parameters = p[1];
  // The size letter is normalised through the combo index, so anything but "n" or "x" reads as
  // "r".
  if (p.size() > 2) f.letter = SizeLetter(SizeIndex(p[2]));
  return f;
}

std::string ComposeOpen(const OpenForm& f) {
  // Always three fields; empty parameters give "path,,r".
  return Escape(f.path) + "," + Escape(f.parameters) + "," + SizeLetter(SizeIndex(f.letter));
}

std::string ComposeUninstall(const std::string& name, const std::string& operation, bool runAs, const std::string& user,
                             const std::string& password) {
  // operation is not escaped; the dialog passes one of its fixed CP932 button texts.
  std::string out = Escape(name) + "," + operation;
  // The user's commas are escaped too: a fifth field would run the command
  // as the current user.
  if (runAs && !user.empty() && !password.empty())
    out += "," + Escape(user) + "," + windows::StringCipher::Encrypt(password);
  return out;
}

LaunchDialog::LaunchDialog(const std::string& param, bool hideRunAs, QWidget* parent) : QDialog(parent) {
  setObjectName("frmKidou");
  setWindowTitle(U("起動の設定"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Row 0 picks an executable, row 1 holds the size box and row 2 the working folder.
  path_ = BrowseRow(this, grid, 0, U("ﾌﾟﾛｸﾞﾗﾑ："),
                    FileBrowser(this, FileFilter({{"実行ﾌｧｲﾙ (*.exe)", "*.exe"}, {"すべてのﾌｧｲﾙ (*.*)", "*"}})));
  size_ = SizeCombo(this);
  grid->addWidget(new QLabel(U("ｳｨﾝﾄﾞｳｻｲｽﾞ："), this), 1, 0);
  grid->addWidget(size_, 1, 1);
  folder_ = BrowseRow(this, grid, 2, U("作業ﾌｫﾙﾀﾞ："), FolderBrowser(this, U("作業ﾌｫﾙﾀﾞを選択してください")));
  root->addLayout(grid);
  std::vector<std::pair<QLabel*, QLineEdit*>> rows;
  // rows receives the pairs in label order, which the indexing below relies on.
  group_ = MakeRunAsGroup(this, runAs_, rows, {"ﾕｰｻﾞｰ名：", "ﾊﾟｽﾜｰﾄﾞ：", "ﾄﾞﾒｲﾝ名："});
  user_ = rows[0].second;
  password_ = rows[1].second;
  password_->setEchoMode(QLineEdit::Password);
  domain_ = rows[2].second;
  // The group's layout is the grid built by MakeRunAsGroup; the note goes in row 4, under the
  // domain box in row 3.
  if (auto* g = qobject_cast<QGridLayout*>(group_->layout()))
    g->addWidget(new QLabel(U("※ﾄﾞﾒｲﾝ名は省略可"), group_), 4, 1);
  root->addWidget(group_);
  // Hiding the group leaves its boxes filled from the parameter, so an existing run-as part is
  // still composed on confirm.
  group_->setVisible(!hideRunAs);
  set_ = new QPushButton(U("設定(&O)"), this);
  root->addLayout(Buttons(this, set_));

  // The boxes are filled before the textChanged connections, and Update is called once at the end
  // to set the initial button state.
  const LaunchForm f = ParseLaunch(param);
  path_->setText(FromCp(f.path));
  size_->setCurrentIndex(SizeIndex(f.letter));
  folder_->setText(FromCp(f.folder));
  if (f.runAs) {
    // Checking the box emits toggled, which enables the user, password and domain rows.
    runAs_->setChecked(true);
    user_->setText(FromCp(f.user));
    password_->setText(FromCp(f.password));
    domain_->setText(FromCp(f.domain));
  }
  connect(path_, &QLineEdit::textChanged, this, [this] { Update(); });
  connect(folder_, &QLineEdit::textChanged, this, [this] { Update(); });
  connect(set_, &QPushButton::clicked, this, [this] { Confirm(); });
  Update();
}

void LaunchDialog::Update() {
  // The set button needs only a program path; the folder's textChanged also calls this but does
  // not change the outcome.
  set_->setEnabled(!path_->text().isEmpty());
}

// Shows `msg` (CP932) through `hook`, else in a warning box over `parent`;
// false when there is nothing to show.
void LaunchDialog::Confirm() {
  // The folder is checked only when the path passes, so at most one refusal is shown.
  std::string msg = form::PathRefusal(path_->text());
  if (msg.empty()) msg = form::PathRefusal(folder_->text());
  // A refusal shown through form::Warn with the message hook returns here, leaving the dialog
  // open.
  if (form::Warn(this, message, msg)) return;
  LaunchForm f;
  f.path = ToCp(path_->text());
  f.letter = SizeLetter(size_->currentIndex());
  f.folder = ToCp(folder_->text());
  // The user, password and domain are taken even when the box is unchecked; ComposeLaunch drops
  // them unless runAs is set.
  f.runAs = runAs_->isChecked();
  f.user = ToCp(user_->text());
  f.password = ToCp(password_->text());
  f.domain = ToCp(domain_->text());
  result_ = ComposeLaunch(f);
  accept();
}

OpenDialog::OpenDialog(const std::string& param, QWidget* parent) : QDialog(parent) {
  setObjectName("frmHiraku");
  setWindowTitle(U("開くｵﾌﾟｼｮﾝ"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  path_ = BrowseRow(this, grid, 0, U("ﾌｧｲﾙ："), FileBrowser(this, FileFilter({{"すべてのﾌｧｲﾙ(*.*)", "*"}})));
  auto* folder = new QPushButton(U("ﾌｫﾙﾀﾞ..."), this);
  grid->addWidget(folder, 0, 3);
  // The folder button fills the same path box, so the opened item can be a folder; it sits in
  // column 3, after the browse button.
  connect(folder, &QPushButton::clicked, this,
          [this] { FolderBrowser(this, U("開くﾌｫﾙﾀﾞを選択してください"))(path_); });
  parameters_ = new QLineEdit(this);
  grid->addWidget(new QLabel(U("ﾊﾟﾗﾒｰﾀ："), this), 1, 0);
  grid->addWidget(parameters_, 1, 1);
  size_ = SizeCombo(this);
  grid->addWidget(new QLabel(U("ｳｨﾝﾄﾞｳｻｲｽﾞ："), this), 2, 0);
  grid->addWidget(size_, 2, 1);
  root->addLayout(grid);
  set_ = new QPushButton(U("設定(&O)"), this);
  root->addLayout(Buttons(this, set_));

  const OpenForm f = ParseOpen(param);
  path_->setText(FromCp(f.path));
  parameters_->setText(FromCp(f.parameters));
  size_->setCurrentIndex(SizeIndex(f.letter));
  // Same rule as LaunchDialog::Update: the set button needs a path.
  auto update = [this] { set_->setEnabled(!path_->text().isEmpty()); };
  connect(path_, &QLineEdit::textChanged, this, update);
  connect(set_, &QPushButton::clicked, this, [this] { Confirm(); });
  update();
}

void OpenDialog::Confirm() {
  // Only the path is checked; the parameters are taken as typed.
  if (form::Warn(this, message, form::PathRefusal(path_->text()))) return;
  OpenForm f;
  f.path = ToCp(path_->text());
  f.parameters = ToCp(parameters_->text());
  f.letter = SizeLetter(size_->currentIndex());
  result_ = ComposeOpen(f);
  accept();
}

UninstallDialog::UninstallDialog(std::vector<system::UninstallEntry> entries, bool hideRunAs, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
  setObjectName("frmUninstall");
  setWindowTitle(U("ﾌﾟﾛｸﾞﾗﾑの追加と削除の設定"));
  auto* root = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({U("ﾌﾟﾛｸﾞﾗﾑ名"), U("種類")});
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Items are added in entries_ order, so a top-level item's index is its index in entries_;
  // Update and Choose rely on this.
  for (const system::UninstallEntry& e : entries_)
    list_->addTopLevelItem(new QTreeWidgetItem({FromCp(e.name), FromCp(e.Kind())}));
  root->addWidget(list_);
  auto* row = new QHBoxLayout;
  modify_ = new QPushButton(U("変更"), this);
  remove_ = new QPushButton(U("削除"), this);
  both_ = new QPushButton(U("変更と削除"), this);
  row->addStretch();
  for (QPushButton* b : {modify_, remove_, both_}) row->addWidget(b);
  root->addLayout(row);
  std::vector<std::pair<QLabel*, QLineEdit*>> rows;
  group_ = MakeRunAsGroup(this, runAs_, rows, {"ﾕｰｻﾞｰ名：", "ﾊﾟｽﾜｰﾄﾞ："});
  user_ = rows[0].second;
  password_ = rows[1].second;
  password_->setEchoMode(QLineEdit::Password);
  root->addWidget(group_);
  group_->setVisible(!hideRunAs);
  auto* cancelRow = new QHBoxLayout;
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  cancelRow->addStretch();
  cancelRow->addWidget(cancel);
  root->addLayout(cancelRow);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The operation buttons' visibility follows the current entry's kind.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { Update(); });
  // Operations are passed in CP932 to match the other parameter texts.
  connect(modify_, &QPushButton::clicked, this, [this] { Choose(text::ToCp932("変更")); });
  connect(remove_, &QPushButton::clicked, this, [this] { Choose(text::ToCp932("削除")); });
  connect(both_, &QPushButton::clicked, this, [this] { Choose(text::ToCp932("変更と削除")); });
  resize(520, 420);
  Update();
}

void UninstallDialog::Update() {
  // No current item gives index -1 and an empty kind, which hides all three buttons.
  const int i = list_->indexOfTopLevelItem(list_->currentItem());
  const std::string kind = i >= 0 ? text::ToUtf8(entries_[static_cast<size_t>(i)].Kind()) : std::string();
  // Kind is compared in UTF-8: "[変更][削除]" shows both modify and remove, and "[変更と削除]" shows only
  // the combined button.
  remove_->setVisible(kind == "[削除]" || kind == "[変更][削除]");
  modify_->setVisible(kind == "[変更]" || kind == "[変更][削除]");
  both_->setVisible(kind == "[変更と削除]");
}

void UninstallDialog::Choose(const std::string& operation) {
  const int i = list_->indexOfTopLevelItem(list_->currentItem());
  // Without a selection nothing is composed and the dialog stays open.
  if (i < 0) return;
  result_ = ComposeUninstall(entries_[static_cast<size_t>(i)].name, operation, runAs_->isChecked(), ToCp(user_->text()),
                             ToCp(password_->text()));
  accept();
}

void RegisterLaunchDialogs(AssistantRegistry& registry) {
  using A = document::Assistant;
  registry.Add(A::LaunchDialog, [](const AssistantContext& c, std::string& text) {
    // The dialog's own name, in CP932, is what HidesChangeUser looks for in Interface.ini.
    LaunchDialog d(text, HidesChangeUser(InterfaceIni(c), text::ToCp932("ｱﾌﾟﾘｹｰｼｮﾝの起動")), c.parent);
    // On cancel the callback returns false and leaves text as it was.
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  registry.Add(A::OpenDialog, [](const AssistantContext& c, std::string& text) {
    OpenDialog d(text, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  registry.Add(A::UninstallDialog, [](const AssistantContext& c, std::string& text) {
    std::vector<system::UninstallEntry> entries;
    // Without a registry the list is empty and no operation can be chosen.
    if (c.registry) entries = system::ReadUninstallEntries(*c.registry);
    UninstallDialog d(std::move(entries), HidesChangeUser(InterfaceIni(c), text::ToCp932("ﾌﾟﾛｸﾞﾗﾑの追加と削除")),
                      c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
}

}  // namespace kx::shell
