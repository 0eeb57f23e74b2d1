/*
 * Drives the automatic recorder through two windows: a settings dialog and a small frameless panel
 * that stays on top while recording. Open loads the stored settings into the dialog and shows it
 * with the next tip, or goes straight to BeginRecording. Start and Cancel come from the dialog.
 * BeginRecording hides the dialog, hands the chosen settings to the recorder, shows the panel and
 * starts the blink and counter timers. PauseOrResume and Stop end the recorder's run and pass its
 * lines to `insertLines`. Only Stop writes the dialog's choices and the panel's place back to the
 * settings and calls `finished(true)`.
 */
#include "shell/recording_panel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "document/program_settings.h"
#include "platform/clock.h"
#include "platform/windows.h"
#include "shell/dialogs/step_editor.h"
#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

// Pixel sizes of the panel and the dialog; ShowPanel also uses the panel's size to fit it into the
// work area's bottom-right corner.
constexpr int kPanelWidth = 67, kPanelHeight = 39;
constexpr int kDialogWidth = 340, kDialogHeight = 280;

struct Tip {
  const char* title;
  const char* text;
};
// Indexed by the settings' tip number; RecorderTipTitle and RecorderTipText clamp the index, so 7
// gives the last tip and -1 the first.
const Tip kTips[kRecorderTipCount] = {
    {"メニュー操作記録時のポイント",
     "サブメニューを表示させる操作を記録する場合、いったん元になるメニュー部分をクリックすると、上手く記録できます。"},
    {"起動毎に位置が変わるウィンドウの操作",
     "自動で記録しても、起動毎に位置が変わるウィンドウには有効ではありません。特殊機能の『調整』を使って位置・サイズ"
     "を指定する項目も挿入しましょう。"},
    {"キー入れ替えユーティリティ使用時のご注意",
     "各種キー入れ替えユーティリティをご利用の場合でも、自動記録時はデフォルト状態でのキーで記録する必要があります。"},
    {"リピートキーの記録",
     "リピートキー(同じキーを押し続けて連続入力する方法)は自動記録できません。同じキーを記録する場合でも一回一回確実"
     "にキーを押して記録します。"},
    {"DOS窓上でのキーボード操作",
     "DOS窓上でのキーボード操作は自動で記録できません。しかし、手動で記録すればDOS窓を自動処理することも可能です。"},
};

// Passed through KS to `info` when the user ticks the skip box.
const char kSkipNotice[] = "このｳｨﾝﾄﾞｳを再び表示するにはShiftｷｰを\r\n押しながら呼び出す必要があります。\r\n";

// The stop button's picture: a red square, lit or dark.
QIcon StopPicture(bool lit) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(QColor(90, 0, 0), 1));
  p.setBrush(lit ? QColor(230, 0, 0) : QColor(110, 60, 60));
  // With a 1-pixel pen, the 11 x 11 rectangle covers pixels 2 to 13, which leaves a 2-pixel margin
  // on each side of the 16 x 16 picture.
  p.drawRect(2, 2, 11, 11);
  return QIcon(pm);
}

// The pause button's picture: two bars, or the play triangle while paused.
QIcon PausePicture(bool paused) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 30, 30));
  if (paused) {
    const QPointF tri[3] = {{4, 2}, {13, 8}, {4, 14}};
    p.drawPolygon(tri, 3);
  } else {
    p.drawRect(3, 2, 4, 12);
    p.drawRect(9, 2, 4, 12);
  }
  return QIcon(pm);
}

QRect WorkArea(const QWidget* w) {
  QScreen* s = w->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  // Falls back to the primary screen, then to a fixed 1024 x 768 area when no screen is known, so
  // callers always get a rectangle.
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

const char* RecorderTipTitle(int index) {
  return kTips[std::clamp(index, 0, kRecorderTipCount - 1)].title;
}
const char* RecorderTipText(int index) {
  return kTips[std::clamp(index, 0, kRecorderTipCount - 1)].text;
}

// Tool, frameless, on top and not accepting focus, so showing or clicking the panel does not take
// the keyboard focus. The recorder shares the clock and the hooks.
RecordingPanel::RecordingPanel(platform::Clock& clock, platform::Hooks* hooks, std::function<int()> doubleClickTime,
                               document::ProgramSettings& settings, platform::Windows* windows)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      recorder_(clock, hooks, std::move(doubleClickTime)),
      clock_(clock),
      settings_(settings),
      windows_(windows) {
  setObjectName("frmRStop");
  setWindowTitle(U("終了"));
  // Hiding or closing either window does not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  BuildDialog();
  BuildPanel();
  // NameWindow calls winId, which gives each widget a native window; this runs after both widgets
  // are built.
  NameWindow(dialog_);
  NameWindow(this);
  // Each recorded event updates the counter at once. The destructor clears this callback before
  // the recorder is destroyed.
  recorder_.onRecorded = [this] { ShowCounter(); };
}

RecordingPanel::~RecordingPanel() {
  recorder_.onRecorded = nullptr;
  // The dialog has no parent, so the panel has to delete it itself.
  delete dialog_;
}

void RecordingPanel::BuildDialog() {
  auto* d = new QDialog(nullptr);
  dialog_ = d;
  d->setObjectName("frmRStopSettings");
  d->setWindowTitle(U("ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ操作の自動記録"));
  d->setAttribute(Qt::WA_QuitOnClose, false);
  // Escape and the window's close button cancel.
  connect(d, &QDialog::rejected, this, [this] { Cancel(); });

  auto* interval = new QGroupBox(U("記録の間隔"), d);
  radAuto_ = new QRadioButton(U("自動(&A)"), interval);
  radAuto_->setObjectName("radAuto");
  radFixed_ = new QRadioButton(U("固定(&F)"), interval);
  radFixed_->setObjectName("radKotei");
  fixedSeconds_ = new QSpinBox(interval);
  fixedSeconds_->setObjectName("speKankaku");
  fixedSeconds_->setRange(0, input::kMaxRecordWait);
  // Four digits fit; the radio button keeps its whole caption.
  fixedSeconds_->setFixedWidth(fixedSeconds_->fontMetrics().horizontalAdvance("99999") + 24);
  auto* fixedRow = new QHBoxLayout;
  fixedRow->setSpacing(4);
  fixedRow->addWidget(radFixed_);
  fixedRow->addWidget(fixedSeconds_);
  fixedRow->addWidget(new QLabel(U("秒"), interval));
  fixedRow->addStretch();
  auto* intervalBox = new QVBoxLayout(interval);
  intervalBox->addWidget(radAuto_);
  intervalBox->addLayout(fixedRow);
  intervalBox->addStretch();
  // The seconds stay editable only while Fixed is chosen. LoadSettings also sets this state
  // explicitly, because setChecked emits toggled only when the state changes.
  connect(radFixed_, &QRadioButton::toggled, fixedSeconds_, &QSpinBox::setEnabled);

  auto* what = new QGroupBox(U("記録する操作"), d);
  radAll_ = new QRadioButton(U("全て(&W)"), what);
  radAll_->setObjectName("radAll");
  radMouse_ = new QRadioButton(U("ﾏｳｽ操作のみ(&M)"), what);
  radMouse_->setObjectName("radMouse");
  radKeys_ = new QRadioButton(U("ｷｰﾎﾞｰﾄﾞ操作のみ(&K)"), what);
  radKeys_->setObjectName("radKey");
  auto* whatBox = new QVBoxLayout(what);
  whatBox->addWidget(radAll_);
  whatBox->addWidget(radMouse_);
  whatBox->addWidget(radKeys_);

  chkNoShow_ = new QCheckBox(U("今後このｳｨﾝﾄﾞｳを表示しない(&N)"), d);
  chkNoShow_->setObjectName("chkNoShow");
  // clicked fires on the user's click and not on LoadSettings' setChecked, so the notice appears
  // only when the user ticks the box.
  connect(chkNoShow_, &QCheckBox::clicked, this, [this](bool on) {
    if (on && info) info(KS(kSkipNotice));
  });
  chkExtended_ = new QCheckBox(U("拡張(自動記録でＷｸﾘｯｸを認識しない場合にﾁｪｯｸ)"), d);
  chkExtended_->setObjectName("chkKakutyo");

  start_ = new QPushButton(U("記録開始(&R)"), d);
  // Enter in the dialog starts recording.
  start_->setDefault(true);
  cancel_ = new QPushButton(U("ｷｬﾝｾﾙ(&C)"), d);
  helpButton_ = new QPushButton(U("ﾍﾙﾌﾟ(&H)"), d);
  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(helpButton_, &QPushButton::clicked, this, [this] {
    if (help) help();
  });

  auto* tip = new QFrame(d);
  tip->setFrameShape(QFrame::StyledPanel);
  tip->setAutoFillBackground(true);
  QPalette tp = tip->palette();
  tp.setColor(QPalette::Window, QColor(255, 255, 236));
  tip->setPalette(tp);
  tipTitle_ = new QLabel(tip);
  QFont bold = tipTitle_->font();
  bold.setBold(true);
  tipTitle_->setFont(bold);
  tipText_ = new QLabel(tip);
  tipText_->setWordWrap(true);
  tipText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* tipBox = new QVBoxLayout(tip);
  tipBox->setContentsMargins(6, 4, 6, 4);
  tipBox->setSpacing(2);
  tipBox->addWidget(tipTitle_);
  tipBox->addWidget(tipText_, 1);

  auto* groups = new QHBoxLayout;
  groups->addWidget(interval, 1);
  groups->addWidget(what, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  buttons->addWidget(helpButton_);
  auto* all = new QVBoxLayout(d);
  all->setContentsMargins(8, 6, 8, 6);
  all->setSpacing(4);
  all->addLayout(groups);
  all->addWidget(chkNoShow_);
  all->addWidget(chkExtended_);
  all->addLayout(buttons);
  all->addWidget(tip, 1);
  // The size is fixed; the tip frame takes the remaining height through its stretch of 1.
  d->setFixedSize(kDialogWidth, kDialogHeight);
}

void RecordingPanel::BuildPanel() {
  setFixedSize(kPanelWidth, kPanelHeight);
  // The buttons take no focus, and their 16 x 16 icon size matches StopPicture and PausePicture.
  auto makeButton = [this](const char* name) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(16, 16));
    return b;
  };
  stop_ = makeButton("btnStop");
  // Stop and pause sit side by side, each 32 x 24, with the counter in the 12-pixel strip below
  // them (y 26 to 37 of 39).
  stop_->setGeometry(1, 1, 32, 24);
  stop_->setToolTip(U("記録停止"));
  pause_ = makeButton("btnPause");
  pause_->setGeometry(34, 1, 32, 24);
  pause_->setToolTip(U("一時停止"));
  counter_ = new QLabel(this);
  counter_->setObjectName("speVal");
  counter_->setGeometry(1, 26, kPanelWidth - 2, 12);
  counter_->setAlignment(Qt::AlignCenter);
  QFont f = counter_->font();
  f.setPixelSize(10);
  counter_->setFont(f);
  // A press on the counter drags the panel like its background.
  counter_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Clicks on the panel pass byClick true; closeEvent passes false.
  connect(stop_, &QToolButton::clicked, this, [this] { Stop(true); });
  connect(pause_, &QToolButton::clicked, this, [this] { PauseOrResume(true); });

  blink_ = new QTimer(this);
  blink_->setInterval(500);
  connect(blink_, &QTimer::timeout, this, [this] { Blink(); });
  refresh_ = new QTimer(this);
  // Polled every 100 ms, but only in automatic mode; in fixed mode the label shows the fixed
  // seconds and needs no refresh.
  refresh_->setInterval(100);
  connect(refresh_, &QTimer::timeout, this, [this] { ShowCounter(); });
  PaintButtons();
}

void RecordingPanel::NameWindow(QWidget* w) {
  if (windows_) windows_->SetOwnWindowClass(static_cast<platform::WindowHandle>(w->winId()), "TfrmRecStop");
}

void RecordingPanel::LoadSettings() {
  const document::ProgramSettings& s = settings_;
  (s.recorderFixedInterval && !s.recorderAutoInterval ? radFixed_ : radAuto_)->setChecked(true);
  fixedSeconds_->setValue(s.recorderFixedSeconds);
  fixedSeconds_->setEnabled(radFixed_->isChecked());
  QRadioButton* what = radAll_;
  // All takes precedence over the single kinds. For example, mouse and keys both set without all
  // gives Mouse, and nothing set gives All.
  if (!s.recordAll && s.recordMouseOnly)
    what = radMouse_;
  else if (!s.recordAll && s.recordKeysOnly)
    what = radKeys_;
  what->setChecked(true);
  chkNoShow_->setChecked(s.recorderSkipDialog);
  chkExtended_->setChecked(s.recorderExtended);
}

void RecordingPanel::StoreSettings() {
  document::ProgramSettings& s = settings_;
  s.recorderAutoInterval = radAuto_->isChecked();
  s.recorderFixedInterval = radFixed_->isChecked();
  s.recorderFixedSeconds = fixedSeconds_->value();
  s.recordAll = radAll_->isChecked();
  s.recordMouseOnly = radMouse_->isChecked();
  s.recordKeysOnly = radKeys_->isChecked();
  s.recorderSkipDialog = chkNoShow_->isChecked();
  s.recorderExtended = chkExtended_->isChecked();
  // Marks the stored place as valid, so the next ShowPanel puts the panel back here instead of in
  // the corner.
  s.recorderHasPosition = true;
  s.recorderLeft = x();
  s.recorderTop = y();
}

input::RecorderSettings RecordingPanel::ChosenSettings() const {
  input::RecorderSettings r;
  // Automatic unless Fixed is checked; All unless Mouse or Keys is checked, with Mouse taking
  // precedence over Keys.
  r.autoInterval = !radFixed_->isChecked();
  r.fixedSeconds = fixedSeconds_->value();
  r.what = radMouse_->isChecked()  ? input::RecordWhat::Mouse
           : radKeys_->isChecked() ? input::RecordWhat::Keys
                                   : input::RecordWhat::All;
  return r;
}

void RecordingPanel::Open(bool atOnce) {
  // The buffer is cleared even if the dialog is later cancelled.
  recorder_.ClearBuffer();
  LoadSettings();
  if (atOnce) {
    BeginRecording();
    return;
  }
  // The tips come in turn, one at each opening.
  const int tip = std::clamp(settings_.recorderTipNo, 0, kRecorderTipCount - 1);
  tipTitle_->setText(U(RecorderTipTitle(tip)));
  tipText_->setText(U(RecorderTipText(tip)));
  settings_.recorderTipNo = (tip + 1) % kRecorderTipCount;
  const QRect area = WorkArea(dialog_);
  dialog_->move(area.center() - QPoint(dialog_->width() / 2, dialog_->height() / 2));
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
  start_->setFocus();
}

void RecordingPanel::Start() {
  // Ignored while recording, so a second Start cannot restart the recorder.
  if (active_) return;
  BeginRecording();
}

void RecordingPanel::Cancel() {
  // Ignored once recording has begun; otherwise it hides the dialog and reports `finished(false)`,
  // since nothing was stored.
  if (active_) return;
  dialog_->hide();
  if (finished) finished(false);
}

void RecordingPanel::BeginRecording() {
  dialog_->hide();
  active_ = true;
  paused_ = false;
  // The settings are set before ShowPanel and StartRecording, so the run and ShowCounter see the
  // chosen mode.
  recorder_.settings = ChosenSettings();
  ShowPanel();
  recorder_.StartRecording();
  // The stop picture starts lit on every run; Blink then toggles it every 500 ms.
  lit_ = true;
  blink_->start();
  if (recorder_.settings.autoInterval) refresh_->start();
  PaintButtons();
  ShowCounter();
}

void RecordingPanel::ShowPanel() {
  const QRect area = WorkArea(this);
  // With a work area of 1920 x 1040 at 0,0, the corner place is 1853,1001: right 1919 minus 67
  // plus 1, and bottom 1039 minus 39 plus 1.
  QPoint place = settings_.recorderHasPosition
                     ? QPoint(settings_.recorderLeft, settings_.recorderTop)
                     : QPoint(area.right() - kPanelWidth + 1, area.bottom() - kPanelHeight + 1);
  // The stored or corner place goes through KeepInsideWorkArea with the panel's size before the
  // move.
  place = KeepInsideWorkArea(QRect(place, size()), area);
  move(place);
  show();
  raise();
  // Asked for explicitly, so that a window manager keeps the place.
  if (QWindow* native = windowHandle()) native->setPosition(place);
}

void RecordingPanel::PauseOrResume(bool byClick) {
  if (!active_) return;
  if (!paused_) {
    // A pause ends the recorder's run and hands its lines over at once; resuming starts a new run
    // with the same settings.
    const std::vector<std::string> lines = recorder_.StopRecording(byClick);
    paused_ = true;
    blink_->stop();
    refresh_->stop();
    // Set lit while paused, so the stop button does not stay dark after the blink timer stops.
    lit_ = true;
    PaintButtons();
    ShowCounter();
    if (insertLines) insertLines(lines);
  } else {
    paused_ = false;
    recorder_.StartRecording();
    lit_ = true;
    blink_->start();
    if (recorder_.settings.autoInterval) refresh_->start();
    PaintButtons();
    ShowCounter();
  }
}

void RecordingPanel::Stop(bool byClick) {
  if (!active_) return;
  // The hooks end first: what they still hold arrives, the stop click last.
  std::vector<std::string> lines;
  // While paused, the lines already went out with the pause, so the stop hands over an empty list.
  if (!paused_) lines = recorder_.StopRecording(byClick);
  active_ = false;
  paused_ = false;
  blink_->stop();
  refresh_->stop();
  dragging_ = false;
  // The dialog's choices and the panel's place are written back only here, and not on a pause or a
  // cancel.
  StoreSettings();
  hide();
  lit_ = true;
  PaintButtons();
  // `finished` is called before `insertLines`, so the main window is back when the lines arrive.
  if (finished) finished(true);
  if (insertLines) insertLines(lines);
}

void RecordingPanel::Blink() {
  lit_ = !lit_;
  stop_->setIcon(StopPicture(lit_));
}

void RecordingPanel::PaintButtons() {
  stop_->setIcon(StopPicture(lit_));
  pause_->setIcon(PausePicture(paused_));
  pause_->setToolTip(paused_ ? U("再開") : U("一時停止"));
}

void RecordingPanel::ShowCounter() {
  const input::RecorderSettings& s = recorder_.settings;
  int value = s.fixedSeconds;
  // In automatic mode, the recorder's counter at the clock's current time, or 0 while paused or
  // inactive; in fixed mode, the fixed seconds.
  if (s.autoInterval) value = paused_ || !active_ ? 0 : recorder_.Counter().Value(clock_.NowMs());
  const QString t = QString::number(value);
  // The label is set only when the text differs, so an unchanged value causes no repaint.
  if (counter_->text() != t) counter_->setText(t);
}

void RecordingPanel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // The window manager moves it, as it would by the caption it lacks.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  // The offset keeps the grabbed point under the cursor: a press at 700,500 on a panel at 690,480
  // gives 10,20, and a move to 800,600 places the panel at 790,580.
  dragOffset_ = e->globalPosition().toPoint() - pos();
}

void RecordingPanel::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
}

void RecordingPanel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging_ = false;
}

void RecordingPanel::closeEvent(QCloseEvent* e) {
  // The panel never closes on its own: closing it stops recording.
  if (active_) Stop(false);
  e->accept();
}

}  // namespace kx::shell
