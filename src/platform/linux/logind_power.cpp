#include "platform/linux/logind_power.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "io/files.h"
#include "platform/linux/folders.h"
#include "text/cp932.h"

extern char** environ;

namespace kx::platform::linux_os {
namespace {

constexpr uint64_t kCallTimeoutUs = 5'000'000;
constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

std::string BusText(int r, const sd_bus_error& e) {
  if (sd_bus_error_is_set(&e)) return std::string(e.name) + (e.message ? std::string(": ") + e.message : "");
  return std::strerror(r < 0 ? -r : r);
}

// A system bus connection for one call.
struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
  bool Open(std::string& error) {
    const int r = sd_bus_open_system(&bus);
    if (r < 0) {
      const char* a = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
      error = std::string("no system D-Bus (") + (a && *a ? a : "the standard socket") + "): " + std::strerror(-r);
      return false;
    }
    return true;
  }
};

// Calls a method of logind's manager with one argument of `signature`
// ("b" or "s"; "" for none).
bool CallManager(const char* member, const char* signature, const void* arg, std::string& error) {
  Bus b;
  if (!b.Open(error)) return false;
  sd_bus_message* m = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  int r = sd_bus_message_new_method_call(b.bus, &m, kLogind, kManagerPath, kManager, member);
  if (r >= 0 && *signature == 'b') r = sd_bus_message_append(m, "b", *static_cast<const int*>(arg));
  if (r >= 0 && *signature == 's') r = sd_bus_message_append(m, "s", static_cast<const char*>(arg));
  if (r >= 0) r = sd_bus_call(b.bus, m, kCallTimeoutUs, &e, &reply);
  if (r < 0) error = std::string("logind ") + member + ": " + BusText(r, e);
  sd_bus_error_free(&e);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(m);
  return r >= 0;
}

// The transitions are never interactive: a refusal comes back at once.
bool CallTransition(const char* member, std::string& error) {
  const int interactive = 0;
  return CallManager(member, "b", &interactive, error);
}

bool WriteSysfs(const std::filesystem::path& file, const std::string& value, std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = io::WriteAll(fd, value + "\n");
  const int saved = errno;
  if (::close(fd) != 0 || !ok) {
    error = "cannot write \"" + value + "\" to " + file.string() + ": " + std::strerror(ok ? errno : saved);
    return false;
  }
  return true;
}

}  // namespace

std::string OwnSessionId() {
  char* id = nullptr;
  if (sd_pid_get_session(0, &id) >= 0 && id) {
    std::string s = id;
    std::free(id);
    return s;
  }
  const char* env = std::getenv("XDG_SESSION_ID");
  return env && *env ? env : "";
}

LogindPower::LogindPower(std::filesystem::path wakeAlarmFile, std::filesystem::path companion)
    : wakeAlarm_(std::move(wakeAlarmFile)),
      companion_(companion.empty() ? ProgramFolder() / kPowerCompanionName : std::move(companion)) {}

LogindPower::~LogindPower() = default;

bool LogindPower::Probe(std::string& error) {
  Bus b;
  if (!b.Open(error)) return false;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* m = nullptr;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_call(b.bus, &m, kLogind, kManagerPath, "org.freedesktop.DBus.Peer", "Ping");
  if (r >= 0) r = sd_bus_call(b.bus, m, kCallTimeoutUs, &e, &reply);
  if (r < 0) error = std::string("no logind on the system bus (") + kLogind + "): " + BusText(r, e);
  sd_bus_error_free(&e);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(m);
  return r >= 0;
}

bool LogindPower::Reboot(std::string& error) {
  return CallTransition("Reboot", error);
}

bool LogindPower::PowerOff(std::string& error) {
  return CallTransition("PowerOff", error);
}

bool LogindPower::Suspend(std::string& error) {
  return CallTransition("Suspend", error);
}

bool LogindPower::Hibernate(std::string& error) {
  return CallTransition("Hibernate", error);
}

bool LogindPower::LogOff(std::string& error) {
  std::string session = OwnSessionId();
  if (session.empty()) session = "auto";
  return CallManager("TerminateSession", "s", session.c_str(), error);
}

bool LogindPower::SetWakeAlarm(int64_t seconds, std::string& error) {
  // A set alarm must be cleared before a new one is taken.
  if (!WriteSysfs(wakeAlarm_, "0", error)) return false;
  if (seconds <= 0) return true;
  return WriteSysfs(wakeAlarm_, "+" + std::to_string(seconds), error);
}

bool LogindPower::StartCompanion(const std::string& argument) {
  if (::access(companion_.c_str(), X_OK) != 0) return false;
  const std::string program = companion_.string();
  std::string arg = text::ToUtf8(argument);
  char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
  // As every program started here: in a session of its own, with default
  // signal handling and no descriptors but the standard three.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // Waited for by a thread of its own as soon as it ends, while the player
  // goes on.
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the companion stays unreaped until this program
    // ends.
  }
  return true;
}

}  // namespace kx::platform::linux_os
