// The alert message of kestrix-play: while a macro with the alert on plays,
// the companion program kestrix-alert (next to kestrix-play) shows its text
// in a window of class "TfrmKestrixAlertMsg", found and closed by that class
// through the desktop's windows. On the simulated desktop the alert is a
// trace op instead:
//
//   {"op":"alert","action":"open","position":0-4,"onTop":bool,"text":..}
//   {"op":"alert","action":"close"}
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "player/headless_host.h"

namespace kx::sim {
class Trace;
}

namespace kx::apps {

inline constexpr char kAlertWindowClass[] = "TfrmKestrixAlertMsg";

class AlertCompanion {
 public:
  virtual ~AlertCompanion() = default;
  virtual bool Exists() = 0;
  // `text` is CP932.
  virtual void Start(int position, bool onTop, const std::string& text) = 0;
  virtual void Close() = 0;
};

// kestrix-alert on the real desktop.
class DesktopAlert : public AlertCompanion {
 public:
  // `windows` may be null (no desktop): then no alert is shown, since it
  // could be neither found nor closed.
  DesktopAlert(platform::Windows* windows, std::filesystem::path program)
      : windows_(windows), program_(std::move(program)) {}
  ~DesktopAlert() override;
  // The companion next to the running program; empty when it is missing.
  static std::filesystem::path Find();

  bool Exists() override;
  void Start(int position, bool onTop, const std::string& text) override;
  void Close() override;

 private:
  void Reap();
  platform::Windows* windows_;
  std::filesystem::path program_;
  std::vector<pid_t> started_;
};

// The alert of a simulated run: trace lines.
class SimulatedAlert : public AlertCompanion {
 public:
  explicit SimulatedAlert(sim::Trace& trace) : trace_(trace) {}
  bool Exists() override { return open_; }
  void Start(int position, bool onTop, const std::string& text) override;
  void Close() override;

 private:
  sim::Trace& trace_;
  bool open_ = false;
};

// The headless host of kestrix-play with its alert window.
class AlertingHost : public player::HeadlessHost {
 public:
  AlertCompanion* alert = nullptr;  // may be null: no alert
  bool AlertWindowExists() override { return alert && alert->Exists(); }
  void StartAlert(int position, bool onTop, const std::string& text) override {
    if (alert) alert->Start(position, onTop, text);
  }
  void CloseAlert() override {
    if (alert) alert->Close();
  }
};

}  // namespace kx::apps
