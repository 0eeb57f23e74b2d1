#include "shell/dialogs/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "shell/dialogs/data_dialogs.h"
#include "shell/dialogs/shortcut_keys_dialog.h"
#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {
namespace fs = std::filesystem;

constexpr size_t kAlertTextBytes = 256;
constexpr int kMaxHistoryShown = 10;

QSpinBox* Spin(QWidget* parent, int min, int max) {
  auto* s = new QSpinBox(parent);
  s->setRange(min, max);
  return s;
}

// A row of widgets and texts, left-aligned.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch(1);
  return row;
}

// A box holding at most `bytes` bytes of CP932: what goes beyond is cut off
// the end as it is typed or pasted. Each character is measured once, so a
// long paste costs no more than its length.
void LimitBytes(QLineEdit* box, size_t bytes) {
  QObject::connect(box, &QLineEdit::textChanged, box, [box, bytes](const QString& t) {
    size_t used = 0;
    qsizetype i = 0;
    while (i < t.size()) {
      const qsizetype n = t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate() ? 2 : 1;
      used += ToCp(t.mid(i, n)).size();
      if (used > bytes) break;
      i += n;
    }
    if (i == t.size()) return;
    const QSignalBlocker quiet(box);
    box->setText(t.left(i));
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// The advanced dialog

AdvancedDialog::AdvancedDialog(const document::MacroSettings& current, QWidget* parent)
    : QDialog(parent), current_(current), result_(current) {
  setObjectName("AdvancedDialog");
  setWindowTitle(U("高度な設定"));
  auto* root = new QVBoxLayout(this);

  auto* intervals = new QGridLayout;
  stepInterval_ = Spin(this, 0, 99);
  moveClick_ = Spin(this, 0, 99);
  mouseOp_ = Spin(this, 0, 99);
  condPoll_ = Spin(this, 0, 999);
  const std::pair<const char*, QSpinBox*> rows[] = {{"次の項目へ移動時のｲﾝﾀｰﾊﾞﾙ：", stepInterval_},
                                                    {"ﾎﾟｲﾝﾀ移動・ｸﾘｯｸ間のｲﾝﾀｰﾊﾞﾙ：", moveClick_},
                                                    {"その他のﾏｳｽ処理系ｲﾝﾀｰﾊﾞﾙ：", mouseOp_},
                                                    {"条件判断ﾁｪｯｸのｲﾝﾀｰﾊﾞﾙ：", condPoll_}};
  int r = 0;
  for (const auto& [caption, box] : rows) {
    auto* label = new QLabel(U(caption), this);
    label->setBuddy(box);
    intervals->addWidget(label, r, 0);
    intervals->addWidget(box, r, 1);
    intervals->addWidget(new QLabel(U("/100秒"), this), r, 2);
    ++r;
  }
  intervals->setColumnStretch(3, 1);
  root->addLayout(intervals);
  auto* reset = new QPushButton(U("初期設定値に戻す(&D)"), this);
  root->addLayout(Row({reset}));

  tenths_ = new QCheckBox(U("間隔秒数を1/10秒単位にする(&V)"), this);
  root->addWidget(tenths_);
  randomWait_ = new QCheckBox(U("間隔秒数をランダムにする(&I)"), this);
  waitMin_ = Spin(this, 0, 9999);
  waitMax_ = Spin(this, 0, 9999);
  root->addLayout(Row({randomWait_, new QLabel(U("範囲："), this), waitMin_, new QLabel(U("～"), this), waitMax_}));
  randomPos_ = new QCheckBox(U("座標をランダムにする(&P)"), this);
  root->addWidget(randomPos_);
  xMin_ = Spin(this, 0, 9999);
  xMax_ = Spin(this, 0, 9999);
  yMin_ = Spin(this, 0, 9999);
  yMax_ = Spin(this, 0, 9999);
  auto* ranges = new QGridLayout;
  ranges->setContentsMargins(24, 0, 0, 0);
  ranges->addWidget(new QLabel(U("範囲(X)："), this), 0, 0);
  ranges->addWidget(xMin_, 0, 1);
  ranges->addWidget(new QLabel(U("～"), this), 0, 2);
  ranges->addWidget(xMax_, 0, 3);
  ranges->addWidget(new QLabel(U("範囲(Y)："), this), 1, 0);
  ranges->addWidget(yMin_, 1, 1);
  ranges->addWidget(new QLabel(U("～"), this), 1, 2);
  ranges->addWidget(yMax_, 1, 3);
  ranges->setColumnStretch(4, 1);
  root->addLayout(ranges);

  auto* speedCaption = new QLabel(U("全体の速度率："), this);
  speed_ = new QSlider(Qt::Horizontal, this);
  speed_->setRange(0, 250);
  speed_->setPageStep(10);
  speed_->setMinimumWidth(200);
  speedCaption->setBuddy(speed_);
  speedLabel_ = new QLabel(this);
  speedLabel_->setMinimumWidth(speedLabel_->fontMetrics().horizontalAdvance("300%") + 4);
  auto* speedRow = new QHBoxLayout;
  speedRow->addWidget(speedCaption);
  speedRow->addWidget(speed_, 1);
  speedRow->addWidget(speedLabel_);
  root->addLayout(speedRow);

  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton(U("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  box->addButton(U("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  root->addWidget(box);

  connect(speed_, &QSlider::valueChanged, this,
          [this](int v) { speedLabel_->setText(QString::number(v + 50) + QStringLiteral("%")); });
  stepInterval_->setValue(current.postStepPause);
  moveClick_->setValue(current.moveClickInterval);
  mouseOp_->setValue(current.mouseOpInterval);
  condPoll_->setValue(current.condPollMs / 10);
  tenths_->setChecked(current.tenths);
  randomWait_->setChecked(current.randomWait);
  waitMin_->setValue(current.randomWaitMin);
  waitMax_->setValue(current.randomWaitMax);
  randomPos_->setChecked(current.randomPos);
  xMin_->setValue(current.randomXMin);
  xMax_->setValue(current.randomXMax);
  yMin_->setValue(current.randomYMin);
  yMax_->setValue(current.randomYMax);
  speed_->setValue(std::clamp(current.speedPercent, 50, 300) - 50);
  speedLabel_->setText(QString::number(speed_->value() + 50) + QStringLiteral("%"));

  connect(reset, &QPushButton::clicked, this, [this] { ResetIntervals(); });
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AdvancedDialog::ResetIntervals() {
  stepInterval_->setValue(10);
  moveClick_->setValue(50);
  mouseOp_->setValue(10);
  condPoll_->setValue(1);
}

void AdvancedDialog::Say(const std::string& cp932) {
  form::Warn(this, warning, cp932);
}

bool AdvancedDialog::Confirm() {
  if (waitMin_->value() > waitMax_->value() || xMin_->value() > xMax_->value() || yMin_->value() > yMax_->value()) {
    Say(KS("範囲の数値に誤りがあります。左側の数値のほうが") + "\r\n" + KS("小さくなるように設定してください。") +
        "\r\n");
    return false;
  }
  document::MacroSettings s = current_;
  s.postStepPause = stepInterval_->value();
  s.moveClickInterval = moveClick_->value();
  s.mouseOpInterval = mouseOp_->value();
  s.condPollMs = condPoll_->value() * 10;
  s.tenths = tenths_->isChecked();
  s.randomWait = randomWait_->isChecked();
  s.randomWaitMin = waitMin_->value();
  s.randomWaitMax = waitMax_->value();
  s.randomPos = randomPos_->isChecked();
  s.randomXMin = xMin_->value();
  s.randomXMax = xMax_->value();
  s.randomYMin = yMin_->value();
  s.randomYMax = yMax_->value();
  s.speedPercent = speed_->value() + 50;
  modified_ = !(s == current_);
  result_ = s;
  return true;
}

// ---------------------------------------------------------------------------
// The options dialog

OptionsDialog::OptionsDialog(const document::MacroSettings& file, const document::ProgramSettings& program,
                             QWidget* parent)
    : QDialog(parent), file_(file), program_(program) {
  setObjectName("OptionsDialog");
  setWindowTitle(U("ｵﾌﾟｼｮﾝ設定"));
  auto* root = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->addTab(BuildFilePage(), U("ﾌｧｲﾙ別の設定"));
  pages_->addTab(BuildProgramPage(), U("全般の設定"));
  root->addWidget(pages_);

  auto* buttons = new QHBoxLayout;
  advanced_ = new QPushButton(U("高度な設定(&A)"), this);
  buttons->addWidget(advanced_);
  auto* box = new QDialogButtonBox(this);
  ok_ = box->addButton(U("OK"), QDialogButtonBox::AcceptRole);
  ok_->setDefault(true);
  box->addButton(U("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  buttons->addWidget(box, 1);
  root->addLayout(buttons);

  Fill();
  UpdateEnabled();
  for (QCheckBox* c : {startTimer_, stopTimer_, alertOn_, launcher_})
    connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(clickLength_, &QSlider::valueChanged, this,
          [this](int v) { clickLengthLabel_->setText(QString::number(v) + U("/10 秒")); });
  // These two take effect at the next start, which the user is told when
  // clicking them (either way).
  connect(single_, &QCheckBox::clicked, this,
          [this] { Tell(KS("この設定を有効にするには、いったんKestrixを終了させて下さい。") + "\r\n\r\n"); });
  connect(launcher_, &QCheckBox::clicked, this,
          [this] { Tell(KS("この設定のON/OFFを切り替えるにはKestrixを再起動する必要があります。") + "\r\n\r\n"); });
  connect(launcherButton_, &QPushButton::clicked, this, [this] {
    if (openLauncherSettings) openLauncherSettings();
  });
  connect(advanced_, &QPushButton::clicked, this, [this] { OpenAdvanced(); });
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QWidget* OptionsDialog::BuildFilePage() {
  auto* page = new QWidget;
  auto* columns = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);

  auto* keys = new QGridLayout;
  startStopKey_ = new ShortcutEdit(page);
  pauseKey_ = new ShortcutEdit(page);
  auto* startStopLabel = new QLabel(U("次のｷｰを再生・停止の制御ｷｰに設定・・・・"), page);
  auto* pauseLabel = new QLabel(U("次のｷｰを一時停止の制御ｷｰに設定・・・・・"), page);
  startStopLabel->setBuddy(startStopKey_);
  pauseLabel->setBuddy(pauseKey_);
  keys->addWidget(startStopLabel, 0, 0);
  keys->addWidget(startStopKey_, 0, 1);
  keys->addWidget(pauseLabel, 1, 0);
  keys->addWidget(pauseKey_, 1, 1);
  left->addLayout(keys);

  startTimer_ = new QCheckBox(U("再生ﾀｲﾏｰを使う(&S)"), page);
  startHour_ = Spin(page, 0, 23);
  startMinute_ = Spin(page, 0, 59);
  left->addWidget(startTimer_);
  auto* startRow = Row({startHour_, new QLabel(U("時"), page), startMinute_, new QLabel(U("分になったら再生"), page)});
  startRow->setContentsMargins(24, 0, 0, 0);
  left->addLayout(startRow);
  stopTimer_ = new QCheckBox(U("停止ﾀｲﾏｰを使う(&E)"), page);
  stopHour_ = Spin(page, 0, 23);
  stopMinute_ = Spin(page, 0, 59);
  left->addWidget(stopTimer_);
  auto* stopRow = Row({stopHour_, new QLabel(U("時"), page), stopMinute_, new QLabel(U("分になったら・・・"), page)});
  stopRow->setContentsMargins(24, 0, 0, 0);
  left->addLayout(stopRow);
  auto* stopMode = new QWidget(page);
  stopAll_ = new QRadioButton(U("すべて停止"), stopMode);
  stopPlaysEnd_ = new QRadioButton(U("最後の処理をする"), stopMode);
  auto* stopModeRow = Row({stopAll_, stopPlaysEnd_});
  stopModeRow->setContentsMargins(24, 0, 0, 0);
  stopMode->setLayout(stopModeRow);
  left->addWidget(stopMode);

  startOnLaunch_ = new QCheckBox(U("起動と同時に再生(&R)"), page);
  noMinimize_ = new QCheckBox(U("再生時に最小化しない(&M)"), page);
  closeAtEnd_ = new QCheckBox(U("最後まで再生したら閉じる(&D)"), page);
  startInTray_ = new QCheckBox(U("ﾄﾚｲｱｲｺﾝ状態で起動(&T)"), page);
  askCount_ = new QCheckBox(U("繰り返し回数を問い合わせる(&Q)"), page);
  for (QCheckBox* c : {startOnLaunch_, noMinimize_, closeAtEnd_, startInTray_, askCount_}) left->addWidget(c);
  left->addStretch(1);

  auto* timing = new QGridLayout;
  keyInterval_ = Spin(page, 0, 99);
  keyPress_ = Spin(page, 0, 99);
  clickLength_ = new QSlider(Qt::Horizontal, page);
  clickLength_->setRange(0, 9);
  clickLength_->setPageStep(1);
  clickLength_->setMinimumWidth(120);
  clickLengthLabel_ = new QLabel(page);
  const std::pair<const char*, QWidget*> timingRows[] = {
      {"ｷｰ操作の間隔：", keyInterval_}, {"ｷｰを押す長さ：", keyPress_}, {"ｸﾘｯｸの長さ：", clickLength_}};
  int r = 0;
  for (const auto& [caption, w] : timingRows) {
    auto* label = new QLabel(U(caption), page);
    label->setBuddy(w);
    timing->addWidget(label, r, 0);
    timing->addWidget(w, r, 1);
    timing->addWidget(r == 2 ? clickLengthLabel_ : new QLabel(U("/10 秒"), page), r, 2);
    ++r;
  }
  timing->setColumnStretch(3, 1);
  right->addLayout(timing);

  auto* paste = new QGroupBox(U("貼り付け方法"), page);
  auto* pasteRow = new QHBoxLayout(paste);
  const char* const pasteCaptions[3] = {"Shift+Ins", "Ctrl+V", "API"};
  for (int i = 0; i < 3; ++i) {
    paste_[i] = new QRadioButton(U(pasteCaptions[i]), paste);
    pasteRow->addWidget(paste_[i]);
  }
  pasteRow->addStretch(1);
  right->addWidget(paste);

  auto* alert = new QGroupBox(page);
  auto* alertLayout = new QGridLayout(alert);
  alertOn_ = new QCheckBox(U("再生中にﾒｯｾｰｼﾞを表示する(&W)"), alert);
  alertText_ = new QLineEdit(alert);
  alertText_->setMinimumWidth(260);
  LimitBytes(alertText_, kAlertTextBytes);
  alertPosition_ = new QComboBox(alert);
  for (const char* p : {"中央", "左上", "左下", "右上", "右下"}) alertPosition_->addItem(U(p));
  alertOnTop_ = new QCheckBox(U("常に手前に表示する(&S)"), alert);
  auto* textLabel = new QLabel(U("表示ﾒｯｾｰｼﾞ："), alert);
  auto* positionLabel = new QLabel(U("表示位置："), alert);
  textLabel->setBuddy(alertText_);
  positionLabel->setBuddy(alertPosition_);
  alertLayout->addWidget(alertOn_, 0, 0, 1, 2);
  alertLayout->addWidget(textLabel, 1, 0);
  alertLayout->addWidget(alertText_, 1, 1);
  alertLayout->addWidget(positionLabel, 2, 0);
  alertLayout->addLayout(Row({alertPosition_}), 2, 1);
  alertLayout->addWidget(alertOnTop_, 3, 0, 1, 2);
  right->addWidget(alert);
  right->addStretch(1);
  return page;
}

QPushButton* OptionsDialog::Browser(QLineEdit* box, bool folder) {
  auto* b = new QPushButton(U("参照..."), box->parentWidget());
  connect(b, &QPushButton::clicked, this, [this, box, folder] {
    const QString current = box->text();
    QString chosen;
    if (folder)
      chosen = chooseFolder ? chooseFolder(current) : QFileDialog::getExistingDirectory(this, QString(), current);
    else
      chosen = chooseMacroFile
                   ? chooseMacroFile(current)
                   : QFileDialog::getOpenFileName(this, QString(), current, U("Kestrix ﾌｧｲﾙ (*.ksx *.ksxu)"));
    if (chosen.isEmpty()) return;
    if (folder && !chosen.endsWith('/')) chosen += '/';
    box->setText(chosen);
  });
  return b;
}

QWidget* OptionsDialog::BuildProgramPage() {
  auto* page = new QWidget;
  auto* root = new QVBoxLayout(page);

  readFile_ = new QCheckBox(U("起動時にﾌｧｲﾙを読み込む(&F)"), page);
  root->addWidget(readFile_);
  readFileName_ = new QLineEdit(page);
  auto* fileLabel = new QLabel(U("ﾌｧｲﾙ名："), page);
  fileLabel->setBuddy(readFileName_);
  auto* fileRow = new QHBoxLayout;
  fileRow->setContentsMargins(24, 0, 0, 0);
  fileRow->addWidget(fileLabel);
  fileRow->addWidget(readFileName_, 1);
  fileRow->addWidget(Browser(readFileName_, false));
  root->addLayout(fileRow);

  history_ = Spin(page, 0, kMaxHistoryShown);
  auto* historyLabel = new QLabel(U("ﾌｧｲﾙﾒﾆｭｰの履歴表示数"), page);
  historyLabel->setBuddy(history_);
  root->addLayout(Row({historyLabel, history_}));

  auto* checks = new QGridLayout;
  autoPush_ = new QCheckBox(U("子機Ｗｸﾘｯｸで実際にｸﾘｯｸ(&C)"), page);
  beep_ = new QCheckBox(U("項目追加時に音を鳴らす(&W)"), page);
  backup_ = new QCheckBox(U("ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙを作成する(&B)"), page);
  single_ = new QCheckBox(U("複数起動を許可しない(&P)"), page);
  launcher_ = new QCheckBox(U("ﾄﾚｲﾗﾝﾁｬｰを使用(&L)"), page);
  launcherButton_ = new QPushButton(U("ﾄﾚｲﾗﾝﾁｬｰ設定"), page);
  autoSave_ = new QCheckBox(U("更新された内容を再生前に保存する(&S)"), page);
  tuneTray_ = new QCheckBox(U("常にﾄﾚｲｱｲｺﾝで起動する(&T)"), page);
  leftHand_ = new QCheckBox(U("左利き用の設定にする(&F)"), page);
  checks->addWidget(autoPush_, 0, 0);
  checks->addWidget(beep_, 1, 0);
  checks->addWidget(backup_, 2, 0);
  checks->addWidget(single_, 3, 0);
  checks->addLayout(Row({launcher_, launcherButton_}), 4, 0);
  checks->addWidget(autoSave_, 0, 1);
  checks->addWidget(tuneTray_, 1, 1);
  checks->addWidget(leftHand_, 2, 1);
  root->addLayout(checks);

  auto* images = new QGroupBox(U("画像ﾌｧｲﾙの保管場所"), page);
  auto* imagesRow = new QHBoxLayout(images);
  imageFolder_ = new QLineEdit(images);
  imagesRow->addWidget(imageFolder_, 1);
  imagesRow->addWidget(Browser(imageFolder_, true));
  root->addWidget(images);

  auto* folders = new QGridLayout;
  macroFolder_ = new QLineEdit(page);
  resultsFileName_ = new QLineEdit(page);
  resultsFolder_ = new QLineEdit(page);
  timeoutFolder_ = new QLineEdit(page);
  const std::pair<const char*, QLineEdit*> rows[] = {{"ksxﾌｧｲﾙのﾃﾞﾌｫﾙﾄ保存場所：", macroFolder_},
                                                     {"計測結果ﾌｧｲﾙ名：", resultsFileName_},
                                                     {"計測結果ﾌｧｲﾙの保存場所：", resultsFolder_},
                                                     {"ﾀｲﾑｱｳﾄ時の画像保存場所：", timeoutFolder_}};
  int r = 0;
  for (const auto& [caption, box] : rows) {
    auto* label = new QLabel(U(caption), page);
    label->setBuddy(box);
    box->setMinimumWidth(320);
    folders->addWidget(label, r, 0);
    folders->addWidget(box, r, 1);
    if (box != resultsFileName_) folders->addWidget(Browser(box, true), r, 2);
    ++r;
  }
  root->addLayout(folders);

  auto* timeout = new QWidget(page);
  timeoutWord_ = new QRadioButton(U("&timeout"), timeout);
  timeoutValue_ = new QRadioButton(U("ﾀｲﾑｱｳﾄ値(&V)"), timeout);
  auto* timeoutRow = Row({timeoutWord_, timeoutValue_});
  timeoutRow->setContentsMargins(0, 0, 0, 0);
  timeout->setLayout(timeoutRow);
  root->addLayout(Row({new QLabel(U("ﾀｲﾑｱｳﾄ時の出力表記："), page), timeout}));
  root->addStretch(1);
  return page;
}

void OptionsDialog::Fill() {
  const document::MacroSettings& f = file_;
  startStopKey_->SetText(f.startStopHotkey);
  pauseKey_->SetText(f.pauseHotkey);
  startTimer_->setChecked(f.startTimer);
  startHour_->setValue(f.startHour);
  startMinute_->setValue(f.startMinute);
  stopTimer_->setChecked(f.stopTimer);
  stopHour_->setValue(f.stopHour);
  stopMinute_->setValue(f.stopMinute);
  // The stop time plays the End list whenever that flag is set.
  (f.stopPlaysEnd ? stopPlaysEnd_ : stopAll_)->setChecked(true);
  startOnLaunch_->setChecked(f.startOnLaunch);
  noMinimize_->setChecked(f.noMinimize);
  closeAtEnd_->setChecked(f.closeAtEnd);
  startInTray_->setChecked(f.startInTray);
  askCount_->setChecked(f.askCount);
  keyInterval_->setValue(f.keyInterval);
  keyPress_->setValue(f.keyPressLength);
  clickLength_->setValue(f.clickLength);
  clickLengthLabel_->setText(QString::number(clickLength_->value()) + U("/10 秒"));
  paste_[std::clamp(f.pasteMethod, 0, 2)]->setChecked(true);
  alertOn_->setChecked(f.alertOn);
  alertText_->setText(FromCp(f.alertText));
  alertPosition_->setCurrentIndex(std::clamp(f.alertPosition, 0, 4));
  alertOnTop_->setChecked(f.alertOnTop);

  const document::ProgramSettings& p = program_;
  readFile_->setChecked(p.loadFileAtStart);
  readFileName_->setText(FromCp(p.startFileName));
  history_->setValue(p.recentInFileMenu);
  autoPush_->setChecked(p.clickOnPointerDoubleClick);
  beep_->setChecked(p.beepOnInsert);
  backup_->setChecked(p.makeBackup);
  single_->setChecked(p.singleInstance);
  launcher_->setChecked(p.trayLauncherOn);
  autoSave_->setChecked(p.saveBeforePlay);
  tuneTray_->setChecked(p.alwaysStartInTray);
  leftHand_->setChecked(p.leftHanded);
  imageFolder_->setText(FromCp(p.imageFolder));
  macroFolder_->setText(FromCp(p.macroFolder));
  resultsFileName_->setText(FromCp(p.resultsFileName));
  resultsFolder_->setText(FromCp(p.resultsFolder));
  timeoutFolder_->setText(FromCp(p.timeoutPictureFolder));
  (p.timeoutAsValue != 0 ? timeoutValue_ : timeoutWord_)->setChecked(true);
}

void OptionsDialog::UpdateEnabled() {
  for (QWidget* w : std::initializer_list<QWidget*>{startHour_, startMinute_}) w->setEnabled(startTimer_->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{stopHour_, stopMinute_, stopAll_, stopPlaysEnd_})
    w->setEnabled(stopTimer_->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{alertText_, alertPosition_, alertOnTop_})
    w->setEnabled(alertOn_->isChecked());
  launcherButton_->setEnabled(launcher_->isChecked());
}

void OptionsDialog::Say(const std::string& cp932) {
  form::Warn(this, warning, cp932);
}

void OptionsDialog::Tell(const std::string& cp932) {
  if (info)
    info(cp932);
  else
    QMessageBox::information(this, U("Kestrix"), FromCp(cp932));
}

void OptionsDialog::Publish(bool modified) {
  applied_ = true;
  markModified_ = markModified_ || modified;
  if (apply) apply(file_, program_, modified);
}

document::MacroSettings OptionsDialog::PageFileSettings() const {
  document::MacroSettings s = file_;
  s.startStopHotkey = startStopKey_->Text();
  s.pauseHotkey = pauseKey_->Text();
  s.startTimer = startTimer_->isChecked();
  s.startHour = startHour_->value();
  s.startMinute = startMinute_->value();
  s.stopTimer = stopTimer_->isChecked();
  s.stopHour = stopHour_->value();
  s.stopMinute = stopMinute_->value();
  // The two flags are written only when the choice differs from the one
  // they give now, so flags that came in both set or both clear stay so.
  if (stopPlaysEnd_->isChecked() != file_.stopPlaysEnd) {
    s.stopAll = stopAll_->isChecked();
    s.stopPlaysEnd = stopPlaysEnd_->isChecked();
  }
  s.startOnLaunch = startOnLaunch_->isChecked();
  s.noMinimize = noMinimize_->isChecked();
  s.closeAtEnd = closeAtEnd_->isChecked();
  s.startInTray = startInTray_->isChecked();
  s.askCount = askCount_->isChecked();
  s.keyInterval = keyInterval_->value();
  s.keyPressLength = keyPress_->value();
  s.clickLength = clickLength_->value();
  for (int i = 0; i < 3; ++i)
    if (paste_[i]->isChecked()) s.pasteMethod = i;
  s.alertOn = alertOn_->isChecked();
  // The text as it came unless it was edited: bytes CP932 cannot show would
  // come back as "?".
  s.alertText = alertText_->text() == FromCp(file_.alertText) ? file_.alertText : ToCp(alertText_->text());
  s.alertPosition = alertPosition_->currentIndex();
  s.alertOnTop = alertOnTop_->isChecked();
  return s;
}

std::string OptionsDialog::MakeFolder(QLineEdit* box, const char* message) {
  // A name CP932 cannot hold would be stored with "?" in its place.
  if (const std::string refusal = form::PathRefusal(box->text()); !refusal.empty()) {
    Say(refusal);
    return {};
  }
  const std::string typed = ToCp(box->text());
  const fs::path path(box->text().toStdString());
  std::error_code ec;
  bool ok = !typed.empty();
  if (ok && !fs::is_directory(path, ec)) {
    fs::create_directories(path, ec);
    ok = fs::is_directory(path, ec);
  }
  if (!ok) {
    Say(text::ToCp932(message));
    return {};
  }
  return typed.back() == '/' ? typed : typed + "/";
}

void OptionsDialog::CopyPageSettings(const document::ProgramSettings& from, document::ProgramSettings& into) {
  // Every field Confirm writes.
  into.loadFileAtStart = from.loadFileAtStart;
  into.startFileName = from.startFileName;
  into.recentInFileMenu = from.recentInFileMenu;
  into.recentInTrayMenu = from.recentInTrayMenu;
  into.clickOnPointerDoubleClick = from.clickOnPointerDoubleClick;
  into.beepOnInsert = from.beepOnInsert;
  into.makeBackup = from.makeBackup;
  into.singleInstance = from.singleInstance;
  into.trayLauncherOn = from.trayLauncherOn;
  into.saveBeforePlay = from.saveBeforePlay;
  into.alwaysStartInTray = from.alwaysStartInTray;
  into.leftHanded = from.leftHanded;
  into.timeoutAsValue = from.timeoutAsValue;
  into.resultsFileName = from.resultsFileName;
  into.macroFolder = from.macroFolder;
  into.resultsFolder = from.resultsFolder;
  into.timeoutPictureFolder = from.timeoutPictureFolder;
  into.imageFolder = from.imageFolder;
}

bool OptionsDialog::Confirm() {
  // Neither hotkey may take an editing shortcut. Keys compare as
  // combinations; texts that name none compare as texts.
  auto same = [](const std::string& a, const std::string& b) {
    const QKeySequence x = ShortcutEdit::Parse(a), y = ShortcutEdit::Parse(b);
    if (!x.isEmpty() && !y.isEmpty()) return x == y;
    return FromCp(text::Trim(a)).compare(FromCp(text::Trim(b)), Qt::CaseInsensitive) == 0;
  };
  auto editing = [&](const std::string& key) {
    return !text::Trim(key).empty() && std::any_of(editingShortcuts.begin(), editingShortcuts.end(),
                                                   [&](const std::string& s) { return same(key, s); });
  };
  if (editing(startStopKey_->Text())) {
    pages_->setCurrentIndex(0);
    Say(KS("再生・停止の制御ｷｰにCtrl+Z,X,C,V,E,Aを使用する") + "\r\n" +
        KS("ことはできません。制御ｷｰの設定を変更し直して下さい。") + "\r\n");
    startStopKey_->SetText("Ctrl+S");
    return false;
  }
  if (editing(pauseKey_->Text())) {
    pages_->setCurrentIndex(0);
    Say(KS("一時停止の制御ｷｰにCtrl+Z,X,C,V,E,Aを使用すること") + "\r\n" +
        KS("はできません。制御ｷｰの設定を変更し直して下さい。") + "\r\n");
    pauseKey_->SetText("Ctrl+P");
    return false;
  }

  // The start file and the results file's name are taken as they are typed:
  // a character CP932 cannot hold would name another file.
  for (const QLineEdit* box : {readFileName_, resultsFileName_}) {
    if (const std::string refusal = form::PathRefusal(box->text()); !refusal.empty()) {
      Say(refusal);
      return false;
    }
  }

  const document::MacroSettings page = PageFileSettings();
  const bool modified = !(page == file_);
  file_ = page;

  // (Keep CopyPageSettings in step with the fields written here.)
  document::ProgramSettings& p = program_;
  p.loadFileAtStart = readFile_->isChecked();
  p.startFileName = ToCp(readFileName_->text());
  p.recentInFileMenu = p.recentInTrayMenu = history_->value();
  p.clickOnPointerDoubleClick = autoPush_->isChecked();
  p.beepOnInsert = beep_->isChecked();
  p.makeBackup = backup_->isChecked();
  p.singleInstance = single_->isChecked();
  p.trayLauncherOn = launcher_->isChecked();
  p.saveBeforePlay = autoSave_->isChecked();
  p.alwaysStartInTray = tuneTray_->isChecked();
  p.leftHanded = leftHand_->isChecked();
  p.timeoutAsValue = timeoutValue_->isChecked() ? 1 : 0;
  p.resultsFileName = ToCp(resultsFileName_->text());

  // A folder that cannot be created keeps its previous value.
  const std::string macroFolder = MakeFolder(macroFolder_, "「ksxファイルのデフォルト保存場所」が作成できません。");
  if (!macroFolder.empty()) p.macroFolder = macroFolder;
  const std::string resultsFolder = MakeFolder(resultsFolder_, "「計測結果ファイルの保存場所」が作成できません。");
  if (!resultsFolder.empty()) p.resultsFolder = resultsFolder;
  const std::string timeoutFolder = MakeFolder(timeoutFolder_, "「ﾀｲﾑｱｳﾄ時の画像保存場所」が作成できません。");
  if (!timeoutFolder.empty()) p.timeoutPictureFolder = timeoutFolder;

  if (registerHotkeys) registerHotkeys(file_.startStopHotkey, file_.pauseHotkey);

  const std::string imageFolder = MakeFolder(imageFolder_, "「画像ファイルの保管場所」が作成できません。");
  if (!imageFolder.empty()) p.imageFolder = imageFolder;

  Publish(modified);
  // Without a usable macro and result folder the dialog stays open, with
  // everything else already applied.
  return !macroFolder.empty() && !resultsFolder.empty();
}

void OptionsDialog::OpenAdvanced() {
  AdvancedDialog d(file_, this);
  d.warning = warning;
  const bool ok = runAdvanced ? runAdvanced(d) : d.exec() == QDialog::Accepted;
  if (!ok) return;
  // The advanced values apply at once, to the settings as last applied;
  // the pages' unconfirmed edits stay in the pages.
  file_ = d.Result();
  Publish(d.Modified());
}

}  // namespace kx::shell
