// The main window: its layout (the three step lists on their tabs, the count and comment boxes, the
// status bar), what it shows of the document, and its window events.
#include "shell/main_window.h"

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

#include "commands/internet/internet_commands.h"
#include "document/commands.h"
#include "io/ini_file.h"
#include "player/global_hotkeys.h"
#include "player/player.h"
#include "player/variables.h"
#include "shell/cpu_monitor_window.h"
#include "shell/main_window_parts.h"
#include "shell/step_list_view.h"
#include "text/cp932.h"

namespace kx::shell {
namespace fs = std::filesystem;
using document::ListKind;

MainWindow::MainWindow(ShellFolders folders, QWidget* parent) : QMainWindow(parent), folders_(std::move(folders)) {
  setObjectName("frmKestrix");
  resize(391, 302);
  openDocument = [](const fs::path& page) { QDesktopServices::openUrl(QUrl::fromLocalFile(QPath(page))); };

  prompts.yesNoCancel = [this](const std::string& t) {
    auto b = QMessageBox::question(this, U("Kestrix"), FromCp(t),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    return b == QMessageBox::Yes  ? Prompts::Answer::Yes
           : b == QMessageBox::No ? Prompts::Answer::No
                                  : Prompts::Answer::Cancel;
  };
  prompts.yesNo = [this](const std::string& t) {
    return QMessageBox::question(this, U("Kestrix"), FromCp(t), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  prompts.warning = [this](const std::string& t) { QMessageBox::warning(this, U("Kestrix"), FromCp(t)); };
  prompts.info = [this](const std::string& t) { QMessageBox::information(this, U("Kestrix"), FromCp(t)); };
  const QString filter = U("Kestrix ﾌｧｲﾙ (*.ksx);;Kestrix ﾌｧｲﾙ UAC ﾓｰﾄﾞ (*.ksxu);;すべてのﾌｧｲﾙ (*)");
  prompts.saveFileName = [this, filter](const fs::path& proposed) {
    QFileDialog dlg(this, QString(), QPath(proposed), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix("ksx");
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return fs::path();
    return PathOf(dlg.selectedFiles().first());
  };
  prompts.openFileName = [this, filter](const fs::path& folder) {
    QString f = QFileDialog::getOpenFileName(this, QString(), QPath(folder), filter);
    return f.isEmpty() ? fs::path() : PathOf(f);
  };
  prompts.askCount = [this](std::string& count) {
    bool ok = false;
    QString t = QInputDialog::getText(this, U("繰り返し回数の設定"), U("回数を設定して下さい"), QLineEdit::Normal,
                                      FromCp(count), &ok);
    if (ok) count = ToCp(t);
    return ok;
  };

  BuildActions();
  SetPausedUi(false);  // the pause button's hints
  // A display change (a new resolution, a screen gone) may leave the window
  // outside the work area: it is moved back in, as when it is shown.
  auto watchScreen = [this](QScreen* s) {
    connect(s, &QScreen::availableGeometryChanged, this, [this] {
      if (isVisible()) KeepInsideWorkArea();
    });
  };
  for (QScreen* s : QGuiApplication::screens()) watchScreen(s);
  connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] {
    if (isVisible()) QTimer::singleShot(0, this, [this] { KeepInsideWorkArea(); });
  });
  BuildMenus();
  ApplyHideMenu();

  // The three lists on their tabs, in the list font.
  tabs_ = new QTabWidget(this);
  QFont listFont("IPAGothic");
  listFont.setStyleHint(QFont::TypeWriter);
  listFont.setPixelSize(13);
  for (int i = 0; i < 3; ++i) {
    auto* view = new StepListView(tabs_);
    view->setFont(listFont);
    auto* model = new StepListModel(&doc_.content.lists[i], view);
    view->setModel(model);
    views_[i] = view;
    models_[i] = model;
    tabs_->addTab(view, U(kTabCaptions[i]));
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
    connect(view, &QListView::doubleClicked, this, [this] {
      if (Action(Cmd::EditStep)->isEnabled()) Action(Cmd::EditStep)->trigger();
    });
    connect(view, &StepListView::customContextMenuRequested, this, [this](const QPoint& p) { ShowContextMenu(p); });
    connect(view, &StepListView::lineDropped, this,
            [this](int from, int target, bool copy) { DropLine(from, target, copy); });
  }
  setCentralWidget(tabs_);
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { OnSelectionChanged(); });

  BuildToolbars();
  BuildStatusBar();
  BuildTray();

  clipWatch_ = new QTimer(this);
  clipWatch_->setInterval(1000);
  connect(clipWatch_, &QTimer::timeout, this, [this] { CheckClipboard(); });

  SetCaption(doc_.Caption());
  SetAppTitle(doc_.Caption());
  ShowDocument();
}

MainWindow::~MainWindow() {
  // The child widgets outlive the members their signals reach: cut them off.
  disconnect(tabs_, nullptr, this, nullptr);
  for (auto* v : views_) {
    disconnect(v, nullptr, this, nullptr);
    disconnect(v->selectionModel(), nullptr, this, nullptr);
  }
  delete cpuWindow_;
}

void MainWindow::AttachEngine(const EngineLink& link) {
  engine_ = link;
  if (engine_.hotkeys) {
    // A press arrives from the desktop's loop; it acts as the buttons do.
    engine_.hotkeys->onHotkey = [this](int id) { OnHotkey(id); };
    RegisterMacroHotkeys();
  }
  StartLauncher();
  if (engine_.player && !scheduleTimer_) {
    // The start and stop times are looked at every second, all the time.
    scheduleTimer_ = new QTimer(this);
    connect(scheduleTimer_, &QTimer::timeout, this, [this] { OnScheduleTick(); });
    scheduleTimer_->start(1000);
  }
  // The CPU monitor window, at its place of last time.
  if (engine_.cpuMonitor && !cpuWindow_) {
    cpuWindow_ = new CpuMonitorWindow(*engine_.cpuMonitor, *this, engine_.windows);
    cpuWindow_->move(settings_.cpuMonitorLeft, settings_.cpuMonitorTop);
    connect(cpuWindow_, &CpuMonitorWindow::shownChanged, this, [this] { UpdateCommandStates(); });
    connect(Action(Cmd::CpuMonitor), &QAction::triggered, cpuWindow_, &CpuMonitorWindow::ShowMonitor);
  }
  ApplyPlayerOptions();
  UpdateCommandStates();
}

void MainWindow::BuildStatusBar() {
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedWidth(100);
  panel1_ = new QLabel(this);
  panel1_->setMinimumWidth(60);
  panel2_ = new QLabel(this);
  statusBar()->addWidget(progress_);
  statusBar()->addWidget(panel1_);
  statusBar()->addWidget(panel2_, 1);
}

void MainWindow::ShowPlatformNotice(const std::string& utf8) {
  platformNotice_ = utf8;
  if (!noticePanel_) {
    noticePanel_ = new QLabel(this);
    noticePanel_->setStyleSheet("color: #a00000;");
    statusBar()->addPermanentWidget(noticePanel_);
  }
  noticePanel_->setText(QString::fromStdString(utf8));
  noticePanel_->setToolTip(QString::fromStdString(utf8));
}

void MainWindow::KeepInsideWorkArea() {
  QScreen* s = screen();
  if (!s) return;
  QRect area = s->availableGeometry();
  QRect g = frameGeometry();
  QPoint to = g.topLeft();
  if (g.right() > area.right()) to.setX(area.right() - g.width() + 1);
  if (g.bottom() > area.bottom()) to.setY(area.bottom() - g.height() + 1);
  if (to.x() < 0) to.setX(0);
  if (to.y() < 0) to.setY(0);
  if (to != g.topLeft()) move(to);
}

QString MainWindow::PanelText(int index) const {
  if (index == 1) return panel1_->text();
  if (index == 2) return panel2_->text();
  return QString::number(progress_->value());
}

bool MainWindow::event(QEvent* e) {
  // Hints of whatever is under the mouse go to panel 2.
  if (e->type() == QEvent::StatusTip) {
    panel2_->setText(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QMainWindow::event(e);
}

fs::path MainWindow::GuidePage(const std::string& name) const {
  if (folders_.docsFolder.empty()) return {};
  std::error_code ec;
  for (const char* ext : {".html", ".md"}) {
    fs::path page = folders_.docsFolder / (name + ext);
    if (fs::is_regular_file(page, ec)) return page;
  }
  return {};
}

void MainWindow::OpenHelp() {
  // The way in for a newcomer, else the index of the reference pages.
  fs::path page = GuidePage("guide/README");
  if (page.empty()) page = GuidePage("README");
  if (!page.empty()) openDocument(page);
}

void MainWindow::ShowDocument() {
  shownFile_ = doc_.fileName;
  // The document's settings were applied or reset: its keys come with them.
  RegisterMacroHotkeys();
  for (auto* m : models_) m->Reload();
  countBox_->setText(FromCp(doc_.content.countText));
  commentBox_->clear();
  panel1_->clear();
  UpdateTabCaptions();
  UpdateCommandStates();
}

void MainWindow::SyncWithDocument() {
  bool stale = doc_.fileName != shownFile_;
  for (auto* m : models_) stale = stale || m->OutOfStep();
  if (!stale) return;
  DocumentReplaced();
  ShowDocument();
  if (!doc_.fileName.empty()) AddRecent(doc_.fileName);
}

void MainWindow::UpdateTitleFromDoc() {
  SetCaption(doc_.Caption());
  SetAppTitle(doc_.Caption());
  SetTrayTip(doc_.Caption());
}

void MainWindow::UpdateTabCaptions() {
  for (int i = 0; i < 3; ++i) {
    QString t = U(kTabCaptions[i]);
    if (!doc_.content.lists[i].empty()) t += " *";
    if (tabs_->tabText(i) != t) tabs_->setTabText(i, t);
  }
}

ListKind MainWindow::ActiveList() const {
  return static_cast<ListKind>(std::max(0, tabs_->currentIndex()));
}

void MainWindow::SetActiveList(ListKind k) {
  tabs_->setCurrentIndex(static_cast<int>(k));
}

void MainWindow::SelectRows(const std::vector<int>& rows) {
  ListView(ActiveList())->SelectRows(rows);
}

std::vector<int> MainWindow::SelectedRows() const {
  return ListView(ActiveList())->SelectedRows();
}

void MainWindow::OnSelectionChanged() {
  ListKind k = ActiveList();
  StepListView* v = ListView(k);
  std::vector<int> rows = v->SelectedRows();
  if (!rows.empty()) {
    QModelIndex cur = v->currentIndex();
    int last = cur.isValid() && v->selectionModel()->isSelected(cur) ? cur.row() : rows.back();
    panel1_->setText(QString("%1,%2").arg(document::ListNumber(k)).arg(last + 1));
  }
  int idx = static_cast<int>(k);
  if (rows.size() == 1) {
    std::string comment = text::Trim(text::Cols(doc_.content.lists[idx][rows[0]], document::kColComment, 200));
    commentBox_->setText(FromCp(comment));
    tabs_->setTabToolTip(idx, FromCp(comment));
  } else {
    tabs_->setTabToolTip(idx, QString());
  }
  countBox_->setEnabled(k == ListKind::Repeat);
  UpdateCommandStates();
}

void MainWindow::UpdateWindowTitle() {
  // The task bar shows the application title while the window is minimised.
  const std::string& t = isMinimized() && !appTitle_.empty() ? appTitle_ : caption_;
  setWindowTitle(FromCp(t));
}

void MainWindow::BringToFront() {
  // From the tray the window comes back as the tray's own item brings it.
  if (inTray_) LeaveTray();
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // The navigator's window closes with the program.
  if (engine_.internet) engine_.internet->CloseNavigator();
  bool go = AskSaveIfModified();
  // The settings are written even when the close was refused.
  if (onSaveSettings) onSaveSettings(CollectSettings());
  if (!go) {
    e->ignore();
    return;
  }
  if (engine_.internet) {
    // The browser of the URL steps: quit it, or leave it to the user.
    if (engine_.internet->BrowserOpen() && prompts.yesNo &&
        prompts.yesNo(KS("URL機能で操作したIEがあります。閉じてもよろしいですか?")))
      engine_.internet->QuitBrowser();
    else
      engine_.internet->ReleaseBrowser();
    // A dial-up connection that is up stays up after the program.
    engine_.internet->ForgetDialup();
  }
  if (engine_.player && engine_.player->Playing()) engine_.player->Stop();
  clipWatch_->stop();
  e->accept();
}

void MainWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) UpdateWindowTitle();
}

void MainWindow::showEvent(QShowEvent* e) {
  if (!placed_) {
    // First showing: centred on the work area.
    placed_ = true;
    if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  QMainWindow::showEvent(e);
  KeepInsideWorkArea();
  // The keyboard starts in the step list: Home, the arrows and Ctrl+E work
  // at once.
  if (!listFocused_) {
    listFocused_ = true;
    ListView(ActiveList())->setFocus();
  }
  if (!playing_) clipWatch_->start();
  CheckClipboard();
}

void MainWindow::hideEvent(QHideEvent* e) {
  QMainWindow::hideEvent(e);
  clipWatch_->stop();
}

}  // namespace kx::shell
