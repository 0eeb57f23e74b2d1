// The main window's files: what start-up loads, open, save, save as, new and the template, the save
// question, the recent files, and the program settings applied to the window and collected from it.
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
#include <algorithm>
#include <map>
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

void MainWindow::ApplyHeaderEffects(const document::ApplyEffects& eff) {
  if (eff.hideToTray && !editMode_) GoToTray();
}

void MainWindow::Startup(const StartupOptions& o) {
  editMode_ = o.editMode;
  ctx_.forceAutoPlay = o.autoPlay;
  ctx_.forceAutoExit = o.autoExit;
  StartupOptions opts = o;
  std::error_code ec;
  if (o.mode == StartupOptions::Mode::Job) {
    fs::path ini = LongPathForm(o.jobFile);
    fs::current_path(ini.parent_path(), ec);
    ReadJobFile(ini, opts);
    ctx_.forceAutoPlay = opts.autoPlay;
    ctx_.forceAutoExit = opts.autoExit;
  }

  // Variables given as "$name$ value" pairs are defined whatever else the
  // command line holds (also when it holds nothing else).
  if (engine_.variables)
    for (const auto& [name, value] : opts.vars) engine_.variables->SetVariable(name, value);

  if (opts.mode == StartupOptions::Mode::None && settings_.loadFileAtStart) {
    fs::path initial(text::ToUtf8(settings_.startFileName));
    if (settings_.startFileName.empty() || !fs::is_regular_file(initial, ec)) {
      prompts.warning(Warn(KS("設定した初期ﾌｧｲﾙが存在しません。")));
      SetCaption("Kestrix");
      SetAppTitle("Kestrix");
    } else if (document::ApplyEffects eff; doc_.Load(initial, ctx_, &eff)) {
      DocumentReplaced();
      AfterFileNamed(initial);
      ShowDocument();
      ApplyHeaderEffects(eff);
    } else {
      prompts.warning(Warn(KS("設定した初期ﾌｧｲﾙが読み込めません。")));
      doc_.New({}, ctx_);
      DocumentReplaced();
      ShowDocument();
      UpdateTitleFromDoc();
    }
  } else if (opts.mode == StartupOptions::Mode::None) {
    fs::path tmpl = folders_.programFolder / "Template.ksx";
    document::ApplyEffects eff;
    if (fs::exists(tmpl, ec) && !doc_.New(tmpl, ctx_, &eff))
      prompts.warning(Warn(KS("ﾃﾝﾌﾟﾚｰﾄﾌｧｲﾙが正常に読み込めませんでした。")));
    DocumentReplaced();
    ShowDocument();
    UpdateTitleFromDoc();
    ApplyHeaderEffects(eff);
  } else {
    if (engine_.variables && !opts.varsFile.empty())
      engine_.variables->DefineFromFile(text::ToCp932(LongPathForm(opts.varsFile).string()));
    if (!opts.file.empty() && fs::is_regular_file(opts.file, ec)) {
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
    QTimer::singleShot(100, this, [this] {
      if (Action(Cmd::Start)->isEnabled()) Action(Cmd::Start)->trigger();
    });
  }
  editMode_ = false;
  if (engine_.variables && engine_.system) player::DefineEnvironmentVariables(*engine_.variables, *engine_.system);
}

bool MainWindow::AskSaveIfModified() {
  if (!doc_.modified) return true;
  startBlocked_ = true;
  UpdateCommandStates();
  auto answer = prompts.yesNoCancel(KS("ﾌｧｲﾙや設定が更新されています。ｾｰﾌﾞしますか?"));
  startBlocked_ = false;
  bool go = true;
  if (answer == Prompts::Answer::Cancel)
    go = false;
  else if (answer == Prompts::Answer::Yes)
    go = SaveMacro();  // a cancelled or failed save keeps the document
  UpdateCommandStates();
  return go;
}

bool MainWindow::CanReplaceDocument() const {
  return !playing_ && !RecorderOpen();
}

void MainWindow::DocumentReplaced() {
  undo_.reset();
  ++docGeneration_;
  Action(Cmd::Undo)->setEnabled(false);
}

void MainWindow::UpdateFileEntryStates() {
  const bool on = CanReplaceDocument();
  for (auto* list : {&recentActions_, &trayRecentActions_, &launcherActions_})
    for (QAction* a : *list) a->setEnabled(on);
}

bool MainWindow::LoadMacro(const fs::path& path) {
  // A recent file or a launcher item may still arrive while a macro plays
  // (a hotkey, a queued click): the player's document stays.
  if (!CanReplaceDocument()) return false;
  if (!AskSaveIfModified()) return false;
  return LoadFile(path);
}

bool MainWindow::LoadFile(const fs::path& path) {
  document::ApplyEffects eff;
  if (!doc_.Load(path, ctx_, &eff)) {
    prompts.warning(text::ToCp932(path.string()) + KS("は正常に読み込めませんでした。") + "\r\n");
    NewWithoutQuestion();
    return false;
  }
  DocumentReplaced();
  AfterFileNamed(path);
  ShowDocument();
  ApplyHeaderEffects(eff);
  return true;
}

void MainWindow::AfterFileNamed(const fs::path& path) {
  UpdateTitleFromDoc();
  AddRecent(path);
  std::error_code ec;
  if (path.has_parent_path()) fs::current_path(path.parent_path(), ec);
}

bool MainWindow::WriteTo(const fs::path& path, bool backup) {
  startBlocked_ = true;
  UpdateCommandStates();
  bool ok = doc_.Save(path, backup);
  // The lines shown are the document's own under its new name: not a
  // document the player put in their place.
  if (ok) shownFile_ = doc_.fileName;
  startBlocked_ = false;
  UpdateCommandStates();
  // A failed save would otherwise go unnoticed until the changes are lost.
  if (!ok) prompts.warning(text::ToCp932(path.string()) + KS("に保存できませんでした。") + "\r\n");
  return ok;
}

bool MainWindow::SaveMacro() {
  if (doc_.fileName.empty()) return SaveAs();
  bool ok = WriteTo(doc_.fileName, Action(Cmd::Backup)->isChecked());
  if (ok) UpdateTitleFromDoc();
  return ok;
}

bool MainWindow::SaveAs() {
  fs::path proposed = doc_.fileName.empty() ? folders_.macroFolder / text::ToUtf8(KS("無題")) : doc_.fileName;
  fs::path chosen = prompts.saveFileName(proposed);
  if (chosen.empty()) return false;
  if (!WriteTo(chosen, false)) return false;
  AfterFileNamed(chosen);
  return true;
}

void MainWindow::NewWithoutQuestion() {
  fs::path tmpl = folders_.programFolder / "Template.ksx";
  document::ApplyEffects eff;
  if (!doc_.New(tmpl, ctx_, &eff)) prompts.warning(Warn(KS("ﾃﾝﾌﾟﾚｰﾄﾌｧｲﾙが正常に読み込めませんでした。")));
  DocumentReplaced();
  ShowDocument();
  UpdateTitleFromDoc();
  ApplyHeaderEffects(eff);
}

void MainWindow::NewMacro() {
  if (!AskSaveIfModified()) return;
  NewWithoutQuestion();
}

void MainWindow::EditTemplate() {
  if (!AskSaveIfModified()) return;
  fs::path tmpl = folders_.programFolder / "Template.ksx";
  std::error_code ec;
  if (fs::exists(tmpl, ec)) {
    document::ApplyEffects eff;
    if (!doc_.Load(tmpl, ctx_, &eff)) {
      prompts.warning(text::ToCp932(tmpl.string()) + KS("は正常に読み込めませんでした。"));
      return;
    }
    DocumentReplaced();
    AfterFileNamed(tmpl);
    ShowDocument();
    ApplyHeaderEffects(eff);
    return;
  }
  if (!prompts.yesNo(KS("ﾃﾝﾌﾟﾚｰﾄがありません。今すぐ作成しますか?"))) return;
  document::ResetToNewDefaults(doc_.content.settings);
  for (auto& l : doc_.content.lists) l.clear();
  doc_.content.countText = "1";
  doc_.fileName = tmpl;
  DocumentReplaced();
  if (WriteTo(tmpl, false)) AfterFileNamed(tmpl);
  ShowDocument();
}

void MainWindow::AddRecent(const fs::path& path) {
  document::AddToHistory(settings_.history, text::ToCp932(path.string()));
  RebuildRecentMenu();
}

void MainWindow::RebuildRecentMenu() {
  RebuildRecentMenu(fileMenu_, recentActions_, settings_.recentInFileMenu);
  recentSeparator_->setVisible(!recentActions_.empty());
  if (trayRecent_) RebuildRecentMenu(trayRecent_, trayRecentActions_, settings_.recentInTrayMenu);
  UpdateFileEntryStates();
}

void MainWindow::RebuildRecentMenu(QMenu* menu, std::vector<QAction*>& actions, int count) {
  for (QAction* a : actions) {
    menu->removeAction(a);
    a->deleteLater();
  }
  actions.clear();
  const auto& history = settings_.history;
  int shown = std::min<int>({count, static_cast<int>(document::kMaxHistory), static_cast<int>(history.size())});
  for (int i = 0; i < shown; ++i) {
    auto* a = menu->addAction(FromCp(document::HistoryCaption(i, shown, history[static_cast<size_t>(i)])));
    fs::path p(text::ToUtf8(history[static_cast<size_t>(i)]));
    connect(a, &QAction::triggered, this, [this, p] { LoadMacro(p); });
    actions.push_back(a);
  }
}

void MainWindow::ApplySettings(const document::ProgramSettings& s) {
  settings_ = s;
  // A first start has no stored size: the window is made wide enough for
  // every top-level menu, since the font here may be wider than the one the
  // default size was chosen for.
  resize(s.hasSize ? s.width : std::max(s.width, menuBar()->sizeHint().width() + 8), s.height);
  if (s.hasPosition) {
    move(s.left, s.top);
    placed_ = true;
  }
  ApplyActionSettings(s);
  if (!s.toolbarState.empty())
    restoreState(QByteArray(s.toolbarState.data(), static_cast<qsizetype>(s.toolbarState.size())));
  // Menu shortcuts: an empty or unrecognised text means none.
  for (int i = 0; i < document::kShortcutCount; ++i)
    shortcutItems_[static_cast<size_t>(i)]->setShortcut(ShortcutFromText(FromCp(s.shortcuts[static_cast<size_t>(i)])));
  if (!s.macroFolder.empty()) folders_.macroFolder = fs::path(text::ToUtf8(s.macroFolder));
  RebuildRecentMenu();
}

document::ProgramSettings MainWindow::CollectSettings() const {
  document::ProgramSettings s = settings_;
  QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  // The position is the frame's, as move() takes it back at the next start;
  // the geometry's own corner lies inside the frame, and the window would
  // creep down and right by the frame at every start. (A maximised window
  // keeps its normal place: the frame offset is added to it.)
  const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
  s.hasPosition = true;
  s.hasSize = true;
  s.left = g.x() - frameOffset.x();
  s.top = g.y() - frameOffset.y();
  s.width = g.width();
  s.height = g.height();
  CollectActionSettings(s);
  if (cpuWindow_) {
    s.cpuMonitorLeft = cpuWindow_->x();
    s.cpuMonitorTop = cpuWindow_->y();
  }
  QByteArray state = saveState();
  s.toolbarState.assign(state.constData(), static_cast<size_t>(state.size()));
  return s;
}

}  // namespace kx::shell
