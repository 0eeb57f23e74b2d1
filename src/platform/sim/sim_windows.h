// The simulated window manager: a Z-ordered list of top-level windows from
// the scenario, changed by the program's window operations (each written to
// the trace) and by scripted events.
//
// Scenario keys (all optional):
//   "windows": [ {"title": "...", "class": "...", "visible": true,
//                 "minimized": false, "maximized": false,
//                 "rect": [left, top, width, height], "hung": false,
//                 "pid": 1234, "own": "main" | "app",
//                 "image": "picture.png",
//                 "controls": [...], "menu": [...]}, ... ]
//       top to bottom in Z order; the first visible window is the
//       foreground window. "own" marks this program's main or application
//       window. Without "pid" every window has a process of its own.
//       "controls" and "menu" are read by sim_controls.h.
//   "events": [ {"at": ms, "open": {window}}, {"at": ms, "close": "exact title"},
//               {"at": ms, "clipboard": "text"},
//               {"at": ms, "write": {"path": "...", "text": "..."}},
//               {"at": ms, "screen": "picture.png"} ]
//       at virtual time `at`: open a window on top (it becomes the
//       foreground window when visible), close the topmost window with
//       exactly that title, set the clipboard text, or write a file (the
//       text stored as CP932, the path as given). "image" and "screen"
//       belong to the simulated screen (sim_screen.h).
//
// Trace: {"op":"window","action":..,"title":..,"class":..} for activate,
// show, hide, restore, minimize, maximize, move (with "rect"), close and quit.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clipboard.h"
#include "platform/sim/sim_controls.h"
#include "platform/sim/trace.h"
#include "platform/windows.h"

namespace kx::sim {

class SimClock;

// Texts are UTF-8, as in the scenario file.
struct SimWindowSpec {
  std::string title;
  std::string className;
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  platform::WindowRect rect{0, 0, 640, 480};
  bool hung = false;
  int pid = 0;                            // 0: a process of its own
  std::string own;                        // "", "main" or "app"
  std::string image;                      // the window's picture (sim_screen.h); "" none
  std::vector<SimControl> controls;       // "controls" (sim_controls.h)
  std::vector<platform::MenuEntry> menu;  // "menu"
};

struct SimEvent {
  int64_t at = 0;
  enum Kind { Open, Close, Clipboard, Write, Screen } kind = Open;
  SimWindowSpec window;  // Open
  std::string text;      // Close: the title; Clipboard, Write: the text
  std::string path;      // Write; Screen: the new screen picture
};

// Readers of the scenario keys. Throw std::runtime_error.
SimWindowSpec ParseSimWindow(const nlohmann::json& j);
std::vector<SimWindowSpec> ParseSimWindows(const nlohmann::json& j);
std::vector<SimEvent> ParseSimEvents(const nlohmann::json& j);

class SimWindows : public platform::Windows {
 public:
  SimWindows(const std::vector<SimWindowSpec>& windows, Trace& trace);

  std::vector<platform::WindowHandle> TopLevelWindows() override;
  bool Exists(platform::WindowHandle w) override { return Get(w) != nullptr; }
  std::string Title(platform::WindowHandle w) override;
  std::string ClassName(platform::WindowHandle w) override;
  bool IsVisible(platform::WindowHandle w) override;
  bool IsMinimized(platform::WindowHandle w) override;
  bool IsMaximized(platform::WindowHandle w) override;
  platform::WindowRect Rect(platform::WindowHandle w) override;
  int ProcessId(platform::WindowHandle w) override;
  platform::WindowHandle Find(const std::optional<std::string>& className,
                              const std::optional<std::string>& title) override;
  platform::WindowHandle Foreground() override { return foreground_; }
  bool SetForeground(platform::WindowHandle w) override;
  void BringToTop(platform::WindowHandle w) override;
  bool HasForegroundLock() override { return false; }
  bool AttachInput(platform::WindowHandle, platform::WindowHandle, bool) override { return true; }
  int ForegroundLockTimeout() override { return lockTimeout_; }
  void SetForegroundLockTimeout(int ms) override { lockTimeout_ = ms; }
  void Show(platform::WindowHandle w, platform::ShowCommand command) override;
  void Move(platform::WindowHandle w, const platform::WindowRect& rect) override;
  void RestoreCommand(platform::WindowHandle w) override;
  void Close(platform::WindowHandle w) override;
  void Quit(platform::WindowHandle w) override;
  bool Responds(platform::WindowHandle w, int timeoutMs) override;
  platform::WindowHandle OwnMainWindow() override { return ownMain_; }
  platform::WindowHandle OwnAppWindow() override { return ownApp_; }

  // Scripted changes (not traced as program operations).
  platform::WindowHandle Open(const SimWindowSpec& spec);
  // Removes the topmost window titled exactly `titleUtf8`; false when none.
  bool CloseByTitle(const std::string& titleUtf8);
  void SetHung(platform::WindowHandle w, bool hung);
  // A program's own change of its caption.
  void SetTitle(platform::WindowHandle w, const std::string& titleUtf8);
  // The picture file the scenario gave the window; "" when none.
  std::string ImageOf(platform::WindowHandle w);
  // The window's child controls and menu (sim_controls.h); null when the
  // window does not exist.
  std::vector<SimControl>* ControlsOf(platform::WindowHandle w);
  std::vector<platform::MenuEntry>* MenuOf(platform::WindowHandle w);

 private:
  struct Win {
    platform::WindowHandle handle;
    std::string title, className;  // CP932
    bool visible, minimized, maximized, hung;
    platform::WindowRect rect;
    int pid;
    std::string image;
    std::vector<SimControl> controls;
    std::vector<platform::MenuEntry> menu;
  };
  Win* Get(platform::WindowHandle w);
  void Emit(const Win& w, const char* action);
  void Raise(platform::WindowHandle w);
  void Remove(platform::WindowHandle w);
  // The foreground passes to the topmost visible, not minimised window.
  void PickForeground();

  Trace& trace_;
  std::vector<platform::WindowHandle> z_;  // top first
  std::unordered_map<platform::WindowHandle, Win> wins_;
  platform::WindowHandle next_ = 0x10000;
  platform::WindowHandle foreground_ = 0;
  platform::WindowHandle ownMain_ = 0, ownApp_ = 0;
  int nextPid_ = 1000;
  int lockTimeout_ = 200000;
};

// Schedules the scenario events on the clock.
void ScheduleSimEvents(const std::vector<SimEvent>& events, SimClock& clock, SimWindows& windows,
                       platform::Clipboard& clipboard);

}  // namespace kx::sim
