// The machine's power and the user's session: restart, power off, a forced
// log-off, suspend and hibernate, the wake-up alarm, and the power companion
// that suspends or hibernates on the engine's behalf.
//
// Nothing here is forced past the system's own rules: a restart or power
// off that another program inhibits, or that the user may not ask for,
// fails with the system's reason. Every call returns once the system has
// answered (or a time-out has passed); a transition that was accepted takes
// place afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace kx::platform {

class Power {
 public:
  virtual ~Power() = default;
  // Each answers false with `error` set when the system refuses or cannot
  // be asked.
  virtual bool Reboot(std::string& error) = 0;
  virtual bool PowerOff(std::string& error) = 0;
  // Ends the user's session at once, whatever its programs say.
  virtual bool LogOff(std::string& error) = 0;
  virtual bool Suspend(std::string& error) = 0;
  virtual bool Hibernate(std::string& error) = 0;
  // Wakes the machine `seconds` from now (0 clears the alarm).
  virtual bool SetWakeAlarm(int64_t seconds, std::string& error) = 0;
  // Starts the power companion of the program folder with its single
  // argument (CP932: "ｽﾀﾝﾊﾞｲ," or "休止," and the wake-up option) and does
  // not wait for it. False when there is no companion to start.
  virtual bool StartCompanion(const std::string& argument) = 0;
};

}  // namespace kx::platform
