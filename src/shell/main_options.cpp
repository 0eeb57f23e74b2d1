// The main window's settings dialogs and the ways a macro starts without
// it: the options, the tray launcher, the menu shortcut keys and the start
// and stop times.
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "document/launcher_file.h"
#include "io/files.h"
#include "platform/windows.h"
#include "player/global_hotkeys.h"
#include "player/player.h"
#include "shell/dialogs/launcher_dialogs.h"
#include "shell/dialogs/options_dialog.h"
#include "shell/dialogs/shortcut_dialog.h"
#include "shell/dialogs/shortcut_keys_dialog.h"
#include "shell/main_window.h"
#include "shell/main_window_parts.h"
#include "text/cp932.h"

namespace kx::shell {
namespace fs = std::filesystem;

// --- options ------------------------------------------------------------------

void MainWindow::DoOptions() {
  OptionsDialog d(doc_.content.settings, CollectSettings(), this);
  // Neither hotkey may take the editing shortcuts as they are now.
  d.editingShortcuts.clear();
  for (Cmd c : {Cmd::Cut, Cmd::Copy, Cmd::Paste, Cmd::EditStep, Cmd::Undo, Cmd::SelectAll})
    d.editingShortcuts.push_back(ToCp(Action(c)->shortcut().toString(QKeySequence::PortableText)));
  d.warning = [this](const std::string& t) { prompts.warning(t); };
  d.info = [this](const std::string& t) { prompts.info(t); };
  // A macro loaded while the dialog is open (a link step, the tray) keeps
  // its own settings and hotkeys: the dialog's per-file values belong to the
  // one it opened with.
  const uint64_t generation = docGeneration_;
  d.apply = [this, generation](const document::MacroSettings& file, const document::ProgramSettings& program,
                               bool mark) {
    if (generation == docGeneration_) {
      doc_.content.settings = file;
      if (mark) SetModified();
    }
    // Only the dialog's own program settings: the others may have changed
    // while it was open (the launcher settings it opens, the recent files).
    document::ProgramSettings now = CollectSettings();
    OptionsDialog::CopyPageSettings(program, now);
    ApplyChangedProgramSettings(now);
  };
  d.registerHotkeys = [this, generation](const std::string& startStop, const std::string& pause) {
    if (!engine_.hotkeys || generation != docGeneration_) return;
    engine_.hotkeys->Unregister(player::GlobalHotkeys::kPause);
    engine_.hotkeys->Unregister(player::GlobalHotkeys::kStartStop);
    engine_.hotkeys->Register(player::GlobalHotkeys::kPause, pause);
    engine_.hotkeys->Register(player::GlobalHotkeys::kStartStop, startStop);
  };
  d.openLauncherSettings = [this] { DoTrayLauncherSettings(); };
  startBlocked_ = true;
  UpdateCommandStates();
  if (prompts.runOptions)
    prompts.runOptions(d);
  else
    d.exec();
  startBlocked_ = false;
  UpdateCommandStates();
}

void MainWindow::ApplyChangedProgramSettings(const document::ProgramSettings& program) {
  // The launcher's on/off and the single-instance rule take effect at the
  // next start; everything else at once.
  settings_ = program;
  ApplyActionSettings(program);
  ApplyPlayerOptions();
  if (!program.macroFolder.empty()) folders_.macroFolder = fs::path(text::ToUtf8(program.macroFolder));
  RebuildRecentMenu();
  if (onProgramSettings) onProgramSettings(settings_);
}

// --- the tray launcher ----------------------------------------------------------

fs::path MainWindow::LauncherFile() const {
  return folders_.programFolder / "Launch.txt";
}

void MainWindow::StartLauncher() {
  launcherOn_ = settings_.trayLauncherOn;
  Action(Cmd::TrayLauncher)->setEnabled(launcherOn_);
  if (!launcherOn_) return;
  RebuildLauncherMenu();
  if (engine_.hotkeys && settings_.trayLauncherHotkeyOn)
    engine_.hotkeys->Register(player::GlobalHotkeys::kLauncher, settings_.trayLauncherHotkey);
}

void MainWindow::RebuildLauncherMenu() {
  if (!launcherMenu_) launcherMenu_ = new QMenu(this);
  launcherMenu_->clear();
  launcherActions_.clear();
  std::string bytes;
  if (io::ReadAll(LauncherFile(), bytes) != io::ReadResult::Read) return;  // no file: an empty menu
  const std::vector<document::LauncherEntry> entries = document::ParseLauncherFile(bytes);
  std::function<void(QMenu*, const std::vector<document::LauncherEntry>&)> add =
      [&](QMenu* menu, const std::vector<document::LauncherEntry>& list) {
        for (const document::LauncherEntry& e : list) {
          if (!e.children.empty()) {
            add(menu->addMenu(FromCp(e.caption)), e.children);
            continue;
          }
          QAction* a = menu->addAction(FromCp(e.caption));
          connect(a, &QAction::triggered, this, [this, file = e.file] { LauncherItemChosen(file); });
          launcherActions_.push_back(a);
        }
      };
  add(launcherMenu_, entries);
  UpdateFileEntryStates();
}

void MainWindow::OpenLauncher(bool byHotkey) {
  if (!launcherMenu_) return;
  // The menu's choice plays into the window that was in front before.
  launcherReturnTo_ = engine_.windows ? engine_.windows->Foreground() : 0;
  launcherByHotkey_ = byHotkey;
  if (isVisible()) BringMainToFront();
  if (prompts.popupLauncher)
    prompts.popupLauncher(*launcherMenu_);
  else
    launcherMenu_->popup(QCursor::pos());
}

void MainWindow::LauncherItemChosen(const std::string& file) {
  if (engine_.windows && launcherReturnTo_ && engine_.windows->Foreground() != launcherReturnTo_)
    engine_.windows->SetForeground(launcherReturnTo_);
  launcherByHotkey_ = false;
  // A macro that plays or records keeps its document; LoadMacro asks again
  // when the delayed load comes.
  if (!CanReplaceDocument()) return;
  // The macro's interval after a step, for the window to come forward.
  const int settle = doc_.content.settings.postStepPause * 10;
  QTimer::singleShot(settle, this, [this, file] {
    std::error_code ec;
    const fs::path path(text::ToUtf8(file));
    if (file.empty() || !fs::is_regular_file(path, ec)) return;  // an item without a file does nothing
    if (!LoadMacro(path)) return;
    if (Action(Cmd::Start)->isEnabled()) Action(Cmd::Start)->trigger();
  });
}

void MainWindow::DoTrayLauncherSettings() {
  LauncherDialog d(LauncherFile(), settings_.trayLauncherHotkeyOn, settings_.trayLauncherHotkey, this);
  d.warning = [this](const std::string& t) { prompts.warning(t); };
  const bool ok = prompts.runLauncherSettings ? prompts.runLauncherSettings(d) : d.exec() == QDialog::Accepted;
  if (!ok) return;
  settings_.trayLauncherHotkeyOn = d.HotkeyOn();
  settings_.trayLauncherHotkey = d.Hotkey();
  if (engine_.hotkeys)
    engine_.hotkeys->Set(player::GlobalHotkeys::kLauncher, settings_.trayLauncherHotkey,
                         settings_.trayLauncherHotkeyOn);
  RebuildLauncherMenu();
}

// --- menu shortcut keys ------------------------------------------------------

void MainWindow::DoShortcutKeys() {
  std::vector<ShortcutRow> rows;
  for (int i = 0; i < document::kShortcutCount; ++i) {
    QAction* item = ShortcutItem(i);
    rows.push_back(
        {i, ToCp(item->text()), ToCp(item->shortcut().toString(QKeySequence::PortableText)), item->isVisible()});
  }
  ShortcutKeysDialog d(rows, this);
  if (prompts.runShortcutKeys)
    prompts.runShortcutKeys(d);
  else
    d.exec();
  if (!d.Updated()) return;
  for (const auto& [index, key] : d.Keys()) {
    settings_.shortcuts[static_cast<size_t>(index)] = key;
    ShortcutItem(index)->setShortcut(ShortcutFromText(FromCp(key)));
  }
}

// --- shortcuts -------------------------------------------------------------------

void MainWindow::DoCreateShortcut() {
  if (!ReadyForShortcut(doc_, this, prompts.warning)) return;
  ShortcutDialog d(doc_.fileName, folders_.programFile, folders_.programMenuFolder, this);
  d.info = [this](const std::string& t) { prompts.info(t); };
  d.warning = [this](const std::string& t) { prompts.warning(t); };
  d.writeShortcut = shortcutWriter;
  d.applyRecommendedSettingsAndSave = [this] {
    document::MacroSettings& s = doc_.content.settings;
    s.startOnLaunch = s.closeAtEnd = s.startInTray = true;
    SetModified();
    return SaveMacro();
  };
  startBlocked_ = true;
  UpdateCommandStates();
  if (prompts.runCreateShortcut)
    prompts.runCreateShortcut(d);
  else
    d.exec();
  startBlocked_ = false;
  UpdateCommandStates();
}

// --- start and stop times -------------------------------------------------------

void MainWindow::OnScheduleTick() {
  if (!engine_.player) return;
  const platform::WallTime now = engine_.player->ClockRef().LocalNow();
  const document::MacroSettings& s = doc_.content.settings;
  if (schedule_.StartDue(now, s) && Action(Cmd::Start)->isEnabled()) Action(Cmd::Start)->trigger();
  switch (schedule_.StopDue(now, s)) {
    case player::Schedule::Action::StopAll:
      if (s.closeAtEnd) QTimer::singleShot(100, this, [this] { close(); });
      if (Action(Cmd::Stop)->isEnabled()) Action(Cmd::Stop)->trigger();
      break;
    case player::Schedule::Action::StopPlayEnd:
      if (engine_.player->Playing()) engine_.player->GoToEndList();
      break;
    case player::Schedule::Action::None:
    case player::Schedule::Action::Start:
      break;
  }
}

}  // namespace kx::shell
