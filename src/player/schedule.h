// The start and stop times of a macro: checked once a second, each fires
// once in the minute it names and again only after a tick at another
// minute has passed.
#pragma once

#include <cstdint>

#include "document/macro_file.h"
#include "platform/clock.h"

namespace kx::player {

class Schedule {
 public:
  enum class Action { None, Start, StopAll, StopPlayEnd };

  // One tick of the start timer at wall time `now`: Start when the start
  // time is on, the hour and minute match and it has not fired this
  // minute.
  bool StartDue(const platform::WallTime& now, const document::MacroSettings& s);
  // One tick of the stop timer: StopAll or StopPlayEnd by the stop mode,
  // under the same rule.
  Action StopDue(const platform::WallTime& now, const document::MacroSettings& s);

 private:
  // The minute (with its date) a flag was set in; -1: clear.
  int64_t startFiredAt_ = -1;
  int64_t stopFiredAt_ = -1;
};

}  // namespace kx::player
