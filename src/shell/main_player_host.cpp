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
#include <map>
#include <system_error>

#include "document/commands.h"
#include "io/ini_file.h"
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
  Action(Cmd::Pause)->setStatusTip(paused ? U("実行を再開") : QString());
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

void MainWindow::CloseProgram() {
  QTimer::singleShot(0, this, [this] { close(); });
}

}  // namespace kx::shell
