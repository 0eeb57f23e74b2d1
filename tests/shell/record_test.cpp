// The main window's recording on the simulated desktop: the recorder's
// dialog and panel fed by the simulated hooks, and the pointer window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>

#include "document/commands.h"
#include "document/macro_file.h"
#include "document/program_settings.h"
#include "document/step_record.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_hooks.h"
#include "platform/sim/trace.h"
#include "qt_app.h"
#include "shell/dialogs/step_editor.h"
#include "shell/main_window.h"
#include "shell/pointer_window.h"
#include "shell/recording_panel.h"
#include "shell/step_list_view.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {
namespace fs = std::filesystem;
using document::ListKind;
using Cmd = MainWindow::Cmd;
using Ev = sim::SimInputEvent;
using V = std::vector<std::string>;

QString U(const char* s) {
  return QString::fromUtf8(s);
}

// Builds a first-list step line from a wait, a tag and a parameter. The tag is converted from
// UTF-8 to CP932 because document lines hold CP932 text, as the reverse conversion in Utf8 shows.
std::string Step(int wait, const char* tagUtf8, const char* param = "") {
  document::StepValues v;
  v.wait = wait;
  v.tag = text::ToCp932(tagUtf8);
  v.param = param;
  return document::ComposeStep(v, ListKind::Begin);
}

// Document lines are compared in UTF-8 so that expectations can be written as plain UTF-8
// literals.
V Utf8(const std::vector<std::string>& lines) {
  V out;
  for (const std::string& l : lines) out.push_back(text::ToUtf8(l));
  return out;
}

// The 645-byte line of a manual step (UTF-8 head "wait,x,y,tag").
std::string Manual(const std::string& head) {
  // The fields after the head are blank-padded to fixed widths, so each comparison checks the
  // whole padded line and not just its head.
  return head + "," + std::string(211, ' ') + "," + std::string(201, ' ') + ",0,0," + std::string(201, ' ') + "0000";
}

// A press and a release of the same button at one point; the release comes 50 ms after the press.
std::vector<Ev> Click(int64_t at, int x, int y, platform::HookButton b = platform::HookButton::Left) {
  return {{.at = at, .kind = Ev::Button, .button = b, .down = true, .x = x, .y = y},
          {.at = at + 50, .kind = Ev::Button, .button = b, .down = false, .x = x, .y = y}};
}
Ev Key(int64_t at, int vk) {
  return {.at = at, .kind = Ev::Key, .vk = vk};
}
Ev Wheel(int64_t at, int delta, int x, int y) {
  return {.at = at, .kind = Ev::Wheel, .x = x, .y = y, .delta = delta};
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    // The process id in the folder name keeps parallel runs apart. remove_all clears anything a
    // crashed run left behind before the folder is made again.
    dir_ = fs::temp_directory_path() / ("kx_record_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    folders_.programFolder = dir_;
    folders_.macroFolder = dir_;
  }
  void TearDown() override {
    // The window is destroyed before its program and macro folder is deleted.
    window_.reset();
    fs::remove_all(dir_);
  }

  // The window on the simulated desktop: its clock, pointer and hooks.
  MainWindow& Window(const document::ProgramSettings& settings = {}, bool desktop = true) {
    window_ = std::make_unique<MainWindow>(folders_);
    MainWindow& w = *window_;
    // Infos and warnings both land in infos, converted to UTF-8, so the tests compare text without
    // telling the two kinds apart.
    w.prompts.info = [this](const std::string& t) { infos.push_back(text::ToUtf8(t)); };
    w.prompts.warning = [this](const std::string& t) { infos.push_back(text::ToUtf8(t)); };
    // The editor is never shown. The line it would edit is captured in UTF-8, and the callback
    // returns false.
    w.prompts.runStepEditor = [this](StepEditor& e) {
      edited.push_back(text::ToUtf8(e.WorkingCopy()[static_cast<size_t>(e.EditedIndex())]));
      return false;
    };
    w.onSaveSettings = [this](const document::ProgramSettings& s) { saved.push_back(s); };
    w.trayAvailable = [] { return true; };
    w.ApplySettings(settings);
    EngineLink link;
    link.clock = &clock_;
    // Without a desktop only the clock is attached. The missing-input and missing-hooks reasons
    // become the status tip of the record actions.
    if (desktop) {
      link.input = &desktop_;
      link.hooks = &hooks_;
    } else {
      link.inputMissing = "no X display";
      link.hooksMissing = "no X display";
    }
    w.AttachEngine(link);
    w.show();
    return w;
  }

  // A list of six key steps, shown on its tab.
  void SixLines(MainWindow& w, ListKind k) {
    document::Lines& list = w.Doc().content.List(k);
    list.clear();
    // Waits and parameters 1 to 6 make every row distinct, so an insertion point shows up in the
    // comparison.
    for (int i = 1; i <= 6; ++i) list.push_back(Step(i, "ｷｰOnly", std::to_string(i).c_str()));
    // Reload makes the view show the list that was just replaced directly in the document.
    static_cast<StepListModel*>(w.ListView(k)->model())->Reload();
    w.SetActiveList(k);
  }

  // The scenario's input happens, at its virtual times counted from now.
  void Happen(std::vector<Ev> events) {
    // Scenario times are relative to now. For example, with the clock at 5000 an event at 100 is
    // scheduled at 5100.
    const int64_t now = clock_.NowMs();
    for (Ev& e : events) e.at += now;
    hooks_.Schedule(events);
    // Running the simulated clock advances virtual time so that the hooks deliver the scheduled
    // events.
    clock_.Run();
  }

  // A click on the panel's stop button as the user makes it: the hooks see
  // it, then the button gets it.
  void ClickStop(RecordingPanel& p) {
    // The hooks see this click before the button does, as with a real click. The recorder
    // therefore receives the stop click as input, and the cases below show it is left out of the
    // list.
    const QPoint c = p.geometry().center();
    Happen(Click(100, c.x(), c.y()));
    QTest::mouseClick(p.StopButton(), Qt::LeftButton);
  }

  ShellFolders folders_;
  fs::path dir_;
  std::unique_ptr<MainWindow> window_;
  // A fixed starting wall time makes virtual times and the local time the same on every run.
  sim::SimClock clock_{platform::WallTime{2026, 3, 2, 10, 0, 0, 0, 1}};
  // Each trace line is stamped with the simulated clock's time, not the real time.
  sim::Trace trace_{[this] { return clock_.NowMs(); }};
  sim::SimDesktop desktop_{sim::SimConfig{}, trace_};
  // The hooks run on the same simulated clock, so scheduled events fire in virtual time.
  sim::SimHooks hooks_{clock_};
  V infos, edited;
  std::vector<document::ProgramSettings> saved;
};

TEST_F(RecordTest, TheDialogShowsTheTipsInTurnAndCancelBringsTheWindowBack) {
  MainWindow& w = Window();
  ASSERT_TRUE(w.Action(Cmd::RecordAuto)->isEnabled());
  // Six openings with round % 5 show that the tips cycle through five titles: the sixth opening
  // shows the first tip again.
  for (int round = 0; round < 6; ++round) {
    w.Action(Cmd::RecordAuto)->trigger();
    RecordingPanel* p = w.RecorderPanel();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(p->Dialog()->isVisible());
    EXPECT_EQ(p->Dialog()->windowTitle(), U("ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ操作の自動記録"));
    EXPECT_EQ(p->Dialog()->size(), QSize(340, 280));
    EXPECT_EQ(p->TipTitle()->text(), U(RecorderTipTitle(round % 5))) << round;
    EXPECT_FALSE(w.Action(Cmd::RecordAuto)->isEnabled());
    QTest::mouseClick(p->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(p->Dialog()->isVisible());
    EXPECT_FALSE(p->Active());
    EXPECT_TRUE(w.isVisible());
  }
  EXPECT_EQ(U(RecorderTipTitle(0)), U("メニュー操作記録時のポイント"));
  // After tips 0, 1, 2, 3, 4 and 0 have been shown, the stored number is 1, which is the tip that
  // follows.
  EXPECT_EQ(w.CollectSettings().recorderTipNo, 1);
  EXPECT_TRUE(w.Action(Cmd::RecordAuto)->isEnabled());
  // Cancelling adds no lines and leaves the document unmodified.
  EXPECT_TRUE(w.Doc().content.lists[0].empty());
  EXPECT_FALSE(w.Doc().modified);

  // Ticking "do not show" says how to get the dialog back.
  w.Action(Cmd::RecordAuto)->trigger();
  RecordingPanel& p = *w.RecorderPanel();
  // The click lands near the left edge at half height, where the box itself is drawn, so it
  // toggles the box.
  QTest::mouseClick(p.SkipCheck(), Qt::LeftButton, {}, QPoint(5, p.SkipCheck()->height() / 2));
  ASSERT_TRUE(p.SkipCheck()->isChecked());
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], "このｳｨﾝﾄﾞｳを再び表示するにはShiftｷｰを\r\n押しながら呼び出す必要があります。\r\n");
  // Closing the dialog cancels too.
  p.Dialog()->close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(p.Active());
}

TEST_F(RecordTest, WithoutTheDialogRecordingStartsAtOnceUnlessShiftIsHeld) {
  document::ProgramSettings s;
  s.recorderSkipDialog = true;
  s.recorderAutoInterval = false;
  s.recorderFixedInterval = true;
  s.recorderFixedSeconds = 7;
  MainWindow& w = Window(s);
  w.Action(Cmd::RecordAuto)->trigger();
  RecordingPanel& p = *w.RecorderPanel();
  EXPECT_FALSE(p.Dialog()->isVisible());
  ASSERT_TRUE(p.Active());
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(p.size(), QSize(67, 39));
  EXPECT_EQ(p.windowTitle(), U("終了"));
  EXPECT_TRUE(hooks_.Active());
  // Fixed mode: the counter shows the fixed wait.
  EXPECT_EQ(p.CounterLabel()->text(), "7");
  // The first time the panel sits in the work area's bottom-right corner.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The bottom-right pixels match, so the 67×39 panel lies wholly inside the work area.
  EXPECT_EQ(p.geometry().bottomRight(), area.bottomRight());
  p.Stop(false);
  EXPECT_FALSE(hooks_.Active());

  // Holding Shift on the simulated desktop brings the dialog back even though it is set to be
  // skipped. The dialog then shows the stored fixed mode, the 7 seconds and the ticked skip box.
  desktop_.KeyEvent(platform::kVkShift, 0, 0);
  w.Action(Cmd::RecordAuto)->trigger();
  EXPECT_TRUE(p.Dialog()->isVisible());
  EXPECT_FALSE(p.Active());
  EXPECT_TRUE(p.FixedRadio()->isChecked());
  EXPECT_EQ(p.FixedSeconds()->value(), 7);
  EXPECT_TRUE(p.SkipCheck()->isChecked());
  desktop_.KeyEvent(platform::kVkShift, 0, platform::kKeyUp);
  p.Cancel();
}

// What recording puts into the list that is shown.
TEST_F(RecordTest, RecordedLinesGoIntoTheShownListAfterTheSelection) {
  struct Case {
    const char* name;
    ListKind list;
    std::vector<int> selected;
    // A pointer to the panel accessor of the radio button that selects what gets recorded.
    QRadioButton* (RecordingPanel::*what)() const;
    int fixedSeconds;  // -1: measured waits
    std::vector<Ev> events;
    V recorded;    // the lines the list gets
    int insertAt;  // where they go
  };
  const std::vector<Case> cases = {
      {"no line selected: the top of the list",
       ListKind::Begin,
       {},
       &RecordingPanel::AllRadio,
       -1,
       Click(3200, 120, 450),
       {"0003,0120,0450,左ｸﾘｯｸ,"},
       0},
      {"lines 3 and 5 selected: after line 5",
       ListKind::Repeat,
       {2, 4},
       &RecordingPanel::AllRadio,
       2,
       {Key(100, 'A'), Key(150, 'B'), Wheel(900, -120, 300, 200)},
       {"0002,0000,0000,ｷｰOnly,ab", "0002,0300,0200,MWheel,-120"},
       5},
      {"mouse only: the stop click is not inserted; a point left of the screen",
       ListKind::End,
       {0},
       &RecordingPanel::MouseRadio,
       -1,
       [] {
         std::vector<Ev> e = Click(100, -5, 300, platform::HookButton::Right);
         e.push_back(Key(400, 'A'));
         return e;
       }(),
       {"0000,-005,0300,右ｸﾘｯｸ,"},
       1},
      {"keyboard only: every line is kept",
       ListKind::Begin,
       {5},
       &RecordingPanel::KeysRadio,
       -1,
       [] {
         std::vector<Ev> e = Click(100, 10, 10);
         e.push_back(Key(1000, 'Z'));
         return e;
       }(),
       {"0000,0000,0000,ｷｰOnly,z"},
       6},
      {"nothing but the stop click: nothing inserted", ListKind::Begin, {1}, &RecordingPanel::AllRadio, -1, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow& w = Window();
    SixLines(w, c.list);
    w.SelectRows(c.selected);
    const V before = Utf8(w.Doc().content.List(c.list));
    w.Action(Cmd::RecordAuto)->trigger();
    RecordingPanel& p = *w.RecorderPanel();
    (p.*c.what)()->setChecked(true);
    if (c.fixedSeconds >= 0) {
      p.FixedRadio()->setChecked(true);
      p.FixedSeconds()->setValue(c.fixedSeconds);
    }
    QTest::mouseClick(p.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(p.Active());
    Happen(c.events);
    ClickStop(p);
    EXPECT_FALSE(p.Active());
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(w.isVisible());

    // The expected list is the old one with the recorded lines spliced in at insertAt.
    V want = before;
    want.insert(want.begin() + c.insertAt, c.recorded.begin(), c.recorded.end());
    EXPECT_EQ(Utf8(w.Doc().content.List(c.list)), want);
    // When nothing is recorded the document is untouched: it is not modified, there is no undo
    // step and the selection is unchanged.
    if (c.recorded.empty()) {
      EXPECT_FALSE(w.Doc().modified);
      EXPECT_FALSE(w.HasUndo());
      EXPECT_EQ(w.SelectedRows(), c.selected);
    } else {
      // The last inserted row becomes the selection, and the panel shows the list number and that
      // row counted from 1. For example, two lines inserted at 5 give last = 6 and a panel text of
      // "<list>,7".
      const int last = c.insertAt + static_cast<int>(c.recorded.size()) - 1;
      EXPECT_EQ(w.SelectedRows(), std::vector<int>{last});
      EXPECT_EQ(w.PanelText(1), QString("%1,%2").arg(document::ListNumber(c.list)).arg(last + 1));
      EXPECT_TRUE(w.Doc().modified);
      // Undo takes the recording back.
      ASSERT_TRUE(w.Action(Cmd::Undo)->isEnabled());
      // A single undo removes every recorded line together.
      w.Action(Cmd::Undo)->trigger();
      EXPECT_EQ(Utf8(w.Doc().content.List(c.list)), before);
    }
    EXPECT_TRUE(w.Action(Cmd::RecordAuto)->isEnabled());
  }
}

TEST_F(RecordTest, PauseInsertsTheLinesSoFarAndTheStopKeepsThePlace) {
  MainWindow& w = Window();
  w.Action(Cmd::RecordAuto)->trigger();
  RecordingPanel& p = *w.RecorderPanel();
  EXPECT_TRUE(p.AutoRadio()->isChecked());
  EXPECT_TRUE(p.AllRadio()->isChecked());
  p.Start();
  EXPECT_EQ(p.PauseButton()->toolTip(), U("一時停止"));
  EXPECT_EQ(p.StopButton()->toolTip(), U("記録停止"));
  // The stop button's picture blinks.
  const bool lit = p.StopLit();
  // Each Blink toggles the stop button's picture between lit and unlit.
  p.Blink();
  EXPECT_NE(p.StopLit(), lit);
  // The counter shows whole seconds since the last event.
  Happen(Click(1000, 50, 60));
  // About 2.3 s of virtual time after the click, the counter shows the whole seconds, 2.
  clock_.Sleep(2300);
  p.ShowCounter();
  EXPECT_EQ(p.CounterLabel()->text(), "2");

  // Pause: the lines so far go in, the click on pause not.
  const QPoint pause = p.mapToGlobal(p.PauseButton()->geometry().center());
  Happen(Click(10, pause.x(), pause.y()));
  QTest::mouseClick(p.PauseButton(), Qt::LeftButton);
  EXPECT_TRUE(p.Paused());
  // While paused the hooks are off, so the click that follows is never recorded.
  EXPECT_FALSE(hooks_.Active());
  EXPECT_EQ(p.PauseButton()->toolTip(), U("再開"));
  EXPECT_EQ(p.CounterLabel()->text(), "0");
  EXPECT_EQ(Utf8(w.Doc().content.lists[0]), V{"0000,0050,0060,左ｸﾘｯｸ,"});
  EXPECT_FALSE(w.isVisible());
  // Nothing is recorded meanwhile.
  Happen(Click(10, 5, 5));

  QTest::mouseClick(p.PauseButton(), Qt::LeftButton);
  EXPECT_FALSE(p.Paused());
  EXPECT_TRUE(hooks_.Active());
  EXPECT_EQ(p.PauseButton()->toolTip(), U("一時停止"));
  Happen({Key(1300, 'Q')});
  // A drag moves the panel; its place is kept at the stop.
  QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(30, 37));
  QTest::mouseMove(&p, QPoint(20, 30));
  QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(20, 30));
  const QPoint place = p.pos();
  ClickStop(p);
  // The Q line follows the line written at the pause, and the selection moves to it, row 1.
  EXPECT_EQ(Utf8(w.Doc().content.lists[0]), (V{"0000,0050,0060,左ｸﾘｯｸ,", "0001,0000,0000,ｷｰOnly,q"}));
  EXPECT_EQ(w.SelectedRows(), std::vector<int>{1});
  // Stopping saves the settings, including the dragged place and the options used for this
  // recording.
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved.back().recorderHasPosition);
  EXPECT_EQ(QPoint(saved.back().recorderLeft, saved.back().recorderTop), place);
  EXPECT_TRUE(saved.back().recordAll);
  EXPECT_TRUE(saved.back().recorderAutoInterval);

  // The next time the panel comes back where it was, inside the work area.
  w.Action(Cmd::RecordAuto)->trigger();
  p.Start();
  EXPECT_EQ(p.pos(), place);
  p.Stop(false);
  document::ProgramSettings far = w.CollectSettings();
  // A stored place off the screen is pulled inside the work area. area.right() - 66 puts the right
  // edge of the 67-pixel-wide panel on area.right(), and the top of -40 is raised to area.top().
  far.recorderLeft = 5000;
  far.recorderTop = -40;
  w.ApplySettings(far);
  w.Action(Cmd::RecordAuto)->trigger();
  p.Start();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(p.pos(), QPoint(area.right() - 66, area.top()));
  p.Stop(false);
}

TEST_F(RecordTest, WithoutTheDesktopTheRecordItemsSayWhy) {
  MainWindow& w = Window({}, /*desktop=*/false);
  for (Cmd c : {Cmd::RecordAuto, Cmd::RecordManualMouse}) {
    // Both desktop-bound record actions are disabled, and their status tip carries the
    // missing-display reason given to AttachEngine.
    EXPECT_FALSE(w.Action(c)->isEnabled());
    EXPECT_EQ(w.Action(c)->statusTip(), U("no X display"));
  }
  // The manual key step and AutoPush do not depend on the desktop being present.
  EXPECT_TRUE(w.Action(Cmd::RecordManualKey)->isEnabled());
  EXPECT_TRUE(w.Action(Cmd::AutoPush)->isEnabled());
  // Triggering a disabled action does nothing: no panel is made and the window stays shown.
  w.Action(Cmd::RecordAuto)->trigger();
  EXPECT_EQ(w.RecorderPanel(), nullptr);
  EXPECT_TRUE(w.isVisible());
}

// Going to the tray takes the pointer and coordinate windows along; a
// second start while in the tray brings the window out of the tray.
TEST_F(RecordTest, TheTrayTakesThePointerWindowAlong) {
  MainWindow& w = Window();
  w.Action(Cmd::RecordManualMouse)->trigger();
  PointerWindow& p = *w.Pointer();
  ASSERT_TRUE(p.isVisible());
  w.Action(Cmd::ToTray)->trigger();
  ASSERT_TRUE(w.InTray());
  EXPECT_FALSE(p.isVisible());
  EXPECT_FALSE(p.Coordinates()->isVisible());
  // Bringing the window to the front leaves the tray and unchecks the tray action.
  w.BringToFront();
  EXPECT_FALSE(w.InTray());
  EXPECT_FALSE(w.Action(Cmd::ToTray)->isChecked());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(RecordTest, ThePointerWindowInsertsStepsAtItsCorner) {
  MainWindow& w = Window();
  SixLines(w, ListKind::Begin);
  desktop_.SetCursorPos(500, 300);
  w.Action(Cmd::RecordManualMouse)->trigger();
  PointerWindow& p = *w.Pointer();
  ASSERT_TRUE(p.isVisible());
  EXPECT_EQ(p.size(), QSize(22, 22));
  // With the cursor at (500,300), the 22×22 window sits with the cursor 11 pixels in from its
  // corner, at (489,289). The corner is the point the window reports.
  EXPECT_EQ(p.pos(), QPoint(489, 289));
  EXPECT_EQ(p.Panel()->text(), "1");
  // The coordinate window, centred under it.
  CoordinateWindow& xy = *p.Coordinates();
  EXPECT_TRUE(xy.isVisible());
  EXPECT_EQ(xy.text(), "489,289");
  // The coordinate window sits 24 pixels below the pointer window's top. Its centre is within a
  // pixel of x = 489 + 11.
  EXPECT_EQ(xy.y(), 289 + 24);
  EXPECT_LE(std::abs(xy.x() + xy.width() / 2 - (489 + 11)), 1);

  struct Case {
    const char* name;
    std::vector<int> selected;
    int at;
  };
  // One selected line puts the step right after it, while none or several put it at the end. The
  // list grows by one on each pass: 6 lines with the insert at 3, then at the end at 7, then at
  // the end at 8.
  const Case cases[] = {{"one line selected: right after it", {2}, 3},
                        {"none selected: at the end", {}, 7},
                        {"several selected: at the end", {0, 1}, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.SelectRows(c.selected);
    QTest::mouseDClick(&p, Qt::LeftButton, {}, QPoint(4, 4));
    const auto& list = w.Doc().content.lists[0];
    ASSERT_GT(list.size(), static_cast<size_t>(c.at));
    EXPECT_EQ(text::ToUtf8(list[static_cast<size_t>(c.at)]), Manual("0001,0489,0289,左ｸﾘｯｸ"));
    // The new step becomes the only selected row, and the panel shows list 1 with that row counted
    // from 1.
    EXPECT_EQ(w.SelectedRows(), std::vector<int>{c.at});
    EXPECT_EQ(w.PanelText(1), QString("1,%1").arg(c.at + 1));
  }
  EXPECT_TRUE(w.Doc().modified);
  // The double click took the undo snapshot.
  w.Action(Cmd::Undo)->trigger();
  // Only the last double click is undone, which takes the list from 9 lines back to 8.
  EXPECT_EQ(w.Doc().content.lists[0].size(), 8u);

  // Dragged partly off the left edge: X is 0. The wheel sets the wait.
  p.move(-7, 40);
  for (int delta : {120, 120, 60, -120, 120}) {
    // The delta goes in angleDelta's y and the event is sent straight to the window; the sequence
    // leaves the counter at 3.
    QWheelEvent wheel(QPointF(3, 3), QPointF(0, 43), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&p, &wheel);
  }
  EXPECT_EQ(p.Counter(), 3);
  w.SelectRows({});
  w.SetActiveList(ListKind::Repeat);
  p.ContextMenu();
  p.InsertItem("RWｸﾘｯｸ")->trigger();
  // With nothing selected, the step goes into the empty second list: wait 3 from the counter and
  // the clamped point (0,40).
  EXPECT_EQ(Utf8(w.Doc().content.lists[1]), V{Manual("0003,0000,0040,RWｸﾘｯｸ")});

  // "子機Ｗｸﾘｯｸで実際にｸﾘｯｸ": the window steps aside for a real click where
  // the cursor is.
  w.Action(Cmd::AutoPush)->setChecked(true);
  trace_.Clear();
  const int64_t before = clock_.NowMs();
  p.InsertItem("左ｸﾘｯｸ")->trigger();
  EXPECT_EQ(clock_.NowMs() - before, 200);
  ASSERT_EQ(trace_.Lines().size(), 2u);
  EXPECT_EQ(trace_.Lines()[0]["flags"], platform::kMouseLeftDown);
  EXPECT_EQ(trace_.Lines()[1]["flags"], platform::kMouseLeftUp);
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(p.pos(), QPoint(-7, 40));
  EXPECT_EQ(w.Doc().content.lists[1].size(), 2u);
  EXPECT_TRUE(w.CollectSettings().clickOnPointerDoubleClick);
}

TEST_F(RecordTest, TheCounterItsIntervalsAndItsSettings) {
  document::ProgramSettings s;
  s.pointerWindowWait = "5";
  MainWindow& w = Window(s);
  desktop_.SetCursorPos(100, 100);
  w.Action(Cmd::RecordManualMouse)->trigger();
  PointerWindow& p = *w.Pointer();
  // The stored wait "5" becomes the counter, and interval item 3 is the one that stands for 5.
  EXPECT_EQ(p.Counter(), 5);
  p.ContextMenu();
  // Shown in a fixed mode, the ticked interval follows the counter.
  EXPECT_TRUE(p.IntervalItem(3)->isChecked());
  // After one wheel notch the counter matches none of the interval items, so none of them is
  // ticked.
  p.Wheel(120);
  p.ContextMenu();
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(p.IntervalItem(i)->isChecked()) << i;
  p.IntervalItem(4)->trigger();
  EXPECT_EQ(p.Counter(), 10);
  // Choosing an interval also stores it in the settings as decimal text.
  EXPECT_EQ(w.CollectSettings().pointerWindowWait, "10");

  // The automatic timer: yellow every other half second, one count a second,
  // 100 back to 0, and 0 after each step.
  p.IntervalItem(5)->trigger();
  EXPECT_TRUE(p.AutoInterval());
  EXPECT_EQ(p.Counter(), 0);
  EXPECT_TRUE(w.CollectSettings().pointerWindowAutoInterval);
  // Two ticks make one second: the first leaves the counter at 0, and the second turns the window
  // yellow and counts 1.
  p.IntervalTick();
  EXPECT_FALSE(p.Yellow());
  EXPECT_EQ(p.Counter(), 0);
  p.IntervalTick();
  EXPECT_TRUE(p.Yellow());
  EXPECT_EQ(p.Counter(), 1);
  // After 200 ticks in all the counter would reach 100, and it wraps to 0 instead. Fourteen more
  // ticks then give 7.
  for (int i = 0; i < 198; ++i) p.IntervalTick();
  EXPECT_EQ(p.Counter(), 0);
  for (int i = 0; i < 14; ++i) p.IntervalTick();
  EXPECT_EQ(p.Counter(), 7);
  w.InsertManualStep(document::Tag(document::CommandId::MoveOnly));
  // The step takes the counter's 7 as its wait and the window corner (100-11, 100-11) as its
  // point, after which the counter restarts at 0.
  EXPECT_EQ(text::ToUtf8(w.Doc().content.lists[0][0]), Manual("0007,0089,0089,ﾉﾝｸﾘｯｸ"));
  EXPECT_EQ(p.Counter(), 0);
  // A fixed interval stops the timer and its colour.
  p.IntervalItem(0)->trigger();
  EXPECT_FALSE(p.AutoInterval());
  EXPECT_FALSE(p.Yellow());
  EXPECT_EQ(p.Counter(), 0);
  EXPECT_FALSE(w.CollectSettings().pointerWindowAutoInterval);

  // The main window hides and comes back from the menu; closing the pointer
  // window brings it back too.
  p.ContextMenu();
  EXPECT_TRUE(p.HideMainItem()->isEnabled());
  EXPECT_FALSE(p.ShowMainItem()->isEnabled());
  p.HideMainItem()->trigger();
  EXPECT_FALSE(w.isVisible());
  p.ContextMenu();
  EXPECT_TRUE(p.ShowMainItem()->isEnabled());
  p.ShowMainItem()->trigger();
  EXPECT_TRUE(w.isVisible());
  p.HideMainItem()->trigger();
  // Closing the pointer window hides its coordinate window too and shows the main window that was
  // hidden.
  p.CloseItem()->trigger();
  EXPECT_FALSE(p.isVisible());
  EXPECT_FALSE(p.Coordinates()->isVisible());
  EXPECT_TRUE(w.isVisible());
  // Going to the tray takes both windows along; so does playback.
  w.Action(Cmd::RecordManualMouse)->trigger();
  w.GoToTray();
  EXPECT_FALSE(p.isVisible());
  EXPECT_FALSE(p.Coordinates()->isVisible());
  w.LeaveTray();
  // The pointer window has to be opened again after leaving the tray before HideAuxWindows can be
  // seen hiding it.
  w.Action(Cmd::RecordManualMouse)->trigger();
  w.HideAuxWindows();
  EXPECT_FALSE(p.isVisible());
}

TEST_F(RecordTest, ConvertingAndMovingToTheSelectedLines) {
  MainWindow& w = Window();
  document::StepValues full;
  full.wait = 4;
  full.x = 11;
  full.y = 22;
  full.tag = KS("ﾄﾞﾗｯｸﾞ");
  full.param = "abc";
  full.comment = KS("注");
  full.condOn = 1;
  full.condCode = '2';
  full.condParam = "win";
  full.measureOn = 1;
  full.measurePoint = "M";
  auto& list = w.Doc().content.lists[0];
  // A full step with every field set, one line with a negative X, and one line whose X is not a
  // number.
  list = {document::ComposeStep(full, ListKind::Begin), KS("0001,-005,0300,左ｸﾘｯｸ,"), KS("0002,abcd,0300,左ｸﾘｯｸ,")};
  static_cast<StepListModel*>(w.ListView(ListKind::Begin)->model())->Reload();

  // To the point of the last selected line; none selected: (0, 0).
  w.SelectRows({});
  // Converting needs at least one selected line.
  EXPECT_FALSE(w.Action(Cmd::ConvertCoords)->isEnabled());
  w.SelectRows({0, 1});
  ASSERT_TRUE(w.Action(Cmd::ConvertCoords)->isEnabled());
  ASSERT_TRUE(w.Action(Cmd::MovePointer)->isEnabled());
  w.Action(Cmd::MovePointer)->trigger();
  PointerWindow& p = *w.Pointer();
  EXPECT_TRUE(p.isVisible());
  // The window goes to the last selected line, row 1. Its position keeps X at -5, but the point it
  // reports has X clamped to 0.
  EXPECT_EQ(p.pos(), QPoint(-5, 300));
  EXPECT_EQ(p.Point(), QPoint(0, 300));
  w.SelectRows({2});
  w.Action(Cmd::MovePointer)->trigger();
  // Row 2's X is not a number, so the window stays where it was.
  EXPECT_EQ(p.pos(), QPoint(-5, 300));  // not a number: it stays
  w.SelectRows({});
  w.Action(Cmd::MovePointer)->trigger();
  EXPECT_EQ(p.pos(), QPoint(0, 0));

  p.move(640, 7);
  w.SelectRows({0, 1});
  const std::string old = list[0];
  w.Action(Cmd::ConvertCoords)->trigger();
  // The window corner (640,7) replaces only the X and Y fields. The full line keeps its length and
  // every byte after the coordinates.
  ASSERT_EQ(list[0].size(), old.size());
  EXPECT_EQ(list[0].substr(0, 15), "0004,0640,0007,");
  EXPECT_EQ(list[0].substr(14), old.substr(14));
  // The short line is padded out to 645 bytes. Its head takes 22 bytes in CP932: 15 for the
  // numbers and commas, 2 for 左, 4 for the half-width ｸﾘｯｸ and 1 for the final comma, so 623
  // spaces follow.
  EXPECT_EQ(list[1], KS("0001,0640,0007,左ｸﾘｯｸ,") + std::string(645 - 22, ' '));
  EXPECT_EQ(w.SelectedRows(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(w.Doc().modified);
  // The pointer window's own item is the same command.
  EXPECT_TRUE(p.ContextMenu()->actions().contains(w.Action(Cmd::ConvertCoords)));
}

TEST_F(RecordTest, AKeyStepFromTheMenuOpensInTheEditor) {
  MainWindow& w = Window();
  w.Doc().content.lists[0] = {Step(1, "ｷｰOnly", "a"), Step(2, "ｷｰOnly", "b")};
  static_cast<StepListModel*>(w.ListView(ListKind::Begin)->model())->Reload();
  w.SelectRows({0});
  w.Action(Cmd::RecordManualKey)->trigger();
  // The key step goes right after selected row 0 with a zero wait and point, and the editor is
  // then opened on that new line.
  EXPECT_EQ(text::ToUtf8(w.Doc().content.lists[0][1]), Manual("0000,0000,0000,ｷｰOnly"));
  EXPECT_EQ(edited, V{Manual("0000,0000,0000,ｷｰOnly")});
  EXPECT_TRUE(w.Doc().modified);
  EXPECT_FALSE(w.HasUndo());  // only the double click takes a snapshot
}

// While the recorder is open, a recent file is not loaded: the recorded lines
// go into the document that was shown when recording began.
TEST_F(RecordTest, RecentFilesWaitForTheRecorder) {
  // Writes a macro file holding one key step whose parameter tells the files apart.
  auto write = [&](const char* name, const char* key) {
    document::MacroContent c;
    c.lists[0] = {Step(1, "ｷｰOnly", key)};
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << document::ComposeMacroText(c);
    return p;
  };
  const fs::path other = write("other.ksx", "o");
  const fs::path shown = write("shown.ksx", "s");
  document::ProgramSettings s;
  s.recorderSkipDialog = true;
  MainWindow& w = Window(s);
  ASSERT_TRUE(w.LoadMacro(other));
  ASSERT_TRUE(w.LoadMacro(shown));
  QAction* entry = nullptr;
  // Searches the first menu for the entry whose text starts with &1.
  for (QAction* a : w.menuBar()->actions()[0]->menu()->actions())
    if (a->text().startsWith("&1")) entry = a;
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->isEnabled());

  w.Action(Cmd::RecordAuto)->trigger();
  RecordingPanel& p = *w.RecorderPanel();
  ASSERT_TRUE(p.Active());
  // During recording the recent entry is disabled, and a direct load is refused, so the document
  // stays the one that was shown.
  EXPECT_FALSE(entry->isEnabled());
  EXPECT_FALSE(w.LoadMacro(other));
  EXPECT_EQ(w.Doc().fileName, shown);
  Happen({Key(100, 'A')});
  ClickStop(p);
  EXPECT_EQ(w.Doc().fileName, shown);
  // With no selection the recorded line goes to the top of the shown file's list, above its own
  // step.
  EXPECT_EQ(Utf8(w.Doc().content.lists[0]), (V{"0000,0000,0000,ｷｰOnly,a", text::ToUtf8(Step(1, "ｷｰOnly", "s"))}));
  EXPECT_TRUE(entry->isEnabled());
}

}  // namespace
}  // namespace kx::shell
