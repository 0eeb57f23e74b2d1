// The CPU monitor window: window class "TfrmCPU", caption "CPUﾓﾆﾀｰ", no
// border. It shows the load of the first processor in whole percent as a
// number and a bar, moves when any part of it is dragged, and has a context
// menu that hides and shows the main window. Showing it starts the
// measurement, hiding it stops it (player/cpu_monitor.h); a condition may
// measure while it is hidden. It lives as long as the main window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;

namespace kx::platform {
class Windows;
}
namespace kx::player {
class CpuMonitor;
}

namespace kx::shell {

class MainWindow;

// Where the window of `size` stored at `stored` is shown on `workArea`:
// past the far edge it goes back to it, and a negative place becomes 0.
QPoint CpuMonitorPlace(QPoint stored, QSize size, const QRect& workArea);

class CpuMonitorWindow : public QWidget {
  Q_OBJECT
 public:
  // `windows` (may be null) names the native window's class.
  CpuMonitorWindow(player::CpuMonitor& monitor, MainWindow& main, platform::Windows* windows = nullptr);

  // Shows the window inside the work area (the measurement starts), and
  // hides it (the measurement stops).
  void ShowMonitor();
  void HideMonitor();

  QLabel* LoadLabel() const { return load_; }
  QProgressBar* Bar() const { return bar_; }
  // The context menu, and its items enabled as the main window's state
  // says (done each time it opens).
  QMenu* ContextMenu() const { return menu_; }
  void UpdateMenu();
  QAction* HideMainItem() const { return hideMain_; }
  QAction* ShowMainItem() const { return showMain_; }
  QAction* CloseItem() const { return close_; }

 signals:
  // The user showed or hid the window.
  void shownChanged(bool shown);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void Refresh();

  player::CpuMonitor& monitor_;
  MainWindow& main_;
  QLabel* load_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* hideMain_ = nullptr;
  QAction* showMain_ = nullptr;
  QAction* close_ = nullptr;
  // A drag the window moves itself (no window manager to move it).
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace kx::shell
