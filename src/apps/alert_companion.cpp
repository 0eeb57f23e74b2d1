#include "apps/alert_companion.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/linux/folders.h"
#include "platform/sim/trace.h"
#include "text/cp932.h"

extern char** environ;

namespace kx::apps {

std::filesystem::path DesktopAlert::Find() {
  std::error_code ec;
  const std::filesystem::path p = platform::linux_os::ProgramFolder() / "kestrix-alert";
  return std::filesystem::exists(p, ec) ? p : std::filesystem::path();
}

DesktopAlert::~DesktopAlert() {
  Reap();
}

void DesktopAlert::Reap() {
  std::erase_if(started_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool DesktopAlert::Exists() {
  return windows_ && windows_->Find(std::string(kAlertWindowClass), std::nullopt) != 0;
}

void DesktopAlert::Start(int position, bool onTop, const std::string& text) {
  Reap();
  if (!windows_ || program_.empty()) return;
  // The five parts: the program, the position digit, "1"/"0" for on top,
  // the text and "Kestrix".
  const std::string program = program_.string();
  std::string positionText = std::to_string(position);
  std::string top = onTop ? "1" : "0";
  std::string utf8 = text::ToUtf8(text);
  std::string name = "Kestrix";
  char* argv[] = {
      const_cast<char*>(program.c_str()), positionText.data(), top.data(), utf8.data(), name.data(), nullptr};
  // Nothing of ours but the standard streams goes to the alert.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) started_.push_back(pid);
  posix_spawn_file_actions_destroy(&actions);
}

void DesktopAlert::Close() {
  if (windows_) {
    if (const platform::WindowHandle w = windows_->Find(std::string(kAlertWindowClass), std::nullopt))
      windows_->Close(w);
  }
  Reap();
  // An alert that had not shown its window yet is ended by its process: its
  // window would stay up after the run. Our own unreaped children: the ids
  // cannot have gone to another process.
  for (pid_t pid : started_) ::kill(pid, SIGTERM);
}

void SimulatedAlert::Start(int position, bool onTop, const std::string& text) {
  open_ = true;
  trace_.Emit("alert", {{"action", "open"}, {"position", position}, {"onTop", onTop}, {"text", text::ToUtf8(text)}});
}

void SimulatedAlert::Close() {
  if (!open_) return;
  open_ = false;
  trace_.Emit("alert", {{"action", "close"}});
}

}  // namespace kx::apps
