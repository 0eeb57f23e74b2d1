/*
 * Runs the main window of the macro editor. The constructor fills an actions_ table indexed by
 * Cmd, then builds menus, the three list tabs, toolbars, status bar and tray in that order, since
 * later steps look up actions and widgets made by earlier ones. Each tab's StepListView reads one
 * of doc_.content.lists; edits go through document functions, then AfterEdit reloads the model,
 * selects the result and marks the document modified. The player drives the window through the
 * host methods, and SetCaption, SetPlayingState and SelectLine first call SyncWithDocument, which
 * shows the document again when the player changed its file or line counts. UpdateCommandStates is
 * the one place that turns the editing and playback actions on and off.
 */
#include "shell/uniKestrix.h"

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

namespace kx::shell {
namespace fs = std::filesystem;
using document::ListKind;

namespace {

// Qt strings are Unicode while the document and settings hold CP932, so text crosses between them
// through UTF-8 with these helpers.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString FromCp(const std::string& cp932) { return QString::fromStdString(text::ToUtf8(cp932)); }
std::string ToCp(const QString& s) { return text::ToCp932(s.toStdString()); }
fs::path PathOf(const QString& s) { return fs::path(s.toStdString()); }
QString QPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Warnings end with a line break.
std::string Warn(std::string text) { return text + "\r\n"; }

// The program's pictures, drawn: a round badge, green while playing and grey
// while paused; the tray's progress pictures fill it by thirds.
QIcon Badge(const QColor& color, int thirds) {
  // Draws a 32-pixel disc; drawPie counts angles in sixteenths of a degree, so 90*16 starts at
  // twelve o'clock and each third sweeps 120 degrees clockwise. With thirds = 2 the fill covers
  // 240 degrees.
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::white);
  p.drawEllipse(2, 2, 28, 28);
  if (thirds > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPie(QRect(2, 2, 28, 28), 90 * 16, -thirds * 120 * 16);
  }
  // At three thirds the disc is filled all round, so the letter is drawn in white to stay
  // readable.
  p.setPen(QPen(thirds == 3 ? Qt::white : Qt::black));
  QFont f = p.font();
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "K");
  return QIcon(pm);
}

const char* const kTabCaptions[3] = {"1.最初の処理", "2.繰り返し処理", "3.最後の処理"};

// The record items of the menu shortcut table; the other items of the
// table insert command steps and come from the command table.
const char* const kRecordItems[document::kRecordShortcutItems] = {"自動/ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ...", "手動/ﾏｳｽ...",
                                                                  "手動/ｷｰﾎﾞｰﾄﾞ..."};
// The first kRecordShortcutItems slots of the shortcut table are the record items, so command
// insert items start at this index in shortcutItems_.
constexpr int kFirstInsertItem = document::kRecordShortcutItems;

// One key combination in the standard text ("Ctrl+Shift+F5"); an empty
// sequence for anything else.
QKeySequence ShortcutFromText(const QString& text) {
  // For example "Ctrl+Shift+F5" gives one combination, while "Ctrl+A, Ctrl+B" counts two and is
  // refused.
  QKeySequence seq = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
  if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return {};
  // Unknown words do not survive the way back to text.
  if (seq.toString(QKeySequence::PortableText).compare(text.trimmed(), Qt::CaseInsensitive) != 0) return {};
  return seq;
}

// The captions of the special-function menu's submenus.
const char* SubmenuCaption(document::MenuGroup g) {
  // Groups not listed here get nullptr, so their items go straight into the special-function menu.
  switch (g) {
    case document::MenuGroup::FileOps: return "ﾌｧｲﾙ操作...";
    case document::MenuGroup::Internet: return "ｲﾝﾀｰﾈｯﾄ...";
    case document::MenuGroup::Links: return "連携...";
    default: return nullptr;
  }
}

}  // namespace

// Builds a fresh step for a command: zero numeric fields, the tag, then fields of spaces and
// zeros. The tag is inserted as given, so one that is not six bytes shifts everything after it.
std::string NewCommandStep(const std::string& tag6) {
  return "0000,0000,0000," + tag6 + "," + std::string(211, ' ') + "," + std::string(201, ' ') + ",0,0," +
         std::string(201, ' ') + "0000";
}

std::string TfrmKestrix::SpecialItemTag(int shortcutIndex) {
  // Gives an empty string when CommandOfShortcut finds no command at that index.
  const document::CommandInfo* c = document::CommandOfShortcut(shortcutIndex);
  return c ? c->tag : std::string();
}

TfrmKestrix::TfrmKestrix(ShellFolders folders, QWidget* parent) : QMainWindow(parent), folders_(std::move(folders)) {
  setObjectName("frmKestrix");
  resize(391, 302);

  // The prompts are stored std::function hooks, so the rest of the window asks its questions
  // without calling dialogs directly. Yes is the default button here.
  prompts.yesNoCancel = [this](const std::string& t) {
    auto b = QMessageBox::question(this, U("Kestrix"), FromCp(t),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    return b == QMessageBox::Yes ? Prompts::Answer::Yes : b == QMessageBox::No ? Prompts::Answer::No
                                                                              : Prompts::Answer::Cancel;
  };
  prompts.yesNo = [this](const std::string& t) {
    return QMessageBox::question(this, U("Kestrix"), FromCp(t), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  prompts.warning = [this](const std::string& t) { QMessageBox::warning(this, U("Kestrix"), FromCp(t)); };
  prompts.info = [this](const std::string& t) { QMessageBox::information(this, U("Kestrix"), FromCp(t)); };
  const QString filter = U("Kestrix ﾌｧｲﾙ (*.ksx);;Kestrix ﾌｧｲﾙ UAC ﾓｰﾄﾞ (*.ksxu);;すべてのﾌｧｲﾙ (*)");
  // An empty path means the dialog was cancelled; callers treat it as "do not save". A name typed
  // without a suffix gets ".ksx".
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
  // count is both the proposed text and the answer; it is changed only when the dialog is
  // accepted.
  prompts.askCount = [this](std::string& count) {
    bool ok = false;
    QString t = QInputDialog::getText(this, U("繰り返し回数の設定"), U("回数を設定して下さい"), QLineEdit::Normal,
                                      FromCp(count), &ok);
    if (ok) count = ToCp(t);
    return ok;
  };

  // Menus need the actions, and ApplyHideMenu needs the special-function menu, so this order is
  // required.
  BuildActions();
  BuildMenus();
  ApplyHideMenu();

  // The three lists on their tabs, in the list font.
  tabs_ = new QTabWidget(this);
  QFont listFont("IPAGothic");
  // If the named font is missing, the TypeWriter hint asks for a fixed-pitch substitute, which
  // keeps the fixed-width columns of the step lines aligned.
  listFont.setStyleHint(QFont::TypeWriter);
  listFont.setPixelSize(13);
  for (int i = 0; i < 3; ++i) {
    auto* view = new StepListView(tabs_);
    view->setFont(listFont);
    // The model keeps a pointer to the document's list, so that list object must outlive the view
    // that owns the model.
    auto* model = new StepListModel(&doc_.content.lists[i], view);
    view->setModel(model);
    views_[i] = view;
    models_[i] = model;
    tabs_->addTab(view, U(kTabCaptions[i]));
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
    // A double click edits only while EditStep is enabled; BuildActions turns it off and
    // UpdateCommandStates never turns it on.
    connect(view, &QListView::doubleClicked, this, [this] {
      if (Action(Cmd::EditStep)->isEnabled()) Action(Cmd::EditStep)->trigger();
    });
    connect(view, &StepListView::customContextMenuRequested, this, [this](const QPoint& p) { ShowContextMenu(p); });
    connect(view, &StepListView::lineDropped, this, [this](int from, int target, bool copy) {
      DropLine(from, target, copy);
    });
  }
  setCentralWidget(tabs_);
  // Switching tabs changes the active list, so the panels, comment box and action states are
  // recomputed as if the selection changed.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { OnSelectionChanged(); });

  BuildToolbars();
  BuildStatusBar();
  BuildTray();

  clipWatch_ = new QTimer(this);
  clipWatch_->setInterval(1000);
  connect(clipWatch_, &QTimer::timeout, this, [this] { CheckClipboard(); });

  // SetCaption calls SyncWithDocument, which needs countBox_ and the models, so the toolbars and
  // tabs must exist first.
  SetCaption(doc_.Caption());
  SetAppTitle(doc_.Caption());
  ShowDocument();
}

TfrmKestrix::~TfrmKestrix() {
  // The child widgets outlive the members their signals reach: cut them off.
  disconnect(tabs_, nullptr, this, nullptr);
  for (auto* v : views_) {
    disconnect(v, nullptr, this, nullptr);
    // The selection-changed connections were made on each view's selection model, not on the view,
    // so they are cut separately.
    disconnect(v->selectionModel(), nullptr, this, nullptr);
  }
}

void TfrmKestrix::AttachEngine(const EngineLink& link) {
  engine_ = link;
  if (engine_.player) {
    // The toggled handlers only pass changes on, and before a player was attached no one received
    // them, so the current ticks are copied into its options here.
    auto& o = engine_.player->Options();
    o.debugMode = Action(Cmd::DebugMode)->isChecked();
    o.autoSave = Action(Cmd::AutoSave)->isChecked();
    o.leftHanded = Action(Cmd::LeftHand)->isChecked();
    o.backup = Action(Cmd::Backup)->isChecked();
  }
  UpdateCommandStates();
}

// ---------------------------------------------------------------------------
// Menus, toolbars, status bar

QAction* TfrmKestrix::MakeAction(Cmd c, const char* utf8Caption, const QKeySequence& key) {
  auto* a = new QAction(U(utf8Caption), this);
  if (!key.isEmpty()) a->setShortcut(key);
  // The action is stored at its Cmd's index, which is how Action(c) finds it later; each Cmd used
  // anywhere must be made here first.
  actions_[static_cast<size_t>(c)] = a;
  return a;
}

void TfrmKestrix::Connect(Cmd c, std::function<void()> fn) {
  connect(Action(c), &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
}

void TfrmKestrix::BuildActions() {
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
  // The new window is a separate process of the same program started with no arguments.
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
  // Each option action writes its tick into the player's options through a pointer to member while
  // a player is attached; without one the change waits for AttachEngine.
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
    // A failed current_path gives an empty path, so the message then holds only the line break.
    prompts.info(text::ToCp932(fs::current_path(ec).string()) + "\r\n");
  });
  Connect(Cmd::HelpContents, [this] { OpenHelp(); });
  connect(Action(Cmd::ToTray), &QAction::triggered, this, [this] {
    // Triggering a checkable action flips its tick; while already in the tray the tick is put back
    // instead of leaving.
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

void TfrmKestrix::BuildMenus() {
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
  // Recent files are later appended after this separator, at the end of the File menu; it stays
  // hidden while that list is empty.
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
  // shortcutItems_ follows the shortcut table index by index, so ApplySettings can give item i the
  // key stored in shortcuts[i].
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
      // A submenu is made when the first item of its group comes up, which is why it stands in
      // that item's position.
      if (!m) m = special->addMenu(U(sub));
      target = m;
    }
    // The caption is UTF-8 taken with its explicit length, so it need not end in a null byte.
    QAction* a = target->addAction(QString::fromUtf8(c.caption.data(), static_cast<int>(c.caption.size())));
    const std::string tag = c.tag;
    connect(a, &QAction::triggered, this, [this, tag] { InsertCommandStep(tag); });
    // Hidden items are still built and stored, so they can still carry a shortcut key while not
    // showing in the menu.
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

void TfrmKestrix::BuildToolbars() {
  auto add = [this](int i, const char* name) {
    auto* tb = addToolBar(U(name));
    // saveState and restoreState match toolbars by object name, so each one gets a fixed name: tb0
    // to tb3.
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
  // The break puts the count and comment toolbars on a second row.
  addToolBarBreak();
  QToolBar* count = add(2, "回数");
  count->addWidget(new QLabel(U("回数"), count));
  countBox_ = new QLineEdit(count);
  countBox_->setMaximumWidth(70);
  // Digits and "." only.
  countBox_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), countBox_));
  count->addWidget(countBox_);
  // textEdited fires only for the user's typing, not for setText, so showing a document's count
  // does not mark it modified.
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
  // At this point the menu bar holds File, Edit, Record and the rest, so the View menu goes in
  // before the third menu, right after Edit.
  menuBar()->insertMenu(menuBar()->actions().at(2), view);
}

void TfrmKestrix::BuildStatusBar() {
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
  // The stretch of 1 gives panel 2 the remaining width for status hints.
  statusBar()->addWidget(panel2_, 1);
}

void TfrmKestrix::ShowPlatformNotice(const std::string& utf8) {
  // Unlike the other panels this text is UTF-8, not CP932.
  platformNotice_ = utf8;
  // The red panel is made on first use and added as a permanent widget, so it sits at the right
  // end.
  if (!noticePanel_) {
    noticePanel_ = new QLabel(this);
    noticePanel_->setStyleSheet("color: #a00000;");
    statusBar()->addPermanentWidget(noticePanel_);
  }
  noticePanel_->setText(QString::fromStdString(utf8));
  noticePanel_->setToolTip(QString::fromStdString(utf8));
}

void TfrmKestrix::BuildTray() {
  setWindowIcon(Badge(QColor(0, 160, 0), 0));
  trayMenu_ = new QMenu(this);
  trayMenu_->addAction(Action(Cmd::Open));
  trayRecent_ = trayMenu_->addMenu(U("ﾌｧｲﾙを開き直す(&R)"));
  trayMenu_->addSeparator();
  trayMenu_->addAction(Action(Cmd::Options));
  trayMenu_->addAction(Action(Cmd::TrayLauncher));
  trayMenu_->addAction(Action(Cmd::FromTray));
  trayMenu_->addAction(Action(Cmd::Start));
  // The tray has its own Pause item forwarding to the main one, so its caption can differ;
  // SyncTrayMenu copies the state each time the menu opens.
  trayPause_ = trayMenu_->addAction(U("一時停止(&A)"));
  connect(trayPause_, &QAction::triggered, Action(Cmd::Pause), &QAction::trigger);
  trayMenu_->addAction(Action(Cmd::Stop));
  trayMenu_->addSeparator();
  trayHelp_ = trayMenu_->addAction(U("ﾍﾙﾌﾟ目次(&H)"));
  connect(trayHelp_, &QAction::triggered, this, [this] { OpenHelp(); });
  trayMenu_->addSeparator();
  QAction* close = trayMenu_->addAction(U("閉じる(&X)"));
  connect(close, &QAction::triggered, this, [this] { this->close(); });
  connect(trayMenu_, &QMenu::aboutToShow, this, [this] { SyncTrayMenu(); });

  tray_ = new QSystemTrayIcon(Badge(QColor(0, 160, 0), 0), this);
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger) TrayClicked();
  });
  // A replaceable hook, which is why UpdateCommandStates checks that it is set before calling it.
  trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

void TfrmKestrix::SyncTrayMenu() {
  // Pause shows the main menu's current caption; the launcher settings
  // need the launcher on.
  trayPause_->setEnabled(Action(Cmd::Pause)->isEnabled());
  // The caption is compared with the resume text SetPausedUi sets, so the tray shows resume while
  // paused.
  trayPause_->setText(Action(Cmd::Pause)->text() == U("再開(&P)") ? U("再開(&P)") : U("一時停止(&A)"));
  trayHelp_->setEnabled(Action(Cmd::HelpContents)->isEnabled());
}

void TfrmKestrix::TrayClicked() {
  // One click on the tray icon starts playback if it can, otherwise stops it.
  if (Action(Cmd::Start)->isEnabled())
    Action(Cmd::Start)->trigger();
  else if (Action(Cmd::Stop)->isEnabled())
    Action(Cmd::Stop)->trigger();
}

void TfrmKestrix::GoToTray() {
  // Without a system tray the window would hide with no way back, so nothing happens.
  if (!trayAvailable()) return;
  inTray_ = true;
  Action(Cmd::ToTray)->setChecked(true);
  tray_->setToolTip(FromCp(caption_));
  tray_->show();
  hide();
}

void TfrmKestrix::LeaveTray() {
  inTray_ = false;
  Action(Cmd::ToTray)->setChecked(false);
  show();
  tray_->hide();
}

void TfrmKestrix::ApplyHeaderEffects(const document::ApplyEffects& eff) {
  // In edit mode the window stays visible even if the macro's header asks for the tray.
  if (eff.hideToTray && !editMode_) GoToTray();
}

void TfrmKestrix::ApplyHideMenu() {
  std::error_code ec;
  fs::path file = folders_.programFolder / "Interface.ini";
  if (!fs::is_regular_file(file, ec)) return;
  io::IniFile ini(file);
  // The Item key lists comma-separated captions; an entry matches any caption that contains it, so
  // one entry can hide several items. Empty entries, such as the one after a trailing comma, are
  // skipped.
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

void TfrmKestrix::KeepInsideWorkArea() {
  QScreen* s = screen();
  if (!s) return;
  QRect area = s->availableGeometry();
  QRect g = frameGeometry();
  QPoint to = g.topLeft();
  // For example, with the work area's right edge at 1919 and a 400-pixel window at x = 1700, the
  // right edge 2099 lies outside, so x becomes 1919 - 400 + 1 = 1520.
  if (g.right() > area.right()) to.setX(area.right() - g.width() + 1);
  if (g.bottom() > area.bottom()) to.setY(area.bottom() - g.height() + 1);
  if (to.x() < 0) to.setX(0);
  if (to.y() < 0) to.setY(0);
  if (to != g.topLeft()) move(to);
}

QString TfrmKestrix::PanelText(int index) const {
  if (index == 1) return panel1_->text();
  if (index == 2) return panel2_->text();
  // Any index other than 1 or 2 answers the progress bar's value.
  return QString::number(progress_->value());
}

bool TfrmKestrix::event(QEvent* e) {
  // Hints of whatever is under the mouse go to panel 2.
  if (e->type() == QEvent::StatusTip) {
    panel2_->setText(static_cast<QStatusTipEvent*>(e)->tip());
    // The tip event is consumed so the status bar's own message does not cover the panels.
    return true;
  }
  return QMainWindow::event(e);
}

void TfrmKestrix::OpenHelp() {
  fs::path guide = folders_.docsFolder / "README.md";
  std::error_code ec;
  // A missing guide opens nothing and shows no message.
  if (fs::exists(guide, ec)) QDesktopServices::openUrl(QUrl::fromLocalFile(QPath(guide)));
}

// ---------------------------------------------------------------------------
// Startup

void TfrmKestrix::Startup(const StartupOptions& o) {
  // editMode_ stays set for the rest of startup, so the tray moves below are suppressed, and is
  // reset at the end.
  editMode_ = o.editMode;
  ctx_.forceAutoPlay = o.autoPlay;
  ctx_.forceAutoExit = o.autoExit;
  StartupOptions opts = o;
  std::error_code ec;
  if (o.mode == StartupOptions::Mode::Job) {
    fs::path ini = LongPathForm(o.jobFile);
    // The current folder becomes the job file's folder before the job file is read, and
    // ReadJobFile may change any of the startup options.
    fs::current_path(ini.parent_path(), ec);
    ReadJobFile(ini, opts);
    ctx_.forceAutoPlay = opts.autoPlay;
    ctx_.forceAutoExit = opts.autoExit;
  }

  if (opts.mode == StartupOptions::Mode::None && settings_.loadFileAtStart) {
    fs::path initial(text::ToUtf8(settings_.startFileName));
    // An unset start file name counts as missing, so it is never handed to the file system.
    if (settings_.startFileName.empty() || !fs::is_regular_file(initial, ec)) {
      prompts.warning(Warn(KS("設定した初期ﾌｧｲﾙが存在しません。")));
      SetCaption("Kestrix");
      SetAppTitle("Kestrix");
    } else if (document::ApplyEffects eff; doc_.Load(initial, ctx_, &eff)) {
      AfterFileNamed(initial);
      ShowDocument();
      ApplyHeaderEffects(eff);
    } else {
      prompts.warning(Warn(KS("設定した初期ﾌｧｲﾙが読み込めません。")));
      doc_.New({}, ctx_);
      ShowDocument();
      UpdateTitleFromDoc();
    }
  } else if (opts.mode == StartupOptions::Mode::None) {
    fs::path tmpl = folders_.programFolder / "Template.ksx";
    // With no template file the document is left as it is, without a warning.
    if (fs::exists(tmpl, ec) && !doc_.New(tmpl, ctx_))
      prompts.warning(Warn(KS("ﾃﾝﾌﾟﾚｰﾄﾌｧｲﾙが正常に読み込めませんでした。")));
    ShowDocument();
    UpdateTitleFromDoc();
  } else {
    if (engine_.variables) {
      // Command-line variables are set before the file loads.
      for (const auto& [name, value] : opts.vars) engine_.variables->SetVariable(name, value);
      if (!opts.varsFile.empty())
        engine_.variables->DefineStep("f," + text::ToCp932(LongPathForm(opts.varsFile).string()));
    }
    if (!opts.file.empty() && fs::is_regular_file(opts.file, ec)) {
      // The repeat count replaces the file's count text only when the load succeeded and the count
      // is at least 1.
      if (LoadFile(opts.file) && opts.repeat >= 1) {
        doc_.content.countText = std::to_string(opts.repeat);
        countBox_->setText(FromCp(doc_.content.countText));
      }
    } else {
      UpdateTitleFromDoc();
    }
  }

  if (settings_.alwaysStartInTray && !editMode_) GoToTray();
  // Started from the command line with a start request or by the macro's own
  // start-on-launch; never in edit mode.
  if ((doc_.content.settings.startOnLaunch || opts.startRequested) && !opts.editMode) {
    // The start is delayed by 100 ms and happens only if Start is still enabled then; a save
    // question or a running playback keeps it off.
    QTimer::singleShot(100, this, [this] {
      if (Action(Cmd::Start)->isEnabled()) Action(Cmd::Start)->trigger();
    });
  }
  editMode_ = false;
  // Environment variables are defined last, after any loading above.
  if (engine_.variables && engine_.system) player::DefineEnvironmentVariables(*engine_.variables, *engine_.system);
}

// ---------------------------------------------------------------------------
// Files

bool TfrmKestrix::AskSaveIfModified() {
  if (!doc_.modified) return true;
  // Start stays disabled while the question is open, so a delayed start or a tray click cannot
  // begin playback during it.
  startBlocked_ = true;
  UpdateCommandStates();
  auto answer = prompts.yesNoCancel(KS("ﾌｧｲﾙや設定が更新されています。ｾｰﾌﾞしますか?"));
  startBlocked_ = false;
  bool go = true;
  // Cancel stops the caller; No lets it go on and drop the changes; Yes goes on only if the save
  // succeeds.
  if (answer == Prompts::Answer::Cancel)
    go = false;
  else if (answer == Prompts::Answer::Yes)
    go = SaveMacro();  // a cancelled or failed save keeps the document
  UpdateCommandStates();
  return go;
}

bool TfrmKestrix::LoadMacro(const fs::path& path) {
  if (!AskSaveIfModified()) return false;
  return LoadFile(path);
}

bool TfrmKestrix::LoadFile(const fs::path& path) {
  document::ApplyEffects eff;
  if (!doc_.Load(path, ctx_, &eff)) {
    prompts.warning(text::ToCp932(path.string()) + KS("は正常に読み込めませんでした。") + "\r\n");
    // A failed load replaces the window's document with a new one from the template, and the
    // caller gets false.
    NewWithoutQuestion();
    return false;
  }
  AfterFileNamed(path);
  ShowDocument();
  ApplyHeaderEffects(eff);
  return true;
}

void TfrmKestrix::AfterFileNamed(const fs::path& path) {
  UpdateTitleFromDoc();
  AddRecent(path);
  std::error_code ec;
  // Relative paths now resolve against the file's folder; a failure to change folder is ignored.
  if (path.has_parent_path()) fs::current_path(path.parent_path(), ec);
}

bool TfrmKestrix::WriteTo(const fs::path& path, bool backup) {
  // Start is disabled during the write, the same way as during the save question.
  startBlocked_ = true;
  UpdateCommandStates();
  bool ok = doc_.Save(path, backup);
  startBlocked_ = false;
  UpdateCommandStates();
  // A failed save would otherwise go unnoticed until the changes are lost.
  if (!ok) prompts.warning(text::ToCp932(path.string()) + KS("に保存できませんでした。") + "\r\n");
  return ok;
}

bool TfrmKestrix::SaveMacro() {
  if (doc_.fileName.empty()) return SaveAs();
  // Only a plain save makes a backup; SaveAs always writes with backup off.
  bool ok = WriteTo(doc_.fileName, Action(Cmd::Backup)->isChecked());
  if (ok) UpdateTitleFromDoc();
  return ok;
}

bool TfrmKestrix::SaveAs() {
  // With no file name yet, the dialog proposes an untitled name in the macro folder.
  fs::path proposed = doc_.fileName.empty() ? folders_.macroFolder / text::ToUtf8(KS("無題")) : doc_.fileName;
  fs::path chosen = prompts.saveFileName(proposed);
  if (chosen.empty()) return false;
  if (!WriteTo(chosen, false)) return false;
  AfterFileNamed(chosen);
  return true;
}

void TfrmKestrix::NewWithoutQuestion() {
  fs::path tmpl = folders_.programFolder / "Template.ksx";
  if (!doc_.New(tmpl, ctx_)) prompts.warning(Warn(KS("ﾃﾝﾌﾟﾚｰﾄﾌｧｲﾙが正常に読み込めませんでした。")));
  ShowDocument();
  UpdateTitleFromDoc();
}

void TfrmKestrix::NewMacro() {
  if (!AskSaveIfModified()) return;
  NewWithoutQuestion();
}

void TfrmKestrix::EditTemplate() {
  if (!AskSaveIfModified()) return;
  fs::path tmpl = folders_.programFolder / "Template.ksx";
  std::error_code ec;
  if (fs::exists(tmpl, ec)) {
    if (!doc_.Load(tmpl, ctx_)) {
      prompts.warning(text::ToCp932(tmpl.string()) + KS("は正常に読み込めませんでした。"));
      return;
    }
    AfterFileNamed(tmpl);
    ShowDocument();
    return;
  }
  if (!prompts.yesNo(KS("ﾃﾝﾌﾟﾚｰﾄがありません。今すぐ作成しますか?"))) return;
  // Builds an empty template in place of the current document: new defaults, empty lists and a
  // count of 1, named as the template file.
  document::ResetToNewDefaults(doc_.content.settings);
  for (auto& l : doc_.content.lists) l.clear();
  doc_.content.countText = "1";
  doc_.fileName = tmpl;
  if (WriteTo(tmpl, false)) AfterFileNamed(tmpl);
  // The lists are shown even when the write failed, since the document was already replaced.
  ShowDocument();
}

void TfrmKestrix::AddRecent(const fs::path& path) {
  document::AddToHistory(settings_.history, text::ToCp932(path.string()));
  RebuildRecentMenu();
}

void TfrmKestrix::RebuildRecentMenu() {
  RebuildRecentMenu(fileMenu_, recentActions_, settings_.recentInFileMenu);
  recentSeparator_->setVisible(!recentActions_.empty());
  if (trayRecent_) RebuildRecentMenu(trayRecent_, trayRecentActions_, settings_.recentInTrayMenu);
}

void TfrmKestrix::RebuildRecentMenu(QMenu* menu, std::vector<QAction*>& actions, int count) {
  for (QAction* a : actions) {
    menu->removeAction(a);
    // A recent item rebuilds this menu from its own triggered slot through LoadMacro, so actions
    // are freed with deleteLater instead of during their own signal.
    a->deleteLater();
  }
  actions.clear();
  const auto& history = settings_.history;
  // The smallest of the three limits wins: with count 5 and three files in the history, three
  // items are shown.
  int shown = std::min<int>({count, static_cast<int>(document::kMaxHistory), static_cast<int>(history.size())});
  for (int i = 0; i < shown; ++i) {
    auto* a = menu->addAction(FromCp(document::HistoryCaption(i, shown, history[static_cast<size_t>(i)])));
    fs::path p(text::ToUtf8(history[static_cast<size_t>(i)]));
    connect(a, &QAction::triggered, this, [this, p] { LoadMacro(p); });
    actions.push_back(a);
  }
}

void TfrmKestrix::ApplySettings(const document::ProgramSettings& s) {
  settings_ = s;
  resize(s.width, s.height);
  if (s.hasPosition) {
    move(s.left, s.top);
    // A stored position counts as placed, so the first show does not centre the window.
    placed_ = true;
  }
  Action(Cmd::Backup)->setChecked(s.makeBackup);
  Action(Cmd::Beep)->setChecked(s.beepOnInsert);
  Action(Cmd::Single)->setChecked(s.singleInstance);
  Action(Cmd::ReadFile)->setChecked(s.loadFileAtStart);
  Action(Cmd::DebugMode)->setChecked(s.debugMode);
  Action(Cmd::AutoSave)->setChecked(s.saveBeforePlay);
  Action(Cmd::TuneTray)->setChecked(s.alwaysStartInTray);
  Action(Cmd::LeftHand)->setChecked(s.leftHanded);
  Action(Cmd::AutoPush)->setChecked(s.clickOnPointerDoubleClick);
  // restoreState needs the toolbars, which exist by now, matched by their object names.
  if (!s.toolbarState.empty())
    restoreState(QByteArray(s.toolbarState.data(), static_cast<qsizetype>(s.toolbarState.size())));
  // Menu shortcuts: an empty or unrecognised text means none.
  for (int i = 0; i < document::kShortcutCount; ++i)
    shortcutItems_[static_cast<size_t>(i)]->setShortcut(ShortcutFromText(FromCp(s.shortcuts[static_cast<size_t>(i)])));
  if (!s.macroFolder.empty()) folders_.macroFolder = fs::path(text::ToUtf8(s.macroFolder));
  RebuildRecentMenu();
}

document::ProgramSettings TfrmKestrix::CollectSettings() const {
  document::ProgramSettings s = settings_;
  // normalGeometry keeps the restored size of a maximised or minimised window; when it is invalid
  // the current geometry is used.
  QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  s.hasPosition = true;
  s.left = g.x();
  s.top = g.y();
  s.width = g.width();
  s.height = g.height();
  s.makeBackup = Action(Cmd::Backup)->isChecked();
  s.beepOnInsert = Action(Cmd::Beep)->isChecked();
  s.singleInstance = Action(Cmd::Single)->isChecked();
  s.loadFileAtStart = Action(Cmd::ReadFile)->isChecked();
  s.debugMode = Action(Cmd::DebugMode)->isChecked();
  s.saveBeforePlay = Action(Cmd::AutoSave)->isChecked();
  s.alwaysStartInTray = Action(Cmd::TuneTray)->isChecked();
  s.leftHanded = Action(Cmd::LeftHand)->isChecked();
  s.clickOnPointerDoubleClick = Action(Cmd::AutoPush)->isChecked();
  QByteArray state = saveState();
  s.toolbarState.assign(state.constData(), static_cast<size_t>(state.size()));
  return s;
}

// ---------------------------------------------------------------------------
// Showing the document

void TfrmKestrix::ShowDocument() {
  // The file name shown is remembered so SyncWithDocument can tell when the document was replaced.
  shownFile_ = doc_.fileName;
  for (auto* m : models_) m->Reload();
  countBox_->setText(FromCp(doc_.content.countText));
  commentBox_->clear();
  panel1_->clear();
  UpdateTabCaptions();
  UpdateCommandStates();
}

void TfrmKestrix::SyncWithDocument() {
  bool stale = doc_.fileName != shownFile_;
  // A change that keeps both the file name and every list's length is not detected here.
  for (auto* m : models_) stale = stale || m->OutOfStep();
  if (!stale) return;
  ShowDocument();
  if (!doc_.fileName.empty()) AddRecent(doc_.fileName);
}

void TfrmKestrix::UpdateTitleFromDoc() {
  SetCaption(doc_.Caption());
  SetAppTitle(doc_.Caption());
  SetTrayTip(doc_.Caption());
}

void TfrmKestrix::UpdateTabCaptions() {
  for (int i = 0; i < 3; ++i) {
    QString t = U(kTabCaptions[i]);
    // The marker " *" is added to each tab whose list is not empty; text is only set when it
    // changes.
    if (!doc_.content.lists[i].empty()) t += " *";
    if (tabs_->tabText(i) != t) tabs_->setTabText(i, t);
  }
}

void TfrmKestrix::SetModified() { doc_.modified = true; }

// currentIndex gives -1 when there is no tab, which is clamped to the first list.
ListKind TfrmKestrix::ActiveList() const { return static_cast<ListKind>(std::max(0, tabs_->currentIndex())); }

void TfrmKestrix::SetActiveList(ListKind k) { tabs_->setCurrentIndex(static_cast<int>(k)); }

void TfrmKestrix::SelectRows(const std::vector<int>& rows) { ListView(ActiveList())->SelectRows(rows); }

std::vector<int> TfrmKestrix::SelectedRows() const { return ListView(ActiveList())->SelectedRows(); }

void TfrmKestrix::OnSelectionChanged() {
  ListKind k = ActiveList();
  StepListView* v = ListView(k);
  std::vector<int> rows = v->SelectedRows();
  if (!rows.empty()) {
    QModelIndex cur = v->currentIndex();
    // The current row is shown when it is selected, else the last selected row; both are shown
    // 1-based, so a selected current row 4 gives "list,5". An empty selection leaves the panel as
    // it was.
    int last = cur.isValid() && v->selectionModel()->isSelected(cur) ? cur.row() : rows.back();
    panel1_->setText(QString("%1,%2").arg(document::ListNumber(k)).arg(last + 1));
  }
  int idx = static_cast<int>(k);
  if (rows.size() == 1) {
    // The comment box and tab tip show the comment only for a single selected row, trimmed from
    // its fixed columns.
    std::string comment = text::Trim(text::Cols(doc_.content.lists[idx][rows[0]], document::kColComment, 200));
    commentBox_->setText(FromCp(comment));
    tabs_->setTabToolTip(idx, FromCp(comment));
  } else {
    tabs_->setTabToolTip(idx, QString());
  }
  // Only the Repeat list uses the repeat count, so the box is enabled only on that tab.
  countBox_->setEnabled(k == ListKind::Repeat);
  UpdateCommandStates();
}

void TfrmKestrix::UpdateCommandStates() {
  // SelectedRows reads the views, which do not exist until the tabs are built.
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
  // Disabled views draw their rows in the palette's disabled colour through the delegate.
  for (auto* v : views_) v->setEnabled(idle);
  // Without a tray on the desktop the window has nowhere to go.
  Action(Cmd::ToTray)->setEnabled(trayAvailable && trayAvailable());
  commentBox_->setEnabled(idle);
}

// ---------------------------------------------------------------------------
// Editing

void TfrmKestrix::CheckClipboard() {
  std::string clip;
  // clipWatch_ calls this every second while the window is shown and not playing, so Paste follows
  // what other programs put on the clipboard.
  clipHasSteps_ = clipboard_.GetText(clip) && document::HoldsSteps(clip);
  UpdateTabCaptions();
  UpdateCommandStates();
}

void TfrmKestrix::Snapshot() {
  // A single undo level holding all three lists, replaced before each snapshotted edit.
  undo_ = doc_.content.lists;
  Action(Cmd::Undo)->setEnabled(!playing_);
}

QLineEdit* TfrmKestrix::FocusedTextBox() const {
  QWidget* f = QApplication::focusWidget();
  // Edit shortcuts belong to the window, so when one of the two text boxes has focus the edit
  // commands act on that box instead of the lists.
  if (f == countBox_ || f == commentBox_) return static_cast<QLineEdit*>(f);
  return nullptr;
}

void TfrmKestrix::AfterEdit(const document::EditResult& r) {
  ListKind k = ActiveList();
  models_[static_cast<size_t>(k)]->Reload();
  // r.select may be -1, which leaves nothing selected.
  ListView(k)->SelectOnly(r.select);
  // A position of 0 or less clears the panel instead of showing a line.
  if (r.position > 0)
    panel1_->setText(QString("%1,%2").arg(document::ListNumber(k)).arg(r.position));
  else
    panel1_->clear();
  UpdateTabCaptions();
  UpdateCommandStates();
  SetModified();
}

void TfrmKestrix::DoUndo() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->undo();
    return;
  }
  if (!undo_) return;
  // The snapshot is moved back and cleared, so a second Undo is disabled until the next edit.
  doc_.content.lists = std::move(*undo_);
  undo_.reset();
  for (auto* m : models_) m->Reload();
  panel1_->clear();
  UpdateTabCaptions();
  UpdateCommandStates();
}

void TfrmKestrix::DoCopy() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->copy();
    return;
  }
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  clipboard_.SetText(document::CopyText(doc_.content.List(ActiveList()), rows));
  CheckClipboard();
}

void TfrmKestrix::DoCut() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->cut();
    return;
  }
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // The snapshot comes before both the copy and the delete, so Undo brings the cut rows back.
  Snapshot();
  auto& list = doc_.content.List(ActiveList());
  clipboard_.SetText(document::CopyText(list, rows));
  AfterEdit(document::DeleteRows(list, rows));
  CheckClipboard();
}

void TfrmKestrix::DoDelete() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->del();
    return;
  }
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  Snapshot();
  AfterEdit(document::DeleteRows(doc_.content.List(ActiveList()), rows));
}

void TfrmKestrix::DoPaste() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->paste();
    return;
  }
  std::string clip;
  // The clipboard is checked again here, since the one-second poll may be stale.
  if (!clipboard_.GetText(clip) || !document::HoldsSteps(clip)) return;
  Snapshot();
  AfterEdit(document::PasteSteps(doc_.content.List(ActiveList()), SelectedRows(), clip));
}

void TfrmKestrix::DoSelectAll() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->selectAll();
    return;
  }
  const int n = static_cast<int>(doc_.content.List(ActiveList()).size());
  if (n == 0) return;
  std::vector<int> rows(n);
  for (int i = 0; i < n; ++i) rows[i] = i;
  ListView(ActiveList())->SelectRows(rows);
  OnSelectionChanged();
}

void TfrmKestrix::DoCommentOut() {
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  auto& list = doc_.content.List(ActiveList());
  // The first selected line decides: an active one comments all out.
  bool on = !document::IsCommentedOut(list[rows.front()]);
  // For example, if the first selected line is active, every selected line is commented out,
  // including ones that already were.
  document::CommentOut(list, rows, on);
  models_[static_cast<size_t>(ActiveList())]->Reload();
  ListView(ActiveList())->SelectRows(rows);
  Action(Cmd::CommentOut)->setChecked(on);
  SetModified();
  OnSelectionChanged();
}

void TfrmKestrix::ApplyComment() {
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  Snapshot();
  // The box's text is written as the comment of every selected row.
  document::SetComments(doc_.content.List(ActiveList()), rows, ToCp(commentBox_->text()));
  models_[static_cast<size_t>(ActiveList())]->Reload();
  ListView(ActiveList())->SelectRows(rows);
  SetModified();
  OnSelectionChanged();
}

void TfrmKestrix::DropLine(int from, int target, bool copy) {
  auto& list = doc_.content.List(ActiveList());
  // The origin row is checked against the live list, since the drag began on the view's rows.
  if (from < 0 || from >= static_cast<int>(list.size())) return;
  Snapshot();
  int row = document::DropRow(list, from, target, copy);
  // The row DropRow gives back is selected, and the panel shows it 1-based.
  AfterEdit(document::EditResult{row, row + 1});
}

void TfrmKestrix::InsertCommandStep(const std::string& tag6) {
  if (playing_) return;
  auto& list = doc_.content.List(ActiveList());
  std::vector<int> rows = SelectedRows();
  // With exactly one row selected the step goes below it, so row 3 gives index 4 and the panel
  // shows 5; any other selection appends at the end.
  int row = rows.size() == 1 ? rows[0] + 1 : static_cast<int>(list.size());
  list.insert(list.begin() + row, NewCommandStep(tag6));
  AfterEdit(document::EditResult{row, row + 1});
  if (Action(Cmd::Beep)->isChecked()) QApplication::beep();
}

void TfrmKestrix::ShowContextMenu(const QPoint& pos) {
  // The context menu holds the same actions, so it shows their states.
  bool firstOut = false;
  std::vector<int> rows = SelectedRows();
  if (!rows.empty()) firstOut = document::IsCommentedOut(doc_.content.List(ActiveList())[rows.front()]);
  // The tick follows the first selected row, the same row DoCommentOut uses to decide.
  Action(Cmd::CommentOut)->setChecked(firstOut);
  QMenu menu(this);
  for (Cmd c : {Cmd::Undo, Cmd::Cut, Cmd::Copy, Cmd::Paste, Cmd::EditStep, Cmd::Delete}) menu.addAction(Action(c));
  menu.addSeparator();
  menu.addAction(Action(Cmd::SelectAll));
  menu.addSeparator();
  menu.addAction(Action(Cmd::CommentOut));
  menu.addAction(Action(Cmd::MovePointer));
  menu.addSeparator();
  menu.addAction(Action(Cmd::StepRun));
  menu.addAction(Action(Cmd::PlayFromLine));
  // exec blocks until the menu closes; pos is in viewport coordinates, hence the mapping.
  menu.exec(ListView(ActiveList())->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------
// Playback

void TfrmKestrix::DoStart() {
  // A start request during playback is ignored.
  if (engine_.player && !engine_.player->Playing()) engine_.player->Start();
}

void TfrmKestrix::DoStepRun() {
  std::vector<int> rows = SelectedRows();
  // Step run and play-from-line need exactly one selected row, as UpdateCommandStates also
  // requires.
  if (engine_.player && rows.size() == 1) engine_.player->StepRun(ActiveList(), rows[0]);
}

void TfrmKestrix::DoPlayFromLine() {
  std::vector<int> rows = SelectedRows();
  if (engine_.player && rows.size() == 1) engine_.player->PlayFromLine(ActiveList(), rows[0]);
}

// ---------------------------------------------------------------------------
// player::Host

void TfrmKestrix::UpdateWindowTitle() {
  // The task bar shows the application title while the window is minimised.
  const std::string& t = isMinimized() && !appTitle_.empty() ? appTitle_ : caption_;
  setWindowTitle(FromCp(t));
}

void TfrmKestrix::SetAppTitle(const std::string& text) {
  appTitle_ = text;
  UpdateWindowTitle();
}

void TfrmKestrix::SetCaption(const std::string& text) {
  // The player may have replaced the document before setting the caption, so the window shows it
  // again first.
  SyncWithDocument();
  caption_ = text;
  UpdateWindowTitle();
}

void TfrmKestrix::SetAppIconOn(bool on) {
  setWindowIcon(on ? Badge(QColor(0, 160, 0), 0) : Badge(QColor(128, 128, 128), 0));
}

void TfrmKestrix::SetTrayTip(const std::string& text) {
  trayTip_ = text;
  tray_->setToolTip(FromCp(text));
}

void TfrmKestrix::SetTrayPicture(player::TrayPicture picture) {
  trayPicture_ = picture;
  // Progress1 to Progress3 fill the badge by one to three thirds; any other picture gives an empty
  // badge.
  int thirds = picture == player::TrayPicture::Progress1   ? 1
               : picture == player::TrayPicture::Progress2 ? 2
               : picture == player::TrayPicture::Progress3 ? 3
                                                           : 0;
  tray_->setIcon(Badge(QColor(0, 160, 0), thirds));
}

void TfrmKestrix::SetProgress(int position, int maximum) {
  // A maximum of 0 or less becomes 1 so the range stays valid, and the position is clamped into
  // it: (150, 100) shows 100, and (5, 0) shows 1 of 1.
  progress_->setRange(0, std::max(1, maximum));
  progress_->setValue(std::clamp(position, 0, std::max(1, maximum)));
}

void TfrmKestrix::SetStatusPanel(int index, const std::string& text) {
  if (index == 1) panel1_->setText(FromCp(text));
  if (index == 2) panel2_->setText(FromCp(text));
}

void TfrmKestrix::MinimizeMain() { showMinimized(); }

void TfrmKestrix::RestoreMain() {
  if (isMinimized()) showNormal();
}

void TfrmKestrix::SetPlayingState(bool playing) {
  SyncWithDocument();
  playing_ = playing;
  // The count box is refreshed at each change of playing state, since the count text can change
  // during playback.
  countBox_->setText(FromCp(doc_.content.countText));
  // Clipboard polling stops during playback and resumes only while the window is visible.
  if (playing)
    clipWatch_->stop();
  else if (isVisible())
    clipWatch_->start();
  UpdateCommandStates();
}

void TfrmKestrix::SetPausedUi(bool paused) {
  Action(Cmd::Pause)->setText(paused ? U("再開(&P)") : U("ﾎﾟｰｽﾞ(&P)"));
  Action(Cmd::Pause)->setToolTip(paused ? U("再開") : U("ﾎﾟｰｽﾞ"));
  // Paused gives a status hint; running sets an empty one.
  Action(Cmd::Pause)->setStatusTip(paused ? U("実行を再開") : QString());
}

void TfrmKestrix::SelectLine(ListKind list, int index) {
  SyncWithDocument();
  SetActiveList(list);
  // The list is switched to before selecting so the line shown is in the visible tab.
  ListView(list)->SelectOnly(index);
}

bool TfrmKestrix::AskSaveBeforeLink() {
  // Yes or no only: there is no cancel here.
  return prompts.yesNo(KS("ﾌｧｲﾙや設定が更新されています。ｾｰﾌﾞしますか?"));
}

bool TfrmKestrix::AskCount(std::string& countText) { return prompts.askCount(countText); }

void TfrmKestrix::ShowWarning(const std::string& text) { prompts.warning(text); }

void TfrmKestrix::CloseProgram() {
  // The close is queued, so it runs after the caller has returned to the event loop, not inside
  // the player's call.
  QTimer::singleShot(0, this, [this] { close(); });
}

// ---------------------------------------------------------------------------
// Window events

void TfrmKestrix::BringToFront() {
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void TfrmKestrix::closeEvent(QCloseEvent* e) {
  bool go = AskSaveIfModified();
  // The settings are written even when the close was refused.
  if (onSaveSettings) onSaveSettings(CollectSettings());
  if (!go) {
    e->ignore();
    return;
  }
  // Playback is stopped before the window closes.
  if (engine_.player && engine_.player->Playing()) engine_.player->Stop();
  clipWatch_->stop();
  e->accept();
}

void TfrmKestrix::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Minimising and restoring switch the title between the application title and the caption.
  if (e->type() == QEvent::WindowStateChange) UpdateWindowTitle();
}

void TfrmKestrix::showEvent(QShowEvent* e) {
  if (!placed_) {
    // First showing: centred on the work area.
    placed_ = true;
    // The first show centres the window on the work area unless ApplySettings placed it.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  QMainWindow::showEvent(e);
  KeepInsideWorkArea();
  // Showing restarts clipboard polling unless playing and checks once at once, so Paste is right
  // without waiting a second.
  if (!playing_) clipWatch_->start();
  CheckClipboard();
}

void TfrmKestrix::hideEvent(QHideEvent* e) {
  QMainWindow::hideEvent(e);
  // Polling stops whenever the window hides, going to the tray included.
  clipWatch_->stop();
}

}  // namespace kx::shell
