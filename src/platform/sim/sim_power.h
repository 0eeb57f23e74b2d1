// The simulated machine's power: nothing is switched off, restarted or
// started; every request is written to the trace and succeeds.
//
// Trace op "power": {"action": "reboot"|"poweroff"|"logoff"|"suspend"|
// "hibernate"}, {"action": "wakealarm", "seconds": n}, and
// {"action": "companion", "argument": "ｽﾀﾝﾊﾞｲ,毎日,7:00"} for the power
// companion the standby and hibernate steps start.
#pragma once

#include "platform/power.h"

namespace kx::sim {

class Trace;

class SimPower : public platform::Power {
 public:
  explicit SimPower(Trace& trace) : trace_(trace) {}
  bool Reboot(std::string& error) override;
  bool PowerOff(std::string& error) override;
  bool LogOff(std::string& error) override;
  bool Suspend(std::string& error) override;
  bool Hibernate(std::string& error) override;
  bool SetWakeAlarm(int64_t seconds, std::string& error) override;
  bool StartCompanion(const std::string& argument) override;

 private:
  bool Record(const char* action);
  Trace& trace_;
};

}  // namespace kx::sim
