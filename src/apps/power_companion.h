// kestrix-power, the power companion of the standby and hibernate steps:
// started with one argument, "ｽﾀﾝﾊﾞｲ," or "休止," followed by the wake-up
// option, it sets the wake alarm (when the option asks for one) and then
// asks the system to suspend or hibernate.
//
// The wake-up option is empty (no wake-up), "毎日," + a time (the next time
// the clock shows it: today when it is still to come, else tomorrow; the
// alarm is set once, for that time), or a date + "," + a time (a moment
// already past is refused). Dates and times are in the system notation
// ("2026/12/24", "7:00" or "07:00:00").
//
// When the wake alarm cannot be set the machine is not put to sleep: it
// would not wake when the macro expects it to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace kx::apps {

struct PowerRequest {
  bool hibernate = false;
  int64_t wakeInSeconds = 0;  // 0: no wake-up
};

// Reads the companion's argument (CP932) at local time `now`; false with
// `error` for an argument it cannot carry out.
bool ParsePowerRequest(const std::string& argument, const platform::WallTime& now, PowerRequest& out,
                       std::string& error);

}  // namespace kx::apps
