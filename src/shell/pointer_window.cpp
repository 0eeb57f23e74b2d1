/*
 * Runs a small always-on-top pointer window that shows a wait counter, plus a companion label that
 * trails beneath it with its screen position. The counter is set by the fixed-interval menu items,
 * by the mouse wheel, or, in auto mode, by a 500 ms timer that flips a yellow flag on each tick
 * and advances the counter on every second tick; each change is emitted through counterChanged.
 * The context menu is built once; its insert items hand their tags to the main window, and its
 * interval items are re-ticked from autoInterval_ and counter_ by TickIntervalItem. Show and hide
 * events start and stop both timers, and an event filter on the main window hides both windows
 * when the main window goes to the tray.
 */
#include "shell/pointer_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <tuple>

#include "input/manual_steps.h"
#include "platform/windows.h"
#include "shell/main_window.h"
#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

// Side of the square pointer window in pixels; the counter panel fills all of it.
constexpr int kSize = 22;
// Seconds of the five fixed interval items, in the same order as the first five captions of
// kIntervalCaptions; TickIntervalItem ticks the item whose value equals counter_.
constexpr int kIntervalSeconds[] = {0, 1, 3, 5, 10};

// The items that insert a step: caption and tag; a null caption is a
// separator, a caption ending in "..." starts a submenu that the next items
// (up to a null tag) fill.
struct InsertRow {
  const char* caption;
  // UTF-8 tag: InsertItem looks it up as it is, and the triggered action converts it to CP932 for
  // InsertManualStep.
  const char* tag;
};
const InsertRow kTopItems[] = {
    {"左ｸﾘｯｸ(&L)", "左ｸﾘｯｸ"},   {"右ｸﾘｯｸ(&R)", "右ｸﾘｯｸ"}, {"Ｗｸﾘｯｸ(&W)", "Ｗｸﾘｯｸ"},
    {"右Ｗｸﾘｯｸ(&I)", "RWｸﾘｯｸ"}, {"ﾉﾝｸﾘｯｸ(&N)", "ﾉﾝｸﾘｯｸ"},
};
struct Submenu {
  const char* caption;
  // Always four rows: BuildMenu adds every one of them.
  InsertRow items[4];
};
const Submenu kSubmenus[] = {
    {"ﾄﾞﾗｯｸﾞ&&ﾄﾞﾛｯﾌﾟ(&D)...", {{"ﾄﾞﾗｯｸﾞ", "ﾄﾞﾗｯｸﾞ"}, {"ﾄﾞﾛｯﾌﾟ", "ﾄﾞﾛｯﾌﾟ"}, {"右Drag", "右Drag"}, {"右Drop", "右Drop"}}},
    {"Shiftを押しながら(&S)...",
     {{"S+ｸﾘｯｸ", "S+ｸﾘｯｸ"}, {"S+Drag", "S+Drag"}, {"S+Drop", "S+Drop"}, {"S+ﾉﾝｸﾘ", "S+ﾉﾝｸﾘ"}}},
    {"Ctrlを押しながら(&C)...",
     {{"C+ｸﾘｯｸ", "C+ｸﾘｯｸ"}, {"C+Drag", "C+Drag"}, {"C+Drop", "C+Drop"}, {"C+ﾉﾝｸﾘ", "C+ﾉﾝｸﾘ"}}},
    {"中ﾎﾞﾀﾝ(&M)...", {{"中ｸﾘｯｸ", "中ｸﾘｯｸ"}, {"中Ｗｸﾘｯｸ(&W)", "MWｸﾘｯｸ"}, {"中Drag", "中Drag"}, {"中Drop", "中Drop"}}},
};
const InsertRow kExtraItems[] = {{"戻るｸﾘｯｸ", "戻ｸﾘｯｸ"}, {"進むｸﾘｯｸ", "進ｸﾘｯｸ"}};
// Indices 0 to 4 are the fixed intervals of kIntervalSeconds; index 5 is the auto timer. The loop
// in BuildMenu relies on exactly these six.
const char* const kIntervalCaptions[] = {"間隔を0秒に固定(&Z)", "間隔を1秒に固定(&O)",  "間隔を3秒に固定(&T)",
                                         "間隔を5秒に固定(&F)", "間隔を10秒に固定(&E)", "自動間隔ﾀｲﾏｰ使用(&A)"};

}  // namespace

CoordinateWindow::CoordinateWindow()
    : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus) {
  setObjectName("frmZahyo");
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(255, 255, 225));
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);
  setMargin(1);
}

// Negative coordinates are shown as 0. The label is centred under the pointer window, 24 px below
// its top: a pointer at x 100 and 22 px wide, with a 40 px label, puts the label's left edge at
// 111 - 20 = 91. Text, size and place change only when they differ.
void CoordinateWindow::Follow(const QPoint& point, const QRect& pointer) {
  const QString t = QString("%1,%2").arg(std::max(0, point.x())).arg(std::max(0, point.y()));
  if (text() != t) setText(t);
  const QSize size = sizeHint();
  if (this->size() != size) resize(size);
  const int centre = pointer.x() + pointer.width() / 2;
  const QPoint to(centre - size.width() / 2, pointer.y() + 24);
  if (pos() != to) move(to);
}

// windows may be null; then the native window classes are not set.
PointerWindow::PointerWindow(MainWindow& main, platform::Windows* windows)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      main_(main) {
  setObjectName("frmKoki");
  setWindowTitle(U("子機"));
  // Neither window keeps the program running once the main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kSize, kSize);

  panel_ = new QLabel(this);
  panel_->setObjectName("pnlKoki");
  panel_->setGeometry(0, 0, kSize, kSize);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel_->setAlignment(Qt::AlignCenter);
  panel_->setAutoFillBackground(true);
  panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont f = panel_->font();
  f.setPixelSize(11);
  f.setBold(true);
  panel_->setFont(f);

  // Has no parent so that it is its own top-level window; the destructor deletes it.
  coordinates_ = new CoordinateWindow;

  // Two ticks per second: one turns the panel yellow, the next clears it.
  interval_ = new QTimer(this);
  interval_->setInterval(500);
  connect(interval_, &QTimer::timeout, this, [this] { IntervalTick(); });
  follow_ = new QTimer(this);
  follow_->setInterval(100);
  connect(follow_, &QTimer::timeout, this, [this] { FollowCoordinates(); });

  BuildMenu();
  Paint();
  // Going to the tray takes both windows with the main window.
  main_.installEventFilter(this);
  if (windows) {
    windows->SetOwnWindowClass(static_cast<platform::WindowHandle>(winId()), "TfrmKoki");
    windows->SetOwnWindowClass(static_cast<platform::WindowHandle>(coordinates_->winId()), "TfrmZahyo");
  }
}

PointerWindow::~PointerWindow() {
  main_.removeEventFilter(this);
  delete coordinates_;
}

void PointerWindow::BuildMenu() {
  menu_ = new QMenu(this);
  auto addInsert = [this](QMenu* to, const InsertRow& row) {
    QAction* a = to->addAction(U(row.caption));
    const std::string tag = text::ToCp932(row.tag);
    // The left-click item behaves like a double click on the pointer window rather than inserting
    // its tag.
    if (std::string_view(row.tag) == "左ｸﾘｯｸ")
      connect(a, &QAction::triggered, this, [this] { main_.PointerDoubleClicked(); });
    else
      connect(a, &QAction::triggered, this, [this, tag] { main_.InsertManualStep(tag); });
    // The tag stays in UTF-8 here, so InsertItem compares UTF-8 strings.
    insertItems_.emplace_back(row.tag, a);
  };
  for (const InsertRow& row : kTopItems) addInsert(menu_, row);
  for (const Submenu& sub : kSubmenus) {
    QMenu* m = menu_->addMenu(U(sub.caption));
    for (const InsertRow& row : sub.items) addInsert(m, row);
  }
  for (const InsertRow& row : kExtraItems) addInsert(menu_, row);
  menu_->addSeparator();
  menu_->addAction(main_.Action(MainWindow::Cmd::ConvertCoords));
  menu_->addSeparator();
  intervals_ = new QActionGroup(this);
  // "Any other value unticks all": the group may have no item ticked.
  intervals_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (int i = 0; i < 6; ++i) {
    QAction* a = menu_->addAction(U(kIntervalCaptions[i]));
    a->setCheckable(true);
    intervals_->addAction(a);
    intervalItems_.push_back(a);
    if (i < 5)
      connect(a, &QAction::triggered, this, [this, i] { SetFixedInterval(kIntervalSeconds[i]); });
    else
      connect(a, &QAction::triggered, this, [this] { SetAutoInterval(true); });
  }
  menu_->addSeparator();
  // The returned hide and show items are enabled by UpdateMenu according to whether the main
  // window is visible.
  std::tie(hideMain_, showMain_) = main_.AddMainWindowItems(menu_);
  menu_->addSeparator();
  close_ = menu_->addAction(U("子機を閉じる(&X)"));
  connect(close_, &QAction::triggered, this, [this] {
    HideBoth();
    if (!main_.InTray()) main_.show();
  });
  TickIntervalItem();
}

// Linear search; returns nullptr for an unknown tag.
QAction* PointerWindow::InsertItem(const char* tagUtf8) const {
  for (const auto& [tag, a] : insertItems_)
    if (tag == tagUtf8) return a;
  return nullptr;
}

QAction* PointerWindow::IntervalItem(int index) const {
  // at() throws std::out_of_range for an index outside 0 to 5.
  return intervalItems_.at(static_cast<size_t>(index));
}

QMenu* PointerWindow::ContextMenu() {
  UpdateMenu();
  return menu_;
}

void PointerWindow::UpdateMenu() {
  const bool mainShown = main_.isVisible();
  hideMain_->setEnabled(mainShown);
  showMain_->setEnabled(!mainShown);
  TickIntervalItem();
}

// With a fixed value that matches none of the five intervals (e.g. 7 reached by the wheel), every
// item stays unticked, which the ExclusiveOptional group allows.
void PointerWindow::TickIntervalItem() {
  if (autoInterval_) {
    intervalItems_[5]->setChecked(true);
    return;
  }
  for (QAction* a : intervalItems_) a->setChecked(false);
  for (int i = 0; i < 5; ++i)
    if (kIntervalSeconds[i] == counter_) intervalItems_[static_cast<size_t>(i)]->setChecked(true);
}

QPoint PointerWindow::Point() const {
  return QPoint(std::max(0, x()), std::max(0, y()));
}

void PointerWindow::SetCounter(int value) {
  // Clamped to 0..kMaxPointerWait; nothing is repainted or emitted when the value is unchanged.
  value = std::clamp(value, 0, input::kMaxPointerWait);
  if (value == counter_) return;
  counter_ = value;
  Paint();
  emit counterChanged(counter_);
}

void PointerWindow::RestartTimer() {
  // The first second is therefore counted one full second after the restart, not after the first
  // half-second tick.
  yellow_ = true;  // the next tick clears it; the one after counts a second
  interval_->start();
  Paint();
}

void PointerWindow::SetAutoInterval(bool on) {
  const bool changed = on != autoInterval_;
  autoInterval_ = on;
  if (on) {
    SetCounter(0);
    // When hidden, showEvent restarts the timer instead.
    if (isVisible()) RestartTimer();
  } else {
    interval_->stop();
    yellow_ = false;
    Paint();
  }
  TickIntervalItem();
  // intervalChanged fires only on a real switch between auto and fixed.
  if (changed) emit intervalChanged(on);
}

void PointerWindow::SetFixedInterval(int seconds) {
  SetAutoInterval(false);
  SetCounter(seconds);
  // SetAutoInterval ticked the items against the old counter, so they are ticked again now that
  // the new value is set.
  TickIntervalItem();
}

void PointerWindow::IntervalTick() {
  yellow_ = !yellow_;
  // The counter advances only on ticks that turn the panel yellow, i.e. once per second.
  if (yellow_) SetCounter(input::CounterAfterSecond(counter_));
  Paint();
}

void PointerWindow::Wheel(int delta) {
  SetCounter(input::CounterAfterWheel(counter_, delta));
}

void PointerWindow::StepInserted() {
  // In fixed mode an inserted step leaves the counter alone; in auto mode it starts the count
  // again from zero.
  if (!autoInterval_) return;
  SetCounter(0);
  if (isVisible()) RestartTimer();
}

void PointerWindow::Paint() {
  panel_->setText(QString::number(counter_));
  QPalette p = panel_->palette();
  // Yellow for the half second after each counted second, the normal button colour otherwise.
  p.setColor(QPalette::Window, yellow_ ? QColor(Qt::yellow) : QApplication::palette().color(QPalette::Button));
  p.setColor(QPalette::WindowText, Qt::black);
  panel_->setPalette(p);
}

void PointerWindow::ShowAt(const QPoint& topLeft) {
  move(topLeft);
  ShowHere();
  // Asked for explicitly, so that a window manager keeps the place.
  if (QWindow* native = windowHandle()) native->setPosition(topLeft);
}

void PointerWindow::ShowHere() {
  if (autoInterval_) SetCounter(0);
  TickIntervalItem();
  show();
  raise();
  // The label is placed before it is shown, so it never appears at a stale position.
  FollowCoordinates();
  coordinates_->show();
  coordinates_->raise();
}

void PointerWindow::HideBoth() {
  hide();
  coordinates_->hide();
}

void PointerWindow::FollowCoordinates() {
  coordinates_->Follow(Point(), frameGeometry());
}

bool PointerWindow::eventFilter(QObject* watched, QEvent* e) {
  // Other events of the main window pass through unchanged; only a hide while in the tray hides
  // both windows.
  if (watched == &main_ && e->type() == QEvent::Hide && main_.InTray()) HideBoth();
  return QWidget::eventFilter(watched, e);
}

void PointerWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  follow_->start();
  if (autoInterval_) RestartTimer();
}

void PointerWindow::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  follow_->stop();
  interval_->stop();
  // Dropping the press state stops a drag from resuming after the window is shown again.
  pressed_ = dragging_ = false;
}

void PointerWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (coordinates_->isVisible()) FollowCoordinates();
}

void PointerWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  pressed_ = true;
  dragging_ = false;
  pressAt_ = e->globalPosition().toPoint();
  // Offset of the grab point inside the window: a press at (110,210) on a window at (100,200)
  // gives (10,10).
  dragOffset_ = pressAt_ - pos();
}

void PointerWindow::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return;
  const QPoint at = e->globalPosition().toPoint();
  // The window moves itself: a double click in place stays a double click.
  if (!dragging_ && (at - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  // Keeps the grabbed point under the cursor while dragging.
  move(at - dragOffset_);
}

void PointerWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressed_ = dragging_ = false;
}

void PointerWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Clearing the press keeps the second click of the double click from starting a drag.
  pressed_ = dragging_ = false;
  main_.PointerDoubleClicked();
}

void PointerWindow::wheelEvent(QWheelEvent* e) {
  Wheel(e->angleDelta().y());
  // Accepted so that the wheel event is not passed on to another widget.
  e->accept();
}

void PointerWindow::contextMenuEvent(QContextMenuEvent* e) {
  // ContextMenu refreshes the main-window and interval items before the menu opens.
  ContextMenu()->exec(e->globalPos());
}

}  // namespace kx::shell
