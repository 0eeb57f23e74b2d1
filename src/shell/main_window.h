// The main window. It owns the macro document, shows its three step lists
// on three tabs, edits them, opens and saves macro files, and is the
// player's host (titles, progress, status panels, enabled states). Its
// implementation lives in rooms named for what they do: main_window (layout
// and window events), main_actions (the action table, menus, toolbars and
// enable rules), main_files, main_editing, main_tray and main_player_host.
// Its window class stays "TfrmKestrix" for other programs that look for it.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/list_editing.h"
#include "document/macro_file.h"
#include "document/program_settings.h"
#include "player/host.h"
#include "player/schedule.h"
#include "shell/qt_clipboard.h"
#include "shell/startup.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTimer;
class QSystemTrayIcon;
class QToolBar;

namespace kx::platform {
class Clock;
class Controls;
class Display;
class Hooks;
class Input;
class Registry;
class Screen;
class Speech;
class System;
class Windows;
}  // namespace kx::platform
namespace kx::internet {
class InternetCommands;
}  // namespace kx::internet

namespace kx::vision {
class VisionCommands;
}  // namespace kx::vision
namespace kx::player {
class CpuMonitor;
class GlobalHotkeys;
class Player;
class Variables;
}  // namespace kx::player

namespace kx::shell {

class CpuMonitorWindow;
class PointerWindow;
class RecordingPanel;
class StepEditor;
class StepListView;
class StepListModel;

// The questions and boxes the window shows; tests replace them. Texts are
// CP932.
struct ShortcutRequest;
class LauncherDialog;
class ShortcutDialog;
class OptionsDialog;
class ShortcutKeysDialog;

struct Prompts {
  enum class Answer { Yes, No, Cancel };
  std::function<Answer(const std::string& text)> yesNoCancel;
  std::function<bool(const std::string& text)> yesNo;
  std::function<void(const std::string& text)> warning;
  std::function<void(const std::string& text)> info;
  // The save dialog: the chosen path, or empty when cancelled.
  std::function<std::filesystem::path(const std::filesystem::path& proposed)> saveFileName;
  // The open dialog: the chosen path, or empty when cancelled.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> openFileName;
  // The count question; false when cancelled.
  std::function<bool(std::string& countText)> askCount;
  // Runs the step editor modally; true when it was confirmed. Tests drive
  // the editor here instead.
  std::function<bool(StepEditor& editor)> runStepEditor;
  // The settings dialogs, run modally (tests drive them here instead).
  std::function<void(OptionsDialog& dialog)> runOptions;
  std::function<bool(LauncherDialog& dialog)> runLauncherSettings;
  std::function<void(ShortcutKeysDialog& dialog)> runShortcutKeys;
  std::function<void(ShortcutDialog& dialog)> runCreateShortcut;
  // Shows the launcher menu (tests choose from it here instead).
  std::function<void(QMenu& menu)> popupLauncher;
};

struct ShellFolders {
  std::filesystem::path programFolder;      // holds "Template.ksx", "Launch.txt", "Interface.ini"
  std::filesystem::path companionFolder;    // holds kestrix-alert (empty: the program folder)
  std::filesystem::path macroFolder;        // first folder of the open and save dialogs
  std::filesystem::path docsFolder;         // the user guide (HTML or Markdown pages)
  std::filesystem::path programFile;        // this program, which shortcuts start
  std::filesystem::path programMenuFolder;  // the folder of the program's own menu
};

// The engine parts the window drives.
struct EngineLink {
  player::Player* player = nullptr;
  player::Variables* variables = nullptr;
  platform::System* system = nullptr;        // may be null: no environment variables
  platform::Windows* windows = nullptr;      // may be null: the window list is empty
  platform::Registry* registry = nullptr;    // may be null: no uninstall entries to choose from
  player::GlobalHotkeys* hotkeys = nullptr;  // may be null: no system-wide hotkeys
  player::CpuMonitor* cpuMonitor = nullptr;  // may be null: no CPU monitor window
  // Recording: the clock of the recorder and of the pointer window's
  // pauses (null: the window's own), the desktop's pointer and clicks
  // (null: no pointer window) and the global input hooks (null: no
  // automatic recording). Where one is missing, the UTF-8 reason is the tip
  // of the record items it disables.
  platform::Clock* clock = nullptr;
  platform::Input* input = nullptr;
  platform::Hooks* hooks = nullptr;
  std::string inputMissing;
  std::string hooksMissing;
  platform::Speech* speech = nullptr;    // may be null: no voices to choose from
  platform::Display* display = nullptr;  // may be null: no display modes
  // The picture and colour dialogs: the screen they pick from and the
  // search of their test buttons; may be null.
  platform::Screen* screen = nullptr;
  vision::VisionCommands* vision = nullptr;
  // The object browser: other programs' controls and its test button
  // ("高　度" played on a parameter); may be null / unset.
  platform::Controls* controls = nullptr;
  std::function<void(const std::string& param)> runControlOperation;
  // The navigator, the remembered browser and the dial-up connection the
  // close deals with; may be null.
  internet::InternetCommands* internet = nullptr;
};

// A new command step as the insert menus make it: wait, X and Y "0000", the
// 6-byte tag, empty parameter and comment, no condition, maximum wait 0
// (645 bytes).
std::string NewCommandStep(const std::string& tag6);

struct ActionTable;

class MainWindow : public QMainWindow, public player::Host {
  Q_OBJECT
  friend struct ActionTable;

 public:
  // Every command of the menus and toolbars.
  enum class Cmd {
    New,
    Open,
    Save,
    SaveAs,
    EditTemplate,
    NewWindow,
    Exit,
    Undo,
    Cut,
    Copy,
    Paste,
    EditStep,
    Delete,
    SelectAll,
    CommentOut,
    MovePointer,
    ConvertCoords,
    RecordAuto,
    RecordManualMouse,
    RecordManualKey,
    Start,
    Pause,
    Stop,
    StepRun,
    PlayFromLine,
    DebugMode,
    ToTray,
    FromTray,
    CurrentFolder,
    Options,
    ShortcutKeys,
    CreateShortcut,
    TrayLauncher,
    CpuMonitor,
    Backup,
    Beep,
    Single,
    ReadFile,
    AutoSave,
    TuneTray,
    LeftHand,
    AutoPush,
    HelpContents,
    About,
    Count_
  };

  explicit MainWindow(ShellFolders folders, QWidget* parent = nullptr);
  ~MainWindow() override;

  void AttachEngine(const EngineLink& link);
  // The program settings: applied to the window (size, position, the option
  // checks, the recent files); collected back and handed to `onSaveSettings`
  // when the window closes (also when the close was refused).
  void ApplySettings(const document::ProgramSettings& s);
  document::ProgramSettings CollectSettings() const;
  std::function<void(const document::ProgramSettings&)> onSaveSettings;
  // Writes a shortcut for "ｼｮｰﾄｶｯﾄの作成" in the desktop's format: "" when
  // made, else why not (UTF-8). Unset: shortcuts cannot be made here.
  std::function<std::string(const ShortcutRequest&)> shortcutWriter;
  // The program settings changed while the program runs (the options).
  std::function<void(const document::ProgramSettings&)> onProgramSettings;
  document::MacroDocument& Doc() { return doc_; }
  Prompts prompts;
  // Whether the desktop shows tray icons (the window can go to the tray).
  std::function<bool()> trayAvailable;
  // Opens a page of the user guide in the user's browser (the desktop's
  // handler of the file).
  std::function<void(const std::filesystem::path&)> openDocument;
  // A page of the user guide by its name without extension ("README",
  // "guide/README", "recording"): the rendered HTML page when the guide
  // folder has it, else the Markdown page; empty when neither is there.
  std::filesystem::path GuidePage(const std::string& name) const;

  // The tray: hides the window and shows the tray icon with the caption as
  // its tip (only where the desktop has a tray), and back.
  void GoToTray();
  void LeaveTray();
  // Adds "親機を非表示(&B)" and "親機を表示(&V)" to the menu of a window that
  // stands beside this one (the pointer window, the CPU monitor): they hide
  // this window, and show it again (out of the tray when it is there).
  std::pair<QAction*, QAction*> AddMainWindowItems(QMenu* menu);
  bool InTray() const { return inTray_; }
  // A left click on the tray icon: Start when it is enabled, else Stop.
  void TrayClicked();
  // The tray launcher: its menu from "Launch.txt" and what a click on an
  // item does; opened from the tray icon or by its hotkey.
  void OpenLauncher(bool byHotkey);
  QMenu* LauncherMenu() const { return launcherMenu_; }
  // One tick of the start and stop times (a one-second timer calls it).
  void OnScheduleTick();
  // The settings dialogs.
  void DoOptions();
  void DoTrayLauncherSettings();
  void DoShortcutKeys();
  void DoCreateShortcut();
  QMenu* TrayMenu() const { return trayMenu_; }

  // Another copy asked for this window: restore it when minimised and
  // bring it to the front.
  void BringToFront();

  // Loads what the command line asks for, defines its variables and
  // schedules the automatic start (100 ms later) when one is due.
  void Startup(const StartupOptions& o);

  // --- file commands -------------------------------------------------------
  // Open, the recent files and a file argument: the save question, then the
  // load. False when the question was cancelled or the file did not load.
  bool LoadMacro(const std::filesystem::path& path);
  bool SaveAs();
  void NewMacro();
  void EditTemplate();
  // Most recent first (CP932 paths).
  const std::vector<std::string>& RecentFiles() const { return settings_.history; }

  // --- editing ------------------------------------------------------------
  document::ListKind ActiveList() const;
  void SetActiveList(document::ListKind k);
  StepListView* ListView(document::ListKind k) const { return views_[static_cast<size_t>(k)]; }
  // Selects rows of the active list (as a click or shift-click would).
  void SelectRows(const std::vector<int>& rows);
  std::vector<int> SelectedRows() const;
  QAction* Action(Cmd c) const { return actions_[static_cast<size_t>(c)]; }
  QTabWidget* Tabs() const { return tabs_; }
  // Item `i` of the menu shortcut table.
  QAction* ShortcutItem(int i) const { return shortcutItems_[static_cast<size_t>(i)]; }
  QLineEdit* CountBox() const { return countBox_; }
  QLineEdit* CommentBox() const { return commentBox_; }
  QString PanelText(int index) const;
  bool HasUndo() const { return undo_.has_value(); }
  // Whether a macro may be loaded in place of the current one: not while a
  // macro plays or the recorder is open.
  bool CanReplaceDocument() const;
  // The clipboard watch: paste availability and tab captions.
  void CheckClipboard();
  // Writes the comment box's text into the selected lines (Enter in the box).
  void ApplyComment();
  // Drops line `from` of the active list onto `target`.
  void DropLine(int from, int target, bool copy);
  // A special-function item: a new step of `tag6` below the single selected
  // line, or appended; it becomes the selected line.
  void InsertCommandStep(const std::string& tag6);
  // "項目の編集(&I)...": the step editor on the single selected line.
  void EditStep();
  // Whether a command's insert item is shown (for the step editor's box).
  bool InsertItemVisible(const document::CommandInfo& c) const;
  // The tag a special-function item inserts (CP932), empty for other items.
  static std::string SpecialItemTag(int shortcutIndex);

  // --- player::Host ----------------------------------------------------------
  void SetAppTitle(const std::string& text) override;
  void SetCaption(const std::string& text) override;
  void SetTrayTip(const std::string& text) override;
  void SetTrayPicture(player::TrayPicture picture) override;
  void SetAppIconOn(bool on) override;
  void SetProgress(int position, int maximum) override;
  void SetStatusPanel(int index, const std::string& text) override;
  void MinimizeMain() override;
  void RestoreMain() override;
  // In front, without restoring a window minimised for playback.
  void BringMainToFront() override {
    raise();
    activateWindow();
  }
  // Hides the pointer window and the coordinate window.
  void HideAuxWindows() override;
  void SetPlayingState(bool playing) override;
  void SetPausedUi(bool paused) override;
  void SelectLine(document::ListKind list, int index) override;
  void SetStartStopHotkeyEnabled(bool enabled) override;
  bool AskCount(std::string& countText) override;
  bool SaveMacro() override;
  bool AskSaveBeforeLink() override;
  document::ApplyContext LinkLoadContext() const override { return ctx_; }
  void AfterLinkLoad(const document::ApplyEffects& eff) override {
    DocumentReplaced();
    ApplyHeaderEffects(eff);
  }
  void ShowWarning(const std::string& text) override;
  // The alert window: kestrix-alert from the program folder, found and
  // closed by its window class.
  bool AlertWindowExists() override;
  void StartAlert(int position, bool onTop, const std::string& text) override;
  void CloseAlert() override;
  void CloseProgram() override;

  // A notice about the platform (capabilities missing on this desktop),
  // kept in the status bar; UTF-8.
  void ShowPlatformNotice(const std::string& utf8);
  const std::string& PlatformNotice() const { return platformNotice_; }

  const std::string& AppTitle() const { return appTitle_; }
  // The CPU monitor window (made by AttachEngine); null without one.
  CpuMonitorWindow* CpuWindow() const { return cpuWindow_; }
  const std::string& Caption() const { return caption_; }

  // --- recording ---------------------------------------------------------------
  // "自動/ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ...": the recorder's settings dialog, or recording at
  // once when the dialog is not to be shown and Shift is not held; the
  // window hides until recording stops.
  void DoRecordAuto();
  // "手動/ﾏｳｽ...": the pointer window with its centre at the mouse cursor.
  void DoRecordManualMouse();
  // "手動/ｷｰﾎﾞｰﾄﾞ...": a "ｷｰOnly" step, opened in the step editor.
  void DoRecordManualKey();
  // A step of `tag6` at the pointer window's point (mouse tags; every
  // other tag at 0,0 with no wait) after the only selected line, or
  // appended. A step of a tag that is no mouse action opens in the editor.
  void InsertManualStep(const std::string& tag6);
  // A double click on the pointer window: the undo snapshot, a "左ｸﾘｯｸ"
  // step, and with "子機Ｗｸﾘｯｸで実際にｸﾘｯｸ" a real click where the cursor is.
  void PointerDoubleClicked();
  // "選択行の座標を変換(&Y)": the selected lines get the pointer window's point.
  void ConvertSelectedCoordinates();
  // "選択行の座標に子機を移動(&K)": the pointer window to the point of the
  // last selected line.
  void MovePointerToSelection();
  // The lines recorded until a pause or the stop, inserted into the shown list.
  void InsertRecorded(const std::vector<std::string>& lines);
  // The recorder's dialog and panel, and the pointer window; null until
  // first used.
  RecordingPanel* RecorderPanel() const { return recordPanel_.get(); }
  // The recorder's hooks are on.
  bool Recording() const;
  PointerWindow* Pointer() const { return pointer_.get(); }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolbars();
  void BuildStatusBar();
  void BuildTray();
  void SyncTrayMenu();
  void ApplyHeaderEffects(const document::ApplyEffects& eff);
  // Hides special-function items named in "Interface.ini" ("Hide_Menu").
  void ApplyHideMenu();
  // Moves the window back inside the work area of its screen.
  void KeepInsideWorkArea();
  // The check marks of the action table that show program settings.
  void ApplyActionSettings(const document::ProgramSettings& s);
  void CollectActionSettings(document::ProgramSettings& s) const;
  // The check marks of the action table that set player options.
  void ApplyPlayerOptions();

  // The save question; false when the user cancelled (or a chosen save failed).
  bool AskSaveIfModified();
  // Load without the question: the failure warning and "New" on failure.
  bool LoadFile(const std::filesystem::path& path);
  bool WriteTo(const std::filesystem::path& path, bool backup);
  void AfterFileNamed(const std::filesystem::path& path);
  void NewWithoutQuestion();
  void ShowDocument();  // lists, count box and tab captions from the document
  // Another document took the place of the shown one (load, new, the
  // template, a link): its undo copy is dropped and the generation moves on.
  void DocumentReplaced();
  // The recent-file entries and the launcher items follow CanReplaceDocument().
  void UpdateFileEntryStates();
  bool RecorderOpen() const;
  // Shows the document again when the player replaced it (a link loads
  // another macro into the window).
  void SyncWithDocument();
  void UpdateTitleFromDoc();
  void UpdateWindowTitle();
  void UpdateTabCaptions();
  void UpdateCommandStates();
  // The enabled states and tips of the record and pointer items.
  void UpdateRecordStates(bool idle, int selected);
  RecordingPanel& EnsureRecordingPanel();
  PointerWindow& EnsurePointer();
  platform::Clock& RecordClock();
  bool ShiftHeld() const;
  // A system-wide hotkey was pressed (0 pause, 1 start/stop, 2 launcher).
  void OnHotkey(int id);
  // The macro's keys registered again (after its settings were applied or reset).
  void RegisterMacroHotkeys();
  void ApplyChangedProgramSettings(const document::ProgramSettings& program);
  std::filesystem::path LauncherFile() const;
  // The launcher as the program settings have it at the start.
  void StartLauncher();
  void RebuildLauncherMenu();
  void LauncherItemChosen(const std::string& file);
  void OnSelectionChanged();
  void SetModified();
  void AddRecent(const std::filesystem::path& path);
  void RebuildRecentMenu();
  void RebuildRecentMenu(QMenu* menu, std::vector<QAction*>& actions, int shown);

  void Snapshot();
  void DoUndo();
  void DoCopy();
  void DoCut();
  void DoDelete();
  void DoPaste();
  void DoSelectAll();
  void DoCommentOut();
  void AfterEdit(const document::EditResult& r);
  QLineEdit* FocusedTextBox() const;
  void ShowContextMenu(const QPoint& pos);

  void DoOpen();
  void DoSave();
  void DoSaveAs();
  void DoNewWindow();
  void DoExit();
  void DoPause();
  void DoStop();
  void DoCurrentFolder();
  void DoToTray();
  void DoAbout();
  void DoStart();
  void DoStepRun();
  void DoPlayFromLine();
  void OpenHelp();

  document::MacroDocument doc_;
  document::ApplyContext ctx_;
  ShellFolders folders_;
  EngineLink engine_;
  QtClipboard clipboard_;

  std::array<QAction*, static_cast<size_t>(Cmd::Count_)> actions_{};
  std::array<StepListView*, 3> views_{};
  std::array<StepListModel*, 3> models_{};
  QTabWidget* tabs_ = nullptr;
  QLineEdit* countBox_ = nullptr;
  QLineEdit* commentBox_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* panel1_ = nullptr;
  QLabel* panel2_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* specialMenu_ = nullptr;
  std::map<document::MenuGroup, QMenu*> submenus_;
  QAction* recentSeparator_ = nullptr;
  std::array<QAction*, document::kShortcutCount> shortcutItems_{};
  std::vector<QAction*> recentActions_;
  std::vector<QAction*> trayRecentActions_;
  std::array<QToolBar*, 4> toolbars_{};
  QTimer* clipWatch_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  QMenu* trayRecent_ = nullptr;
  QAction* trayPause_ = nullptr;
  QAction* trayHelp_ = nullptr;
  bool inTray_ = false;
  QMenu* launcherMenu_ = nullptr;
  bool launcherOn_ = false;  // "TrayLunch" "OnOff" as it was at the start
  bool launcherByHotkey_ = false;
  uint64_t launcherReturnTo_ = 0;  // the window in front before the menu opened
  QTimer* scheduleTimer_ = nullptr;
  player::Schedule schedule_;
  bool editMode_ = false;  // through the start-up sequence only

  std::optional<std::array<std::vector<std::string>, 3>> undo_;
  // Counts the documents shown: a dialog that ran while another document
  // was loaded does not write into it.
  uint64_t docGeneration_ = 0;
  std::vector<QAction*> launcherActions_;
  document::ProgramSettings settings_;
  std::filesystem::path shownFile_;  // the file whose lines the lists show
  bool clipHasSteps_ = false;
  bool playing_ = false;
  bool placed_ = false;
  bool listFocused_ = false;   // the list got the keyboard at the first showing
  bool startBlocked_ = false;  // Start disabled during a save or a save question
  std::string appTitle_, caption_, trayTip_;
  std::string platformNotice_;
  std::vector<qint64> alertPids_;  // alert processes started and not yet ended
  QLabel* noticePanel_ = nullptr;
  player::TrayPicture trayPicture_ = player::TrayPicture::Idle;
  CpuMonitorWindow* cpuWindow_ = nullptr;  // owned; a window of its own
  // Windows of their own, made when first used.
  struct AuxDeleter {
    void operator()(RecordingPanel* p) const;
    void operator()(PointerWindow* p) const;
    void operator()(platform::Clock* c) const;
  };
  std::unique_ptr<platform::Clock, AuxDeleter> ownClock_;  // without an engine clock
  std::unique_ptr<PointerWindow, AuxDeleter> pointer_;
  std::unique_ptr<RecordingPanel, AuxDeleter> recordPanel_;
};

}  // namespace kx::shell
