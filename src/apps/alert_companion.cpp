#include "apps/alert_companion.h"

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
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) started_.push_back(pid);
}

void DesktopAlert::Close() {
  if (windows_) {
    if (const platform::WindowHandle w = windows_->Find(std::string(kAlertWindowClass), std::nullopt))
      windows_->Close(w);
  }
  Reap();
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
