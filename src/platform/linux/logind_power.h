// Power and session on Linux: systemd-logind's manager on the system bus
// (org.freedesktop.login1), asked through sd-bus with a time-out, and the
// real-time clock's wake alarm.
//
// The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the
// standard one. Restart, power off, suspend and hibernate are asked without
// interactive authorisation, so a user who may not do them is refused at
// once instead of meeting a password prompt; inhibitors are honoured. The
// forced log-off terminates this program's login session (sd-login's answer
// for this process, else $XDG_SESSION_ID, else logind's "auto" session).
//
// The wake alarm is written to the clock's "wakealarm" file (by default
// /sys/class/rtc/rtc0/wakealarm, which only root may write; a udev rule can
// give a group the right) as "+seconds" after clearing it with "0", so it
// holds whether the clock keeps UTC or local time.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/power.h"

namespace kx::platform::linux_os {

inline constexpr char kDefaultWakeAlarmFile[] = "/sys/class/rtc/rtc0/wakealarm";
inline constexpr char kPowerCompanionName[] = "kestrix-power";

class LogindPower : public platform::Power {
 public:
  // `companion`: the power companion StartCompanion runs (empty: the one in
  // the program folder). It is started as LinuxProcess starts programs (a
  // session of its own, default signal handling, the standard three
  // descriptors only) and waited for by a thread as soon as it ends.
  explicit LogindPower(std::filesystem::path wakeAlarmFile = kDefaultWakeAlarmFile,
                       std::filesystem::path companion = {});
  ~LogindPower() override;
  LogindPower(const LogindPower&) = delete;
  LogindPower& operator=(const LogindPower&) = delete;

  // Whether logind answers on the system bus; false with `error` saying
  // what is missing.
  static bool Probe(std::string& error);

  bool Reboot(std::string& error) override;
  bool PowerOff(std::string& error) override;
  bool LogOff(std::string& error) override;
  bool Suspend(std::string& error) override;
  bool Hibernate(std::string& error) override;
  bool SetWakeAlarm(int64_t seconds, std::string& error) override;
  bool StartCompanion(const std::string& argument) override;

  const std::filesystem::path& Companion() const { return companion_; }

 private:
  std::filesystem::path wakeAlarm_;
  std::filesystem::path companion_;
};

// The login session of this process as logind knows it ("" when none).
std::string OwnSessionId();

}  // namespace kx::platform::linux_os
