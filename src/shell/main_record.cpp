// The main window's recording: the automatic recorder's dialog and panel and the lines they hand
// over, the pointer window and the steps made with it, and the enabled states of the record items.
#include <QApplication>
#include <QCursor>
#include <QWindow>
#include <algorithm>
#include <system_error>

#include "document/commands.h"
#include "input/manual_steps.h"
#include "input/recorder.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "shell/main_window.h"
#include "shell/main_window_parts.h"
#include "shell/pointer_window.h"
#include "shell/qt_clock.h"
#include "shell/recording_panel.h"
#include "shell/step_list_view.h"
#include "text/cp932.h"

namespace kx::shell {
using document::ListKind;

void MainWindow::AuxDeleter::operator()(RecordingPanel* p) const {
  delete p;
}
void MainWindow::AuxDeleter::operator()(PointerWindow* p) const {
  delete p;
}
void MainWindow::AuxDeleter::operator()(platform::Clock* c) const {
  delete c;
}

platform::Clock& MainWindow::RecordClock() {
  if (engine_.clock) return *engine_.clock;
  if (!ownClock_) ownClock_.reset(new QtClock);
  return *ownClock_;
}

bool MainWindow::Recording() const {
  return recordPanel_ && recordPanel_->Recorder().Recording();
}

bool MainWindow::ShiftHeld() const {
  if (engine_.input) return engine_.input->KeyState(platform::kVkShift) < 0;
  return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

// --- the automatic recorder ----------------------------------------------------

RecordingPanel& MainWindow::EnsureRecordingPanel() {
  if (recordPanel_) return *recordPanel_;
  platform::Input* input = engine_.input;
  recordPanel_.reset(new RecordingPanel(
      RecordClock(), engine_.hooks,
      [input] { return input ? input->DoubleClickTime() : QApplication::doubleClickInterval(); }, settings_,
      engine_.windows));
  RecordingPanel& p = *recordPanel_;
  p.insertLines = [this](const std::vector<std::string>& lines) { InsertRecorded(lines); };
  p.finished = [this](bool stored) {
    startBlocked_ = false;
    // The panel's place and the dialog's settings are kept at once.
    if (stored && onSaveSettings) onSaveSettings(CollectSettings());
    if (!inTray_) show();
    UpdateCommandStates();
  };
  p.info = [this](const std::string& t) { prompts.info(t); };
  p.help = [this] {
    const fs::path page = GuidePage("recording");
    if (!page.empty()) openDocument(page);
  };
  return p;
}

void MainWindow::DoRecordAuto() {
  if (playing_ || !engine_.hooks) return;
  RecordingPanel& p = EnsureRecordingPanel();
  if (p.Active() || p.Dialog()->isVisible()) return;
  HideAuxWindows();
  startBlocked_ = true;
  // Shift held brings back a dialog that is not to be shown.
  const bool atOnce = settings_.recorderSkipDialog && !ShiftHeld();
  hide();
  p.Open(atOnce);
  UpdateCommandStates();
}

void MainWindow::InsertRecorded(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  Snapshot();
  const ListKind k = ActiveList();
  const document::EditResult r = input::InsertRecordedLines(doc_.content.List(k), SelectedRows(), lines);
  AfterEdit(r);
  ListView(k)->scrollTo(models_[static_cast<size_t>(k)]->index(r.select));
}

// --- the pointer window ----------------------------------------------------------

PointerWindow& MainWindow::EnsurePointer() {
  if (pointer_) return *pointer_;
  pointer_.reset(new PointerWindow(*this, engine_.windows));
  PointerWindow& p = *pointer_;
  p.SetCounter(std::clamp(text::IntOr(settings_.pointerWindowWait, 1), 0, input::kMaxPointerWait));
  if (settings_.pointerWindowAutoInterval) p.SetAutoInterval(true);
  // Both go back into the settings when the program ends.
  connect(&p, &PointerWindow::counterChanged, this,
          [this](int value) { settings_.pointerWindowWait = std::to_string(value); });
  connect(&p, &PointerWindow::intervalChanged, this,
          [this](bool automatic) { settings_.pointerWindowAutoInterval = automatic; });
  return p;
}

void MainWindow::HideAuxWindows() {
  if (pointer_) pointer_->HideBoth();
}

void MainWindow::DoRecordManualMouse() {
  if (playing_ || !engine_.input) return;
  const platform::Point c = engine_.input->CursorPos();
  // The cursor at the window's centre.
  EnsurePointer().ShowAt(QPoint(c.x - 11, c.y - 11));
}

void MainWindow::DoRecordManualKey() {
  InsertManualStep(document::Tag(document::CommandId::KeyOnly));
}

void MainWindow::InsertManualStep(const std::string& tag6) {
  if (playing_) return;
  const document::CommandInfo* c = document::FindCommand(tag6);
  const bool mouse = c && c->kind == document::CommandKind::Mouse;
  const int wait = pointer_ ? pointer_->Counter() : 0;
  const QPoint at = pointer_ ? pointer_->Point() : QPoint();
  const ListKind k = ActiveList();
  const document::EditResult r =
      input::InsertManualLine(doc_.content.List(k), SelectedRows(), input::ManualStepLine(tag6, wait, at.x(), at.y()));
  AfterEdit(r);
  ListView(k)->scrollTo(models_[static_cast<size_t>(k)]->index(r.select));
  if (pointer_) pointer_->StepInserted();
  if (Action(Cmd::Beep)->isChecked()) QApplication::beep();
  // Keys and commands need their parameter.
  if (!mouse) EditStep();
}

void MainWindow::PointerDoubleClicked() {
  if (playing_ || !pointer_) return;
  Snapshot();
  InsertManualStep(document::Tag(document::CommandId::LeftClick));
  if (!Action(Cmd::AutoPush)->isChecked() || !engine_.input) return;
  // The click goes to what lies under the window: it steps aside meanwhile.
  PointerWindow& p = *pointer_;
  const QPoint place = p.pos();
  p.hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  platform::Clock& clock = RecordClock();
  clock.Sleep(100);
  engine_.input->MouseEvent(platform::kMouseLeftDown, 0, 0, 0);
  engine_.input->MouseEvent(platform::kMouseLeftUp, 0, 0, 0);
  clock.Sleep(100);
  p.show();
  if (QWindow* native = p.windowHandle()) native->setPosition(place);
}

void MainWindow::ConvertSelectedCoordinates() {
  if (playing_) return;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const QPoint at = EnsurePointer().Point();
  const ListKind k = ActiveList();
  document::Lines& list = doc_.content.List(k);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it >= 0 && *it < static_cast<int>(list.size()))
      list[static_cast<size_t>(*it)] = input::WithCoordinates(list[static_cast<size_t>(*it)], at.x(), at.y());
  models_[static_cast<size_t>(k)]->Reload();
  ListView(k)->SelectRows(rows);
  SetModified();
  OnSelectionChanged();
}

void MainWindow::MovePointerToSelection() {
  if (playing_ || !engine_.input) return;
  PointerWindow& p = EnsurePointer();
  const std::vector<int> rows = SelectedRows();
  QPoint to(0, 0);
  if (!rows.empty()) {
    int x = 0, y = 0;
    const document::Lines& list = doc_.content.List(ActiveList());
    const int last = rows.back();
    if (last >= static_cast<int>(list.size()) || !input::LinePoint(list[static_cast<size_t>(last)], x, y)) {
      // A line without a point leaves the window where it is.
      p.ShowHere();
      return;
    }
    to = QPoint(x, y);
  }
  p.ShowAt(to);
}

// --- enabled states ----------------------------------------------------------------

namespace {

void SetReason(QAction* a, const std::string& why) {
  const QString tip = QString::fromStdString(why);
  if (a->statusTip() == tip) return;
  a->setToolTip(tip);
  a->setStatusTip(tip);
}

std::string Reason(const std::string& given, const char* fallback) {
  return given.empty() ? std::string(fallback) : given;
}

}  // namespace

bool MainWindow::RecorderOpen() const {
  return recordPanel_ && (recordPanel_->Active() || recordPanel_->Dialog()->isVisible());
}

void MainWindow::UpdateRecordStates(bool idle, int selected) {
  const bool recording = RecorderOpen();
  const bool hooks = engine_.hooks != nullptr;
  const bool pointer = engine_.input != nullptr;
  QAction* automatic = Action(Cmd::RecordAuto);
  automatic->setEnabled(idle && hooks && !recording);
  SetReason(automatic, hooks ? std::string() : Reason(engine_.hooksMissing, "no input hooks on this desktop"));
  const std::string noPointer = pointer ? std::string() : Reason(engine_.inputMissing, "no pointer on this desktop");
  for (Cmd c : {Cmd::RecordManualMouse, Cmd::MovePointer, Cmd::ConvertCoords}) SetReason(Action(c), noPointer);
  Action(Cmd::RecordManualMouse)->setEnabled(idle && pointer);
  // The move takes the last selected line, or (0, 0) without one; the
  // conversion is enabled as Cut.
  Action(Cmd::MovePointer)->setEnabled(idle && pointer);
  Action(Cmd::ConvertCoords)->setEnabled(idle && pointer && selected > 0);
}

}  // namespace kx::shell
