// The main window's tray icon: its menu, its progress pictures and going to and from the tray.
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

void MainWindow::BuildTray() {
  setWindowIcon(Badge(QColor(0, 160, 0), 0));
  trayMenu_ = new QMenu(this);
  trayMenu_->addAction(Action(Cmd::Open));
  trayRecent_ = trayMenu_->addMenu(U("ﾌｧｲﾙを開き直す(&R)"));
  trayMenu_->addSeparator();
  trayMenu_->addAction(Action(Cmd::Options));
  trayMenu_->addAction(Action(Cmd::TrayLauncher));
  trayMenu_->addAction(Action(Cmd::FromTray));
  trayMenu_->addAction(Action(Cmd::Start));
  trayMenu_->addSeparator();
  trayPause_ = trayMenu_->addAction(U("一時停止(&A)"));
  connect(trayPause_, &QAction::triggered, Action(Cmd::Pause), &QAction::trigger);
  trayMenu_->addAction(Action(Cmd::Stop));
  trayHelp_ = trayMenu_->addAction(U("ﾍﾙﾌﾟ目次(&H)"));
  connect(trayHelp_, &QAction::triggered, this, [this] { OpenHelp(); });
  trayMenu_->addSeparator();
  QAction* close = trayMenu_->addAction(U("閉じる(&X)"));
  connect(close, &QAction::triggered, this, [this] { this->close(); });
  trayMenu_->addSeparator();
  connect(trayMenu_, &QMenu::aboutToShow, this, [this] { SyncTrayMenu(); });

  tray_ = new QSystemTrayIcon(Badge(QColor(0, 160, 0), 0), this);
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger) TrayClicked();
  });
  trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

void MainWindow::SyncTrayMenu() {
  // Pause shows the main menu's current caption; the launcher settings
  // need the launcher on.
  trayPause_->setEnabled(Action(Cmd::Pause)->isEnabled());
  trayPause_->setText(Action(Cmd::Pause)->text());
  trayHelp_->setEnabled(Action(Cmd::HelpContents)->isEnabled());
  UpdateFileEntryStates();
}

void MainWindow::TrayClicked() {
  if (launcherOn_) {
    OpenLauncher(false);
    return;
  }
  if (Action(Cmd::Start)->isEnabled())
    Action(Cmd::Start)->trigger();
  else if (Action(Cmd::Stop)->isEnabled())
    Action(Cmd::Stop)->trigger();
}

void MainWindow::GoToTray() {
  if (!trayAvailable()) return;
  inTray_ = true;
  Action(Cmd::ToTray)->setChecked(true);
  tray_->setToolTip(FromCp(caption_));
  tray_->show();
  HideAuxWindows();  // the pointer and coordinate windows go too
  hide();
}

std::pair<QAction*, QAction*> MainWindow::AddMainWindowItems(QMenu* menu) {
  QAction* hide = menu->addAction(U("親機を非表示(&B)"));
  QAction* show = menu->addAction(U("親機を表示(&V)"));
  connect(hide, &QAction::triggered, this, [this] { this->hide(); });
  connect(show, &QAction::triggered, this, [this] {
    if (InTray())
      LeaveTray();
    else
      this->show();
  });
  return {hide, show};
}

void MainWindow::LeaveTray() {
  inTray_ = false;
  Action(Cmd::ToTray)->setChecked(false);
  show();
  tray_->hide();
}

void MainWindow::SetAppIconOn(bool on) {
  setWindowIcon(on ? Badge(QColor(0, 160, 0), 0) : Badge(QColor(128, 128, 128), 0));
}

void MainWindow::SetTrayTip(const std::string& text) {
  trayTip_ = text;
  tray_->setToolTip(FromCp(text));
}

void MainWindow::SetTrayPicture(player::TrayPicture picture) {
  trayPicture_ = picture;
  int thirds = picture == player::TrayPicture::Progress1   ? 1
               : picture == player::TrayPicture::Progress2 ? 2
               : picture == player::TrayPicture::Progress3 ? 3
                                                           : 0;
  tray_->setIcon(Badge(QColor(0, 160, 0), thirds));
}

}  // namespace kx::shell
