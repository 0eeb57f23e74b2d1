// kestrix: the main window.
//
//   kestrix [$name$ value]... [-e|-s|-t|-rN|-vFILE] [FILE]
//   kestrix [$name$ value]... -mJOB.ini
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "apps/engine.h"
#include "apps/platform_factory.h"
#include "document/program_settings.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/folders.h"
#include "platform/picture_reader.h"
#include "player/log.h"
#include "shell/dialogs/shortcut_dialog.h"
#include "shell/main_window.h"
#include "shell/message_form.h"
#include "shell/qt_clipboard.h"
#include "shell/qt_clock.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "text/cp932.h"

namespace fs = std::filesystem;
using namespace kx;

namespace {

// The platform the GUI's engine runs on: time and the clipboard are the
// window's (Qt's), everything else the real desktop the window is shown on
// (chosen by the platform factory, as kestrix-play's is). The X11 backend's
// own connection is serviced from Qt's loop.
struct GuiPlatform {
  shell::QtClock clock;
  shell::QtClipboard clipboard;
  shell::QtDialogs dialogs;
  std::unique_ptr<apps::Platform> platform;
  QTimer pump;

  GuiPlatform() {
    platform = apps::MakeHostedPlatform(clock, clipboard, QGuiApplication::platformName().toStdString(), &dialogs);
    // The program's boxes carry the window class other programs look for.
    dialogs.nameWindow = [this](unsigned long native, const char* windowClass) {
      if (platform->Set().windows) platform->Set().windows->SetOwnWindowClass(native, windowClass);
    };
    QObject::connect(&pump, &QTimer::timeout, [this] { platform->Pump(); });
    pump.start(20);
  }
};

bool MakeFolder(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

}  // namespace

int main(int argc, char** argv) {
  platform::LimitPictureSize();
  // Qt names the X11 window class (WM_CLASS) after the application name:
  // other programs and a second copy find the main window by "TfrmKestrix".
  QApplication::setApplicationName("TfrmKestrix");
  // Qt takes options (-platform, -style, ...) from the arguments it is given;
  // ours are data (a macro file, variables' values), so it is given the
  // program's name alone.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  shell::StartupOptions options = shell::ParseCommandLine(args);

  // Folders: the base folder (see platform/linux/folders.h), or the program
  // folder when the base folder cannot be made.
  fs::path programFolder = platform::linux_os::ProgramFolder();
  fs::path base = platform::linux_os::BaseFolder();
  if (!MakeFolder(base)) base = programFolder;
  std::string commonProblem;
  if (!MakeFolder(base / "Common"))
    commonProblem = text::ToCp932((base / "Common").string()) + "/" + KS(" が作成できません。");
  MakeFolder(base / "Log");
  MakeFolder(base / "Data");

  GuiPlatform gui;
  const apps::PlatformSet& platform = gui.platform->Set();
  document::ProgramSettings settings = document::DefaultSettings(base, QDir::homePath().toStdString());
  const fs::path iniFile = base / "Common" / "Kestrix.ini";
  document::ReadSettings(platform.registry, iniFile, settings);

  // "Single": a second copy activates the first and exits without a window
  // (and before it makes the settings' folders). Without a private runtime
  // folder the lock lives in the base folder.
  const fs::path runtime = platform::linux_os::RuntimeFolder();
  shell::SingleInstance single("KestrixMutex", QString::fromStdString((runtime.empty() ? base : runtime).string()));
  if (settings.singleInstance && !single.Claim()) return 0;
  document::CreateSettingFolders(settings);

  shell::ShellFolders folders;
  folders.programFolder = platform::linux_os::UserProgramFolder();
  folders.companionFolder = programFolder;
  std::error_code ec;
  folders.macroFolder = fs::current_path(ec);
  // The user guide: rendered to HTML where installed (share/kestrix/guide
  // beside lib/kestrix) or built, else its Markdown pages.
  const fs::path guides[] = {programFolder / ".." / ".." / "share" / "kestrix" / "guide", fs::path(KX_GUIDE_HTML_DIR),
                             programFolder / "docs", fs::path(KX_DOCS_DIR)};
  for (const fs::path& d : guides) {
    if (fs::exists(d / "README.html", ec) || fs::exists(d / "README.md", ec)) {
      folders.docsFolder = d.lexically_normal();
      break;
    }
  }

  folders.programFile = QCoreApplication::applicationFilePath().toStdString();
  folders.programMenuFolder = platform::linux_os::ProgramMenuFolder();

  player::Logger logger(*platform.clock, base / "Log");
  shell::MainWindow window(folders);
  if (!commonProblem.empty()) window.prompts.warning(commonProblem);
  window.ApplySettings(settings);
  QObject::connect(&single, &shell::SingleInstance::activateRequested, &window, &shell::MainWindow::BringToFront);
  window.onSaveSettings = [&](const document::ProgramSettings& s) {
    document::WriteSettings(platform.registry, iniFile, s, programFolder);
  };
  apps::Engine engine(window.Doc(), platform, window, logger);
  engine.ApplyProgramSettings(settings);
  // Shortcuts are desktop entries.
  window.shortcutWriter = [](const shell::ShortcutRequest& r) {
    using platform::linux_os::EntryPlace;
    static constexpr EntryPlace kPlaces[] = {EntryPlace::ProgramMenu, EntryPlace::Desktop, EntryPlace::Applications,
                                             EntryPlace::Autostart};
    const auto result =
        platform::linux_os::WriteMacroEntry({r.name, r.programFile, r.macroFile}, kPlaces[static_cast<int>(r.place)]);
    return result.ok ? std::string() : result.error;
  };
  window.onProgramSettings = [&engine](const document::ProgramSettings& s) { engine.ApplyProgramSettings(s); };
  engine.Hotkeys().onRefused = [&logger](const std::string& why) {
    logger.Write(text::ToCp932("Kestrix"), 0, 0, text::ToCp932(why));
    std::cerr << "kestrix: " << why << "\n";
  };
  shell::EngineLink link{.player = &engine.Player(),
                         .variables = &engine.Variables(),
                         .system = platform.system,
                         .windows = platform.windows,
                         .hotkeys = &engine.Hotkeys(),
                         .cpuMonitor = &engine.CpuMonitor()};
  // The step editor's voice and display-mode lists.
  link.speech = platform.speech;
  link.registry = platform.registry;
  link.display = platform.display;
  // The picture and colour dialogs.
  if (!platform.ReasonOf(kx::platform::Capability::Screen)) link.screen = platform.screen;
  link.vision = &engine.Vision();
  // The object browser's controls and its test button.
  link.controls = platform.controls;
  if (kx::windows::ControlOperations* ops = engine.ControlOperations())
    link.runControlOperation = [ops](const std::string& param) { ops->ControlOperation(param); };
  // The navigator, the remembered browser and dial-up at the close.
  link.internet = &engine.Internet();
  // Recording: the desktop's pointer and its global input hooks, where it has them.
  link.clock = platform.clock;
  if (const std::string* why = platform.ReasonOf(kx::platform::Capability::Input))
    link.inputMissing = *why;
  else
    link.input = platform.input;
  if (const std::string* why = platform.ReasonOf(kx::platform::Capability::Hooks))
    link.hooksMissing = *why;
  else
    link.hooks = platform.hooks;
  window.AttachEngine(link);
  // What this desktop cannot do is said once, visibly: in the status bar
  // and in the log.
  std::string missing = gui.platform->MissingSummary();
  if (const std::string& notice = gui.platform->Notice(); !notice.empty())
    missing = notice + (missing.empty() ? "" : ". " + missing);
  if (!missing.empty()) {
    window.ShowPlatformNotice(missing);
    logger.Write(text::ToCp932("Kestrix"), 0, 0, text::ToCp932(missing));
    std::cerr << "kestrix: " << missing << "\n";
  }
  window.Startup(options);
  if (!window.InTray()) window.show();
  return app.exec();
}
