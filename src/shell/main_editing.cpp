// Editing the step lists in the main window: the clipboard watch, undo, cut, copy, paste, delete,
// select all, comment out, comments, dragging lines and inserting command steps.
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
#include "shell/dialogs/step_editor.h"
#include "shell/main_window.h"
#include "shell/main_window_parts.h"
#include "shell/step_list_view.h"
#include "text/cp932.h"

namespace kx::shell {
namespace fs = std::filesystem;
using document::ListKind;

// Builds the text of a blank command step with fixed field widths. The tag is inserted as given,
// with no padding or length check.
std::string NewCommandStep(const std::string& tag6) {
  return "0000,0000,0000," + tag6 + "," + std::string(211, ' ') + "," + std::string(201, ' ') + ",0,0," +
         std::string(201, ' ') + "0000";
}

void MainWindow::SetModified() {
  doc_.modified = true;
}

// clipHasSteps_ is what enables Paste. It is recomputed here, and the command states are refreshed
// right after.
void MainWindow::CheckClipboard() {
  // The clipboard is left alone while the recorder's hooks are on.
  if (Recording()) return;
  std::string clip;
  clipHasSteps_ = clipboard_.GetText(clip) && document::HoldsSteps(clip);
  UpdateTabCaptions();
  UpdateCommandStates();
}

// Undo keeps one level: all lists are copied whole, and each new snapshot replaces the previous
// one.
void MainWindow::Snapshot() {
  undo_ = doc_.content.lists;
  Action(Cmd::Undo)->setEnabled(!playing_);
}

// Edit commands act on the count or comment box when one of them has the focus, and on the lines
// otherwise.
QLineEdit* MainWindow::FocusedTextBox() const {
  QWidget* f = QApplication::focusWidget();
  if (f == countBox_ || f == commentBox_) return static_cast<QLineEdit*>(f);
  return nullptr;
}

// Reloads the active list and selects r.select. When r.position is positive, the list number and
// position go to panel1_; for example list 2, position 5 shows "2,5".
void MainWindow::AfterEdit(const document::EditResult& r) {
  ListKind k = ActiveList();
  models_[static_cast<size_t>(k)]->Reload();
  ListView(k)->SelectOnly(r.select);
  if (r.position > 0)
    panel1_->setText(QString("%1,%2").arg(document::ListNumber(k)).arg(r.position));
  else
    panel1_->clear();
  UpdateTabCaptions();
  UpdateCommandStates();
  SetModified();
}

void MainWindow::DoUndo() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->undo();
    return;
  }
  if (!undo_) return;
  // The moved-from optional still holds a value, so reset is what clears it and lets
  // UpdateCommandStates disable Undo.
  doc_.content.lists = std::move(*undo_);
  undo_.reset();
  // Every model is reloaded, because the snapshot replaced all lists and not just the active one.
  for (auto* m : models_) m->Reload();
  panel1_->clear();
  UpdateTabCaptions();
  UpdateCommandStates();
  // The lines differ from the file's again (or from what was last saved).
  SetModified();
}

void MainWindow::DoCopy() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->copy();
    return;
  }
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  clipboard_.SetText(document::CopyText(doc_.content.List(ActiveList()), rows));
  // Rechecks the clipboard so Paste becomes enabled right away.
  CheckClipboard();
}

void MainWindow::DoCut() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->cut();
    return;
  }
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // The snapshot is taken before the lines are copied and removed, so Undo brings them back.
  Snapshot();
  auto& list = doc_.content.List(ActiveList());
  clipboard_.SetText(document::CopyText(list, rows));
  AfterEdit(document::DeleteRows(list, rows));
  CheckClipboard();
}

void MainWindow::DoDelete() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->del();
    return;
  }
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  Snapshot();
  AfterEdit(document::DeleteRows(doc_.content.List(ActiveList()), rows));
}

void MainWindow::DoPaste() {
  if (QLineEdit* box = FocusedTextBox()) {
    box->paste();
    return;
  }
  std::string clip;
  // The clipboard is read again rather than trusting clipHasSteps_, since it may have changed
  // since the last check.
  if (!clipboard_.GetText(clip) || !document::HoldsSteps(clip)) return;
  Snapshot();
  AfterEdit(document::PasteSteps(doc_.content.List(ActiveList()), SelectedRows(), clip));
}

void MainWindow::DoSelectAll() {
  const int n = static_cast<int>(doc_.content.List(ActiveList()).size());
  if (n == 0) return;
  // Fills rows with 0 to n-1; for n = 3 that is {0,1,2}.
  std::vector<int> rows(n);
  for (int i = 0; i < n; ++i) rows[i] = i;
  ListView(ActiveList())->SelectRows(rows);
  OnSelectionChanged();
}

void MainWindow::DoCommentOut() {
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  auto& list = doc_.content.List(ActiveList());
  // The first selected line decides: an active one comments all out.
  bool on = !document::IsCommentedOut(list[rows.front()]);
  document::CommentOut(list, rows, on);
  models_[static_cast<size_t>(ActiveList())]->Reload();
  ListView(ActiveList())->SelectRows(rows);
  Action(Cmd::CommentOut)->setChecked(on);
  SetModified();
  OnSelectionChanged();
}

void MainWindow::ApplyComment() {
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  Snapshot();
  // Every selected line gets the same comment text.
  document::SetComments(doc_.content.List(ActiveList()), rows, ToCp(commentBox_->text()));
  models_[static_cast<size_t>(ActiveList())]->Reload();
  ListView(ActiveList())->SelectRows(rows);
  SetModified();
  OnSelectionChanged();
}

void MainWindow::DropLine(int from, int target, bool copy) {
  auto& list = doc_.content.List(ActiveList());
  // Only the source row is checked here. The target is handed to DropRow as given.
  if (from < 0 || from >= static_cast<int>(list.size())) return;
  Snapshot();
  int row = document::DropRow(list, from, target, copy);
  // DropRow returns the row where the line landed. That row is selected and shown as its one-based
  // position.
  AfterEdit(document::EditResult{row, row + 1});
}

void MainWindow::InsertCommandStep(const std::string& tag6) {
  if (playing_) return;
  auto& list = doc_.content.List(ActiveList());
  std::vector<int> rows = SelectedRows();
  // With exactly one line selected, the step goes just below it; with none or several, it is
  // appended. For example, rows {3} gives row 4.
  int row = rows.size() == 1 ? rows[0] + 1 : static_cast<int>(list.size());
  list.insert(list.begin() + row, NewCommandStep(tag6));
  AfterEdit(document::EditResult{row, row + 1});
  if (Action(Cmd::Beep)->isChecked()) QApplication::beep();
  // Every command step goes straight into the editor.
  EditStep();
}

// A grouped command is visible when its submenu is. A command with no shortcut counts as visible,
// and any other follows its insert item, hidden for instance by ApplyHideMenu.
bool MainWindow::InsertItemVisible(const document::CommandInfo& c) const {
  auto sub = submenus_.find(c.group);
  if (sub != submenus_.end()) return sub->second->menuAction()->isVisible();
  if (c.shortcut < 0) return true;
  return shortcutItems_[static_cast<size_t>(c.shortcut)]->isVisible();
}

void MainWindow::EditStep() {
  const std::vector<int> rows = SelectedRows();
  if (playing_ || rows.size() != 1) return;
  const ListKind kind = ActiveList();
  StepEditorContext ctx;
  // The editor works on its own copy of the list. The window's list is replaced only after
  // confirmation.
  ctx.list = doc_.content.List(kind);
  ctx.kind = kind;
  ctx.index = rows[0];
  ctx.itemVisible = [this](const document::CommandInfo& c) { return InsertItemVisible(c); };
  ctx.selectInMain = [this, kind](int row) { ListView(kind)->SelectOnly(row); };
  ctx.assistants = &StandardAssistants();
  ctx.assistant.windows = engine_.windows;
  ctx.assistant.registry = engine_.registry;
  ctx.assistant.speech = engine_.speech;
  ctx.assistant.display = engine_.display;
  ctx.assistant.screen = engine_.screen;
  ctx.assistant.vision = engine_.vision;
  ctx.assistant.controls = engine_.controls;
  ctx.assistant.runControlOperation = engine_.runControlOperation;
  ctx.assistant.imageFolder = settings_.imageFolder;
  ctx.assistant.system = engine_.system;
  ctx.assistant.message = [this](const std::string& t) { prompts.warning(t); };
  ctx.assistant.openGuide = [this](const std::string& name) {
    const std::filesystem::path page = GuidePage(name);
    if (!page.empty()) openDocument(page);
  };
  ctx.message = [this](const std::string& t) { prompts.warning(t); };
  StepEditor editor(std::move(ctx), this);
  // The editor's place of last time, kept inside the work area.
  if (settings_.editorHasPosition) editor.move(settings_.editorLeft, settings_.editorTop);
  editor.adjustSize();
  if (QScreen* s = screen()) {
    if (settings_.editorHasPosition)
      editor.move(shell::KeepInsideWorkArea(editor.frameGeometry(), s->availableGeometry()));
    else
      editor.move(s->availableGeometry().center() - QPoint(editor.width() / 2, editor.height() / 2));
    // A display change while it is open moves it back into the work area.
    connect(s, &QScreen::availableGeometryChanged, &editor,
            [&editor](const QRect& area) { editor.move(shell::KeepInsideWorkArea(editor.frameGeometry(), area)); });
  }
  // Start waits while the editor is open.
  const uint64_t generation = docGeneration_;
  // Disables Start and EditStep through UpdateCommandStates while the editor is open.
  startBlocked_ = true;
  UpdateCommandStates();
  // An installed runStepEditor runs the editor in place of exec.
  const bool confirmed = prompts.runStepEditor ? prompts.runStepEditor(editor) : editor.exec() == QDialog::Accepted;
  startBlocked_ = false;
  // The position is kept whether or not the edit was confirmed.
  settings_.editorHasPosition = true;
  settings_.editorLeft = editor.x();
  settings_.editorTop = editor.y();
  // The editor's place is kept at once, not only when the program ends.
  if (onSaveSettings) onSaveSettings(CollectSettings());
  // Another macro was loaded while the editor was open: its lines are not
  // the ones the editor worked on.
  if (confirmed && generation == docGeneration_) {
    // A snapshot is taken before the list is replaced, so Undo restores the lines as they were
    // before the editor.
    Snapshot();
    doc_.content.List(kind) = editor.WorkingCopy();
    models_[static_cast<size_t>(kind)]->Reload();
    ListView(kind)->SelectOnly(editor.EditedIndex());
    // EditedIndex counts from zero, while the panel shows a one-based position.
    panel1_->setText(QString("%1,%2").arg(document::ListNumber(kind)).arg(editor.EditedIndex() + 1));
    tabs_->setTabToolTip(static_cast<int>(kind), FromCp(editor.EditedComment()));
    UpdateTabCaptions();
    SetModified();
  }
  UpdateCommandStates();
}

void MainWindow::ShowContextMenu(const QPoint& pos) {
  // The context menu holds the same actions, so it shows their states.
  bool firstOut = false;
  std::vector<int> rows = SelectedRows();
  if (!rows.empty()) firstOut = document::IsCommentedOut(doc_.content.List(ActiveList())[rows.front()]);
  // The check mark follows the first selected line, the same line DoCommentOut uses to decide.
  // With nothing selected it is cleared.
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
  menu.exec(ListView(ActiveList())->viewport()->mapToGlobal(pos));
}

}  // namespace kx::shell
