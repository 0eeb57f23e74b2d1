// The file conditions: 7 and 8 (a file exists / does not), 9 (wait until
// it is created, checked once a second), L (wait until it is updated), M
// and N (a file larger / smaller than a size). Names may hold the wildcards
// "*" and "?" in their last part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "player/conditions.h"

namespace kx::data {

class FileConditions : public player::ConditionEvaluator {
 public:
  FileConditions(player::Conditions& poller, platform::Clock& clock);
  void Attach() { poller_.RegisterEvaluator("789LMN", this); }
  void Evaluate(player::Conditions& poller, char code, const std::string& param) override;
  // The creation check belongs to the wait that started it: a file that
  // appears after the wait has ended must not resume the player. So does the
  // update wait's stamp: a wait that timed out or was stopped leaves none for
  // the next one, which would take another file's stamp for a change.
  void EndWait() override {
    createdTimer_->SetEnabled(false);
    stampSeen_ = 0;
  }
  void OnStart() override { stampSeen_ = 0; }

 private:
  void CheckCreated();

  player::Conditions& poller_;
  std::unique_ptr<platform::Timer> createdTimer_;
  int64_t stampSeen_ = 0;  // L: the stamp the file had when the wait began
};

}  // namespace kx::data
