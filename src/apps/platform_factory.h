// The one place that chooses the platform implementations: the simulated
// desktop, the real X11 desktop with its own loop (kestrix-play), or the
// real desktop under the main window's Qt loop. Each capability says which
// implementation serves it or why it is unavailable; nothing falls back
// silently.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/capability.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/cpu.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/hooks.h"
#include "platform/hotkeys.h"
#include "platform/input.h"
#include "platform/network.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/speech.h"
#include "platform/system.h"
#include "platform/wallpaper.h"
#include "platform/windows.h"

namespace kx::sim {
class SimPlatform;
class Trace;
struct Scenario;
}  // namespace kx::sim

namespace kx::apps {

// The implementations an engine runs on. Members may be null where the
// capability is unavailable (`unavailable` then holds the reason); input,
// clipboard and clock are always set.
struct PlatformSet {
  platform::Clock* clock = nullptr;
  platform::Input* input = nullptr;
  platform::Clipboard* clipboard = nullptr;
  platform::System* system = nullptr;
  platform::Windows* windows = nullptr;
  platform::Controls* controls = nullptr;  // child controls and menus of other programs
  platform::Registry* registry = nullptr;
  platform::Screen* screen = nullptr;
  platform::Dialogs* dialogs = nullptr;
  platform::Hotkeys* hotkeys = nullptr;
  platform::Hooks* hooks = nullptr;  // global input hooks, for recording
  platform::Cpu* cpu = nullptr;
  platform::Power* power = nullptr;
  platform::Audio* audio = nullptr;
  platform::Speech* speech = nullptr;
  platform::Process* process = nullptr;  // starting programs, opening files
  platform::Display* display = nullptr;  // the display's modes
  platform::Wallpaper* wallpaper = nullptr;
  platform::Browser* browser = nullptr;  // the navigator and the remembered browser
  platform::Network* network = nullptr;  // dial-up connections
  // The reason for every capability that is unavailable.
  std::map<platform::Capability, std::string> unavailable;
  const std::string* ReasonOf(platform::Capability c) const {
    auto it = unavailable.find(c);
    return it == unavailable.end() ? nullptr : &it->second;
  }
};

struct CapabilityState {
  platform::Capability id;
  std::string implementation;  // empty when unavailable
  std::string unavailable;     // the reason, when unavailable
};

class Platform {
 public:
  virtual ~Platform() = default;
  const PlatformSet& Set() const { return set_; }
  const std::vector<CapabilityState>& Capabilities() const { return caps_; }
  const CapabilityState& Of(platform::Capability c) const;
  // One line per capability: "name: implementation" or
  // "name: unavailable: reason".
  std::string Describe() const;
  // The capabilities that are built but missing on this machine, as one
  // sentence ("" when none); the main window shows it and logs it once.
  std::string MissingSummary() const;
  // What a run on this platform must say once beside the missing
  // capabilities ("" when nothing): that a Wayland session is played on its
  // Xwayland display only.
  const std::string& Notice() const { return notice_; }
  // Services the backend's own connection; a host loop (Qt) calls it often.
  virtual void Pump() {}
  // The simulated desktop, for the runs that have one (else null).
  virtual sim::SimPlatform* Simulated() { return nullptr; }

 protected:
  void Serve(platform::Capability c, std::string implementation);
  void Lack(platform::Capability c, std::string reason);
  // Every capability not served or lacked yet is not built yet.
  void Finish();

  PlatformSet set_;
  std::vector<CapabilityState> caps_;
  std::string notice_;
};

// The simulated desktop of `scenario` (which must outlive the platform);
// the registry lives in memory. Throws std::runtime_error when a picture of
// the scenario cannot be read.
std::unique_ptr<Platform> MakeSimulatedPlatform(const sim::Scenario& scenario, sim::Trace& trace);

// The real desktop on the X display that DISPLAY names, with its own poll()
// loop. When there is no usable display, `error` names what is missing and
// the answer is null, or (with `requireDesktop` false) the machine without
// its desktop capabilities.
std::unique_ptr<Platform> MakeRealPlatform(std::string& error, bool requireDesktop = true);

// The real desktop under a host's loop and clipboard (the main window's
// Qt). `windowSystem` is the host's window-system name ("xcb" for X11);
// on any other the desktop capabilities are unavailable with that reason.
std::unique_ptr<Platform> MakeHostedPlatform(platform::Clock& clock, platform::Clipboard& clipboard,
                                             const std::string& windowSystem, platform::Dialogs* dialogs = nullptr);

}  // namespace kx::apps
