/*
 * Implements the platform clock on Qt: a process-wide monotonic millisecond count, blocking
 * sleeps, nested event loops, and timers backed by QTimer. Each timer keeps its handler, interval
 * and flags in a shared state. The timeout lambda holds that state only weakly, so a timer
 * destroyed while its handler runs leaves the lambda with nothing to call. Run and Quit pair up
 * through `loop_`, which points at the innermost running loop.
 */
#include "shell/qt_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

namespace kx::shell {
namespace {

// Shared between the timer object and the QTimer's slot, so the handler may
// destroy its own timer.
struct TimerState {
  QTimer* qt = nullptr;
  std::function<void()> handler;
  int interval = 1000;
  bool enabled = false;
  bool inHandler = false;
  bool alive = true;
};

class QtTimer : public platform::Timer {
 public:
  explicit QtTimer(std::function<void()> handler) : st_(std::make_shared<TimerState>()) {
    st_->handler = std::move(handler);
    st_->qt = new QTimer();
    st_->qt->setTimerType(Qt::PreciseTimer);
    std::weak_ptr<TimerState> weak = st_;
    QObject::connect(st_->qt, &QTimer::timeout, [weak] {
      auto st = weak.lock();
      // A tick is dropped when the timer is gone, disabled, or still inside its handler, so a
      // handler that processes events cannot re-enter itself.
      if (!st || !st->alive || !st->enabled || st->inHandler) return;
      st->inHandler = true;
      st->handler();
      st->inHandler = false;
    });
  }
  ~QtTimer() override {
    st_->alive = false;
    st_->enabled = false;
    st_->qt->stop();
    // Deleting a QTimer from inside its own timeout signal is not allowed.
    if (st_->inHandler)
      st_->qt->deleteLater();
    else
      delete st_->qt;
    st_->qt = nullptr;
  }
  void SetInterval(int ms) override {
    st_->interval = ms;
    Apply();
  }
  int Interval() const override { return st_->interval; }
  void SetEnabled(bool on) override {
    // An unchanged state returns early, so enabling an already running timer does not restart its
    // count.
    if (on == st_->enabled) return;
    st_->enabled = on;
    Apply();
  }
  bool Enabled() const override { return st_->enabled; }

 private:
  // (Re)starts the count from now, or stops for a disabled timer or a zero interval.
  void Apply() {
    if (st_->enabled && st_->interval > 0)
      st_->qt->start(st_->interval);
    else
      st_->qt->stop();
  }
  std::shared_ptr<TimerState> st_;
};

QElapsedTimer& Monotonic() {
  // Started once, on the first call; the constructor makes that call so NowMs counts from the
  // clock's creation.
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return t;
}

}  // namespace

QtClock::QtClock() {
  Monotonic();
}
QtClock::~QtClock() = default;

int64_t QtClock::NowMs() {
  return Monotonic().elapsed();
}

platform::WallTime QtClock::LocalNow() {
  return platform::SystemLocalNow();
}

void QtClock::Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::unique_ptr<platform::Timer> QtClock::CreateTimer(std::function<void()> handler) {
  return std::make_unique<QtTimer>(std::move(handler));
}

void QtClock::Run() {
  QEventLoop loop;
  // Saving the outer loop lets Run nest: Quit ends only the innermost loop, and the outer one
  // becomes the target again when this returns.
  QEventLoop* outer = loop_;
  loop_ = &loop;
  loop.exec();
  loop_ = outer;
}

void QtClock::Quit() {
  if (loop_) loop_->quit();
}

void QtClock::ProcessPending() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace kx::shell
