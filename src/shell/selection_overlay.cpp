/*
 * Lets the user drag a rectangle over a frozen screenshot, and marks found matches with a red
 * frame. SelectOnScreen first puts the application's own visible windows aside through
 * OwnWindowsAside, then captures the whole screen. It then runs a SelectionOverlay over that
 * picture in a local event loop until a left release, Esc, a close or the timeout ends it. The
 * windows come back when `aside` goes out of scope. MatchMarker is a separate window that ignores
 * input, and its mask leaves only a 2-pixel frame.
 */
#include "shell/selection_overlay.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "text/cp932.h"

namespace kx::shell {

void WaitWithEvents(int ms) {
  QElapsedTimer t;
  t.start();
  // Keeps the GUI responsive while waiting: each pass processes events for up to 10 ms and then
  // sleeps 5 ms, so the wait can run past `ms` by up to about one pass.
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

OwnWindowsAside::OwnWindowsAside(platform::Windows* windows, int waitMs) : windows_(windows) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Hidden, minimised and popup windows are skipped, as are overlays and markers, so only the
    // windows showing on screen are put aside and restored.
    if (!w->isVisible() || w->isMinimized() || (w->windowFlags() & Qt::Popup) == Qt::Popup) continue;
    if (dynamic_cast<SelectionOverlay*>(w) || dynamic_cast<MatchMarker*>(w)) continue;
    // The position and maximised state are kept so the destructor can restore them.
    moved_.push_back({w, w->pos(), w->isMaximized()});
    if (windows_)
      windows_->Show(static_cast<platform::WindowHandle>(w->winId()), platform::kSwHide);
    else
      w->move(-30000, -30000);  // far beyond the screen, inside X's 16-bit coordinates
  }
  // The wait gives the display time to drop the windows before SelectOnScreen captures the screen.
  WaitWithEvents(waitMs);
}

OwnWindowsAside::~OwnWindowsAside() {
  for (const Moved& m : moved_) {
    if (windows_)
      // Mapped again, the window manager has forgotten a maximised state.
      windows_->Show(static_cast<platform::WindowHandle>(m.widget->winId()),
                     m.maximized ? platform::kSwShowMaximized : platform::kSwShow);
    else
      m.widget->move(m.pos);
  }
  // The calling dialog ends on top, with the focus.
  if (QWidget* caller = QApplication::activeModalWidget()) {
    caller->raise();
    caller->activateWindow();
  }
}

QImage ToQImage(const platform::BgrImage& picture) {
  if (picture.Empty()) return {};
  // The wrapping QImage only borrows `bgr`, 3 bytes a pixel with rows of width * 3; copy() makes
  // the result own its pixels.
  return QImage(picture.bgr.data(), picture.width, picture.height, picture.width * 3, QImage::Format_BGR888).copy();
}

QImage ToQImage(const platform::BgrImage& picture, const vision::DragRect& r) {
  if (picture.Empty()) return {};
  const QImage whole(picture.bgr.data(), picture.width, picture.height, picture.width * 3, QImage::Format_BGR888);
  // x2 and y2 are exclusive: a rectangle from 10,10 to 30,20 copies 20 x 10 pixels.
  return whole.copy(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
}

SelectionOverlay::SelectionOverlay(platform::BgrImage frozen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      frozen_(std::move(frozen)) {
  setObjectName("frmToumei");
  // Opened from modal dialogs: only a modal window of its own gets input.
  setWindowModality(Qt::ApplicationModal);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
  // `picture_` borrows the bytes of `frozen_`, which the overlay owns for its whole life, so no
  // pixels are copied.
  picture_ = QImage(frozen_.bgr.data(), frozen_.width, frozen_.height, frozen_.width * 3, QImage::Format_BGR888);
  // Covers the captured area from the origin, with one overlay pixel for each captured pixel.
  setGeometry(0, 0, frozen_.width, frozen_.height);

  status_ = new QLabel(this);
  status_->setAutoFillBackground(true);
  QPalette pal = status_->palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 0));
  pal.setColor(QPalette::WindowText, Qt::black);
  status_->setPalette(pal);
  QFont font(QString::fromUtf8("ＭＳ ゴシック"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  status_->setFont(font);
  ShowStatus(0, 0);

  closeTimer_ = new QTimer(this);
  closeTimer_->setSingleShot(true);
  // Exec starts this single shot. When it fires, the loop ends with `chosen_` still empty, because
  // a finished drag stops the timer first.
  closeTimer_->setInterval(kCloseMs);
  connect(closeTimer_, &QTimer::timeout, this, [this] { Finish(); });
}

SelectionOverlay::~SelectionOverlay() = default;

std::optional<vision::DragRect> SelectionOverlay::Exec() {
  QEventLoop loop;
  // `loop_` is set only while the loop runs, so a Finish before or after Exec only stops the
  // timer.
  loop_ = &loop;
  show();
  raise();
  activateWindow();
  // An override-redirect window gets no focus from the window manager:
  // take the keyboard for Esc and the pointer for the drag.
  grabKeyboard();
  grabMouse();
  closeTimer_->start();
  loop.exec();
  loop_ = nullptr;
  releaseMouse();
  releaseKeyboard();
  hide();
  // Empty after Esc, a close or the timeout; the normalised drag after a left release.
  return chosen_;
}

void SelectionOverlay::ShowStatus(int x, int y) {
  status_->setText(QString::fromStdString(text::ToUtf8(vision::SelectionStatus(dragging_, x1_, y1_, x, y))));
  status_->adjustSize();
  // Re-centred on the top edge after each text change, since adjustSize changes the label's width.
  status_->move(width() / 2 - status_->width() / 2, 0);
}

void SelectionOverlay::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // Only the damaged part of the frozen picture is redrawn; mouseMoveEvent relies on this when it
  // updates only the edges.
  p.drawImage(e->rect(), picture_, e->rect());
  if (dragging_) {
    // The rectangle in not-xor: it stays visible on any picture.
    QPen pen(QColor(0, 0, 255), 1, Qt::DashDotDotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    // A stroked QRect covers its size plus the pen: edges at both corners.
    const QRect r = Outline();
    p.drawRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)));
  }
  if (!painted_) {
    painted_ = true;
    // Deferred by a zero timer so the callback runs after this paint; `painted_` limits it to the
    // first paint.
    if (onFirstPaint) QTimer::singleShot(0, this, [this] { onFirstPaint(); });
  }
}

QRect SelectionOverlay::Outline() const {
  // Normalised from the anchor and the current point with both corners inclusive, so a press
  // without movement gives a 1 x 1 rectangle.
  return QRect(QPoint(std::min(x1_, x2_), std::min(y1_, y2_)), QPoint(std::max(x1_, x2_), std::max(y1_, y2_)));
}

void SelectionOverlay::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint pt = e->position().toPoint();
  dragging_ = true;
  x1_ = x2_ = pt.x();
  y1_ = y2_ = pt.y();
  update();
}

void SelectionOverlay::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  ShowStatus(pt.x(), pt.y());
  // The status follows the cursor even without a drag; the outline moves only while the left
  // button stays down.
  if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
  const QRect old = Outline();
  x2_ = pt.x();
  y2_ = pt.y();
  const QRect now = Outline();
  // Only the edges change: repaint the old and the new outline.
  QRegion r;
  // Each outline adds four 1-pixel strips, so a 100 x 50 outline repaints about 300 pixels instead
  // of 5000.
  for (const QRect& q : {old, now}) {
    r += QRect(q.left(), q.top(), q.width(), 1);
    r += QRect(q.left(), q.bottom(), q.width(), 1);
    r += QRect(q.left(), q.top(), 1, q.height());
    r += QRect(q.right(), q.top(), 1, q.height());
  }
  update(r);
}

void SelectionOverlay::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  const QPoint pt = e->position().toPoint();
  dragging_ = false;
  // The second corner comes from the release point, not from the last move.
  chosen_ = vision::NormaliseDrag(x1_, y1_, pt.x(), pt.y());
  update();
  Finish();
}

void SelectionOverlay::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    chosen_.reset();
    Finish();
    return;
  }
  QWidget::keyPressEvent(e);
}

void SelectionOverlay::closeEvent(QCloseEvent* e) {
  // A close also ends Exec, which returns whatever `chosen_` holds.
  Finish();
  e->accept();
}

void SelectionOverlay::Finish() {
  closeTimer_->stop();
  if (loop_) loop_->quit();
}

std::optional<ScreenSelection> SelectOnScreen(platform::Screen* screen, platform::Windows* windows) {
  if (!screen) return std::nullopt;
  // The own windows stay aside for the whole function, including the overlay's run, and come back
  // when it returns.
  OwnWindowsAside aside(windows);
  platform::BgrImage frozen;
  // A failed capture returns nothing; the windows still come back through `aside`'s destructor.
  if (!screen->CaptureRect(0, 0, screen->Width(), screen->Height(), frozen)) return std::nullopt;
  SelectionOverlay overlay(std::move(frozen));
  std::optional<vision::DragRect> r = overlay.Exec();
  if (!r) return std::nullopt;
  // The frozen picture is returned with the rectangle, so the caller has the same pixels the user
  // saw.
  return ScreenSelection{*r, overlay.Frozen()};
}

MatchMarker::MatchMarker(int x, int y, int width, int height)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName("frmMatchMarker");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The pen of 2 pixels is centred on the edges from (x, y) to (x + width,
  // y + height); only the frame belongs to the window.
  const QRect outer(x - 1, y - 1, width + 3, height + 3);
  setGeometry(outer);
  const QRect local(0, 0, outer.width(), outer.height());
  // The mask keeps a 2-pixel ring: for a 40 x 20 match the window is 43 x 23, and its inner 39 x
  // 19 is cut away.
  setMask(QRegion(local).subtracted(QRegion(local.adjusted(2, 2, -2, -2))));
}

void MatchMarker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Fills the whole window red; the mask limits what shows to the frame.
  p.fillRect(rect(), QColor(255, 0, 0));
}

}  // namespace kx::shell
