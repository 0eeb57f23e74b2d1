// kestrix-power ARGUMENT: the power companion (apps/power_companion.h).
// KESTRIX_WAKEALARM names the wake alarm file of another clock than rtc0.
// Exit status: 0 when the system took the request, 1 when it refused or the
// wake alarm could not be set, 2 for an argument it cannot read.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "apps/power_companion.h"
#include "platform/linux/logind_power.h"
#include "text/cp932.h"

int main(int argc, char** argv) {
  using namespace kx;
  if (argc != 2) {
    std::cerr << "usage: kestrix-power \"ｽﾀﾝﾊﾞｲ,[wake-up]\" | \"休止,[wake-up]\"\n";
    return 2;
  }
  apps::PowerRequest request;
  std::string error;
  if (!apps::ParsePowerRequest(text::ToCp932(argv[1]), platform::SystemLocalNow(), request, error)) {
    std::cerr << "kestrix-power: " << error << "\n";
    return 2;
  }
  const char* alarm = std::getenv("KESTRIX_WAKEALARM");
  const std::string alarmFile = alarm && *alarm ? alarm : platform::linux_os::kDefaultWakeAlarmFile;
  platform::linux_os::LogindPower power(alarmFile);
  if (request.wakeInSeconds > 0 && !power.SetWakeAlarm(request.wakeInSeconds, error)) {
    std::cerr << "kestrix-power: the wake-up cannot be set, so the machine stays on: " << error << "\n";
    return 1;
  }
  if (!(request.hibernate ? power.Hibernate(error) : power.Suspend(error))) {
    std::cerr << "kestrix-power: " << error << "\n";
    // The machine stays on: the wake-up set for it would start it later.
    if (request.wakeInSeconds > 0) std::ofstream(alarmFile) << "0\n";
    return 1;
  }
  return 0;
}
