// The clock of the GUI: timers are QTimers on the Qt event loop.
#pragma once

#include <memory>

#include "platform/clock.h"

class QEventLoop;

namespace kx::shell {

class QtClock : public platform::Clock {
 public:
  QtClock();
  ~QtClock() override;

  int64_t NowMs() override;
  platform::WallTime LocalNow() override;
  // Blocks the thread; events and timers wait until it returns.
  void Sleep(int ms) override;
  std::unique_ptr<platform::Timer> CreateTimer(std::function<void()> handler) override;
  // Runs a nested event loop until Quit.
  void Run() override;
  void Quit() override;
  void ProcessPending() override;

 private:
  QEventLoop* loop_ = nullptr;  // the innermost Run
};

}  // namespace kx::shell
