// kestrix: the main window.
//
//   kestrix [$name$ value]... [-e|-s|-t|-rN|-vFILE] [FILE]
//   kestrix [$name$ value]... -mJOB.ini
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <iostream>
#include <filesystem>
#include <system_error>

#include "apps/engine.h"
#include "platform/linux/folders.h"
#include "platform/linux/registry_file.h"
#include "platform/linux/system_linux.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/trace.h"
#include "platform/x11/x11_desktop.h"
#include "player/log.h"
#include "shell/qt_clipboard.h"
#include "shell/qt_clock.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "shell/uniKestrix.h"
#include "text/cp932.h"

namespace fs = std::filesystem;
using namespace kx;

namespace {

// The platform the GUI's engine runs on, chosen here and nowhere else. Time
// and the clipboard are Qt's, the registry is the user's registry file. On
// an X display, keyboard, mouse and window steps go to the X11 backend,
// whose own X connection is serviced from Qt's loop; elsewhere (another Qt
// platform, or an X server without XTEST) keyboard and mouse go to the
// simulated desktop and window steps do nothing.
struct GuiPlatform {
  shell::QtClock clock;
  shell::QtClipboard clipboard;
  platform::linux_os::LinuxSystem system;
  platform::linux_os::RegistryFile registry;
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimDesktop simInput{sim::SimConfig{}, trace};
  std::unique_ptr<x11::X11Desktop> x11;
  QTimer x11Pump;

  GuiPlatform() {
    trace.SetKeep(false);
    if (QGuiApplication::platformName() != "xcb") return;
    std::string problem;
    x11 = x11::X11Desktop::Open("", problem);
    if (!x11) {
      std::cerr << "kestrix: " << problem << "; keyboard and mouse steps go to the simulated desktop\n";
      return;
    }
    QObject::connect(&x11Pump, &QTimer::timeout, [this] { x11->Clock().ProcessPending(); });
    x11Pump.start(20);
  }

  apps::PlatformSet Set() {
    apps::PlatformSet p;
    p.clock = &clock;
    p.input = x11 ? &x11->Input() : static_cast<platform::Input*>(&simInput);
    p.clipboard = &clipboard;
    p.system = &system;
    p.windows = x11 ? &x11->Windows() : nullptr;
    p.registry = &registry;
    return p;
  }
};

bool MakeFolder(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt names the X11 window class (WM_CLASS) after the application name:
  // other programs and a second copy find the main window by "TfrmKestrix".
  QApplication::setApplicationName("TfrmKestrix");
  QApplication app(argc, argv);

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

  GuiPlatform platform;
  shell::AppSettings settings = shell::DefaultSettings(base, QDir::homePath().toStdString());
  const fs::path iniFile = base / "Common" / "Kestrix.ini";
  shell::ReadSettings(&platform.registry, iniFile, settings);
  shell::CreateSettingFolders(settings);

  // "Single": a second copy activates the first and exits without a window.
  shell::SingleInstance single;
  if (settings.single && !single.Claim()) return 0;

  shell::ShellFolders folders;
  folders.programFolder = programFolder;
  std::error_code ec;
  folders.macroFolder = fs::current_path(ec);
  for (fs::path d : {programFolder / "docs", programFolder / ".." / ".." / ".." / "docs", fs::path(KX_DOCS_DIR)}) {
    if (fs::exists(d / "README.md", ec)) {
      folders.docsFolder = d;
      break;
    }
  }

  player::Logger logger(platform.clock, base / "Log");
  shell::TfrmKestrix window(folders);
  if (!commonProblem.empty()) window.prompts.warning(commonProblem);
  window.ApplySettings(settings);
  QObject::connect(&single, &shell::SingleInstance::activateRequested, &window, &shell::TfrmKestrix::BringToFront);
  window.onSaveSettings = [&](const shell::AppSettings& s) {
    shell::WriteSettings(&platform.registry, iniFile, s, programFolder);
  };
  apps::Engine engine(window.Doc(), platform.Set(), window, logger);
  engine.ApplyProgramSettings(settings);
  window.AttachEngine({&engine.Player(), &engine.Variables(), &platform.system});
  window.Startup(options);
  if (!window.InTray()) window.show();
  return app.exec();
}
