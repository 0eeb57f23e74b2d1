#include "shell/cpu_monitor_window.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <tuple>

#include "platform/windows.h"
#include "player/cpu_monitor.h"
#include "shell/main_window.h"
#include "shell/qt_text.h"

namespace kx::shell {

QPoint CpuMonitorPlace(QPoint stored, QSize size, const QRect& workArea) {
  QPoint p = stored;
  const int farLeft = workArea.x() + workArea.width() - size.width();
  const int farTop = workArea.y() + workArea.height() - size.height();
  if (farLeft < p.x()) p.setX(farLeft);
  if (p.x() < 0) p.setX(0);
  if (farTop < p.y()) p.setY(farTop);
  if (p.y() < 0) p.setY(0);
  return p;
}

CpuMonitorWindow::CpuMonitorWindow(player::CpuMonitor& monitor, MainWindow& main, platform::Windows* windows)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), monitor_(monitor), main_(main) {
  setObjectName("frmCPU");
  setWindowTitle(U("CPUﾓﾆﾀｰ"));
  // It never keeps the program running once the main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* caption = new QLabel(U("CPU負荷率 :"), panel);
  load_ = new QLabel(panel);
  load_->setObjectName("Label1");
  load_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  load_->setMinimumWidth(load_->fontMetrics().horizontalAdvance("100") + 4);
  auto* percent = new QLabel("%", panel);
  bar_ = new QProgressBar(panel);
  bar_->setObjectName("ProgressBar1");
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(12);
  auto* row = new QHBoxLayout;
  row->addWidget(caption);
  row->addWidget(load_);
  row->addWidget(percent);
  row->addStretch();
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(8, 4, 8, 6);
  inner->setSpacing(3);
  inner->addLayout(row);
  inner->addWidget(bar_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  // A press anywhere reaches the window: every part of it drags it.
  for (QWidget* w : {static_cast<QWidget*>(panel), static_cast<QWidget*>(caption), static_cast<QWidget*>(load_),
                     static_cast<QWidget*>(percent), static_cast<QWidget*>(bar_)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(std::max(160, sizeHint().width()), sizeHint().height());

  menu_ = new QMenu(this);
  std::tie(hideMain_, showMain_) = main_.AddMainWindowItems(menu_);
  close_ = menu_->addAction(U("CPUﾓﾆﾀｰを閉じる(&X)"));
  connect(close_, &QAction::triggered, this, [this] {
    HideMonitor();
    if (!main_.InTray()) main_.show();
  });

  monitor_.onChange = [w = QPointer<CpuMonitorWindow>(this)] {
    if (w) w->Refresh();
  };
  Refresh();
  if (windows) windows->SetOwnWindowClass(static_cast<platform::WindowHandle>(winId()), "TfrmCPU");
}

void CpuMonitorWindow::Refresh() {
  const int load = monitor_.Displayed();
  load_->setText(QString::number(load));
  bar_->setValue(load);
  // A sample that failed keeps the last load; the reason is the tip.
  setToolTip(QString::fromStdString(monitor_.Error()));
}

void CpuMonitorWindow::ShowMonitor() {
  show();
  raise();
}

void CpuMonitorWindow::HideMonitor() {
  hide();
}

void CpuMonitorWindow::UpdateMenu() {
  const bool mainShown = main_.isVisible();
  hideMain_->setEnabled(mainShown);
  showMain_->setEnabled(!mainShown);
}

void CpuMonitorWindow::showEvent(QShowEvent* e) {
  if (!e->spontaneous()) {
    QScreen* s = QGuiApplication::screenAt(pos());
    if (!s) s = QGuiApplication::primaryScreen();
    if (s) {
      const QPoint place = CpuMonitorPlace(pos(), size(), s->availableGeometry());
      move(place);
      // Asked for explicitly, so that the window manager keeps it (also at 0,0,
      // where the move changes nothing).
      if (QWindow* native = windowHandle()) native->setPosition(place);
    }
    monitor_.Shown();
    emit shownChanged(true);
  }
  QWidget::showEvent(e);
}

void CpuMonitorWindow::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (e->spontaneous()) return;
  dragging_ = false;
  monitor_.Hidden();
  emit shownChanged(false);
}

void CpuMonitorWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // The window manager moves it, as it would by the caption it lacks.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = e->globalPosition().toPoint() - pos();
}

void CpuMonitorWindow::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
}

void CpuMonitorWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging_ = false;
}

void CpuMonitorWindow::contextMenuEvent(QContextMenuEvent* e) {
  UpdateMenu();
  menu_->exec(e->globalPos());
}

}  // namespace kx::shell
