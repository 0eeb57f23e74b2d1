// The main-window side of the player for runs without a window: titles go
// to a callback (the trace), warnings to stderr and the log.
#pragma once

#include <functional>
#include <string>

#include "player/host.h"

namespace kx::player {

class HeadlessHost : public Host {
 public:
  // Each application title (CP932).
  std::function<void(const std::string&)> onTitle;
  // A warning box (CP932 text).
  std::function<void(const std::string&)> onWarning;
  // Close the program.
  std::function<void()> onClose;
  // The start/stop hotkey is suspended (false) or given back (true).
  std::function<void(bool)> onStartStopHotkey;

  void SetAppTitle(const std::string& text) override;
  void SetCaption(const std::string& text) override { caption = text; }
  void SetTrayTip(const std::string& text) override { trayTip = text; }
  void SetTrayPicture(TrayPicture p) override { tray = p; }
  void SetAppIconOn(bool on) override { iconOn = on; }
  void SetProgress(int position, int maximum) override {
    progress = position;
    progressMax = maximum;
  }
  void SetStatusPanel(int index, const std::string& text) override;
  void MinimizeMain() override { minimized = true; }
  void RestoreMain() override { minimized = false; }
  void HideAuxWindows() override {}
  void SetPlayingState(bool on) override { playing = on; }
  void SetPausedUi(bool on) override { pausedUi = on; }
  void SelectLine(document::ListKind, int) override {}
  void SetStartStopHotkeyEnabled(bool on) override {
    hotkeyEnabled = on;
    if (onStartStopHotkey) onStartStopHotkey(on);
  }
  bool AskCount(std::string&) override { return false; }
  bool SaveMacro() override { return saveMacro ? saveMacro() : false; }
  void ShowWarning(const std::string& text) override;
  bool AlertWindowExists() override { return false; }
  void StartAlert(int, bool, const std::string&) override {}
  void CloseAlert() override {}
  void CloseProgram() override;

  std::function<bool()> saveMacro;

  std::string appTitle, caption, trayTip, panels[3];
  TrayPicture tray = TrayPicture::Idle;
  bool iconOn = false, minimized = false, playing = false, pausedUi = false, hotkeyEnabled = true;
  int progress = 0, progressMax = 0;
  bool closed = false;
};

}  // namespace kx::player
