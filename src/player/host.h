// What the player asks of the main window (or of the headless runner).
#pragma once

#include <string>

#include "document/macro_file.h"
#include "document/step_record.h"

namespace kx::player {

enum class TrayPicture { Progress1, Progress2, Progress3, Idle };

class Host {
 public:
  virtual ~Host() = default;

  // Application title (task bar), window caption and tray tip; CP932 text.
  virtual void SetAppTitle(const std::string& text) = 0;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetTrayTip(const std::string& text) = 0;
  virtual void SetTrayPicture(TrayPicture picture) = 0;
  // The application icon: "on" while playing, "off" while paused.
  virtual void SetAppIconOn(bool on) = 0;
  virtual void SetProgress(int position, int maximum) = 0;
  // Status bar panel (0-based index); panel 1 shows the debug position,
  // panel 2 the progress text.
  virtual void SetStatusPanel(int index, const std::string& text) = 0;

  virtual void MinimizeMain() = 0;
  virtual void RestoreMain() = 0;
  // Brings the main window in front of the foreground window (before the
  // program's own boxes). The default does nothing.
  virtual void BringMainToFront() {}
  // Hides the pointer window and the coordinate window.
  virtual void HideAuxWindows() = 0;
  // Playing: Start and the debug menu disabled, Stop and Pause enabled,
  // editing commands disabled. Not playing: the reverse.
  virtual void SetPlayingState(bool playing) = 0;
  // The pause button and menu: paused shows "再開", running "ﾎﾟｰｽﾞ".
  virtual void SetPausedUi(bool paused) = 0;
  // Debug mode: select the line being parsed and show its tab.
  virtual void SelectLine(document::ListKind list, int index) = 0;

  // Suspends or re-enables the start/stop hotkey around modal work.
  virtual void SetStartStopHotkeyEnabled(bool enabled) = 0;
  // The count question at start; returns false when cancelled.
  virtual bool AskCount(std::string& countText) = 0;
  // Saves the macro (auto-save, or after the count question); false on failure.
  virtual bool SaveMacro() = 0;
  // Before a link replaces a modified macro: whether to save it first (a
  // Yes / No question; no Cancel). The default asks nothing and keeps going.
  virtual bool AskSaveBeforeLink() { return false; }
  // The start modes a macro reached through a link is loaded under (the same
  // as for the macro the program started with), and what its header then
  // asks of the window (start in the tray).
  virtual document::ApplyContext LinkLoadContext() const { return {}; }
  virtual void AfterLinkLoad(const document::ApplyEffects&) {}
  // A warning box (OK button).
  virtual void ShowWarning(const std::string& text) = 0;

  // The alert message companion.
  virtual bool AlertWindowExists() = 0;
  virtual void StartAlert(int position, bool onTop, const std::string& text) = 0;
  virtual void CloseAlert() = 0;

  // Closes the program (close-at-end).
  virtual void CloseProgram() = 0;
};

}  // namespace kx::player
