// Picking things on the screen: the region-selection overlay over a frozen
// picture of the screen, the rectangle that marks a found picture, and
// keeping the program's own windows out of the way while the screen is
// read.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "platform/image.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "vision/capture.h"

class QEventLoop;
class QLabel;
class QTimer;

namespace kx::shell {

// Takes the program's visible top-level windows off the screen, lets the
// desktop repaint for `waitMs` and puts them back when destroyed. With the
// desktop's windows they are unmapped and mapped again below Qt (hiding a
// dialog through Qt would end its modal loop); without, they are moved
// far outside the screen.
class OwnWindowsAside {
 public:
  explicit OwnWindowsAside(platform::Windows* windows, int waitMs = 300);
  ~OwnWindowsAside();
  OwnWindowsAside(const OwnWindowsAside&) = delete;
  OwnWindowsAside& operator=(const OwnWindowsAside&) = delete;

 private:
  struct Moved {
    QWidget* widget;
    QPoint pos;
    bool maximized;
  };
  platform::Windows* windows_;
  std::vector<Moved> moved_;
};

// Waits `ms` while the event loop goes on.
void WaitWithEvents(int ms);

// The full-screen overlay: the frozen picture, a cross-hair, the status
// text at the top, the rectangle drawn while dragging. Esc or the close
// timer (60 s) ends it without a choice; releasing the button ends it with
// the normalised rectangle.
class SelectionOverlay : public QWidget {
 public:
  static constexpr int kCloseMs = 60000;

  explicit SelectionOverlay(platform::BgrImage frozen, QWidget* parent = nullptr);
  ~SelectionOverlay() override;

  // Shows the overlay and waits until it closes.
  std::optional<vision::DragRect> Exec();
  const platform::BgrImage& Frozen() const { return frozen_; }
  QLabel* Status() const { return status_; }
  QTimer* CloseTimer() const { return closeTimer_; }
  // Called once the overlay has painted itself for the first time.
  std::function<void()> onFirstPaint;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void ShowStatus(int x, int y);
  // The pixels from the anchor to the moving corner, both included.
  QRect Outline() const;
  void Finish();

  platform::BgrImage frozen_;
  QImage picture_;
  QLabel* status_;
  QTimer* closeTimer_;
  QEventLoop* loop_ = nullptr;
  bool dragging_ = false;
  bool painted_ = false;
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  std::optional<vision::DragRect> chosen_;
};

// What the user chose on the screen and the picture it was chosen on.
struct ScreenSelection {
  vision::DragRect rect;
  platform::BgrImage frozen;
};

// Puts the program's windows aside for 300 ms, freezes the whole screen
// and runs the overlay on it. Nothing when there is no screen or the
// overlay was closed without a drag. `windows` may be null.
std::optional<ScreenSelection> SelectOnScreen(platform::Screen* screen, platform::Windows* windows);

// A picture's rectangle as a QImage (a deep copy).
QImage ToQImage(const platform::BgrImage& picture);
QImage ToQImage(const platform::BgrImage& picture, const vision::DragRect& r);

// The red frame (2 pixels) around a found picture: a top-most window of
// ours that lets input pass through. Gone when destroyed.
class MatchMarker : public QWidget {
 public:
  MatchMarker(int x, int y, int width, int height);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace kx::shell
