// The main window's commands: the action table, the menus and toolbars built from it and from the
// command table, the menu hiding of "Interface.ini", and the rules that enable each command.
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
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <map>
#include <system_error>
#include "io/ini_file.h"
#include "document/commands.h"
#include "player/player.h"
#include "player/variables.h"
#include "shell/step_list_view.h"
#include "text/cp932.h"

#include "shell/main_window_parts.h"

namespace kx::shell {
namespace fs = std::filesystem;
using document::ListKind;

std::string MainWindow::SpecialItemTag(int shortcutIndex) {
  const document::CommandInfo* c = document::CommandOfShortcut(shortcutIndex);
  return c ? c->tag : std::string();
}

QAction* MainWindow::MakeAction(Cmd c, const char* utf8Caption, const QKeySequence& key) {
  auto* a = new QAction(U(utf8Caption), this);
  if (!key.isEmpty()) a->setShortcut(key);
  actions_[static_cast<size_t>(c)] = a;
  return a;
}

void MainWindow::Connect(Cmd c, std::function<void()> fn) {
  connect(Action(c), &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
}

void MainWindow::BuildActions() {
  MakeAction(Cmd::New, "新規作成(&N)", QKeySequence("Ctrl+N"));
  MakeAction(Cmd::Open, "ﾌｧｲﾙを開く(&F)...", QKeySequence("Ctrl+O"));
  MakeAction(Cmd::Save, "上書き保存(&S)", QKeySequence("Ctrl+S"));
  MakeAction(Cmd::SaveAs, "名前を付けて保存(&A)...");
  MakeAction(Cmd::EditTemplate, "ﾃﾝﾌﾟﾚｰﾄの編集(&T)");
  MakeAction(Cmd::NewWindow, "新しいｳｨﾝﾄﾞｳ(&W)");
  MakeAction(Cmd::Exit, "終了(&X)");
  MakeAction(Cmd::Undo, "元に戻す(&U)", QKeySequence("Ctrl+Z"));
  MakeAction(Cmd::Cut, "切り取り(&T)", QKeySequence("Ctrl+X"));
  MakeAction(Cmd::Copy, "ｺﾋﾟｰ(&C)", QKeySequence("Ctrl+C"));
  MakeAction(Cmd::Paste, "貼り付け(&P)", QKeySequence("Ctrl+V"));
  MakeAction(Cmd::EditStep, "項目の編集(&I)...", QKeySequence("Ctrl+E"));
  MakeAction(Cmd::Delete, "削除(&D)", QKeySequence(Qt::Key_Delete));
  MakeAction(Cmd::SelectAll, "すべて選択(&A)", QKeySequence("Ctrl+A"));
  MakeAction(Cmd::CommentOut, "選択行をｺﾒﾝﾄｱｳﾄ(&N)")->setCheckable(true);
  MakeAction(Cmd::MovePointer, "選択行の座標に子機を移動(&K)");
  MakeAction(Cmd::ConvertCoords, "選択行の座標を変換(&Y)");
  MakeAction(Cmd::RecordAuto, kRecordItems[0]);
  MakeAction(Cmd::RecordManualMouse, kRecordItems[1]);
  MakeAction(Cmd::RecordManualKey, kRecordItems[2]);
  MakeAction(Cmd::Start, "再生(&P)");
  MakeAction(Cmd::Pause, "ﾎﾟｰｽﾞ(&P)");
  MakeAction(Cmd::Stop, "停止(&S)");
  MakeAction(Cmd::StepRun, "ｽﾃｯﾌﾟ再生(&R)", QKeySequence(Qt::Key_F8));
  MakeAction(Cmd::PlayFromLine, "この行から再生(&L)", QKeySequence("Shift+F8"));
  MakeAction(Cmd::DebugMode, "ﾃﾞﾊﾞｯｸﾞﾓｰﾄﾞで再生(&D)")->setCheckable(true);
  MakeAction(Cmd::ToTray, "ﾀｽｸﾄﾚｲに入れる(&I)")->setCheckable(true);
  MakeAction(Cmd::FromTray, "ﾀｽｸﾄﾚｲから出す(&I)");
  MakeAction(Cmd::CurrentFolder, "ｶﾚﾝﾄ");
  MakeAction(Cmd::Options, "ｵﾌﾟｼｮﾝ設定(&O)...");
  MakeAction(Cmd::ShortcutKeys, "ｼｮｰﾄｶｯﾄｷｰの設定(&K)...");
  MakeAction(Cmd::CreateShortcut, "ｼｮｰﾄｶｯﾄの作成(&S)...");
  MakeAction(Cmd::TrayLauncher, "ﾄﾚｲﾗﾝﾁｬｰ設定(&T)...");
  MakeAction(Cmd::CpuMonitor, "CPUﾓﾆﾀｰを表示(&C)...");
  MakeAction(Cmd::Backup, "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙを作成する(&B)")->setCheckable(true);
  MakeAction(Cmd::Beep, "項目追加時に音を鳴らす(&W)")->setCheckable(true);
  MakeAction(Cmd::Single, "複数起動を許可しない(&P)")->setCheckable(true);
  MakeAction(Cmd::ReadFile, "起動時にﾌｧｲﾙを読み込む(&F)")->setCheckable(true);
  MakeAction(Cmd::AutoSave, "更新された内容を再生前に保存する(&S)")->setCheckable(true);
  MakeAction(Cmd::TuneTray, "常にﾄﾚｲｱｲｺﾝで起動する(&T)")->setCheckable(true);
  MakeAction(Cmd::LeftHand, "左利き用の設定にする(&F)")->setCheckable(true);
  MakeAction(Cmd::AutoPush, "子機Ｗｸﾘｯｸで実際にｸﾘｯｸ(&C)")->setCheckable(true);
  MakeAction(Cmd::HelpContents, "ﾍﾙﾌﾟ目次(&H)", QKeySequence(Qt::Key_F1));
  MakeAction(Cmd::About, "ﾊﾞｰｼﾞｮﾝ情報(&A)...");

  QStyle* st = style();
  Action(Cmd::New)->setIcon(st->standardIcon(QStyle::SP_FileIcon));
  Action(Cmd::Open)->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  Action(Cmd::Save)->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  Action(Cmd::Start)->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
  Action(Cmd::Pause)->setIcon(st->standardIcon(QStyle::SP_MediaPause));
  Action(Cmd::Stop)->setIcon(st->standardIcon(QStyle::SP_MediaStop));
  Action(Cmd::Delete)->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
  Action(Cmd::Undo)->setIcon(st->standardIcon(QStyle::SP_ArrowBack));

  Connect(Cmd::New, [this] { NewMacro(); });
  Connect(Cmd::Open, [this] {
    fs::path p = prompts.openFileName(folders_.macroFolder);
    if (!p.empty()) LoadMacro(p);
  });
  Connect(Cmd::Save, [this] { SaveMacro(); });
  Connect(Cmd::SaveAs, [this] { SaveAs(); });
  Connect(Cmd::EditTemplate, [this] { EditTemplate(); });
  Connect(Cmd::NewWindow, [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); });
  Connect(Cmd::Exit, [this] { close(); });
  Connect(Cmd::Undo, [this] { DoUndo(); });
  Connect(Cmd::Cut, [this] { DoCut(); });
  Connect(Cmd::Copy, [this] { DoCopy(); });
  Connect(Cmd::Paste, [this] { DoPaste(); });
  Connect(Cmd::Delete, [this] { DoDelete(); });
  Connect(Cmd::SelectAll, [this] { DoSelectAll(); });
  Connect(Cmd::CommentOut, [this] { DoCommentOut(); });
  Connect(Cmd::Start, [this] { DoStart(); });
  Connect(Cmd::Pause, [this] {
    if (engine_.player) engine_.player->PauseToggle(true);
  });
  Connect(Cmd::Stop, [this] {
    if (engine_.player) engine_.player->Stop();
  });
  Connect(Cmd::StepRun, [this] { DoStepRun(); });
  Connect(Cmd::PlayFromLine, [this] { DoPlayFromLine(); });
  auto option = [this](Cmd c, bool player::PlayerOptions::*field) {
    connect(Action(c), &QAction::toggled, this, [this, field](bool on) {
      if (engine_.player) engine_.player->Options().*field = on;
    });
  };
  option(Cmd::DebugMode, &player::PlayerOptions::debugMode);
  option(Cmd::AutoSave, &player::PlayerOptions::autoSave);
  option(Cmd::LeftHand, &player::PlayerOptions::leftHanded);
  option(Cmd::Backup, &player::PlayerOptions::backup);
  Connect(Cmd::CurrentFolder, [this] {
    std::error_code ec;
    prompts.info(text::ToCp932(fs::current_path(ec).string()) + "\r\n");
  });
  Connect(Cmd::HelpContents, [this] { OpenHelp(); });
  connect(Action(Cmd::ToTray), &QAction::triggered, this, [this] {
    if (inTray_)
      Action(Cmd::ToTray)->setChecked(true);
    else
      GoToTray();
  });
  Connect(Cmd::FromTray, [this] { LeaveTray(); });
  Connect(Cmd::About, [this] {
    QMessageBox::about(this, U("ﾊﾞｰｼﾞｮﾝ情報"), U("Kestrix 0.1.0"));
  });

  // Commands whose features are not part of this window yet.
  for (Cmd c : {Cmd::EditStep, Cmd::MovePointer, Cmd::ConvertCoords, Cmd::RecordAuto, Cmd::RecordManualMouse,
                Cmd::RecordManualKey, Cmd::Options, Cmd::ShortcutKeys, Cmd::CreateShortcut,
                Cmd::TrayLauncher, Cmd::CpuMonitor, Cmd::Beep, Cmd::AutoPush})
    Action(c)->setEnabled(false);
}

void MainWindow::BuildMenus() {
  fileMenu_ = menuBar()->addMenu(U("ﾌｧｲﾙ(&F)"));
  fileMenu_->addAction(Action(Cmd::New));
  fileMenu_->addAction(Action(Cmd::Open));
  fileMenu_->addAction(Action(Cmd::Save));
  fileMenu_->addAction(Action(Cmd::SaveAs));
  fileMenu_->addSeparator();
  fileMenu_->addAction(Action(Cmd::EditTemplate));
  fileMenu_->addAction(Action(Cmd::NewWindow));
  fileMenu_->addSeparator();
  fileMenu_->addAction(Action(Cmd::Exit));
  recentSeparator_ = fileMenu_->addSeparator();
  recentSeparator_->setVisible(false);

  QMenu* edit = menuBar()->addMenu(U("編集(&E)"));
  edit->addAction(Action(Cmd::Undo));
  edit->addSeparator();
  for (Cmd c : {Cmd::Cut, Cmd::Copy, Cmd::Paste, Cmd::EditStep, Cmd::Delete}) edit->addAction(Action(c));
  edit->addSeparator();
  edit->addAction(Action(Cmd::SelectAll));
  edit->addSeparator();
  for (Cmd c : {Cmd::CommentOut, Cmd::MovePointer, Cmd::ConvertCoords}) edit->addAction(Action(c));

  QMenu* record = menuBar()->addMenu(U("記録(&R)"));
  for (Cmd c : {Cmd::RecordAuto, Cmd::RecordManualMouse, Cmd::RecordManualKey}) record->addAction(Action(c));

  QMenu* special = specialMenu_ = menuBar()->addMenu(U("特殊機能(&S)"));
  shortcutItems_[0] = Action(Cmd::RecordAuto);
  shortcutItems_[1] = Action(Cmd::RecordManualMouse);
  shortcutItems_[2] = Action(Cmd::RecordManualKey);
  // In shortcut-table order; a submenu stands where its first item would.
  std::map<document::MenuGroup, QMenu*> submenus;
  for (int i = kFirstInsertItem; i < document::kShortcutCount; ++i) {
    const document::CommandInfo& c = *document::CommandOfShortcut(i);
    QMenu* target = special;
    if (const char* sub = SubmenuCaption(c.group)) {
      QMenu*& m = submenus[c.group];
      if (!m) m = special->addMenu(U(sub));
      target = m;
    }
    QAction* a = target->addAction(QString::fromUtf8(c.caption.data(), static_cast<int>(c.caption.size())));
    const std::string tag = c.tag;
    connect(a, &QAction::triggered, this, [this, tag] { InsertCommandStep(tag); });
    if (c.group == document::MenuGroup::Hidden) a->setVisible(false);
    shortcutItems_[static_cast<size_t>(i)] = a;
  }

  QMenu* play = menuBar()->addMenu(U("再生(&G)"));
  for (Cmd c : {Cmd::Start, Cmd::Pause, Cmd::Stop}) play->addAction(Action(c));
  play->addSeparator();
  play->addAction(Action(Cmd::StepRun));
  play->addAction(Action(Cmd::PlayFromLine));
  play->addSeparator();
  play->addAction(Action(Cmd::DebugMode));

  QMenu* tools = menuBar()->addMenu(U("ﾂｰﾙ(&T)"));
  for (Cmd c : {Cmd::Options, Cmd::ShortcutKeys, Cmd::CreateShortcut, Cmd::TrayLauncher, Cmd::CpuMonitor})
    tools->addAction(Action(c));
  tools->addSeparator();
  for (Cmd c : {Cmd::Backup, Cmd::Beep, Cmd::Single, Cmd::ReadFile, Cmd::AutoSave, Cmd::TuneTray, Cmd::LeftHand,
                Cmd::AutoPush})
    tools->addAction(Action(c));
  tools->addSeparator();
  tools->addAction(Action(Cmd::ToTray));
  tools->addAction(Action(Cmd::CurrentFolder));

  QMenu* help = menuBar()->addMenu(U("ﾍﾙﾌﾟ(&H)"));
  help->addAction(Action(Cmd::HelpContents));
  help->addAction(Action(Cmd::About));
}

void MainWindow::BuildToolbars() {
  auto add = [this](int i, const char* name) {
    auto* tb = addToolBar(U(name));
    tb->setObjectName(QString("tb%1").arg(i));
    tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbars_[i] = tb;
    return tb;
  };
  QToolBar* standard = add(0, "標準");
  for (Cmd c : {Cmd::New, Cmd::Open, Cmd::Save}) standard->addAction(Action(c));
  standard->addSeparator();
  for (Cmd c : {Cmd::Cut, Cmd::Copy, Cmd::Paste, Cmd::Undo}) standard->addAction(Action(c));
  standard->setToolButtonStyle(Qt::ToolButtonIconOnly);
  QToolBar* macro = add(1, "ﾏｸﾛ");
  for (Cmd c : {Cmd::Start, Cmd::Pause, Cmd::Stop}) macro->addAction(Action(c));
  addToolBarBreak();
  QToolBar* count = add(2, "回数");
  count->addWidget(new QLabel(U("回数"), count));
  countBox_ = new QLineEdit(count);
  countBox_->setMaximumWidth(70);
  // Digits and "." only.
  countBox_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), countBox_));
  count->addWidget(countBox_);
  connect(countBox_, &QLineEdit::textEdited, this, [this](const QString& t) {
    doc_.content.countText = ToCp(t);
    SetModified();
  });
  QToolBar* comment = add(3, "ｺﾒﾝﾄ");
  comment->addWidget(new QLabel(U("ｺﾒﾝﾄ"), comment));
  commentBox_ = new QLineEdit(comment);
  commentBox_->setMinimumWidth(160);
  comment->addWidget(commentBox_);
  connect(commentBox_, &QLineEdit::returnPressed, this, [this] { ApplyComment(); });

  // The View menu's toolbar checks.
  QMenu* view = new QMenu(U("表示(&V)"), this);
  for (QToolBar* tb : toolbars_) view->addAction(tb->toggleViewAction());
  menuBar()->insertMenu(menuBar()->actions().at(2), view);
}

void MainWindow::ApplyHideMenu() {
  std::error_code ec;
  fs::path file = folders_.programFolder / "Interface.ini";
  if (!fs::is_regular_file(file, ec)) return;
  io::IniFile ini(file);
  for (const std::string& entry : text::Split(ini.ReadString("Hide_Menu", "Item", ""), ',')) {
    if (entry.empty()) continue;
    QString needle = FromCp(entry);
    for (QAction* top : specialMenu_->actions()) {
      if (top->text().contains(needle)) {
        top->setVisible(false);
      } else if (QMenu* sub = top->menu()) {
        for (QAction* item : sub->actions())
          if (item->text().contains(needle)) item->setVisible(false);
      }
    }
  }
}

void MainWindow::UpdateCommandStates() {
  if (!tabs_) return;
  const bool idle = !playing_;
  const int n = static_cast<int>(SelectedRows().size());
  const bool hasPlayer = engine_.player != nullptr;
  Action(Cmd::Undo)->setEnabled(idle && undo_.has_value());
  for (Cmd c : {Cmd::Cut, Cmd::Copy, Cmd::Delete, Cmd::CommentOut}) Action(c)->setEnabled(idle && n > 0);
  Action(Cmd::Paste)->setEnabled(idle && clipHasSteps_);
  Action(Cmd::SelectAll)->setEnabled(idle && !doc_.content.List(ActiveList()).empty());
  Action(Cmd::StepRun)->setEnabled(idle && hasPlayer && n == 1);
  Action(Cmd::PlayFromLine)->setEnabled(idle && hasPlayer && n == 1);
  Action(Cmd::Start)->setEnabled(idle && hasPlayer && !startBlocked_);
  Action(Cmd::DebugMode)->setEnabled(idle);
  for (int i = kFirstInsertItem; i < document::kShortcutCount; ++i) shortcutItems_[static_cast<size_t>(i)]->setEnabled(idle);
  Action(Cmd::Pause)->setEnabled(playing_);
  Action(Cmd::Stop)->setEnabled(playing_);
  for (Cmd c : {Cmd::New, Cmd::Open, Cmd::Save, Cmd::SaveAs, Cmd::EditTemplate}) Action(c)->setEnabled(idle);
  for (auto* v : views_) v->setEnabled(idle);
  // Without a tray on the desktop the window has nowhere to go.
  Action(Cmd::ToTray)->setEnabled(trayAvailable && trayAvailable());
  commentBox_->setEnabled(idle);
}

}  // namespace kx::shell
