#include "platform/sim/sim_power.h"

#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::sim {

bool SimPower::Record(const char* action) {
  trace_.Emit("power", {{"action", action}});
  return true;
}

bool SimPower::Reboot(std::string&) {
  return Record("reboot");
}

bool SimPower::PowerOff(std::string&) {
  return Record("poweroff");
}

bool SimPower::LogOff(std::string&) {
  return Record("logoff");
}

bool SimPower::Suspend(std::string&) {
  return Record("suspend");
}

bool SimPower::Hibernate(std::string&) {
  return Record("hibernate");
}

bool SimPower::SetWakeAlarm(int64_t seconds, std::string&) {
  trace_.Emit("power", {{"action", "wakealarm"}, {"seconds", seconds}});
  return true;
}

bool SimPower::StartCompanion(const std::string& argument) {
  trace_.Emit("power", {{"action", "companion"}, {"argument", text::ToUtf8(argument)}});
  return true;
}

}  // namespace kx::sim
