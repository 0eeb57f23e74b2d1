#include "apps/platform_factory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "apps/box_companion.h"
#include "platform/linux/atspi_controls.h"
#include "platform/linux/cpu_linux.h"
#include "platform/linux/desktop_wallpaper.h"
#include "platform/linux/linux_audio.h"
#include "platform/linux/logind_power.h"
#include "platform/linux/navigator_companion.h"
#include "platform/linux/nm_network.h"
#include "platform/linux/process_linux.h"
#include "platform/linux/registry_file.h"
#include "platform/linux/speech_dispatcher.h"
#include "platform/linux/system_linux.h"
#include "platform/linux/webdriver_browser.h"
#include "platform/poll_clock.h"
#include "platform/sim/sim_platform.h"
#include "platform/unavailable.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_wallpaper.h"

namespace kx::apps {

using platform::Capability;

namespace {

const char kNotBuilt[] = "not built yet";
// Workbooks are files, read and written by the program itself, on every
// platform (the simulated one included, as with the other file steps).
const char kWorkbooks[] = "workbook files read and written directly (.xlsx, .xlsm, .csv; .ods and .xls read only)";

std::string DisplayName() {
  const char* d = std::getenv("DISPLAY");
  return d && *d ? d : "(unset)";
}

// A Wayland session: its X display, where there is one, is Xwayland's.
bool WaylandSession() {
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return w && *w;
}

// What a run on Xwayland must be told: the X display it plays on holds only
// the programs that run on X.
std::string XwaylandNotice(const std::string& waylandError) {
  return "this is a Wayland session and " + waylandError + "; playing on X display " + DisplayName() +
         " (Xwayland) reaches only the programs that run on X, not the Wayland ones";
}

}  // namespace

const CapabilityState& Platform::Of(Capability c) const {
  for (const CapabilityState& s : caps_)
    if (s.id == c) return s;
  throw std::logic_error("capability not described");
}

void Platform::Serve(Capability c, std::string implementation) {
  caps_.push_back({c, std::move(implementation), {}});
}

void Platform::Lack(Capability c, std::string reason) {
  set_.unavailable[c] = reason;
  caps_.push_back({c, {}, std::move(reason)});
}

void Platform::Finish() {
  std::vector<CapabilityState> ordered;
  for (Capability c : platform::kAllCapabilities) {
    bool found = false;
    for (const CapabilityState& s : caps_) {
      if (s.id != c) continue;
      ordered.push_back(s);
      found = true;
      break;
    }
    if (!found) {
      set_.unavailable[c] = kNotBuilt;
      ordered.push_back({c, {}, kNotBuilt});
    }
  }
  caps_ = std::move(ordered);
}

std::string Platform::Describe() const {
  std::string out;
  for (const CapabilityState& s : caps_) {
    out += platform::CapabilityName(s.id);
    out += ": ";
    out += s.unavailable.empty() ? s.implementation : "unavailable: " + s.unavailable;
    out += "\n";
  }
  if (!notice_.empty()) out += "notice: " + notice_ + "\n";
  return out;
}

std::string Platform::MissingSummary() const {
  // The capabilities grouped by their reason, in the order of the first of
  // each group.
  std::vector<std::pair<std::string, std::string>> groups;  // reason, names
  for (const CapabilityState& s : caps_) {
    if (s.unavailable.empty() || s.unavailable == kNotBuilt) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == s.unavailable; });
    if (it == groups.end()) it = groups.insert(groups.end(), {s.unavailable, std::string()});
    if (!it->second.empty()) it->second += ", ";
    it->second += platform::CapabilityName(s.id);
  }
  if (groups.empty()) return {};
  std::string out = "Unavailable here: ";
  for (size_t i = 0; i < groups.size(); ++i) out += (i ? "; " : "") + groups[i].second + " (" + groups[i].first + ")";
  return out;
}

// ---------------------------------------------------------------------------
// The simulated desktop

namespace {

class SimulatedPlatform : public Platform {
 public:
  SimulatedPlatform(const sim::Scenario& scenario, sim::Trace& trace)
      : sim_(scenario, trace, platform::SystemLocalNow()),
        registry_(platform::linux_os::RegistryFile::InMemory(scenario.registryText)) {
    set_.clock = &sim_.Clock();
    set_.input = &sim_.Desktop();
    set_.clipboard = &sim_.Desktop();
    set_.windows = &sim_.Windows();
    set_.controls = &sim_.Controls();
    set_.screen = &sim_.Screen();
    set_.system = &sim_.System();
    set_.registry = registry_.get();
    set_.dialogs = &sim_.Dialogs();
    set_.hotkeys = &sim_.Hotkeys();
    set_.hooks = &sim_.Hooks();
    set_.cpu = &sim_.Cpu();
    set_.power = &sim_.Power();
    set_.audio = &sim_.Audio();
    set_.speech = &sim_.Speech();
    set_.process = &sim_.Process();
    set_.display = &sim_.Display();
    set_.wallpaper = &sim_.Wallpaper();
    set_.browser = &sim_.Browser();
    set_.network = &sim_.Network();
    Serve(Capability::Clock, "simulated: virtual clock");
    Serve(Capability::Input, "simulated: keyboard (Japanese 106/109 layout) and mouse, recorded in the trace");
    Serve(Capability::Windows, "simulated: window manager of the scenario");
    Serve(Capability::Controls, "simulated: child controls and menus of the scenario's windows");
    Serve(Capability::Screen, "simulated: screen " + std::to_string(sim_.Screen().Width()) + "x" +
                                  std::to_string(sim_.Screen().Height()) + " of the scenario");
    Serve(Capability::Clipboard, "simulated: clipboard");
    Serve(Capability::Registry, "simulated: in memory, from the scenario (the user's store is not touched)");
    Serve(Capability::System, "simulated: folders, names and environment of the scenario");
    Serve(Capability::Dialogs, "simulated: answered by the scenario's \"dialogs\"");
    Serve(Capability::Hotkeys, "simulated: pressed by the scenario's \"hotkey\" events");
    Serve(Capability::Hooks, "simulated: the scenario's button, key and wheel events");
    Serve(Capability::Cpu, "simulated: processor load of the scenario's \"cpu\" curve");
    Serve(Capability::Power, "simulated: requests go to the trace, the machine is not touched");
    Serve(Capability::Audio, "simulated: sound files and the volume go to the trace, nothing is heard");
    Serve(Capability::Speech, "simulated: the scenario's \"speech\" voices and speaking time");
    Serve(Capability::Process, "simulated: nothing is started; launches and opens go to the trace");
    Serve(Capability::Workbook, kWorkbooks);
    Serve(Capability::Browser, "simulated: the navigator and a browser showing the scenario's \"web\" pages");
    Serve(Capability::Network, "simulated: dial-up entries and connections of the scenario's \"dialup\"");
    Serve(Capability::Display,
          "simulated: the scenario's \"display_modes\"; mode changes and the wallpaper go to the trace");
    Finish();
  }
  sim::SimPlatform* Simulated() override { return &sim_; }

 private:
  sim::SimPlatform sim_;
  std::unique_ptr<platform::linux_os::RegistryFile> registry_;
};

// ---------------------------------------------------------------------------
// The real desktop

// What every real platform has beside its desktop: the registry store and
// the system facts.
class RealBase : public Platform {
 protected:
  RealBase() {
    set_.registry = &registry_;
    set_.system = &system_;
    set_.process = &process_;
    Serve(Capability::Process, geteuid() == 0 ? "posix_spawn, GIO for associated applications, PAM for other users"
                                              : "posix_spawn, GIO for associated applications, su for other users");
    Serve(Capability::Registry, "registry store " + registry_.File().string());
    Serve(Capability::System, "XDG folders, uname, passwd and the environment");
    Serve(Capability::Workbook, kWorkbooks);
    platform::CpuTimes times;
    std::string error;
    if (cpu_.Processor0Times(times, error)) {
      set_.cpu = &cpu_;
      Serve(Capability::Cpu, "processor 0 of " + cpu_.File().string());
    } else {
      Lack(Capability::Cpu, error);
    }
    AttachBrowser();
  }
  // The remembered browser of "URL2  " and "FORM  " (Chromium through the
  // chromedriver it starts itself), with the navigator of "ＵＲＬ" in the
  // program folder.
  void AttachBrowser() {
    using namespace platform::linux_os;
    // The navigator is a program of ours and works without Chromium: then
    // only "URL2  " and "FORM  " fail, each with a log line saying why.
    const bool chromium = !FindChromium().empty() && !FindChromedriver().empty();
    navigator_ = std::make_unique<NavigatorCompanion>(process_);
    NavigatorCompanion* navigator = navigator_.get();
    browser_ = std::make_unique<WebDriverBrowser>(
        WebDriverOptions{}, [navigator] { return navigator->NavigatorPresent(); },
        [navigator](const std::string& url, const std::string& option) {
          return navigator->StartNavigator(url, option);
        });
    set_.browser = browser_.get();
    Serve(Capability::Browser,
          (chromium ? "Chromium through chromedriver (WebDriver), profile " + browser_->Options().profile.string()
                    : std::string("no remembered browser: chromium and chromedriver are missing "
                                  "(Debian packages chromium, chromium-driver)")) +
              "; navigator " + navigator_->Path().string());
  }
  // The machine's services beside the desktop: power, sound and speech.
  // The speech notices come from timers of `clock`. With `soundAtFirstUse`
  // sound and speech are not asked at start (that loads their libraries,
  // several megabytes a window that never sounds would hold for nothing):
  // their first use says why it failed, if it does.
  void AttachServices(platform::Clock& clock, bool soundAtFirstUse = false) {
    using namespace platform::linux_os;
    std::string error;
    if (LogindPower::Probe(error)) {
      power_ = std::make_unique<LogindPower>();
      set_.power = power_.get();
      Serve(Capability::Power,
            "logind on the system bus; standby and hibernate through " + power_->Companion().string());
    } else {
      Lack(Capability::Power, error);
    }
    if (soundAtFirstUse) {
      audio_ = std::make_unique<LinuxAudio>();
      set_.audio = audio_.get();
      Serve(Capability::Audio, "GStreamer playbin and the volume of PulseAudio, reached on first use");
    } else if (std::string server; LinuxAudio::Probe(server, error)) {
      audio_ = std::make_unique<LinuxAudio>();
      set_.audio = audio_.get();
      Serve(Capability::Audio, "GStreamer playbin and the volume of PulseAudio (" + server + ")");
    } else {
      Lack(Capability::Audio, error);
    }
    speech_ = std::make_unique<SpeechDispatcher>(clock);
    std::string address;
    bool autospawn = false;
    if (soundAtFirstUse) {
      Serve(Capability::Speech, "speech-dispatcher, reached on first use");
    } else if (speech_->Probe(address, error, autospawn)) {
      Serve(Capability::Speech, "speech-dispatcher at " + address);
    } else if (autospawn) {
      Serve(Capability::Speech, "speech-dispatcher, started on first use at " + address);
    } else {
      speech_.reset();
      Lack(Capability::Speech, error);
    }
    set_.speech = speech_.get();
    if (NetworkManagerDialup::Probe(error)) {
      network_ = std::make_unique<NetworkManagerDialup>();
      set_.network = network_.get();
      Serve(Capability::Network, std::string("NetworkManager on the system bus (dial-up kinds: ") + kDialupKinds + ")");
    } else {
      Lack(Capability::Network, error);
    }
  }
  // Before the derived platform's clock goes.
  void ReleaseServices() {
    set_.speech = nullptr;
    speech_.reset();
  }

  // The desktop of an X connection, or its absence.
  void AttachDesktop(x11::X11Desktop* x11, const std::string& missing) {
    if (!x11) {
      set_.input = &noInput_;
      for (Capability c : {Capability::Input, Capability::Windows, Capability::Screen, Capability::Hotkeys,
                           Capability::Hooks, Capability::Display, Capability::Controls})
        Lack(c, missing);
      return;
    }
    // The wallpaper: in the settings of the desktop program, else the root
    // window's background.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    std::string wallpaperBy = "the root window's background";
    if (auto kind = platform::linux_os::WallpaperDesktop(desktop ? desktop : "")) {
      wallpaper_ = std::make_unique<platform::linux_os::DesktopWallpaper>(*kind);
      wallpaperBy = std::string("the wallpaper settings of ") + platform::linux_os::DesktopName(*kind);
    } else {
      wallpaper_ = std::make_unique<x11::X11Wallpaper>();
    }
    set_.wallpaper = wallpaper_.get();
    std::string displayError;
    display_ = x11::X11Display::Open("", displayError);
    set_.display = display_.get();
    if (display_)
      Serve(Capability::Display,
            "RandR screen sizes and rates on display " + DisplayName() + "; wallpaper through " + wallpaperBy);
    else
      Lack(Capability::Display, displayError);
    set_.input = &x11->Input();
    set_.windows = &x11->Windows();
    set_.screen = &x11->Screen();
    set_.hotkeys = &x11->Hotkeys();
    set_.hooks = &x11->Hooks();
    Serve(Capability::Input, "XTest on display " + DisplayName() + ", keys through the live keymap");
    Serve(Capability::Windows, x11->HasWindowManager()
                                   ? "EWMH/ICCCM through the window manager on display " + DisplayName()
                                   : "plain X requests (no window manager on display " + DisplayName() + ")");
    Serve(Capability::Screen, "XShm capture (XGetImage fallback), XFixes cursor, XDamage changes");
    Serve(Capability::Hotkeys, "key grabs on the root window of display " + DisplayName());
    Serve(Capability::Hooks, "the RECORD extension on display " + DisplayName());
    // Other programs' controls: only when the accessibility bus answers.
    if (std::string a11yError; platform::linux_os::AtspiControls::Probe(a11yError)) {
      controls_ = std::make_unique<platform::linux_os::AtspiControls>(x11->Windows());
      set_.controls = controls_.get();
      Serve(Capability::Controls, "the accessibility bus (AT-SPI), roles as Win32 control classes");
    } else {
      Lack(Capability::Controls, a11yError);
    }
  }

  // The desktop of a wlroots compositor.
  void AttachWayland(wayland::WaylandDesktop& wl) {
    const std::string where = wl.CompositorName() + " on Wayland display " + wl.DisplayName();
    set_.input = &wl.Input();
    Serve(Capability::Input, "virtual keyboard with its own keymap and virtual pointer of " + where);
    if (platform::Windows* windows = wl.Windows()) {
      set_.windows = windows;
      Serve(Capability::Windows,
            wl.HasWindowGeometry()
                ? "foreign toplevels of " + where + "; places, moves and processes through sway's IPC"
                : "foreign toplevels of " + where + "; places and moves unknown (no sway IPC)");
      if (std::string a11yError; platform::linux_os::AtspiControls::Probe(a11yError)) {
        controls_ = std::make_unique<platform::linux_os::AtspiControls>(*windows);
        set_.controls = controls_.get();
        Serve(Capability::Controls, "the accessibility bus (AT-SPI), roles as Win32 control classes");
      } else {
        Lack(Capability::Controls, a11yError);
      }
    } else {
      Lack(Capability::Windows, wl.WindowsMissing());
      Lack(Capability::Controls, wl.WindowsMissing());
    }
    if (platform::Screen* screen = wl.Screen()) {
      set_.screen = screen;
      Serve(Capability::Screen, "screencopy of the first output of " + where);
    } else {
      Lack(Capability::Screen, wl.ScreenMissing());
    }
    Lack(Capability::Hotkeys, wayland::kNoGlobalHotkeys);
    Lack(Capability::Hooks, wayland::kNoInputRecording);
    Lack(Capability::Display, "display modes and the wallpaper are the Wayland compositor's own settings");
  }

  platform::linux_os::RegistryFile registry_;
  platform::linux_os::LinuxSystem system_;
  platform::linux_os::ProcStatCpu cpu_;
  platform::linux_os::LinuxProcess process_;
  platform::UnavailableInput noInput_;
  std::unique_ptr<platform::linux_os::LogindPower> power_;
  std::unique_ptr<platform::linux_os::NavigatorCompanion> navigator_;
  std::unique_ptr<platform::linux_os::WebDriverBrowser> browser_;
  std::unique_ptr<platform::linux_os::LinuxAudio> audio_;
  std::unique_ptr<platform::linux_os::SpeechDispatcher> speech_;
  std::unique_ptr<platform::linux_os::NetworkManagerDialup> network_;
  std::unique_ptr<x11::X11Display> display_;
  std::unique_ptr<platform::Wallpaper> wallpaper_;
  std::unique_ptr<platform::linux_os::AtspiControls> controls_;
};

class RealPlatform : public RealBase {
 public:
  RealPlatform(std::unique_ptr<x11::X11Desktop> x11, std::string notice) : x11_(std::move(x11)) {
    notice_ = std::move(notice);
    set_.clock = &x11_->Clock();
    set_.clipboard = &x11_->Clipboard();
    Serve(Capability::Clock, "poll() loop watching the X connection");
    Serve(Capability::Clipboard, "the CLIPBOARD selection, served while owned");
    AttachDesktop(x11_.get(), {});
    if (const std::filesystem::path box = BoxCompanion::Find(); !box.empty()) {
      boxes_ = std::make_unique<BoxCompanion>(box, x11_->Clock());
      set_.dialogs = boxes_.get();
      Serve(Capability::Dialogs, "the box companion " + box.string());
    } else {
      Lack(Capability::Dialogs, "the box companion kestrix-box is not next to kestrix-play");
    }
    AttachServices(x11_->Clock());
    Finish();
  }
  ~RealPlatform() override { ReleaseServices(); }

 private:
  std::unique_ptr<x11::X11Desktop> x11_;
  std::unique_ptr<BoxCompanion> boxes_;
};

// A wlroots compositor with its own loop (kestrix-play, kestrix-record).
class WaylandPlatform : public RealBase {
 public:
  explicit WaylandPlatform(std::unique_ptr<wayland::WaylandDesktop> wl) : wl_(std::move(wl)) {
    set_.clock = &wl_->Clock();
    Serve(Capability::Clock, "poll() loop watching the Wayland connection");
    if (platform::Clipboard* clipboard = wl_->Clipboard()) {
      set_.clipboard = clipboard;
      Serve(Capability::Clipboard, "the Wayland selection through data control, served while owned");
    } else {
      set_.clipboard = &noClipboard_;
      Lack(Capability::Clipboard, wl_->ClipboardMissing());
    }
    AttachWayland(*wl_);
    if (const std::filesystem::path box = BoxCompanion::Find(); !box.empty()) {
      boxes_ = std::make_unique<BoxCompanion>(box, wl_->Clock());
      set_.dialogs = boxes_.get();
      Serve(Capability::Dialogs, "the box companion " + box.string());
    } else {
      Lack(Capability::Dialogs, "the box companion kestrix-box is not next to kestrix-play");
    }
    AttachServices(wl_->Clock());
    Finish();
  }
  ~WaylandPlatform() override { ReleaseServices(); }

 private:
  std::unique_ptr<wayland::WaylandDesktop> wl_;
  platform::UnavailableClipboard noClipboard_;
  std::unique_ptr<BoxCompanion> boxes_;
};

// The machine without a display: what a run over SSH without X would have.
class DesktopLessPlatform : public RealBase {
 public:
  explicit DesktopLessPlatform(const std::string& missing) {
    set_.clock = &clock_;
    set_.clipboard = &noClipboard_;
    Serve(Capability::Clock, "poll() loop");
    Lack(Capability::Clipboard, missing);
    // The boxes are windows: without a desktop there is nowhere to show them.
    Lack(Capability::Dialogs, missing);
    AttachDesktop(nullptr, missing);
    AttachServices(clock_);
    Finish();
  }
  ~DesktopLessPlatform() override { ReleaseServices(); }

 private:
  platform::PollClock clock_;
  platform::UnavailableClipboard noClipboard_;
};

// The host loop's clock, sending the Wayland input held for the next batch
// before each sleep and serving the connection while it sleeps: the host's
// sleep blocks its loop, so key events would otherwise wait through the key
// interval and leave together, and a paste would wait for our selection.
class FlushingClock : public platform::Clock {
 public:
  FlushingClock(platform::Clock& inner, wayland::WaylandDesktop& wl) : inner_(inner), wl_(wl) {}
  int64_t NowMs() override { return inner_.NowMs(); }
  platform::WallTime LocalNow() override { return inner_.LocalNow(); }
  void Sleep(int ms) override {
    // The connection's own loop sleeps: it serves the compositor meanwhile
    // (a paste asks our data-control selection for its text).
    wl_.Flush();
    wl_.Clock().Sleep(ms);
  }
  std::unique_ptr<platform::Timer> CreateTimer(std::function<void()> handler) override {
    return inner_.CreateTimer(std::move(handler));
  }
  void Run() override { inner_.Run(); }
  void Quit() override { inner_.Quit(); }
  void ProcessPending() override { inner_.ProcessPending(); }
  bool IsVirtual() const override { return inner_.IsVirtual(); }

 private:
  platform::Clock& inner_;
  wayland::WaylandDesktop& wl_;
};

class HostedPlatform : public RealBase {
 public:
  HostedPlatform(platform::Clock& clock, platform::Clipboard& clipboard, const std::string& windowSystem,
                 platform::Dialogs* dialogs) {
    set_.clock = &clock;
    set_.clipboard = &clipboard;
    if (dialogs) {
      set_.dialogs = dialogs;
      Serve(Capability::Dialogs, "the main window's message and input boxes");
    }
    Serve(Capability::Clock, "the main window's event loop");
    std::string missing;
    if (windowSystem == "wayland") {
      // A connection of our own beside the window's: the virtual devices
      // and the protocols the backend binds are not Qt's.
      wl_ = wayland::WaylandDesktop::Open("", missing);
      if (wl_) {
        // The compositor lets a window set or read the selection only while
        // it has the focus, which during playback another program has: the
        // selection goes through data control where the compositor offers it.
        if (platform::Clipboard* selection = wl_->Clipboard()) {
          set_.clipboard = selection;
          Serve(Capability::Clipboard, "the Wayland selection through data control, served while owned");
        } else {
          Serve(Capability::Clipboard, "the main window's clipboard");
        }
        flushing_ = std::make_unique<FlushingClock>(clock, *wl_);
        set_.clock = flushing_.get();
        AttachWayland(*wl_);
        AttachServices(*flushing_, /*soundAtFirstUse=*/true);
        Finish();
        return;
      }
      missing = "the window system is Wayland and " + missing;
    } else if (windowSystem != "xcb") {
      missing = "the window system is '" + windowSystem + "', not X11";
    } else {
      x11_ = x11::X11Desktop::Open("", missing);
      if (x11_) x11_->UseClipboard(clipboard);
      if (x11_ && WaylandSession()) {
        std::string wlError;
        if (wayland::WaylandDesktop::Probe("", wlError))
          wlError = "the window runs on X (QT_QPA_PLATFORM=xcb); run it on Wayland to reach the Wayland programs";
        notice_ = XwaylandNotice(wlError);
      }
    }
    Serve(Capability::Clipboard, "the main window's clipboard");
    AttachDesktop(x11_.get(), missing);
    AttachServices(clock, /*soundAtFirstUse=*/true);
    Finish();
  }
  void Pump() override {
    if (x11_) x11_->Clock().ProcessPending();
    if (wl_) wl_->Pump();
  }

 private:
  std::unique_ptr<x11::X11Desktop> x11_;
  std::unique_ptr<wayland::WaylandDesktop> wl_;
  std::unique_ptr<FlushingClock> flushing_;
};

}  // namespace

std::unique_ptr<Platform> MakeSimulatedPlatform(const sim::Scenario& scenario, sim::Trace& trace) {
  return std::make_unique<SimulatedPlatform>(scenario, trace);
}

std::unique_ptr<Platform> MakeRealPlatform(std::string& error, bool requireDesktop) {
  // A Wayland session is played on its compositor when it lets us; else on
  // its Xwayland display, saying what that cannot reach.
  std::string waylandError;
  if (WaylandSession()) {
    if (auto wl = wayland::WaylandDesktop::Open("", waylandError))
      return std::make_unique<WaylandPlatform>(std::move(wl));
  }
  std::unique_ptr<x11::X11Desktop> x11 = x11::X11Desktop::Open("", error);
  if (x11)
    return std::make_unique<RealPlatform>(std::move(x11),
                                          waylandError.empty() ? std::string() : XwaylandNotice(waylandError));
  if (!waylandError.empty()) error = waylandError + "; " + error;
  if (requireDesktop) return nullptr;
  return std::make_unique<DesktopLessPlatform>(error);
}

std::unique_ptr<Platform> MakeHostedPlatform(platform::Clock& clock, platform::Clipboard& clipboard,
                                             const std::string& windowSystem, platform::Dialogs* dialogs) {
  return std::make_unique<HostedPlatform>(clock, clipboard, windowSystem, dialogs);
}

}  // namespace kx::apps
