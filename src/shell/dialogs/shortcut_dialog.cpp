/*
 * Implements the check that a macro is saved before a shortcut is made, and the dialog that makes
 * the shortcut. The constructor builds the name, key and place form, the recommendation radios and
 * the buttons. The dialog's accept runs Create and closes only when it returns true. Create first
 * runs the recommendation hook when "はい" is chosen, then packs the place, the name and both paths
 * into a ShortcutRequest for `writeShortcut`. Messages go through Say, which uses the `info` or
 * `warning` hook when it is set and a message box otherwise.
 */
#include "shell/dialogs/shortcut_dialog.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "shell/dialogs/shortcut_keys_dialog.h"
#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

// QString::fromStdString reads the bytes of path::string() as UTF-8.
QString FromPath(const std::filesystem::path& p) {
  return QString::fromStdString(p.string());
}

// The places' captions, in the order of ShortcutPlace.
constexpr const char* kPlaces[] = {"Kestrixのﾌﾟﾛｸﾞﾗﾑﾌｫﾙﾀﾞ", "ﾃﾞｽｸﾄｯﾌﾟ", "ｽﾀｰﾄﾒﾆｭｰ", "ｽﾀｰﾄｱｯﾌﾟ"};

}  // namespace

std::string UnsavedForShortcutMessage() {
  return KS("現在開いてるﾌｧｲﾙの変更が保存されていません。") + "\r\n" + KS("変更を保存してからやり直して下さい。") +
         "\r\n";
}

bool ReadyForShortcut(const document::MacroDocument& doc, QWidget* parent,
                      const std::function<void(const std::string&)>& message) {
  // An empty file name means the macro was never saved, and `modified` means the file on disk
  // differs from what is open. Either way the shortcut would not open the macro as it is shown.
  if (!doc.fileName.empty() && !doc.modified) return true;
  if (message)
    message(UnsavedForShortcutMessage());
  else
    QMessageBox::information(parent, U("Kestrix"), FromCp(UnsavedForShortcutMessage()));
  return false;
}

ShortcutDialog::ShortcutDialog(const std::filesystem::path& macroFile, const std::filesystem::path& programFile,
                               const std::filesystem::path& programMenuFolder, QWidget* parent)
    : QDialog(parent), macroFile_(macroFile), programFile_(programFile), programMenuFolder_(programMenuFolder) {
  setObjectName("ShortcutDialog");
  setWindowTitle(U("ｼｮｰﾄｶｯﾄの作成"));
  auto* root = new QVBoxLayout(this);

  auto* grid = new QGridLayout;
  // The default name keeps the file's extension: a macro file "job.mcr" gives "job.mcrへのｼｮｰﾄｶｯﾄ".
  name_ = new QLineEdit(FromPath(macroFile.filename()) + U("へのｼｮｰﾄｶｯﾄ"), this);
  name_->setMinimumWidth(360);
  hotkey_ = new ShortcutEdit(this);
  // A desktop entry has no field for a key combination.
  hotkey_->setEnabled(false);
  hotkey_->setToolTip(
      U("ﾃﾞｽｸﾄｯﾌﾟｴﾝﾄﾘｰ形式のｼｮｰﾄｶｯﾄにはｷｰを登録できません。"
        "ｷｰはﾃﾞｽｸﾄｯﾌﾟのｷｰﾎﾞｰﾄﾞ設定でｼｮｰﾄｶｯﾄに割り当てて下さい。"));
  place_ = new QComboBox(this);
  place_->setEditable(false);
  // The combo's indexes are the ShortcutPlace values, so Place casts the index directly.
  // Reordering kPlaces means reordering the enum with it.
  for (const char* p : kPlaces) place_->addItem(U(p));
  place_->setCurrentIndex(0);
  auto* nameLabel = new QLabel(U("名前(&N)："), this);
  auto* hotkeyLabel = new QLabel(U("ｼｮｰﾄｶｯﾄｷｰ(&K)："), this);
  auto* placeLabel = new QLabel(U("作成場所(&L)："), this);
  nameLabel->setBuddy(name_);
  hotkeyLabel->setBuddy(hotkey_);
  placeLabel->setBuddy(place_);
  hotkeyLabel->setToolTip(hotkey_->toolTip());
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(hotkeyLabel, 1, 0);
  grid->addWidget(hotkey_, 1, 1);
  grid->addWidget(placeLabel, 2, 0);
  grid->addWidget(place_, 2, 1);
  root->addLayout(grid);

  auto* advice = new QGroupBox(U("推奨設定"), this);
  auto* adviceLayout = new QVBoxLayout(advice);
  auto* why = new QLabel(U("ｼｮｰﾄｶｯﾄから開いた時にすぐ再生を始め、再生が終わったら閉じるように、"
                           "このﾌｧｲﾙの設定(起動と同時に再生・最後まで再生したら閉じる・ﾄﾚｲｱｲｺﾝ状態で起動)を"
                           "変更して上書き保存しますか？"),
                         advice);
  why->setWordWrap(true);
  yes_ = new QRadioButton(U("はい、設定を変更して下さい。"), advice);
  no_ = new QRadioButton(U("いいえ、現在の設定をこのまま使用します。"), advice);
  // The recommendation is preselected, so Create calls applyRecommendedSettingsAndSave unless
  // "いいえ" is picked.
  yes_->setChecked(true);
  adviceLayout->addWidget(why);
  adviceLayout->addWidget(yes_);
  adviceLayout->addWidget(no_);
  root->addWidget(advice);

  auto* buttons = new QHBoxLayout;
  openFolder_ = new QPushButton(U("Kestrixのﾌﾟﾛｸﾞﾗﾑﾌｫﾙﾀﾞを開く"), this);
  // Without this, Enter in the form could press this button instead of the default "作成".
  openFolder_->setAutoDefault(false);
  buttons->addWidget(openFolder_);
  buttons->addStretch(1);
  auto* box = new QDialogButtonBox(this);
  create_ = box->addButton(U("作成(&C)"), QDialogButtonBox::AcceptRole);
  create_->setDefault(true);
  box->addButton(U("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  buttons->addWidget(box);
  root->addLayout(buttons);

  setTabOrder(name_, place_);
  setTabOrder(place_, yes_);

  // The create button is disabled while the name is blank or only spaces. Create repeats the check
  // for callers that call it directly.
  connect(name_, &QLineEdit::textChanged, this,
          [this](const QString& t) { create_->setEnabled(!t.trimmed().isEmpty()); });
  connect(openFolder_, &QPushButton::clicked, this, [this] { OpenProgramMenuFolder(); });
  // On a false from Create the dialog stays open with everything as it was entered, so the user
  // can retry.
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Create()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ShortcutPlace ShortcutDialog::Place() const {
  // currentIndex is -1 when the box has no current item; the max turns that into 0,
  // ShortcutPlace::ProgramMenu.
  return static_cast<ShortcutPlace>(std::max(0, place_->currentIndex()));
}

void ShortcutDialog::Say(const std::function<void(const std::string&)>& hook, const std::string& cp932,
                         bool isWarning) {
  if (hook)
    hook(cp932);
  else if (isWarning)
    QMessageBox::warning(this, U("Kestrix"), FromCp(cp932));
  else
    QMessageBox::information(this, U("Kestrix"), FromCp(cp932));
}

bool ShortcutDialog::Create() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return false;
  // With "はい" checked, an unset hook counts as a failed save, and nothing is written.
  if (yes_->isChecked() && !(applyRecommendedSettingsAndSave && applyRecommendedSettingsAndSave())) return false;
  const ShortcutRequest request{Place(), name.toStdString(), macroFile_, programFile_};
  // An unset writer yields a non-empty error, so the failure warning is shown and false is
  // returned.
  const std::string error =
      writeShortcut ? writeShortcut(request) : std::string("shortcuts are not available on this desktop");
  if (!error.empty()) {
    // The writer reports in UTF-8, while Say's texts are CP932, so the error is converted before
    // it is joined to the message.
    Say(warning, KS("ｼｮｰﾄｶｯﾄを作成できませんでした。") + "\r\n" + text::ToCp932(error) + "\r\n", true);
    return false;
  }
  Say(info, KS("ｼｮｰﾄｶｯﾄを作成しました。"), false);
  return true;
}

void ShortcutDialog::OpenProgramMenuFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed creation from throwing; the folder is shown anyway, and
  // the error is ignored.
  std::filesystem::create_directories(programMenuFolder_, ec);
  if (openFolder)
    openFolder(programMenuFolder_);
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(FromPath(programMenuFolder_)));
}

}  // namespace kx::shell
