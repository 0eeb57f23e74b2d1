// The main window as the player's host: start, step run and play from a line, and the titles,
// progress, status panels, enabled states and questions the player asks of the window.
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <csignal>
#include <fstream>
#include <map>
#include <system_error>

#include "document/commands.h"
#include "io/ini_file.h"
#include "platform/windows.h"
#include "player/global_hotkeys.h"
#include "player/player.h"
#include "player/variables.h"
#include "shell/main_window.h"
#include "shell/main_window_parts.h"
#include "shell/step_list_view.h"
#include "text/cp932.h"

namespace kx::shell {
namespace fs = std::filesystem;
using document::ListKind;

void MainWindow::DoStart() {
  if (engine_.player && !engine_.player->Playing()) engine_.player->Start();
}

void MainWindow::RegisterMacroHotkeys() {
  if (engine_.hotkeys) engine_.hotkeys->ApplyMacroKeys(doc_.content.settings);
}

void MainWindow::SetStartStopHotkeyEnabled(bool enabled) {
  if (engine_.hotkeys) engine_.hotkeys->SuspendStartStop(!enabled);
}

void MainWindow::OnHotkey(int id) {
  switch (id) {
    case player::GlobalHotkeys::kStartStop:
      // The main window is not brought forward: the key works from inside
      // the program being automated.
      if (Action(Cmd::Start)->isEnabled())
        Action(Cmd::Start)->trigger();
      else if (Action(Cmd::Stop)->isEnabled())
        Action(Cmd::Stop)->trigger();
      break;
    case player::GlobalHotkeys::kPause:
      if (Action(Cmd::Stop)->isEnabled() && engine_.player && !engine_.player->State().dialogOpen)
        engine_.player->PauseToggle();
      break;
    case player::GlobalHotkeys::kLauncher:
      OpenLauncher(true);
      break;
    default:
      break;
  }
}

void MainWindow::DoStepRun() {
  std::vector<int> rows = SelectedRows();
  if (engine_.player && rows.size() == 1) engine_.player->StepRun(ActiveList(), rows[0]);
}

void MainWindow::DoPlayFromLine() {
  std::vector<int> rows = SelectedRows();
  if (engine_.player && rows.size() == 1) engine_.player->PlayFromLine(ActiveList(), rows[0]);
}

void MainWindow::SetAppTitle(const std::string& text) {
  appTitle_ = text;
  UpdateWindowTitle();
}

void MainWindow::SetCaption(const std::string& text) {
  SyncWithDocument();
  caption_ = text;
  UpdateWindowTitle();
}

void MainWindow::SetProgress(int position, int maximum) {
  progress_->setRange(0, std::max(1, maximum));
  progress_->setValue(std::clamp(position, 0, std::max(1, maximum)));
}

void MainWindow::SetStatusPanel(int index, const std::string& text) {
  if (index == 1) panel1_->setText(FromCp(text));
  if (index == 2) panel2_->setText(FromCp(text));
}

void MainWindow::MinimizeMain() {
  showMinimized();
}

void MainWindow::RestoreMain() {
  if (isMinimized()) showNormal();
}

void MainWindow::SetPlayingState(bool playing) {
  SyncWithDocument();
  playing_ = playing;
  countBox_->setText(FromCp(doc_.content.countText));
  if (playing)
    clipWatch_->stop();
  else if (isVisible())
    clipWatch_->start();
  UpdateCommandStates();
}

void MainWindow::SetPausedUi(bool paused) {
  Action(Cmd::Pause)->setText(paused ? U("再開(&P)") : U("ﾎﾟｰｽﾞ(&P)"));
  Action(Cmd::Pause)->setToolTip(paused ? U("再開") : U("ﾎﾟｰｽﾞ"));
  Action(Cmd::Pause)->setStatusTip(paused ? U("実行を再開") : U("実行を一時停止"));
}

void MainWindow::SelectLine(ListKind list, int index) {
  SyncWithDocument();
  SetActiveList(list);
  ListView(list)->SelectOnly(index);
}

bool MainWindow::AskSaveBeforeLink() {
  return prompts.yesNo(KS("ﾌｧｲﾙや設定が更新されています。ｾｰﾌﾞしますか?"));
}

bool MainWindow::AskCount(std::string& countText) {
  return prompts.askCount(countText);
}

void MainWindow::ShowWarning(const std::string& text) {
  prompts.warning(text);
}

// The alert window ---------------------------------------------------------

namespace {
const std::string kAlertClass = "TfrmKestrixAlertMsg";
}

bool MainWindow::AlertWindowExists() {
  return engine_.windows && engine_.windows->Find(kAlertClass, std::nullopt) != 0;
}

void MainWindow::StartAlert(int position, bool onTop, const std::string& text) {
  // Without the desktop's windows the alert could be neither found nor closed.
  const fs::path program =
      (folders_.companionFolder.empty() ? folders_.programFolder : folders_.companionFolder) / "kestrix-alert";
  std::error_code ec;
  if (!engine_.windows || !fs::exists(program, ec)) return;
  qint64 pid = 0;
  if (QProcess::startDetached(QPath(program),
                              {QString::number(position), onTop ? U("1") : U("0"), FromCp(text), U("Kestrix")},
                              QString(), &pid))
    alertPids_.push_back(pid);
}

void MainWindow::CloseAlert() {
  if (engine_.windows)
    if (const platform::WindowHandle w = engine_.windows->Find(kAlertClass, std::nullopt)) engine_.windows->Close(w);
  // An alert that had not shown its window yet would stay up: its process is
  // ended, if that id still is an alert (a detached process is not ours to
  // wait for, so its id may have gone to another program).
  for (qint64 pid : alertPids_) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    if (name == "kestrix-alert") ::kill(static_cast<pid_t>(pid), SIGTERM);
  }
  alertPids_.clear();
}

void MainWindow::CloseProgram() {
  QTimer::singleShot(0, this, [this] { close(); });
}

}  // namespace kx::shell
