// The program's three system-wide hotkeys: pause/resume (id 0) and
// start/stop (id 1) from the macro's own settings, and the tray launcher's
// key (id 2). Each is kept as its shortcut text; registering converts it
// and asks the platform for it. A text that names no key, or a key another
// program holds, leaves the id unregistered and is reported once through
// `onRefused` (the program goes on without it).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "document/macro_file.h"
#include "platform/hotkeys.h"

namespace kx::player {

class GlobalHotkeys {
 public:
  static constexpr int kPause = 0;
  static constexpr int kStartStop = 1;
  static constexpr int kLauncher = 2;

  // `platform` may be null (no hotkeys on this desktop): everything is
  // then remembered but nothing registered.
  explicit GlobalHotkeys(platform::Hotkeys* platform);
  ~GlobalHotkeys();
  GlobalHotkeys(const GlobalHotkeys&) = delete;
  GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

  // A press of a registered key, by id.
  std::function<void(int id)> onHotkey;
  // Why an id could not be registered (UTF-8).
  std::function<void(const std::string&)> onRefused;

  // Unregisters the id, then registers it with `shortcut` (CP932 text);
  // an empty text leaves it unregistered. True when the key is registered.
  bool Register(int id, const std::string& shortcut);
  void Unregister(int id);
  // Every id unregistered (the texts are kept).
  void UnregisterAll();
  // Register when `on`, unregister otherwise.
  bool Set(int id, const std::string& shortcut, bool on);
  // The macro's keys: ids 0 and 1 unregistered, then 0 registered with the
  // pause key and 1 with the start/stop key.
  void ApplyMacroKeys(const document::MacroSettings& s);
  // The start/stop key is taken away while the user must not start or stop
  // playback (launching a program, a modal box) and given back after;
  // suspensions nest.
  void SuspendStartStop(bool suspend);

  bool Registered(int id) const { return registered_[static_cast<size_t>(id)]; }
  const std::string& TextOf(int id) const { return texts_[static_cast<size_t>(id)]; }

 private:
  bool RegisterNow(int id);

  platform::Hotkeys* platform_;
  std::array<std::string, 3> texts_;
  std::array<bool, 3> registered_{};
  int suspended_ = 0;
};

}  // namespace kx::player
