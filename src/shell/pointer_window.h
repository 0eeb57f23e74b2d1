// The pointer window (window class "TfrmKoki"): a 22 x 22 window that stays
// on top of every other and is dragged over the place a mouse step is for.
// Its top-left corner is the point. It shows the wait of the next step (0 to
// 99), which the wheel changes by one per notch and the automatic interval
// timer counts up in seconds (the panel turns yellow every other half
// second). A double click inserts a "左ｸﾘｯｸ" step at the point; its context
// menu inserts the other mouse steps, converts the selected lines to the
// point, sets the interval and hides or shows the main window.
//
// The coordinate window (class "TfrmZahyo") follows it, centred under it,
// and shows the point as "x,y".
#pragma once

#include <QLabel>
#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;

namespace kx::platform {
class Windows;
}

namespace kx::shell {

class MainWindow;

class CoordinateWindow : public QLabel {
  Q_OBJECT
 public:
  CoordinateWindow();
  // The text "x,y" of `point`, sized to the text and centred under the
  // pointer window whose frame is `pointer`, 24 pixels below its top.
  void Follow(const QPoint& point, const QRect& pointer);
};

class PointerWindow : public QWidget {
  Q_OBJECT
 public:
  // `windows` (may be null) names the native windows' classes.
  explicit PointerWindow(MainWindow& main, platform::Windows* windows = nullptr);
  ~PointerWindow() override;

  // The window's top-left corner, each coordinate at least 0.
  QPoint Point() const;
  // The wait of the next step, 0 to 99 (the panel's caption).
  int Counter() const { return counter_; }
  void SetCounter(int value);
  // The automatic interval timer ("自動間隔ﾀｲﾏｰ使用(&A)"); off means a fixed
  // interval.
  bool AutoInterval() const { return autoInterval_; }
  void SetAutoInterval(bool on);
  // A fixed interval: the counter takes `seconds` and the timer stops.
  void SetFixedInterval(int seconds);

  // Shows both windows with the top-left corner at `topLeft`; in automatic
  // mode the counter starts again at 0. In a fixed mode the ticked interval
  // follows the counter.
  void ShowAt(const QPoint& topLeft);
  // Shows both windows where the pointer window is.
  void ShowHere();
  void HideBoth();
  // A step was inserted: in automatic mode the counter starts again at 0.
  void StepInserted();

  // One tick (500 ms) of the interval timer.
  void IntervalTick();
  // The wheel over the window (120 a notch away from the user).
  void Wheel(int delta);
  bool Yellow() const { return yellow_; }

  CoordinateWindow* Coordinates() const { return coordinates_; }
  QLabel* Panel() const { return panel_; }
  // The context menu with its items enabled as things are now.
  QMenu* ContextMenu();
  // The item of the context menu that inserts `tagUtf8`; null when none.
  QAction* InsertItem(const char* tagUtf8) const;
  QAction* IntervalItem(int index) const;  // 0, 1, 3, 5, 10 s, then automatic
  QAction* HideMainItem() const { return hideMain_; }
  QAction* ShowMainItem() const { return showMain_; }
  QAction* CloseItem() const { return close_; }

 signals:
  void counterChanged(int value);
  void intervalChanged(bool automatic);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void BuildMenu();
  void UpdateMenu();
  void TickIntervalItem();
  void Paint();
  void FollowCoordinates();
  void RestartTimer();

  MainWindow& main_;
  QLabel* panel_ = nullptr;
  CoordinateWindow* coordinates_ = nullptr;
  QTimer* interval_ = nullptr;  // the automatic interval, 500 ms
  QTimer* follow_ = nullptr;    // the coordinate window, 100 ms
  QMenu* menu_ = nullptr;
  QActionGroup* intervals_ = nullptr;
  std::vector<QAction*> intervalItems_;
  std::vector<std::pair<std::string, QAction*>> insertItems_;
  QAction* hideMain_ = nullptr;
  QAction* showMain_ = nullptr;
  QAction* close_ = nullptr;
  int counter_ = 1;
  bool autoInterval_ = false;
  bool yellow_ = false;
  // A press that may become a drag.
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint pressAt_, dragOffset_;
};

}  // namespace kx::shell
