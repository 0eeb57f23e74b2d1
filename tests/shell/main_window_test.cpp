#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <fstream>
#include <set>

#include "commands/internet/internet_commands.h"
#include "document/commands.h"
#include "input/input_commands.h"
#include "platform/linux/system_linux.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_web.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "player/global_hotkeys.h"
#include "player/log.h"
#include "player/player.h"
#include "player/player_kit.h"
#include "player/variables.h"
#include "qt_app.h"
#include "shell/dialogs/launcher_dialogs.h"
#include "shell/dialogs/options_dialog.h"
#include "shell/dialogs/shortcut_keys_dialog.h"
#include "shell/dialogs/step_editor.h"
#include "shell/qt_clock.h"
#include "shell/step_list_view.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {
namespace fs = std::filesystem;
using document::ListKind;
using Cmd = MainWindow::Cmd;
using Answer = Prompts::Answer;

QString U(const char* s) {
  return QString::fromUtf8(s);
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string Step(int wait, const char* tagUtf8, const char* param = "") {
  document::StepValues v;
  v.wait = wait;
  v.tag = text::ToCp932(tagUtf8);
  v.param = param;
  return document::ComposeStep(v, ListKind::Begin);
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    oldCwd_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("kx_shell_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "prog");
    folders_.programFolder = dir_ / "prog";
    folders_.macroFolder = dir_;
  }
  void TearDown() override {
    input_.reset();
    engine_.reset();
    window_.reset();
    logger_.reset();
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }

  // A window whose boxes answer from the script and record what they showed.
  MainWindow& Window() {
    if (!window_) {
      window_ = std::make_unique<MainWindow>(folders_);
      window_->prompts.yesNoCancel = [this](const std::string& t) {
        questions.push_back(t);
        return answer;
      };
      window_->prompts.yesNo = [this](const std::string& t) {
        questions.push_back(t);
        return answer == Answer::Yes;
      };
      window_->prompts.warning = [this](const std::string& t) { warnings.push_back(t); };
      window_->prompts.info = [this](const std::string& t) { warnings.push_back(t); };
      window_->prompts.saveFileName = [this](const fs::path&) { return saveAs; };
      window_->prompts.askCount = [](std::string&) { return false; };
      window_->prompts.runStepEditor = [this](StepEditor& e) { return editStep ? editStep(e) : false; };
    }
    return *window_;
  }

  // The window with a player on the simulated keyboard and mouse.
  MainWindow& WindowWithEngine() {
    MainWindow& w = Window();
    logger_ = std::make_unique<player::Logger>(clock_, dir_);
    engine_ = std::make_unique<testing::PlayerKit>(w.Doc(), clock_, desktop_, &desktop_, nullptr, w, *logger_);
    input_ = std::make_unique<input::InputCommands>(engine_->Player(), desktop_, desktop_, clock_, nullptr);
    input_->Attach(engine_->Player());
    w.AttachEngine({&engine_->Player(), &engine_->Variables(), nullptr});
    return w;
  }

  fs::path WriteMacro(const std::string& name, const document::MacroContent& c) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << document::ComposeMacroText(c);
    return p;
  }

  document::MacroContent Sample() {
    document::MacroContent c;
    c.lists[0] = {Step(1, "ｷｰOnly", "a"), Step(2, "ｷｰOnly", "b"), Step(3, "ｷｰOnly", "c")};
    c.lists[2] = {Step(4, "ｷｰOnly", "end")};
    c.countText = "3";
    return c;
  }

  QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

  ShellFolders folders_;
  fs::path dir_, oldCwd_;
  std::unique_ptr<MainWindow> window_;
  QtClock clock_;
  sim::Trace trace_{[this] { return clock_.NowMs(); }};
  sim::SimDesktop desktop_{sim::SimConfig{}, trace_};
  std::unique_ptr<player::Logger> logger_;
  std::unique_ptr<testing::PlayerKit> engine_;
  std::unique_ptr<input::InputCommands> input_;

  // What the step editor does when the window opens it (tests set it).
  std::function<bool(StepEditor&)> editStep;
  Answer answer = Answer::Cancel;
  fs::path saveAs;
  std::vector<std::string> questions, warnings;
};

TEST_F(MainWindowTest, LoadShowsTabCaptionsTitleAndLines) {
  document::MacroContent c = Sample();
  fs::path p = WriteMacro("作業.ksx", c);
  MainWindow& w = Window();
  EXPECT_EQ(w.windowTitle(), U("無題 - Kestrix"));
  ASSERT_TRUE(w.LoadMacro(p));
  EXPECT_EQ(w.windowTitle(), U("作業.ksx - Kestrix"));
  EXPECT_EQ(w.Tabs()->tabText(0), U("1.最初の処理 *"));
  EXPECT_EQ(w.Tabs()->tabText(1), U("2.繰り返し処理"));
  EXPECT_EQ(w.Tabs()->tabText(2), U("3.最後の処理 *"));
  auto* model = w.ListView(ListKind::Begin)->model();
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->index(1, 0).data().toString().toStdString(), text::ToUtf8(c.lists[0][1]));
  EXPECT_EQ(w.CountBox()->text(), "3");
  EXPECT_EQ(w.RecentFiles().front(), text::ToCp932(p.string()));
  EXPECT_EQ(fs::current_path(), dir_);
  for (Cmd cmd : {Cmd::Cut, Cmd::Copy, Cmd::Delete, Cmd::StepRun, Cmd::PlayFromLine})
    EXPECT_FALSE(w.Action(cmd)->isEnabled());
  EXPECT_FALSE(w.Doc().modified);
  EXPECT_EQ(w.ListView(ListKind::Begin)->font().family(), "IPAGothic");
}

TEST_F(MainWindowTest, UnreadableFileWarnsAndStartsUntitled) {
  fs::path good = WriteMacro("good.ksx", Sample());
  fs::path bad = dir_ / "bad.ksx";
  std::ofstream(bad, std::ios::binary) << "Kestrix_File\r\nBegin\r\nRepeat\r\nEnd\r\n";  // no "Count"
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(good));
  EXPECT_FALSE(w.LoadMacro(bad));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], text::ToCp932(bad.string()) + KS("は正常に読み込めませんでした。") + "\r\n");
  EXPECT_EQ(w.windowTitle(), U("無題 - Kestrix"));
  EXPECT_TRUE(w.Doc().content.lists[0].empty());
  EXPECT_TRUE(w.Doc().fileName.empty());
  EXPECT_EQ(w.Tabs()->tabText(0), U("1.最初の処理"));
}

TEST_F(MainWindowTest, SaveQuestionPaths) {
  struct Case {
    Answer answer;
    bool dialogChoosesFile;
    bool keptDocument;
    bool wroteFile;
  } cases[] = {
      {Answer::Cancel, false, true, false},
      {Answer::No, false, false, false},
      {Answer::Yes, false, true, false},  // the save dialog was cancelled: nothing lost
      {Answer::Yes, true, false, true},
  };
  for (const auto& c : cases) {
    window_.reset();
    questions.clear();
    MainWindow& w = Window();
    w.Doc().content.lists[0] = {Step(1, "ｷｰOnly", "unsaved")};
    w.Doc().modified = true;
    fs::path target = dir_ / "saved.ksx";
    fs::remove(target);
    answer = c.answer;
    saveAs = c.dialogChoosesFile ? target : fs::path();
    w.NewMacro();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], KS("ﾌｧｲﾙや設定が更新されています。ｾｰﾌﾞしますか?"));
    EXPECT_EQ(w.Doc().content.lists[0].size(), c.keptDocument ? 1u : 0u);
    EXPECT_EQ(w.Doc().modified, c.keptDocument);
    EXPECT_EQ(fs::exists(target), c.wroteFile);
    if (c.wroteFile) {
      document::MacroContent back;
      ASSERT_TRUE(document::LoadMacroFile(target, back));
      EXPECT_EQ(back.lists[0], (std::vector<std::string>{Step(1, "ｷｰOnly", "unsaved")}));
    }
    EXPECT_TRUE(w.Action(Cmd::New)->isEnabled());
  }
}

TEST_F(MainWindowTest, CloseAsksAndCancelKeepsTheWindow) {
  MainWindow& w = Window();
  w.show();
  w.Doc().content.lists[1] = {Step(1, "ｷｰOnly", "x")};
  w.Doc().modified = true;
  answer = Answer::Cancel;
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(questions.size(), 1u);
  answer = Answer::No;
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  // An unmodified document closes without a question.
  questions.clear();
  w.show();
  w.Doc().modified = false;
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(questions.empty());
}

TEST_F(MainWindowTest, CloseEndsTheNavigatorAsksForTheBrowserAndLeavesTheConnectionUp) {
  for (const Answer a : {Answer::Yes, Answer::No}) {
    MainWindow& w = WindowWithEngine();
    sim::SimClock simClock{platform::WallTime{2026, 12, 13, 9, 0, 0, 0, 0}};
    sim::SimWindowSpec navigator;
    navigator.title = "A,http://a.test/";
    navigator.className = platform::kNavigatorWindowClass;
    sim::SimWindows windows({navigator}, trace_);
    sim::SimBrowser browser({}, simClock, windows, trace_);
    sim::SimDialupConfig dialup;
    dialup.entries.push_back({"kx", "0120", "", "", "", false, 0, 0, 0});
    sim::SimNetwork network(dialup, simClock, trace_);
    internet::InternetCommands internet(engine_->Player(), engine_->Variables(), clock_, &browser, &network, &windows);
    EngineLink link{&engine_->Player(), &engine_->Variables(), nullptr};
    link.internet = &internet;
    w.AttachEngine(link);
    std::string error;
    ASSERT_TRUE(browser.StartNew(error));
    internet.RunDial("kx");
    ASSERT_NE(internet.Dialup().RASConn, 0u);
    trace_.Clear();
    questions.clear();
    answer = a;
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(windows.Find(std::string(platform::kNavigatorWindowClass), std::nullopt), 0u);
    EXPECT_EQ(questions,
              std::vector<std::string>{text::ToCp932("URL機能で操作したIEがあります。閉じてもよろしいですか?")});
    std::vector<std::string> ops;
    for (const auto& l : trace_.Lines()) ops.push_back(l["op"].get<std::string>() + " " + l.value("action", ""));
    EXPECT_EQ(ops, (std::vector<std::string>{"window close", a == Answer::Yes ? "browser quit" : "browser release"}));
    EXPECT_FALSE(browser.Alive());
    // The connection is forgotten, not hung up.
    EXPECT_EQ(internet.Dialup().RASConn, 0u);
    std::vector<platform::DialConnection> up;
    network.Connections(up);
    EXPECT_EQ(up.size(), 1u);
    TearDown();
    SetUp();
  }
}

TEST_F(MainWindowTest, SaveWritesTitleAndReportsAFailedSave) {
  MainWindow& w = Window();
  w.Doc().content.lists[0] = {Step(1, "ｷｰOnly", "x")};
  w.Doc().modified = true;
  saveAs = dir_ / "missing-folder" / "x.ksx";
  EXPECT_FALSE(w.SaveMacro());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(w.Doc().modified);
  EXPECT_EQ(w.windowTitle(), U("無題 - Kestrix"));
  saveAs = dir_ / "x.ksx";
  EXPECT_TRUE(w.SaveMacro());
  EXPECT_FALSE(w.Doc().modified);
  EXPECT_EQ(w.windowTitle(), U("x.ksx - Kestrix"));
  EXPECT_TRUE(w.Action(Cmd::Save)->isEnabled());
  // A read-only macro is a failed save too, reported the same way.
  fs::permissions(saveAs, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  w.Doc().content.lists[0].clear();
  w.Doc().modified = true;
  EXPECT_FALSE(w.SaveMacro());
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], text::ToCp932(saveAs.string()) + KS("に保存できませんでした。") + "\r\n");
  EXPECT_TRUE(w.Doc().modified);
  document::MacroContent back;
  ASSERT_TRUE(document::LoadMacroFile(saveAs, back));
  EXPECT_EQ(back.lists[0].size(), 1u);
}

TEST_F(MainWindowTest, CopyPasteCutUndoThroughTheClipboard) {
  document::MacroContent c;
  for (int i = 1; i <= 6; ++i) c.lists[1].push_back(Step(i, "ｷｰOnly", std::to_string(i).c_str()));
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", c)));
  w.SetActiveList(ListKind::Repeat);
  EXPECT_TRUE(w.CountBox()->isEnabled());
  w.SelectRows({1, 4});
  EXPECT_TRUE(w.Action(Cmd::Copy)->isEnabled());
  EXPECT_FALSE(w.Action(Cmd::StepRun)->isEnabled());  // two lines (and no player)
  EXPECT_EQ(w.PanelText(1), "2,5");
  w.Action(Cmd::Copy)->trigger();
  EXPECT_EQ(ClipboardText().toStdString(),
            "KSXDATA>" + text::ToUtf8(c.lists[1][4]) + "\r\nKSXDATA>" + text::ToUtf8(c.lists[1][1]));
  EXPECT_TRUE(w.Action(Cmd::Paste)->isEnabled());
  EXPECT_FALSE(w.Doc().modified);  // copy changes nothing

  w.SelectRows({});
  w.Action(Cmd::Paste)->trigger();
  auto& list = w.Doc().content.lists[1];
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[6], c.lists[1][1]);
  EXPECT_EQ(list[7], c.lists[1][4]);
  EXPECT_EQ(w.SelectedRows(), std::vector<int>{7});
  EXPECT_EQ(w.PanelText(1), "2,8");
  EXPECT_TRUE(w.Doc().modified);

  w.Action(Cmd::Undo)->trigger();
  EXPECT_EQ(list, c.lists[1]);
  EXPECT_FALSE(w.Action(Cmd::Undo)->isEnabled());
  EXPECT_TRUE(w.PanelText(1).isEmpty());

  w.Action(Cmd::SelectAll)->trigger();
  EXPECT_EQ(w.SelectedRows().size(), 6u);
  w.Action(Cmd::Cut)->trigger();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(w.PanelText(1).isEmpty());
  for (Cmd cmd : {Cmd::Cut, Cmd::Copy, Cmd::Delete, Cmd::SelectAll}) EXPECT_FALSE(w.Action(cmd)->isEnabled());
  EXPECT_EQ(w.Tabs()->tabText(1), U("2.繰り返し処理"));
  EXPECT_TRUE(ClipboardText().startsWith("KSXDATA>"));

  // Text that is not copied steps disables Paste at the next watch.
  QGuiApplication::clipboard()->setText("plain");
  w.CheckClipboard();
  EXPECT_FALSE(w.Action(Cmd::Paste)->isEnabled());
}

TEST_F(MainWindowTest, CommentOutFollowsTheFirstSelectedLine) {
  document::MacroContent c = Sample();
  c.lists[0][1] = document::SetCommentedOut(c.lists[0][1], true);
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", c)));
  auto& list = w.Doc().content.lists[0];
  w.SelectRows({0, 1, 2});  // first line active: all go out
  w.Action(Cmd::CommentOut)->trigger();
  for (const auto& l : list) EXPECT_TRUE(document::IsCommentedOut(l));
  EXPECT_EQ(w.SelectedRows().size(), 3u);
  EXPECT_TRUE(w.Doc().modified);
  w.SelectRows({1, 2});  // first line commented out: all come back
  w.Action(Cmd::CommentOut)->trigger();
  EXPECT_TRUE(document::IsCommentedOut(list[0]));
  EXPECT_FALSE(document::IsCommentedOut(list[1]));
  EXPECT_FALSE(document::IsCommentedOut(list[2]));
}

TEST_F(MainWindowTest, CommentBoxWritesTheSelectedLines) {
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", Sample())));
  w.SelectRows({0, 2});
  w.CommentBox()->setText(U("ﾒﾓ"));
  w.ApplyComment();
  auto& list = w.Doc().content.lists[0];
  EXPECT_EQ(text::Trim(text::Cols(list[0], document::kColComment, 200)), KS("ﾒﾓ"));
  EXPECT_EQ(text::Trim(text::Cols(list[1], document::kColComment, 200)), "");
  EXPECT_EQ(text::Trim(text::Cols(list[2], document::kColComment, 200)), KS("ﾒﾓ"));
  EXPECT_TRUE(w.HasUndo());
  w.SelectRows({2});
  EXPECT_EQ(w.CommentBox()->text(), U("ﾒﾓ"));
  EXPECT_EQ(w.Tabs()->tabToolTip(0), U("ﾒﾓ"));
}

TEST_F(MainWindowTest, DropOnItselfStillMarksModified) {
  MainWindow& w = Window();
  document::MacroContent c = Sample();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", c)));
  w.SelectRows({1});
  w.DropLine(1, 1, false);
  EXPECT_EQ(w.Doc().content.lists[0], c.lists[0]);
  EXPECT_TRUE(w.Doc().modified);
  w.DropLine(1, 1, true);
  EXPECT_EQ(w.Doc().content.lists[0].size(), 4u);
  EXPECT_EQ(w.SelectedRows(), std::vector<int>{1});
}

// --- start-up modes -----------------------------------------------------------

TEST_F(MainWindowTest, RepeatCountFromTheCommandLineReplacesTheFilesCount) {
  fs::path p = WriteMacro("m.ksx", Sample());  // count 3
  MainWindow& w = WindowWithEngine();
  w.Startup(ParseCommandLine({"-r5", p.string()}));
  EXPECT_EQ(w.Doc().content.countText, "5");
  EXPECT_EQ(w.CountBox()->text(), "5");
  EXPECT_EQ(w.windowTitle(), U("m.ksx - Kestrix"));
}

TEST_F(MainWindowTest, EditModeNeverStartsAndStartModeDoes) {
  document::MacroContent c = Sample();
  c.lists[0][0] = Step(999, "ｷｰOnly", "a");  // a long first wait keeps it playing
  c.settings.startOnLaunch = true;
  fs::path p = WriteMacro("auto.ksx", c);
  {
    MainWindow& w = WindowWithEngine();
    w.Startup(ParseCommandLine({"-e", p.string()}));
    Pump(250);
    EXPECT_FALSE(engine_->Player().Playing());
    EXPECT_TRUE(w.Doc().content.settings.startOnLaunch);
  }
  engine_.reset();
  window_.reset();
  c.settings.startOnLaunch = false;
  p = WriteMacro("plain.ksx", c);
  MainWindow& w = WindowWithEngine();
  w.Startup(ParseCommandLine({"$who$", "me", "-s", p.string()}));
  EXPECT_FALSE(engine_->Player().Playing());  // 100 ms later, not at once
  Pump(250);
  EXPECT_TRUE(engine_->Player().Playing());
  EXPECT_FALSE(w.Action(Cmd::Start)->isEnabled());
  EXPECT_TRUE(w.Action(Cmd::Stop)->isEnabled());
  EXPECT_FALSE(w.ListView(ListKind::Begin)->isEnabled());
  EXPECT_TRUE(engine_->Variables().IsDefined("$who$"));
  w.Action(Cmd::Stop)->trigger();
  EXPECT_FALSE(engine_->Player().Playing());
  EXPECT_TRUE(w.Action(Cmd::Start)->isEnabled());
  EXPECT_EQ(w.windowTitle(), U("plain.ksx - Kestrix"));
}

// "$name$ value" pairs alone on the command line still define their
// variables; the pause button's hint is there before the first pause.
TEST_F(MainWindowTest, VariablesAloneOnTheCommandLineAreDefined) {
  MainWindow& w = WindowWithEngine();
  EXPECT_EQ(w.Action(Cmd::Pause)->statusTip(), U("実行を一時停止"));
  w.Startup(ParseCommandLine({"$a$", "1", "$b$", "two"}));
  EXPECT_TRUE(engine_->Variables().IsDefined("$a$"));
  EXPECT_TRUE(engine_->Variables().IsDefined("$b$"));
  EXPECT_EQ(w.windowTitle(), U("無題 - Kestrix"));
}

TEST_F(MainWindowTest, JobFileWithoutInternalPlaysAndClosesAtTheEnd) {
  document::MacroContent c = Sample();
  c.lists[0][0] = Step(999, "ｷｰOnly", "a");
  WriteMacro("job.ksx", c);
  fs::create_directories(dir_ / "jobs");
  std::ofstream(dir_ / "jobs" / "job.ini", std::ios::binary)
      << "[File]\r\nname=../job.ksx\r\n[Repeat]\r\nvalue=7\r\n[Var]\r\nname1=$v$\r\nvalue1=1\r\n";
  MainWindow& w = WindowWithEngine();
  w.Startup(ParseCommandLine({"-m" + (dir_ / "jobs" / "job.ini").string()}));
  EXPECT_EQ(fs::current_path(), dir_);  // the job's folder, then the macro's
  EXPECT_TRUE(w.Doc().content.settings.startOnLaunch);
  EXPECT_TRUE(w.Doc().content.settings.closeAtEnd);
  EXPECT_EQ(w.Doc().content.countText, "7");
  EXPECT_TRUE(engine_->Variables().IsDefined("$v$"));
  Pump(250);
  EXPECT_TRUE(engine_->Player().Playing());
  engine_->Player().Stop();
}

TEST_F(MainWindowTest, NoArgumentsLoadsTheTemplateUntitled) {
  document::MacroContent c = Sample();
  std::ofstream(folders_.programFolder / "Template.ksx", std::ios::binary) << document::ComposeMacroText(c);
  MainWindow& w = Window();
  w.Startup(ParseCommandLine({}));
  EXPECT_EQ(w.Doc().content.lists[0], c.lists[0]);
  EXPECT_TRUE(w.Doc().fileName.empty());
  EXPECT_EQ(w.windowTitle(), U("無題 - Kestrix"));
  // A damaged template warns and leaves an empty untitled macro.
  window_.reset();
  std::ofstream(folders_.programFolder / "Template.ksx", std::ios::binary) << "Kestrix_File\r\nBegin\r\n";
  MainWindow& w2 = Window();
  w2.Startup(ParseCommandLine({}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], KS("ﾃﾝﾌﾟﾚｰﾄﾌｧｲﾙが正常に読み込めませんでした。") + "\r\n");
  EXPECT_TRUE(w2.Doc().content.lists[0].empty());
}

// A template's header acts as a loaded file's does: start-in-tray hides the
// window at "New" and when the template is opened for editing.
TEST_F(MainWindowTest, ATemplateThatStartsInTheTrayHidesTheWindow) {
  document::MacroContent c = Sample();
  c.settings.startInTray = true;
  std::ofstream(folders_.programFolder / "Template.ksx", std::ios::binary) << document::ComposeMacroText(c);
  for (bool edit : {false, true}) {
    window_.reset();
    MainWindow& w = Window();
    w.trayAvailable = [] { return true; };
    w.show();
    if (edit)
      w.EditTemplate();
    else
      w.Action(Cmd::New)->trigger();
    EXPECT_EQ(w.Doc().content.lists[0], c.lists[0]);
    EXPECT_TRUE(w.InTray()) << edit;
    EXPECT_FALSE(w.isVisible()) << edit;
  }
}

TEST_F(MainWindowTest, SettingsAreAppliedAndWrittenBackEvenWhenTheCloseIsRefused) {
  document::ProgramSettings s;
  s.makeBackup = true;
  s.singleInstance = true;
  s.recentInFileMenu = 2;
  s.history = {"/a.ksx", "/b.ksx", "/c.ksx"};
  s.shortcuts[0] = "Ctrl+Shift+F5";
  s.shortcuts[64] = "Ctrl+Alt+I";
  s.shortcuts[5] = "no such key text";
  MainWindow& w = Window();
  w.ApplySettings(s);
  EXPECT_EQ(w.ShortcutItem(0)->text(), U("自動/ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ..."));
  EXPECT_EQ(w.ShortcutItem(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
  EXPECT_EQ(w.ShortcutItem(64)->text(), U("画像認識..."));
  EXPECT_EQ(w.ShortcutItem(64)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
  EXPECT_TRUE(w.ShortcutItem(5)->shortcut().isEmpty());
  EXPECT_FALSE(w.ShortcutItem(12)->isVisible());  // "ﾘﾓｰﾄ接続..." is hidden
  EXPECT_TRUE(w.Action(Cmd::Backup)->isChecked());
  EXPECT_TRUE(w.Action(Cmd::Single)->isChecked());
  QMenu* file = w.menuBar()->actions().at(0)->menu();
  QStringList recent;
  for (QAction* a : file->actions())
    if (a->text().startsWith("&")) recent << a->text();
  EXPECT_EQ(recent, (QStringList{"&0 /a.ksx", "&1 /b.ksx"}));

  std::vector<document::ProgramSettings> saved;
  w.onSaveSettings = [&](const document::ProgramSettings& a) { saved.push_back(a); };
  w.show();
  w.Action(Cmd::Backup)->setChecked(false);
  w.Doc().modified = true;
  answer = Answer::Cancel;
  EXPECT_FALSE(w.close());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_FALSE(saved[0].makeBackup);
  EXPECT_TRUE(saved[0].hasPosition);
  EXPECT_EQ(saved[0].history.size(), 3u);
  EXPECT_FALSE(saved[0].toolbarState.empty());
  answer = Answer::No;
  EXPECT_TRUE(w.close());
  EXPECT_EQ(saved.size(), 2u);
}

TEST_F(MainWindowTest, FirstStartFitsEveryMenuAndAStoredSizeIsKept) {
  MainWindow& w = Window();
  document::ProgramSettings first;  // nothing stored yet
  w.ApplySettings(first);
  EXPECT_GE(w.width(), w.menuBar()->sizeHint().width());
  EXPECT_GE(w.width(), 391);
  document::ProgramSettings stored;
  stored.hasSize = true;
  stored.width = 300;
  stored.height = 250;
  w.ApplySettings(stored);
  EXPECT_EQ(w.size(), QSize(300, 250));
}

TEST_F(MainWindowTest, ToolbarVisibilityComesBack) {
  MainWindow& w = Window();
  QToolBar* comment = w.findChild<QToolBar*>("tb3");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->windowTitle(), U("ｺﾒﾝﾄ"));
  w.show();
  comment->toggleViewAction()->trigger();
  EXPECT_FALSE(comment->isVisible());
  document::ProgramSettings s = w.CollectSettings();
  window_.reset();
  MainWindow& again = Window();
  again.ApplySettings(s);
  again.show();
  EXPECT_FALSE(again.findChild<QToolBar*>("tb3")->isVisible());
  EXPECT_TRUE(again.findChild<QToolBar*>("tb0")->isVisible());
}

TEST_F(MainWindowTest, AWindowSavedOffScreenComesBackWhenShown) {
  document::ProgramSettings s;
  s.hasPosition = true;
  s.left = 30000;
  s.top = -400;
  MainWindow& w = Window();
  w.ApplySettings(s);
  w.show();
  QRect area = w.screen()->availableGeometry();
  EXPECT_LE(w.frameGeometry().right(), area.right());
  EXPECT_GE(w.frameGeometry().left(), 0);
  EXPECT_GE(w.frameGeometry().top(), 0);
}

TEST_F(MainWindowTest, InitialFileMessages) {
  document::ProgramSettings s;
  s.loadFileAtStart = true;
  s.startFileName = text::ToCp932((dir_ / "gone.ksx").string());
  MainWindow& w = Window();
  w.ApplySettings(s);
  w.Startup(ParseCommandLine({}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], KS("設定した初期ﾌｧｲﾙが存在しません。") + "\r\n");
  EXPECT_EQ(w.windowTitle(), "Kestrix");

  window_.reset();
  warnings.clear();
  std::ofstream(dir_ / "broken.ksx", std::ios::binary) << "Kestrix_File\r\n";
  s.startFileName = text::ToCp932((dir_ / "broken.ksx").string());
  MainWindow& w2 = Window();
  w2.ApplySettings(s);
  w2.Startup(ParseCommandLine({}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], KS("設定した初期ﾌｧｲﾙが読み込めません。") + "\r\n");
  EXPECT_EQ(w2.windowTitle(), U("無題 - Kestrix"));

  window_.reset();
  warnings.clear();
  s.startFileName = text::ToCp932(WriteMacro("init.ksx", Sample()).string());
  MainWindow& w3 = Window();
  w3.ApplySettings(s);
  w3.Startup(ParseCommandLine({}));
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(w3.windowTitle(), U("init.ksx - Kestrix"));
}

TEST_F(MainWindowTest, TrayMenuAndLeftClick) {
  MainWindow& w = WindowWithEngine();
  QStringList items;
  for (QAction* a : w.TrayMenu()->actions()) items << (a->isSeparator() ? QString("-") : a->text());
  EXPECT_EQ(items, (QStringList{U("ﾌｧｲﾙを開く(&F)..."), U("ﾌｧｲﾙを開き直す(&R)"), "-", U("ｵﾌﾟｼｮﾝ設定(&O)..."),
                                U("ﾄﾚｲﾗﾝﾁｬｰ設定(&T)..."), U("ﾀｽｸﾄﾚｲから出す(&I)"), U("再生(&P)"), "-",
                                U("一時停止(&A)"), U("停止(&S)"), U("ﾍﾙﾌﾟ目次(&H)"), "-", U("閉じる(&X)"), "-"}));
  // Opened, the menu's pause item takes the main menu's pause caption.
  emit w.TrayMenu()->aboutToShow();
  EXPECT_EQ(w.TrayMenu()->actions()[8]->text(), U("ﾎﾟｰｽﾞ(&P)"));
  // The menu shortcut entry of the Tools menu exists but is not offered.
  EXPECT_FALSE(w.Action(Cmd::ShortcutKeys)->isVisible());
  document::MacroContent c = Sample();
  c.lists[0][0] = Step(999, "ｷｰOnly", "a");
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", c)));
  w.TrayClicked();
  EXPECT_TRUE(engine_->Player().Playing());
  w.TrayClicked();
  EXPECT_FALSE(engine_->Player().Playing());
}

TEST_F(MainWindowTest, StartInTrayExceptInEditMode) {
  document::MacroContent c = Sample();
  c.settings.startInTray = true;
  fs::path p = WriteMacro("tray.ksx", c);
  for (bool edit : {true, false}) {
    window_.reset();
    MainWindow& w = Window();
    w.trayAvailable = [] { return true; };
    w.show();
    w.Startup(
        ParseCommandLine(edit ? std::vector<std::string>{"-e", p.string()} : std::vector<std::string>{p.string()}));
    EXPECT_EQ(w.InTray(), !edit);
    EXPECT_EQ(w.isVisible(), edit);
    EXPECT_EQ(w.Action(Cmd::ToTray)->isChecked(), !edit);
  }
  Window().LeaveTray();
  EXPECT_TRUE(Window().isVisible());
  EXPECT_FALSE(Window().InTray());
  // Without a tray the window stays where it is.
  window_.reset();
  MainWindow& w = Window();
  w.trayAvailable = [] { return false; };
  w.show();
  w.Startup(ParseCommandLine({p.string()}));
  EXPECT_FALSE(w.InTray());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, ALinkShowsTheLinkedMacro) {
  document::MacroContent target;
  for (int i = 0; i < 5; ++i) target.lists[1].push_back(Step(0, "ｷｰOnly", "t"));
  fs::path b = WriteMacro("b.ksx", target);
  document::MacroContent a;
  a.lists[0] = {Step(0, "連携Ａ", b.string().c_str())};
  MainWindow& w = WindowWithEngine();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("a.ksx", a)));
  w.show();
  w.Action(Cmd::Start)->trigger();
  Pump(300);
  EXPECT_FALSE(engine_->Player().Playing());
  EXPECT_EQ(w.Doc().fileName, b);
  EXPECT_EQ(w.ListView(ListKind::Begin)->model()->rowCount(), 0);
  EXPECT_EQ(w.ListView(ListKind::Repeat)->model()->rowCount(), 5);
  EXPECT_EQ(w.Tabs()->tabText(1), U("2.繰り返し処理 *"));
  EXPECT_EQ(w.windowTitle(), U("b.ksx - Kestrix"));
}

TEST_F(MainWindowTest, EditTemplateCreatesAMissingTemplate) {
  MainWindow& w = Window();
  fs::path tmpl = folders_.programFolder / "Template.ksx";
  answer = Answer::No;
  w.EditTemplate();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], KS("ﾃﾝﾌﾟﾚｰﾄがありません。今すぐ作成しますか?"));
  EXPECT_FALSE(fs::exists(tmpl));
  answer = Answer::Yes;
  w.EditTemplate();
  EXPECT_TRUE(fs::exists(tmpl));
  EXPECT_EQ(w.windowTitle(), U("Template.ksx - Kestrix"));
  EXPECT_EQ(w.Doc().fileName, tmpl);
  // Next time it is opened as the current document.
  window_.reset();
  questions.clear();
  MainWindow& again = Window();
  again.EditTemplate();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(again.Doc().fileName, tmpl);
}

TEST_F(MainWindowTest, EditCommandsActOnAFocusedTextBox) {
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", Sample())));
  w.show();
  w.activateWindow();
  QGuiApplication::clipboard()->setText("KSXDATA>pasted");
  w.CheckClipboard();
  w.SelectRows({0});
  w.CommentBox()->clear();
  w.CommentBox()->setFocus();
  Pump(50);
  if (QApplication::focusWidget() != w.CommentBox()) GTEST_SKIP() << "no keyboard focus on this platform";
  w.Action(Cmd::Paste)->trigger();
  EXPECT_EQ(w.CommentBox()->text(), "KSXDATA>pasted");
  EXPECT_EQ(w.Doc().content.lists[0].size(), 3u);
  w.Action(Cmd::Delete)->trigger();
  EXPECT_EQ(w.Doc().content.lists[0].size(), 3u);
  EXPECT_FALSE(w.Doc().modified);
  // Ctrl+A is not redirected: it selects every line of the list, not the
  // box's text.
  QTest::keyClick(w.CommentBox(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.SelectedRows(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(w.CommentBox()->hasSelectedText());
}

TEST_F(MainWindowTest, VariablesFileAndEnvironmentVariables) {
  // A comma in the file's path is part of the path.
  std::ofstream(dir_ / "vars, 2.txt", std::ios::binary) << "$from_file$,42\r$second$,x\n";
  fs::path p = WriteMacro("m.ksx", Sample());
  platform::linux_os::LinuxSystem system;
  MainWindow& w = WindowWithEngine();
  w.AttachEngine({&engine_->Player(), &engine_->Variables(), &system});
  w.Startup(ParseCommandLine({"-v" + (dir_ / "vars, 2.txt").string(), p.string()}));
  EXPECT_TRUE(engine_->Variables().IsDefined("$from_file$"));
  EXPECT_TRUE(engine_->Variables().IsDefined("$second$"));
  EXPECT_TRUE(engine_->Variables().IsDefined("%PATH%"));
  EXPECT_EQ(w.windowTitle(), U("m.ksx - Kestrix"));
}

TEST_F(MainWindowTest, InterfaceIniHidesSpecialFunctionItems) {
  std::ofstream(folders_.programFolder / "Interface.ini", std::ios::binary)
      << "[Hide_Menu]\r\nItem=" << KS("ﾌｧｲﾙの,ｲﾝﾀｰﾈｯﾄ,Web") << "\r\n";
  MainWindow& w = Window();
  QMenu* special = nullptr;
  for (QAction* a : w.menuBar()->actions())
    if (a->text() == U("特殊機能(&S)")) special = a->menu();
  ASSERT_NE(special, nullptr);
  // Top-level items whose caption holds an entry are hidden, and so are the
  // sub-items of the other submenus that hold one.
  std::vector<std::string> hiddenTop;
  QMenu* fileOps = nullptr;
  for (QAction* a : special->actions()) {
    if (!a->isVisible()) hiddenTop.push_back(a->text().toStdString());
    if (a->text() == U("ﾌｧｲﾙ操作...")) fileOps = a->menu();
  }
  EXPECT_EQ(hiddenTop, (std::vector<std::string>{"ﾘﾓｰﾄ接続...", "CSVﾌｧｲﾙの読込み...", "Iniﾌｧｲﾙの操作...",
                                                 "音声ﾌｧｲﾙの再生...", "ｲﾝﾀｰﾈｯﾄ..."}));
  ASSERT_NE(fileOps, nullptr);
  std::vector<std::string> shownFileOps;
  for (QAction* a : fileOps->actions())
    if (a->isVisible()) shownFileOps.push_back(a->text().toStdString());
  EXPECT_EQ(shownFileOps, (std::vector<std::string>{"ﾌｫﾙﾀﾞの新規作成...", "ﾌｧｲﾙ数の取得...", "ﾌｧｲﾙ名の列挙..."}));
}

TEST_F(MainWindowTest, SpecialFunctionItemsInsertTheirCommandTags) {
  // Every insert item names a distinct command tag of the table.
  std::set<std::string> seen;
  for (int i = 3; i < document::kShortcutCount; ++i) {
    std::string tag = MainWindow::SpecialItemTag(i);
    const document::CommandInfo* info = document::FindCommand(tag);
    ASSERT_NE(info, nullptr) << i;
    EXPECT_EQ(info->kind, document::CommandKind::Command) << i;
    EXPECT_TRUE(seen.insert(tag).second) << "item " << i << " repeats " << info->utf8;
  }
  EXPECT_TRUE(MainWindow::SpecialItemTag(0).empty());

  // The new line is the step record with empty texts, cut after the
  // condition's maximum wait.
  std::string line = NewCommandStep(KS("Ｔ処理"));
  ASSERT_EQ(line.size(), 645u);
  document::StepValues v;
  v.tag = KS("Ｔ処理");
  EXPECT_EQ(line, document::ComposeStep(v, ListKind::Begin).substr(0, 645));
  document::ParsedStep parsed = document::ParseStep(line, ListKind::Begin);
  EXPECT_TRUE(parsed.numbersValid);
  EXPECT_EQ(parsed.values, v);
}

TEST_F(MainWindowTest, InsertItemsOfUnavailableCommandsAreDisabledWithTheReason) {
  MainWindow& w = WindowWithEngine();
  engine_->Player().DeclareUnavailable(document::CommandId::Launch, "not built yet");
  w.AttachEngine({&engine_->Player(), &engine_->Variables(), nullptr});
  QAction* launch = w.ShortcutItem(4);  // "ｱﾌﾟﾘｹｰｼｮﾝの起動..."
  EXPECT_FALSE(launch->isEnabled());
  EXPECT_EQ(launch->toolTip(), U("not built yet"));
  QAction* text = w.ShortcutItem(11);  // "ﾃｷｽﾄ処理..."
  EXPECT_TRUE(text->isEnabled());
  // Features this desktop lacks say so as well.
  EXPECT_FALSE(w.Action(MainWindow::Cmd::RecordAuto)->isEnabled());
  EXPECT_EQ(w.Action(MainWindow::Cmd::RecordAuto)->statusTip(), U("no input hooks on this desktop"));
}

TEST_F(MainWindowTest, InsertingACommandStepFromTheMenu) {
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", Sample())));
  const auto& begin = w.Doc().content.lists[0];
  QAction* text = w.ShortcutItem(11);  // "ﾃｷｽﾄ処理..."
  ASSERT_TRUE(text->isEnabled());

  // Below the single selected line.
  w.SelectRows({0});
  text->trigger();
  ASSERT_EQ(begin.size(), 4u);
  EXPECT_EQ(begin[1], NewCommandStep(KS("Ｔ処理")));
  EXPECT_EQ(begin[2], Sample().lists[0][1]);
  EXPECT_EQ(w.SelectedRows(), std::vector<int>{1});
  EXPECT_EQ(w.PanelText(1), U("1,2"));
  EXPECT_TRUE(w.Doc().modified);
  EXPECT_FALSE(w.HasUndo());  // insertion takes no snapshot

  // With several lines selected it is appended; so too in an empty list.
  w.SelectRows({0, 2});
  w.ShortcutItem(64)->trigger();  // "画像認識..."
  ASSERT_EQ(begin.size(), 5u);
  EXPECT_EQ(begin[4], NewCommandStep(KS("画認識")));
  EXPECT_EQ(w.SelectedRows(), std::vector<int>{4});
  EXPECT_EQ(w.PanelText(1), U("1,5"));
  w.SetActiveList(ListKind::End);
  w.SelectRows({});
  w.ShortcutItem(20)->trigger();  // "連携のみ..." (internet submenu items work alike)
  w.ShortcutItem(62)->trigger();  // "Webﾌｫｰﾑ操作..." below the line just inserted
  const auto& end = w.Doc().content.lists[2];
  ASSERT_EQ(end.size(), 3u);
  EXPECT_EQ(end[0], Sample().lists[2][0]);
  EXPECT_EQ(end[1], NewCommandStep(KS("連携Ａ")));
  EXPECT_EQ(end[2], NewCommandStep(KS("FORM  ")));
  EXPECT_EQ(w.PanelText(1), U("3,3"));
  EXPECT_EQ(w.Tabs()->tabText(2), U("3.最後の処理 *"));

  // Like the other editing commands, not while playing.
  w.SetPlayingState(true);
  EXPECT_FALSE(text->isEnabled());
  w.SetPlayingState(false);
  EXPECT_TRUE(text->isEnabled());
}

TEST_F(MainWindowTest, ALinkAsksToSaveAModifiedMacro) {
  struct Case {
    bool modified;
    Answer answer;
    bool asked, saved;
  };
  for (const Case& c : {Case{false, Answer::Yes, false, false}, Case{true, Answer::No, true, false},
                        Case{true, Answer::Yes, true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.modified << " " << static_cast<int>(c.answer));
    document::MacroContent target;
    target.lists[1].push_back(Step(0, "ｷｰOnly", "t"));
    fs::path b = WriteMacro("b.ksx", target);
    document::MacroContent a;
    a.lists[0] = {Step(0, "連携Ａ", b.string().c_str())};
    fs::path aFile = WriteMacro("a.ksx", a);
    MainWindow& w = WindowWithEngine();
    ASSERT_TRUE(w.LoadMacro(aFile));
    questions.clear();
    if (c.modified) {
      w.Doc().content.countText = "7";
      w.Doc().modified = true;
    }
    answer = c.answer;
    w.show();
    w.Action(Cmd::Start)->trigger();
    Pump(300);
    EXPECT_EQ(w.Doc().fileName, b);
    if (c.asked) {
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0], KS("ﾌｧｲﾙや設定が更新されています。ｾｰﾌﾞしますか?"));
    } else {
      EXPECT_TRUE(questions.empty());
    }
    document::MacroDocument onDisk;
    ASSERT_TRUE(onDisk.Load(aFile));
    EXPECT_EQ(onDisk.content.countText, c.saved ? "7" : "1");
    engine_.reset();
    window_.reset();
  }
}

// --- the step editor ------------------------------------------------------

TEST_F(MainWindowTest, StepEditorEditsTheSelectedLineOnOk) {
  MainWindow& w = WindowWithEngine();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", Sample())));
  const auto before = w.Doc().content.lists[0];
  // Exactly one line selected: "項目の編集" opens the editor on it.
  w.SelectRows({0, 1});
  EXPECT_FALSE(w.Action(Cmd::EditStep)->isEnabled());
  w.SelectRows({1});
  ASSERT_TRUE(w.Action(Cmd::EditStep)->isEnabled());
  std::string caption;
  editStep = [&](StepEditor& e) {
    caption = e.windowTitle().toStdString();
    EXPECT_EQ(e.WaitBox()->value(), 2);
    EXPECT_EQ(e.ParamBox()->text(), U("b"));
    EXPECT_FALSE(w.Action(Cmd::Start)->isEnabled());  // Start waits while the editor is open
    e.WaitBox()->setValue(7);
    e.CommentBox()->setText(U("二番目"));
    return e.Confirm();
  };
  w.Action(Cmd::EditStep)->trigger();
  EXPECT_EQ(caption, "項目の編集 - 最初の処理の2行目");
  const auto& after = w.Doc().content.lists[0];
  document::ParsedStep p = document::ParseStep(after[1], ListKind::Begin);
  EXPECT_EQ(p.values.wait, 7);
  EXPECT_EQ(p.values.comment, KS("二番目"));
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_TRUE(w.HasUndo());
  EXPECT_TRUE(w.Doc().modified);
  EXPECT_EQ(w.SelectedRows(), std::vector<int>{1});
  EXPECT_EQ(w.Tabs()->tabToolTip(0), U("二番目"));
  EXPECT_TRUE(w.Action(Cmd::Start)->isEnabled());
}

TEST_F(MainWindowTest, StepEditorNextAndCancelLeaveTheListUnchanged) {
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", Sample())));
  const auto before = w.Doc().content.lists[0];
  w.SelectRows({1});
  std::vector<std::string> messages;
  editStep = [&](StepEditor& e) {
    e.WaitBox()->setValue(9);
    e.MoveNext();  // commits line 2 to the copy, moves to line 3
    EXPECT_EQ(e.windowTitle(), U("項目の編集 - 最初の処理の3行目"));
    EXPECT_EQ(w.SelectedRows(), std::vector<int>{2});
    e.WaitBox()->setValue(8);
    e.MoveNext();  // the last line: a message, nothing else
    EXPECT_EQ(e.EditedIndex(), 2);
    EXPECT_EQ(document::ParseStep(e.WorkingCopy()[1], ListKind::Begin).values.wait, 9);
    return false;  // Cancel
  };
  w.prompts.warning = [&](const std::string& t) { messages.push_back(text::ToUtf8(t)); };
  w.Action(Cmd::EditStep)->trigger();
  EXPECT_EQ(w.Doc().content.lists[0], before);
  EXPECT_EQ(messages, std::vector<std::string>{"この項目が『最初の処理』のおわりです。"});
  EXPECT_FALSE(w.HasUndo());
}

TEST_F(MainWindowTest, StepEditorLayoutFollowsTheCommand) {
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", Sample())));
  w.SelectRows({0});
  editStep = [&](StepEditor& e) {
    auto choose = [&](const char* tag) {
      const int i = e.CommandBox()->findText(U(tag));
      EXPECT_GE(i, 0) << tag;
      e.CommandBox()->setCurrentIndex(i);
    };
    // ｷｰOnly: keys, no position.
    EXPECT_EQ(e.CommandBox()->currentText(), U("ｷｰOnly"));
    EXPECT_TRUE(e.KeyButton("F1")->isEnabled());
    EXPECT_FALSE(e.XBox()->isEnabled());
    choose("調　整");
    EXPECT_EQ(e.Guidance()->text(), U("右のﾎﾞﾀﾝを押すと、現在起動しているｳｨﾝﾄﾞｳの位置・ｻｲｽﾞ一覧を表示します。"));
    EXPECT_TRUE(e.AssistantButton()->isEnabled());
    EXPECT_FALSE(e.KeyButton("F1")->isEnabled());
    e.ParamBox()->setText(U("kept"));
    choose("再起動");
    EXPECT_FALSE(e.ParamBox()->isEnabled());
    EXPECT_EQ(e.ParamBox()->text(), U("この欄は使用しません。"));
    choose("MWheel");
    EXPECT_EQ(e.ParamBox()->text(), U("kept"));  // the parameter comes back
    EXPECT_TRUE(e.XBox()->isEnabled());
    // The Repeat-only tags are not offered outside the Repeat list.
    EXPECT_LT(e.CommandBox()->findText(U("CSV   ")), 0);
    // The key buttons insert their tokens at the caret.
    choose("左ｸﾘｯｸ");
    e.ParamBox()->setText(U("ab"));
    e.ParamBox()->setCursorPosition(1);
    e.KeyButton("Enter")->click();
    EXPECT_EQ(e.ParamBox()->text(), U("a{ENTER}b"));
    // Conditions: the label and the maximum wait follow the code.
    e.ConditionOn()->setChecked(true);
    e.ConditionBox()->setCurrentIndex(e.ConditionBox()->findData(static_cast<int>('M')));
    EXPECT_EQ(e.ConditionLabel()->text(), U("名/ｻｲｽﾞ"));
    EXPECT_FALSE(e.MaxWaitBox()->isEnabled());
    e.ConditionBox()->setCurrentIndex(e.ConditionBox()->findData(static_cast<int>('9')));
    EXPECT_TRUE(e.MaxWaitBox()->isEnabled());
    EXPECT_TRUE(e.MeasureBox()->isEnabled());  // a wait
    // Response time needs a wait of 0 before the step.
    e.WaitBox()->setValue(3);
    std::string said;
    w.prompts.warning = [&](const std::string& t) { said = text::ToUtf8(t); };
    e.MeasureBox()->setChecked(true);
    EXPECT_FALSE(e.MeasureBox()->isChecked());
    EXPECT_EQ(said, "ﾚｽﾎﾟﾝｽﾀｲﾑ計測時は「実行までの間隔」を\"0\"に設定してください。");
    return false;
  };
  w.Action(Cmd::EditStep)->trigger();
}

TEST_F(MainWindowTest, InsertingACommandStepOpensTheEditorOnIt) {
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(WriteMacro("m.ksx", Sample())));
  w.SelectRows({0});
  int opened = -1;
  editStep = [&](StepEditor& e) {
    opened = e.EditedIndex();
    EXPECT_EQ(e.CommandBox()->currentText(), U("Ｔ処理"));
    e.ParamBox()->setText(U("引用"));
    return e.Confirm();
  };
  w.ShortcutItem(11)->trigger();  // "ﾃｷｽﾄ処理..."
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(document::ParseStep(w.Doc().content.lists[0][1], ListKind::Begin).values.param, KS("引用"));
}

// The window with system-wide hotkeys on the simulated desktop.
struct Hotkeyed {
  sim::SimClock clock{platform::WallTime{2026, 12, 12, 9, 0, 0, 0, 6}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimHotkeys desk{clock, trace};
  player::GlobalHotkeys keys{&desk};
  void Press(const char* text) { desk.Press(*platform::ParseShortcutText(text)); }
};

TEST_F(MainWindowTest, TheStartStopKeyStartsThenStopsAndThePauseKeyWaitsForAPlay) {
  document::MacroContent c = Sample();
  c.lists[0][0] = Step(999, "ｷｰOnly", "a");
  c.settings.startStopHotkey = "Ctrl+Shift+F5";
  c.settings.pauseHotkey = "Ctrl+F6";
  fs::path p = WriteMacro("keys.ksx", c);
  MainWindow& w = WindowWithEngine();
  Hotkeyed h;
  w.AttachEngine({.player = &engine_->Player(), .variables = &engine_->Variables(), .hotkeys = &h.keys});
  ASSERT_TRUE(w.LoadMacro(p));
  EXPECT_TRUE(h.keys.Registered(player::GlobalHotkeys::kStartStop));
  h.Press("Ctrl+F6");  // the pause key while stopped does nothing
  EXPECT_FALSE(engine_->Player().Playing());
  EXPECT_EQ(w.Action(Cmd::Pause)->text(), U("ﾎﾟｰｽﾞ(&P)"));
  h.Press("Ctrl+Shift+F5");
  EXPECT_TRUE(engine_->Player().Playing());
  h.Press("Ctrl+F6");
  EXPECT_EQ(w.Action(Cmd::Pause)->text(), U("再開(&P)"));
  h.Press("Ctrl+F6");
  EXPECT_EQ(w.Action(Cmd::Pause)->text(), U("ﾎﾟｰｽﾞ(&P)"));
  h.Press("Ctrl+Shift+F5");
  EXPECT_FALSE(engine_->Player().Playing());
  // A new macro without keys takes them away.
  w.NewMacro();
  EXPECT_FALSE(h.keys.Registered(player::GlobalHotkeys::kStartStop));
}

TEST_F(MainWindowTest, LauncherItemsLoadAndStartAndCancelKeepsTheModifiedMacro) {
  document::MacroContent c = Sample();
  c.lists[0][0] = Step(999, "ｷｰOnly", "a");
  fs::path target = WriteMacro("target.ksx", c);
  std::ofstream(dir_ / "prog" / "Launch.txt", std::ios::binary)
      << text::ToCp932("仕事\r\n\t\t対象;" + target.string() + "\r\n空き\r\n");
  document::ProgramSettings s;
  s.trayLauncherOn = true;
  Window().ApplySettings(s);
  MainWindow& w = WindowWithEngine();  // the launcher starts with the engine
  QMenu* menu = w.LauncherMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), U("仕事"));
  QMenu* sub = menu->actions()[0]->menu();
  ASSERT_NE(sub, nullptr);  // two tabs after none: nested under the line before
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_TRUE(w.Action(Cmd::TrayLauncher)->isEnabled());

  // A modified macro: the save question; Cancel keeps it and starts nothing.
  w.Doc().modified = true;
  answer = Answer::Cancel;
  w.prompts.popupLauncher = [&](QMenu&) { sub->actions()[0]->trigger(); };
  w.TrayClicked();
  Pump(300);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(w.Doc().fileName.empty());
  EXPECT_FALSE(engine_->Player().Playing());
  // No: the launcher's macro is loaded and played.
  answer = Answer::No;
  w.TrayClicked();
  Pump(300);
  EXPECT_EQ(w.Doc().fileName, target);
  EXPECT_TRUE(engine_->Player().Playing());
  w.Action(Cmd::Stop)->trigger();
}

TEST_F(MainWindowTest, OptionsApplyToTheMacroAndTheWindow) {
  Window().ApplySettings(document::DefaultSettings(dir_ / "base", dir_));
  MainWindow& w = WindowWithEngine();
  Hotkeyed h;
  w.AttachEngine({.player = &engine_->Player(), .variables = &engine_->Variables(), .hotkeys = &h.keys});
  bool startWhileOpen = true;
  w.prompts.runOptions = [&](OptionsDialog& d) {
    startWhileOpen = w.Action(Cmd::Start)->isEnabled();
    d.StartStopKeyBox()->SetText("Ctrl+Alt+F7");
    d.KeyIntervalBox()->setValue(7);
    d.BackupCheck()->setChecked(true);
    EXPECT_TRUE(d.Confirm());
  };
  w.Action(Cmd::Options)->trigger();
  EXPECT_FALSE(startWhileOpen);
  EXPECT_TRUE(w.Action(Cmd::Start)->isEnabled());
  EXPECT_EQ(w.Doc().content.settings.keyInterval, 7);
  EXPECT_EQ(w.Doc().content.settings.startStopHotkey, "Ctrl+Alt+F7");
  EXPECT_TRUE(w.Doc().modified);
  EXPECT_TRUE(w.Action(Cmd::Backup)->isChecked());
  EXPECT_TRUE(h.keys.Registered(player::GlobalHotkeys::kStartStop));
  EXPECT_EQ(h.keys.TextOf(player::GlobalHotkeys::kStartStop), "Ctrl+Alt+F7");
}

// The launcher hotkey set through the options' "ﾄﾚｲﾗﾝﾁｬｰ設定" outlives
// their OK.
TEST_F(MainWindowTest, TheLauncherHotkeySetFromTheOptionsStaysAfterTheirOk) {
  Window().ApplySettings(document::DefaultSettings(dir_ / "base", dir_));
  MainWindow& w = WindowWithEngine();
  Hotkeyed h;
  w.AttachEngine({.player = &engine_->Player(), .variables = &engine_->Variables(), .hotkeys = &h.keys});
  w.prompts.runLauncherSettings = [](LauncherDialog& l) {
    l.HotkeyCheck()->setChecked(true);
    l.HotkeyBox()->SetText("Ctrl+Alt+K");
    return l.Confirm();
  };
  w.prompts.runOptions = [&](OptionsDialog& d) {
    d.LauncherCheck()->setChecked(true);
    d.LauncherButton()->click();
    d.BackupCheck()->setChecked(true);
    EXPECT_TRUE(d.Confirm());
  };
  w.Action(Cmd::Options)->trigger();
  const document::ProgramSettings s = w.CollectSettings();
  EXPECT_TRUE(s.trayLauncherHotkeyOn);
  EXPECT_EQ(s.trayLauncherHotkey, "Ctrl+Alt+K");
  EXPECT_TRUE(s.trayLauncherOn);
  EXPECT_TRUE(s.makeBackup);
  EXPECT_EQ(h.keys.TextOf(player::GlobalHotkeys::kLauncher), "Ctrl+Alt+K");
}

// A macro loaded while the options are open (a recent file from the tray,
// a link step) keeps its own settings and hotkeys; the program settings
// still apply.
TEST_F(MainWindowTest, OptionsConfirmedAfterAnotherMacroLoadedLeaveItsSettings) {
  document::MacroContent other = Sample();
  other.settings.keyInterval = 3;
  other.settings.startStopHotkey = "Ctrl+F9";
  const fs::path b = WriteMacro("b.ksx", other);
  Window().ApplySettings(document::DefaultSettings(dir_ / "base", dir_));
  MainWindow& w = WindowWithEngine();
  Hotkeyed h;
  w.AttachEngine({.player = &engine_->Player(), .variables = &engine_->Variables(), .hotkeys = &h.keys});
  ASSERT_TRUE(w.LoadMacro(b));
  const document::MacroSettings loaded = w.Doc().content.settings;
  ASSERT_TRUE(w.LoadMacro(WriteMacro("a.ksx", Sample())));
  w.prompts.runOptions = [&](OptionsDialog& d) {
    d.KeyIntervalBox()->setValue(7);
    d.StartStopKeyBox()->SetText("Ctrl+Alt+F7");
    d.BackupCheck()->setChecked(true);
    QAction* entry = w.TrayMenu()->actions()[1]->menu()->actions().value(1);
    ASSERT_TRUE(entry && entry->text().endsWith("b.ksx"));
    entry->trigger();
    EXPECT_TRUE(d.Confirm());
  };
  w.Action(Cmd::Options)->trigger();
  EXPECT_EQ(w.Doc().fileName, b);
  EXPECT_EQ(w.Doc().content.settings, loaded);
  EXPECT_FALSE(w.Doc().modified);
  EXPECT_EQ(h.keys.TextOf(player::GlobalHotkeys::kStartStop), "Ctrl+F9");
  EXPECT_TRUE(w.Action(Cmd::Backup)->isChecked());
  ASSERT_FALSE(w.CollectSettings().history.empty());
  EXPECT_EQ(w.CollectSettings().history.front(), text::ToCp932(b.string()));
}

TEST_F(MainWindowTest, TheStartTimeStartsPlaybackInItsMinute) {
  document::MacroContent c = Sample();
  c.lists[0][0] = Step(999, "ｷｰOnly", "a");
  MainWindow& w = WindowWithEngine();
  platform::WallTime now = clock_.LocalNow();
  if (now.second >= 58) {
    Pump(2500);
    now = clock_.LocalNow();
  }
  c.settings.startTimer = true;
  c.settings.startHour = now.hour;
  c.settings.startMinute = now.minute;
  ASSERT_TRUE(w.LoadMacro(WriteMacro("timed.ksx", c)));
  w.OnScheduleTick();
  EXPECT_TRUE(engine_->Player().Playing());
  w.Action(Cmd::Stop)->trigger();
  w.OnScheduleTick();  // the same minute: not again
  EXPECT_FALSE(engine_->Player().Playing());
}

// Help (F1) opens the guide's way in as rendered HTML, falls back to the
// reference index and to the Markdown pages, and opens nothing without a guide.
TEST_F(MainWindowTest, HelpOpensTheRenderedGuide) {
  const fs::path docs = dir_ / "guide-html";
  struct Case {
    std::vector<std::string> files;
    std::string opened;
  };
  const Case cases[] = {
      {{"README.html", "guide/README.html", "guide/README.md"}, "guide/README.html"},
      {{"README.html", "README.md"}, "README.html"},
      {{"README.md", "guide/README.md"}, "guide/README.md"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(docs);
    fs::create_directories(docs / "guide");
    for (const std::string& f : c.files) std::ofstream(docs / f) << "x";
    folders_.docsFolder = docs;
    window_.reset();
    MainWindow& w = Window();
    std::vector<fs::path> opened;
    w.openDocument = [&](const fs::path& p) { opened.push_back(p); };
    EXPECT_EQ(w.Action(Cmd::HelpContents)->shortcut(), QKeySequence(Qt::Key_F1));
    w.Action(Cmd::HelpContents)->trigger();
    if (c.opened.empty()) {
      EXPECT_TRUE(opened.empty());
    } else {
      ASSERT_EQ(opened.size(), 1u) << c.opened;
      EXPECT_EQ(opened[0], docs / c.opened);
    }
  }
}

// The undo copy belongs to the document it was taken in: whatever puts
// another document in its place drops it, and Undo then leaves that one alone.
TEST_F(MainWindowTest, AnotherDocumentDropsTheUndoCopy) {
  document::MacroContent other;
  other.lists[1] = {Step(5, "ｷｰOnly", "other")};
  const fs::path b = WriteMacro("b.ksx", other);
  std::ofstream(folders_.programFolder / "Template.ksx", std::ios::binary) << document::ComposeMacroText(other);
  document::MacroContent linking;
  linking.lists[0] = {Step(0, "ｷｰOnly", "a"), Step(0, "連携Ａ", b.string().c_str())};
  const fs::path a = WriteMacro("a.ksx", linking);
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> replace;
  };
  const Case cases[] = {
      {"load", [&](MainWindow& w) { ASSERT_TRUE(w.LoadMacro(b)); }},
      {"same file again", [&](MainWindow& w) { ASSERT_TRUE(w.LoadMacro(a)); }},
      {"new", [](MainWindow& w) { w.NewMacro(); }},
      {"template", [](MainWindow& w) { w.EditTemplate(); }},
      {"link",
       [&](MainWindow& w) {
         w.show();
         w.Action(Cmd::Start)->trigger();
         Pump(300);
         ASSERT_EQ(w.Doc().fileName, b);
       }},
  };
  for (const Case& c : cases) {
    input_.reset();
    engine_.reset();
    window_.reset();
    MainWindow& w = WindowWithEngine();
    ASSERT_TRUE(w.LoadMacro(a));
    w.SelectRows({0});
    w.Action(Cmd::Delete)->trigger();
    ASSERT_TRUE(w.Action(Cmd::Undo)->isEnabled()) << c.name;
    answer = Answer::No;  // the edit is not saved
    c.replace(w);
    EXPECT_FALSE(w.HasUndo()) << c.name;
    EXPECT_FALSE(w.Action(Cmd::Undo)->isEnabled()) << c.name;
    const auto lists = w.Doc().content.lists;
    w.Action(Cmd::Undo)->trigger();
    EXPECT_EQ(w.Doc().content.lists, lists) << c.name;
    EXPECT_FALSE(w.Doc().modified) << c.name;
  }
}

// Undo changes the lines, so the document is modified: saved after a
// delete, the undone line is not lost at the close.
TEST_F(MainWindowTest, UndoMarksTheDocumentModified) {
  const fs::path p = WriteMacro("m.ksx", Sample());
  MainWindow& w = Window();
  ASSERT_TRUE(w.LoadMacro(p));
  w.show();
  w.SelectRows({1});
  w.Action(Cmd::Delete)->trigger();
  ASSERT_TRUE(w.SaveMacro());
  EXPECT_FALSE(w.Doc().modified);
  w.Action(Cmd::Undo)->trigger();
  EXPECT_EQ(w.Doc().content.lists, Sample().lists);
  EXPECT_TRUE(w.Doc().modified);
  answer = Answer::Yes;
  EXPECT_TRUE(w.close());
  EXPECT_EQ(questions.size(), 1u);
  document::MacroContent back;
  ASSERT_TRUE(document::LoadMacroFile(p, back));
  EXPECT_EQ(back.lists, Sample().lists);
}

// The recent files and the launcher's items load only while nothing plays:
// disabled during playback, and a load that still arrives (a queued choice,
// a direct call) leaves the playing macro's document in place.
TEST_F(MainWindowTest, RecentFilesAndLauncherItemsWaitForThePlayback) {
  const fs::path other = WriteMacro("other.ksx", Sample());
  document::MacroContent c = Sample();
  c.lists[0][0] = Step(999, "ｷｰOnly", "a");
  const fs::path playing = WriteMacro("playing.ksx", c);
  std::ofstream(dir_ / "prog" / "Launch.txt", std::ios::binary) << text::ToCp932("他;" + other.string() + "\r\n");
  document::ProgramSettings s;
  s.trayLauncherOn = true;
  Window().ApplySettings(s);
  MainWindow& w = WindowWithEngine();
  ASSERT_TRUE(w.LoadMacro(other));
  ASSERT_TRUE(w.LoadMacro(playing));
  QMenu* fileMenu = w.menuBar()->actions()[0]->menu();
  std::vector<QAction*> entries;
  for (QAction* a : fileMenu->actions())
    if (a->text().startsWith("&1")) entries.push_back(a);  // the entry of other.ksx
  for (QAction* a : w.TrayMenu()->actions()[1]->menu()->actions())
    if (a->text().startsWith("&1")) entries.push_back(a);
  ASSERT_EQ(w.LauncherMenu()->actions().size(), 1);
  entries.push_back(w.LauncherMenu()->actions()[0]);
  ASSERT_EQ(entries.size(), 3u);
  for (QAction* a : entries) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

  w.Action(Cmd::Start)->trigger();
  ASSERT_TRUE(engine_->Player().Playing());
  for (QAction* a : entries) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_FALSE(w.LoadMacro(other));
  EXPECT_EQ(w.Doc().fileName, playing);
  w.Action(Cmd::Stop)->trigger();
  for (QAction* a : entries) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

  // Chosen while idle, but playback started before the load came.
  entries.back()->trigger();
  w.Action(Cmd::Start)->trigger();
  Pump(300);
  EXPECT_EQ(w.Doc().fileName, playing);
  EXPECT_EQ(w.Doc().content.lists, c.lists);
  EXPECT_TRUE(engine_->Player().Playing());
  w.Action(Cmd::Stop)->trigger();
  EXPECT_TRUE(questions.empty());
}

// A macro loaded while the step editor is open (a recent file from the tray)
// does not get the editor's lines.
TEST_F(MainWindowTest, TheStepEditorDoesNotWriteIntoAnotherDocument) {
  document::MacroContent other;
  other.lists[0] = {Step(5, "ｷｰOnly", "x"), Step(6, "ｷｰOnly", "y")};
  const fs::path b = WriteMacro("b.ksx", other);
  MainWindow& w = WindowWithEngine();
  ASSERT_TRUE(w.LoadMacro(b));
  ASSERT_TRUE(w.LoadMacro(WriteMacro("a.ksx", Sample())));
  w.SelectRows({1});
  editStep = [&](StepEditor& e) {
    e.WaitBox()->setValue(7);
    QAction* entry = w.TrayMenu()->actions()[1]->menu()->actions().value(1);
    EXPECT_TRUE(entry && entry->text().endsWith("b.ksx"));
    if (entry) entry->trigger();
    return e.Confirm();
  };
  w.Action(Cmd::EditStep)->trigger();
  EXPECT_EQ(w.Doc().fileName, b);
  EXPECT_EQ(w.Doc().content.lists, other.lists);
  EXPECT_FALSE(w.Doc().modified);
  EXPECT_FALSE(w.HasUndo());
}

}  // namespace
}  // namespace kx::shell
