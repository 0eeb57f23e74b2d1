// The main window's commands: the action table, the menus and toolbars built from it and from the
// command table, the menu hiding of "Interface.ini", and the rules that enable each command.
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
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
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

#include "document/commands.h"
#include "io/ini_file.h"
#include "player/player.h"
#include "player/variables.h"
#include "shell/cpu_monitor_window.h"
#include "shell/main_window.h"
#include "shell/main_window_parts.h"
#include "shell/step_list_view.h"
#include "text/cp932.h"

namespace kx::shell {
namespace fs = std::filesystem;
using document::ListKind;

namespace {

// Only Undo, Cut, Copy, Paste and Delete act on the count and comment boxes;
// Ctrl+A stays the window's "select all lines", so the boxes give it up.
class SelectAllGoesToTheWindow : public QObject {
 public:
  using QObject::QObject;
  // Runs before either box handles the key. For Ctrl+A it ignores the ShortcutOverride and returns
  // true, so the box does not claim the key and the window's Select All shortcut fires instead.
  // Every other event returns false and reaches the box unchanged.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->matches(QKeySequence::SelectAll)) {
      e->ignore();
      return true;
    }
    return false;
  }
};

}  // namespace

// Looks up the command bound to the shortcut index and returns its tag. An index with no command
// gives an empty string.
std::string MainWindow::SpecialItemTag(int shortcutIndex) {
  const document::CommandInfo* c = document::CommandOfShortcut(shortcutIndex);
  return c ? c->tag : std::string();
}

namespace {

using Cmd = MainWindow::Cmd;

// When a command of the table is enabled.
enum class Enable {
  // UpdateCommandStates never touches these rows, so they keep the enabled state they were built
  // with.
  Always,
  Idle,               // playback is not running
  IdleWithSelection,  // ... and at least one line is selected
  IdleOneLine,        // ... and exactly one line is selected, with a player
  Playing,            // playback is running
  Custom,             // decided in UpdateCommandStates
  // BuildActions disables these once and gives them a tip. UpdateCommandStates skips them, so they
  // stay disabled.
  NotBuilt,           // the feature is not part of the program yet
};

// One row of the command table. BuildActions, ApplyActionSettings, CollectActionSettings,
// ApplyPlayerOptions and UpdateCommandStates all walk the rows in order and find each row's action
// by its cmd.
struct ActionSpec {
  Cmd cmd;
  const char* caption;
  const char* shortcut;  // portable shortcut text, or ""
  int icon;              // a QStyle::StandardPixmap, or -1
  // Checkable rows keep a check mark, which is what setting and option read and write.
  bool checkable;
  void (MainWindow::*slot)();  // null: handled in BuildActions
  Enable enable;
  // The program setting the check mark shows (read when the settings are
  // applied, written back when they are collected).
  bool document::ProgramSettings::*setting;
  // The player option the check mark sets.
  bool player::PlayerOptions::*option;
};

// An icon value of -1 makes BuildActions skip setIcon for that row.
constexpr int kNoIcon = -1;
using S = document::ProgramSettings;
using O = player::PlayerOptions;
using W = MainWindow;

}  // namespace

// Every command of the menus and toolbars, in the order of the Cmd list.
// (A friend of the window: its slots are the window's own.)
struct ActionTable {
  // Row i must describe command i. The static_assert below checks the count and BuildActions
  // checks the order.
  static const ActionSpec kRows[];
};

// Rows with no slot and a setting (e.g. DebugMode) are plain check marks. Their state is saved
// through the setting and, when an option is given, passed to the player as it toggles.
const ActionSpec ActionTable::kRows[] = {
    {Cmd::New, "新規作成(&N)", "Ctrl+N", QStyle::SP_FileIcon, false, &W::NewMacro, Enable::Idle, nullptr, nullptr},
    {Cmd::Open, "ﾌｧｲﾙを開く(&F)...", "Ctrl+O", QStyle::SP_DialogOpenButton, false, &W::DoOpen, Enable::Idle, nullptr,
     nullptr},
    {Cmd::Save, "上書き保存(&S)", "Ctrl+S", QStyle::SP_DialogSaveButton, false, &W::DoSave, Enable::Idle, nullptr,
     nullptr},
    {Cmd::SaveAs, "名前を付けて保存(&A)...", "", kNoIcon, false, &W::DoSaveAs, Enable::Idle, nullptr, nullptr},
    {Cmd::EditTemplate, "ﾃﾝﾌﾟﾚｰﾄの編集(&T)", "", kNoIcon, false, &W::EditTemplate, Enable::Idle, nullptr, nullptr},
    {Cmd::NewWindow, "新しいｳｨﾝﾄﾞｳ(&W)", "", kNoIcon, false, &W::DoNewWindow, Enable::Always, nullptr, nullptr},
    {Cmd::Exit, "終了(&X)", "", kNoIcon, false, &W::DoExit, Enable::Always, nullptr, nullptr},
    {Cmd::Undo, "元に戻す(&U)", "Ctrl+Z", QStyle::SP_ArrowBack, false, &W::DoUndo, Enable::Custom, nullptr, nullptr},
    {Cmd::Cut, "切り取り(&T)", "Ctrl+X", kNoIcon, false, &W::DoCut, Enable::IdleWithSelection, nullptr, nullptr},
    {Cmd::Copy, "ｺﾋﾟｰ(&C)", "Ctrl+C", kNoIcon, false, &W::DoCopy, Enable::IdleWithSelection, nullptr, nullptr},
    {Cmd::Paste, "貼り付け(&P)", "Ctrl+V", kNoIcon, false, &W::DoPaste, Enable::Custom, nullptr, nullptr},
    {Cmd::EditStep, "項目の編集(&I)...", "Ctrl+E", kNoIcon, false, &W::EditStep, Enable::IdleOneLine, nullptr, nullptr},
    {Cmd::Delete, "削除(&D)", "Del", QStyle::SP_TrashIcon, false, &W::DoDelete, Enable::IdleWithSelection, nullptr,
     nullptr},
    {Cmd::SelectAll, "すべて選択(&A)", "Ctrl+A", kNoIcon, false, &W::DoSelectAll, Enable::Custom, nullptr, nullptr},
    {Cmd::CommentOut, "選択行をｺﾒﾝﾄｱｳﾄ(&N)", "", kNoIcon, true, &W::DoCommentOut, Enable::IdleWithSelection, nullptr,
     nullptr},
    {Cmd::MovePointer, "選択行の座標に子機を移動(&K)", "", kNoIcon, false, &W::MovePointerToSelection, Enable::Custom,
     nullptr, nullptr},
    {Cmd::ConvertCoords, "選択行の座標を変換(&Y)", "", kNoIcon, false, &W::ConvertSelectedCoordinates, Enable::Custom,
     nullptr, nullptr},
    {Cmd::RecordAuto, kRecordItems[0], "", kNoIcon, false, &W::DoRecordAuto, Enable::Custom, nullptr, nullptr},
    {Cmd::RecordManualMouse, kRecordItems[1], "", kNoIcon, false, &W::DoRecordManualMouse, Enable::Custom, nullptr,
     nullptr},
    {Cmd::RecordManualKey, kRecordItems[2], "", kNoIcon, false, &W::DoRecordManualKey, Enable::Idle, nullptr, nullptr},
    {Cmd::Start, "再生(&P)", "", QStyle::SP_MediaPlay, false, &W::DoStart, Enable::Custom, nullptr, nullptr},
    {Cmd::Pause, "ﾎﾟｰｽﾞ(&P)", "", QStyle::SP_MediaPause, false, &W::DoPause, Enable::Playing, nullptr, nullptr},
    {Cmd::Stop, "停止(&S)", "", QStyle::SP_MediaStop, false, &W::DoStop, Enable::Playing, nullptr, nullptr},
    {Cmd::StepRun, "ｽﾃｯﾌﾟ再生(&R)", "F8", kNoIcon, false, &W::DoStepRun, Enable::IdleOneLine, nullptr, nullptr},
    {Cmd::PlayFromLine, "この行から再生(&L)", "Shift+F8", kNoIcon, false, &W::DoPlayFromLine, Enable::IdleOneLine,
     nullptr, nullptr},
    {Cmd::DebugMode, "ﾃﾞﾊﾞｯｸﾞﾓｰﾄﾞで再生(&D)", "", kNoIcon, true, nullptr, Enable::Idle, &S::debugMode, &O::debugMode},
    {Cmd::ToTray, "ﾀｽｸﾄﾚｲに入れる(&I)", "", kNoIcon, true, &W::DoToTray, Enable::Custom, nullptr, nullptr},
    {Cmd::FromTray, "ﾀｽｸﾄﾚｲから出す(&I)", "", kNoIcon, false, &W::LeaveTray, Enable::Always, nullptr, nullptr},
    {Cmd::CurrentFolder, "ｶﾚﾝﾄ", "", kNoIcon, false, &W::DoCurrentFolder, Enable::Always, nullptr, nullptr},
    {Cmd::Options, "ｵﾌﾟｼｮﾝ設定(&O)...", "", kNoIcon, false, &W::DoOptions, Enable::Always, nullptr, nullptr},
    {Cmd::ShortcutKeys, "ｼｮｰﾄｶｯﾄｷｰの設定(&K)...", "", kNoIcon, false, &W::DoShortcutKeys, Enable::Always, nullptr,
     nullptr},
    {Cmd::CreateShortcut, "ｼｮｰﾄｶｯﾄの作成(&S)...", "", kNoIcon, false, &W::DoCreateShortcut, Enable::Idle, nullptr,
     nullptr},
    {Cmd::TrayLauncher, "ﾄﾚｲﾗﾝﾁｬｰ設定(&T)...", "", kNoIcon, false, &W::DoTrayLauncherSettings, Enable::Custom, nullptr,
     nullptr},
    {Cmd::CpuMonitor, "CPUﾓﾆﾀｰを表示(&C)...", "", QStyle::SP_ComputerIcon, false, nullptr, Enable::Custom, nullptr,
     nullptr},
    {Cmd::Backup, "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙを作成する(&B)", "", kNoIcon, true, nullptr, Enable::Always, &S::makeBackup, &O::backup},
    {Cmd::Beep, "項目追加時に音を鳴らす(&W)", "", kNoIcon, true, nullptr, Enable::Always, &S::beepOnInsert, nullptr},
    {Cmd::Single, "複数起動を許可しない(&P)", "", kNoIcon, true, nullptr, Enable::Always, &S::singleInstance, nullptr},
    {Cmd::ReadFile, "起動時にﾌｧｲﾙを読み込む(&F)", "", kNoIcon, true, nullptr, Enable::Always, &S::loadFileAtStart,
     nullptr},
    {Cmd::AutoSave, "更新された内容を再生前に保存する(&S)", "", kNoIcon, true, nullptr, Enable::Always,
     &S::saveBeforePlay, &O::autoSave},
    {Cmd::TuneTray, "常にﾄﾚｲｱｲｺﾝで起動する(&T)", "", kNoIcon, true, nullptr, Enable::Always, &S::alwaysStartInTray,
     nullptr},
    {Cmd::LeftHand, "左利き用の設定にする(&F)", "", kNoIcon, true, nullptr, Enable::Always, &S::leftHanded,
     &O::leftHanded},
    {Cmd::AutoPush, "子機Ｗｸﾘｯｸで実際にｸﾘｯｸ(&C)", "", kNoIcon, true, nullptr, Enable::Always,
     &S::clickOnPointerDoubleClick, nullptr},
    {Cmd::HelpContents, "ﾍﾙﾌﾟ目次(&H)", "F1", kNoIcon, false, &W::OpenHelp, Enable::Always, nullptr, nullptr},
    {Cmd::About, "ﾊﾞｰｼﾞｮﾝ情報(&A)...", "", kNoIcon, false, &W::DoAbout, Enable::Always, nullptr, nullptr},
};
// Adding a Cmd without adding a row fails to compile here. Rows in the wrong order still compile
// and are caught when BuildActions runs.
static_assert(std::size(ActionTable::kRows) == static_cast<size_t>(Cmd::Count_), "one row per command");

namespace {
const auto& kActions = ActionTable::kRows;
// Tip and status text for NotBuilt commands.
const char kNotBuiltTip[] = "not built yet";
}  // namespace

// Creates one QAction per row and stores it in actions_ at the row's Cmd index. The menus and
// toolbars add these same objects, so a state change made here or in UpdateCommandStates shows
// everywhere they appear.
void MainWindow::BuildActions() {
  for (size_t i = 0; i < std::size(kActions); ++i) {
    const ActionSpec& spec = kActions[i];
    // Swapping two rows keeps the count right, but a row whose cmd differs from its index stops
    // startup here.
    if (static_cast<size_t>(spec.cmd) != i) throw std::logic_error("the action table is out of order");
    auto* a = new QAction(U(spec.caption), this);
    // An empty shortcut string starts with its terminator and is skipped. PortableText reads
    // "Ctrl+N" the same way on every platform.
    if (*spec.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(spec.shortcut), QKeySequence::PortableText));
    if (spec.icon != kNoIcon) a->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(spec.icon)));
    a->setCheckable(spec.checkable);
    // The member-function pointer is captured by value and called on this window each time the
    // action is triggered.
    if (spec.slot) connect(a, &QAction::triggered, this, [this, slot = spec.slot] { (this->*slot)(); });
    // A toggle reaches the player only if one exists. Otherwise ApplyPlayerOptions copies the
    // check marks over once a player is there.
    if (spec.option) {
      connect(a, &QAction::toggled, this, [this, option = spec.option](bool on) {
        if (engine_.player) engine_.player->Options().*option = on;
      });
    }
    if (spec.enable == Enable::NotBuilt) {
      a->setEnabled(false);
      a->setToolTip(U(kNotBuiltTip));
      a->setStatusTip(U(kNotBuiltTip));
    }
    // The rows were checked to be in Cmd order, so i is also the Cmd index.
    actions_[i] = a;
  }
}

// Copies each stored setting onto its check mark. setChecked emits toggled when the state changes,
// so rows that also have an option update a running player as well.
void MainWindow::ApplyActionSettings(const document::ProgramSettings& s) {
  for (const ActionSpec& spec : kActions)
    if (spec.setting) Action(spec.cmd)->setChecked(s.*spec.setting);
}

// The reverse of ApplyActionSettings: each check mark is written back into its setting.
void MainWindow::CollectActionSettings(document::ProgramSettings& s) const {
  for (const ActionSpec& spec : kActions)
    if (spec.setting) s.*spec.setting = Action(spec.cmd)->isChecked();
}

// Pushes every option row's check mark into the player in one pass. Nothing happens while there is
// no player.
void MainWindow::ApplyPlayerOptions() {
  if (!engine_.player) return;
  for (const ActionSpec& spec : kActions)
    if (spec.option) engine_.player->Options().*spec.option = Action(spec.cmd)->isChecked();
}

void MainWindow::DoOpen() {
  // An empty path means the dialog was cancelled.
  fs::path p = prompts.openFileName(folders_.macroFolder);
  if (!p.empty()) LoadMacro(p);
}

void MainWindow::DoSave() {
  SaveMacro();
}
void MainWindow::DoSaveAs() {
  SaveAs();
}
void MainWindow::DoNewWindow() {
  // In the program's folder, not in the current one (playback moves that to
  // the macro's folder).
  QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, QCoreApplication::applicationDirPath());
}
void MainWindow::DoExit() {
  close();
}

void MainWindow::DoPause() {
  if (engine_.player) engine_.player->PauseToggle(true);
}

void MainWindow::DoStop() {
  if (engine_.player) engine_.player->Stop();
}

void MainWindow::DoCurrentFolder() {
  // If the current folder cannot be read, current_path returns an empty path and the message shows
  // only the line break.
  std::error_code ec;
  prompts.info(text::ToCp932(fs::current_path(ec).string()) + "\r\n");
}

// The action is checkable, so clicking it while already in the tray would clear the mark. The mark
// is set back instead of leaving the tray.
void MainWindow::DoToTray() {
  if (inTray_)
    Action(Cmd::ToTray)->setChecked(true);
  else
    GoToTray();
}

void MainWindow::DoAbout() {
  QMessageBox::about(this, U("ﾊﾞｰｼﾞｮﾝ情報"), U("Kestrix 0.1.0"));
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
  // Starts hidden; the separator is kept in recentSeparator_ so it can be shown later.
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
  // The first three shortcut slots are the record actions. From kFirstInsertItem on, each slot
  // holds the insert item for that shortcut index.
  shortcutItems_[0] = Action(Cmd::RecordAuto);
  shortcutItems_[1] = Action(Cmd::RecordManualMouse);
  shortcutItems_[2] = Action(Cmd::RecordManualKey);
  // In shortcut-table order; a submenu stands where its first item would.
  std::map<document::MenuGroup, QMenu*>& submenus = submenus_;
  // Every index in this range must have a command, since the lookup's result is dereferenced
  // unchecked.
  for (int i = kFirstInsertItem; i < document::kShortcutCount; ++i) {
    const document::CommandInfo& c = *document::CommandOfShortcut(i);
    QMenu* target = special;
    // A grouped command's submenu is created at its group's first item and reused for the rest. It
    // therefore appears in the special menu where that first item would be.
    if (const char* sub = SubmenuCaption(c.group)) {
      QMenu*& m = submenus[c.group];
      if (!m) m = special->addMenu(U(sub));
      target = m;
    }
    // Table captions go through U, but command captions are read as UTF-8.
    QAction* a = target->addAction(QString::fromUtf8(c.caption.data(), static_cast<int>(c.caption.size())));
    // The tag is copied into the lambda so it does not depend on the command record after this
    // loop.
    const std::string tag = c.tag;
    connect(a, &QAction::triggered, this, [this, tag] { InsertCommandStep(tag); });
    // Hidden items are still created and stored, so the slot indices stay aligned and
    // UpdateCommandStates can still reach them.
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
  Action(Cmd::ShortcutKeys)->setVisible(false);  // kept, but not offered
  tools->addSeparator();
  for (Cmd c :
       {Cmd::Backup, Cmd::Beep, Cmd::Single, Cmd::ReadFile, Cmd::AutoSave, Cmd::TuneTray, Cmd::LeftHand, Cmd::AutoPush})
    tools->addAction(Action(c));
  tools->addSeparator();
  tools->addAction(Action(Cmd::ToTray));
  tools->addAction(Action(Cmd::CurrentFolder));

  QMenu* help = menuBar()->addMenu(U("ﾍﾙﾌﾟ(&H)"));
  help->addAction(Action(Cmd::HelpContents));
  help->addAction(Action(Cmd::About));
}

void MainWindow::BuildToolbars() {
  // Each toolbar is named tb0 to tb3. QMainWindow's saveState and restoreState need object names
  // to tell the toolbars apart.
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
  // The CPU monitor's button (btnCPU).
  standard->addSeparator();
  standard->addAction(Action(Cmd::CpuMonitor));
  Action(Cmd::CpuMonitor)->setToolTip(U("CPUﾓﾆﾀｰを表示"));
  // Set after add() chose text beside icon, so only this toolbar shows icons alone.
  standard->setToolButtonStyle(Qt::ToolButtonIconOnly);
  QToolBar* macro = add(1, "ﾏｸﾛ");
  for (Cmd c : {Cmd::Start, Cmd::Pause, Cmd::Stop}) macro->addAction(Action(c));
  // The count and comment toolbars start a second row under the standard and macro bars.
  addToolBarBreak();
  QToolBar* count = add(2, "回数");
  count->addWidget(new QLabel(U("回数"), count));
  countBox_ = new QLineEdit(count);
  countBox_->setMaximumWidth(70);
  // Digits and "." only.
  countBox_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), countBox_));
  count->addWidget(countBox_);
  // textEdited fires only for the user's typing, not for setText. Filling the box from a loaded
  // macro therefore does not mark the document modified.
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
  // One filter object, owned by the window, serves both boxes.
  auto* selectAll = new SelectAllGoesToTheWindow(this);
  countBox_->installEventFilter(selectAll);
  commentBox_->installEventFilter(selectAll);

  // The View menu's toolbar checks.
  QMenu* view = new QMenu(U("表示(&V)"), this);
  for (QToolBar* tb : toolbars_) view->addAction(tb->toggleViewAction());
  // Inserts the menu before the third top-level entry, placing View between the edit and record
  // menus. BuildMenus must already have run, or at(2) has no entry to return.
  menuBar()->insertMenu(menuBar()->actions().at(2), view);
}

// Reads the comma-separated Item value of section Hide_Menu, and hides special-menu entries whose
// text contains any listed entry. If the file is missing, nothing is hidden.
void MainWindow::ApplyHideMenu() {
  std::error_code ec;
  fs::path file = folders_.programFolder / "Interface.ini";
  if (!fs::is_regular_file(file, ec)) return;
  io::IniFile ini(file);
  for (const std::string& entry : text::Split(ini.ReadString("Hide_Menu", "Item", ""), ',')) {
    // An empty entry would match every text, because contains("") is true, and would hide the
    // whole menu.
    if (entry.empty()) continue;
    QString needle = FromCp(entry);
    for (QAction* top : specialMenu_->actions()) {
      // A match on a top-level entry hides it, and if it is a submenu, everything in it. Only
      // unmatched submenus are searched item by item.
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
  // Returns until the tabs exist, because the selection and lists read below need them.
  if (!tabs_) return;
  const bool idle = !playing_;
  const int n = static_cast<int>(SelectedRows().size());
  const bool hasPlayer = engine_.player != nullptr;
  for (const ActionSpec& spec : kActions) {
    QAction* a = Action(spec.cmd);
    // First each row gets its generic rule. Always, Custom and NotBuilt rows are left alone.
    switch (spec.enable) {
      case Enable::Always:
        break;
      case Enable::Idle:
        a->setEnabled(idle);
        break;
      case Enable::IdleWithSelection:
        a->setEnabled(idle && n > 0);
        break;
      case Enable::IdleOneLine:
        a->setEnabled(idle && hasPlayer && n == 1);
        break;
      case Enable::Playing:
        a->setEnabled(playing_);
        break;
      case Enable::Custom:
      case Enable::NotBuilt:
        break;
    }
  }
  // These run after the loop, so their result replaces the generic one. For example, EditStep's
  // IdleOneLine rule would require a player, but this later line does not.
  Action(Cmd::Undo)->setEnabled(idle && undo_.has_value());
  Action(Cmd::Paste)->setEnabled(idle && clipHasSteps_);
  Action(Cmd::SelectAll)->setEnabled(idle && !doc_.content.List(ActiveList()).empty());
  Action(Cmd::Start)->setEnabled(idle && hasPlayer && !startBlocked_);
  // The launcher's settings need the launcher (as it was at the start).
  Action(Cmd::TrayLauncher)->setEnabled(launcherOn_);
  // The CPU monitor opens while playback is stopped and it is hidden.
  Action(Cmd::CpuMonitor)->setEnabled(idle && cpuWindow_ && !cpuWindow_->isVisible());
  // Editing needs no player; it waits while another editor or a save is open.
  Action(Cmd::EditStep)->setEnabled(idle && n == 1 && !startBlocked_);
  // Without a tray on the desktop the window has nowhere to go.
  Action(Cmd::ToTray)->setEnabled(trayAvailable && trayAvailable());
  // An insert item of a command this program cannot play here is disabled,
  // with the reason as its tip.
  for (int i = kFirstInsertItem; i < document::kShortcutCount; ++i) {
    QAction* item = shortcutItems_[static_cast<size_t>(i)];
    const document::CommandInfo& c = *document::CommandOfShortcut(i);
    // Without a player the reason is empty, so every insert item is enabled while idle. An empty
    // reason means the command can be played.
    const std::string reason = hasPlayer ? engine_.player->UnavailableReason(c.id) : std::string();
    item->setEnabled(idle && reason.empty());
    const QString tip = QString::fromStdString(reason);
    // The tip is rewritten only when it changes, since this runs on every state update.
    if (item->toolTip() != tip) {
      item->setToolTip(tip);
      item->setStatusTip(tip);
    }
  }
  UpdateRecordStates(idle, n);
  UpdateFileEntryStates();
  // The views and the comment box are locked for the whole time playback runs.
  for (auto* v : views_) v->setEnabled(idle);
  commentBox_->setEnabled(idle);
}

}  // namespace kx::shell
