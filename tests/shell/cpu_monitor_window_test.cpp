// The CPU monitor window: where it is shown, what it shows, its context
// menu, and its item and button in the main window.
#include "shell/cpu_monitor_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QToolBar>
#include <filesystem>

#include "player/cpu_monitor.h"
#include "qt_app.h"
#include "shell/main_window.h"
#include "shell/qt_clock.h"

namespace kx::shell {
namespace {

TEST(CpuMonitorPlace, KeepsTheWindowInsideTheWorkArea) {
  struct Case {
    QRect area;
    QPoint stored, shown;
  };
  const QSize size(160, 50);
  const Case cases[] = {
      {{0, 0, 1024, 768}, {100, 100}, {100, 100}},
      {{0, 0, 1024, 768}, {864, 718}, {864, 718}},  // right at the far edges
      {{0, 0, 1024, 768}, {865, 719}, {864, 718}},
      {{0, 0, 1024, 768}, {5000, 3000}, {864, 718}},
      {{0, 0, 1024, 768}, {-5, -30}, {0, 0}},
      // A panel on top: the far edge is the work area's; a negative place
      // still becomes 0.
      {{0, 30, 1024, 738}, {10, 900}, {10, 718}},
      {{0, 30, 1024, 738}, {10, -3}, {10, 0}},
      // A work area narrower than the window: the far edge is negative, 0 wins.
      {{0, 0, 100, 40}, {50, 50}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CpuMonitorPlace(c.stored, size, c.area), c.shown) << c.stored.x() << "," << c.stored.y();
}

struct ScriptedCpu : platform::Cpu {
  platform::CpuTimes times;
  bool Processor0Times(platform::CpuTimes& out, std::string&) override {
    out = times;
    return true;
  }
};

TEST(CpuMonitorWindow, ShowingMeasuresHidingStopsAndTheMainWindowFollows) {
  test::App();
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kx_cpu_window_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  QtClock clock;
  ScriptedCpu cpu;
  player::CpuMonitor monitor(clock, &cpu);
  ShellFolders folders;
  folders.programFolder = folders.macroFolder = dir;
  MainWindow main(folders);
  // Stored beyond the work area's far right and above its top.
  document::ProgramSettings s;
  s.cpuMonitorLeft = 5000;
  s.cpuMonitorTop = -20;
  main.ApplySettings(s);
  main.AttachEngine({.cpuMonitor = &monitor});
  main.show();
  CpuMonitorWindow* w = main.CpuWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("CPUﾓﾆﾀｰ"));
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(w->isVisible());

  // The Tools item and the toolbar button, with its hint.
  QAction* item = main.Action(MainWindow::Cmd::CpuMonitor);
  EXPECT_EQ(item->text(), QString::fromUtf8("CPUﾓﾆﾀｰを表示(&C)..."));
  EXPECT_EQ(item->toolTip(), QString::fromUtf8("CPUﾓﾆﾀｰを表示"));
  bool onToolbar = false;
  for (QToolBar* tb : main.findChildren<QToolBar*>()) onToolbar = onToolbar || tb->actions().contains(item);
  EXPECT_TRUE(onToolbar);
  EXPECT_TRUE(item->isEnabled());
  main.SetPlayingState(true);
  EXPECT_FALSE(item->isEnabled());
  main.SetPlayingState(false);
  ASSERT_TRUE(item->isEnabled());

  // Showing measures at once, inside the work area; the item is disabled.
  item->trigger();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(monitor.Measuring());
  EXPECT_TRUE(monitor.ShownByUser());
  EXPECT_FALSE(item->isEnabled());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(w->pos(), QPoint(area.x() + area.width() - w->width(), 0));
  EXPECT_EQ(w->LoadLabel()->text(), "100");
  cpu.times = {750, 1000};
  monitor.Tick();
  EXPECT_EQ(w->LoadLabel()->text(), "25");
  EXPECT_EQ(w->Bar()->value(), 25);

  // The context menu hides and shows the main window.
  w->UpdateMenu();
  EXPECT_TRUE(w->HideMainItem()->isEnabled());
  EXPECT_FALSE(w->ShowMainItem()->isEnabled());
  w->HideMainItem()->trigger();
  EXPECT_FALSE(main.isVisible());
  w->UpdateMenu();
  EXPECT_FALSE(w->HideMainItem()->isEnabled());
  EXPECT_TRUE(w->ShowMainItem()->isEnabled());
  // Closing the monitor brings the main window back.
  w->CloseItem()->trigger();
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(monitor.Measuring());
  EXPECT_EQ(w->LoadLabel()->text(), "100");
  EXPECT_EQ(w->Bar()->value(), 100);
  EXPECT_TRUE(item->isEnabled());

  // The place is written back when the main window collects its settings.
  w->move(40, 60);
  const document::ProgramSettings back = main.CollectSettings();
  EXPECT_EQ(back.cpuMonitorLeft, 40);
  EXPECT_EQ(back.cpuMonitorTop, 60);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace kx::shell
