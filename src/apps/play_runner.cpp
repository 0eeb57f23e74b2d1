#include "apps/play_runner.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "apps/alert_companion.h"
#include "apps/engine.h"
#include "apps/platform_factory.h"
#include "apps/stop_request.h"
#include "document/macro_file.h"
#include "document/program_settings.h"
#include "platform/linux/folders.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/trace.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player.h"
#include "player/variables.h"
#include "text/cp932.h"

namespace kx::apps {
namespace {

const char kUsage[] =
    "usage: kestrix-play [options] MACRO.ksx [$name$ value]...\n"
    "\n"
    "Plays a macro file without a window.\n"
    "\n"
    "options:\n"
    "  --simulate [SCENARIO.json]  play on the simulated desktop in virtual time\n"
    "  --trace FILE                write every platform action as JSON lines\n"
    "  --count N                   override the repetition count\n"
    "  --seed N                    fix the random source\n"
    "  --log-dir DIR               folder of the daily log (default: <base>/Log)\n"
    "  --max-time MS               stop playback after MS ms (virtual ms when simulated)\n"
    "  --dump-vars FILE            at the end write the variables as a JSON array of\n"
    "                              [name, value] pairs in list order (UTF-8)\n"
    "  --describe                  list the platform's capabilities (which implementation\n"
    "                              serves each, or why it is unavailable) and exit\n"
    "  -h, --help                  show this text\n";

struct Options {
  bool simulate = false;
  std::string scenario;
  std::string trace;
  std::optional<long long> count;
  std::optional<unsigned long long> seed;
  std::string logDir;
  long long maxTime = -1;
  std::string macro;
  std::vector<std::pair<std::string, std::string>> vars;
  std::string dumpVars;
  bool describe = false;
};

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns an error text, or empty on success.
std::string ParseArgs(const std::vector<std::string>& args, Options& o, bool& help) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)name;
      return args[++i];
    };
    auto number = [&](const std::string& s, long long& out) { return text::ParseInt(s, out); };
    if (a == "-h" || a == "--help") {
      help = true;
      return {};
    } else if (a == "--simulate") {
      o.simulate = true;
      if (i + 1 < args.size() && EndsWith(args[i + 1], ".json")) o.scenario = args[++i];
    } else if (a == "--trace") {
      auto v = value("--trace");
      if (!v) return "--trace needs a file";
      o.trace = *v;
    } else if (a == "--count") {
      auto v = value("--count");
      long long n;
      // A count replaces the file's only when it is one repetition or more.
      if (!v || !number(*v, n) || n < 1 || n > 2147483647) return "--count needs a number from 1 to 2147483647";
      o.count = n;
    } else if (a == "--seed") {
      auto v = value("--seed");
      long long n;
      if (!v || !number(*v, n) || n < 0) return "--seed needs a non-negative number";
      o.seed = static_cast<unsigned long long>(n);
    } else if (a == "--log-dir") {
      auto v = value("--log-dir");
      if (!v) return "--log-dir needs a folder";
      o.logDir = *v;
    } else if (a == "--max-time") {
      auto v = value("--max-time");
      long long n;
      if (!v || !number(*v, n) || n < 0) return "--max-time needs a non-negative number of milliseconds";
      o.maxTime = n;
    } else if (a == "--describe") {
      o.describe = true;
    } else if (a == "--dump-vars") {
      auto v = value("--dump-vars");
      if (!v) return "--dump-vars needs a file";
      o.dumpVars = *v;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else if (a.size() >= 2 && a.front() == '$' && a.back() == '$') {
      // "$name$ value" defines a variable; in last place it defines nothing.
      if (i + 1 < args.size()) {
        o.vars.emplace_back(a, args[i + 1]);
        ++i;
      }
    } else if (o.macro.empty()) {
      o.macro = a;
    } else {
      return "unexpected argument " + a;
    }
  }
  if (o.macro.empty() && !o.describe) return "no macro file given";
  return {};
}

}  // namespace

int RunPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  bool help = false;
  std::string problem = ParseArgs(args, o, help);
  if (help) {
    out << kUsage;
    return 0;
  }
  if (!problem.empty()) {
    err << "kestrix-play: " << problem << "\n" << kUsage;
    return 2;
  }
  // Playback changes the current folder: the folders and files named on the
  // command line are taken from where it was given.
  for (std::string* path : {&o.logDir, &o.scenario}) {
    std::error_code ec;
    if (!path->empty())
      if (const std::filesystem::path a = std::filesystem::absolute(*path, ec); !ec) *path = a.string();
  }
  sim::Scenario scenario;
  if (!o.scenario.empty()) {
    try {
      scenario = sim::LoadScenario(o.scenario);
    } catch (const std::exception& e) {
      err << "kestrix-play: " << e.what() << "\n";
      return 2;
    }
  }

  // The trace's time is the platform clock's, once there is one.
  platform::Clock* traceClock = nullptr;
  sim::Trace trace([&traceClock] { return traceClock ? traceClock->NowMs() : 0; });
  trace.SetKeep(false);

  // The platform: the simulated desktop, or the X display that DISPLAY names.
  std::unique_ptr<Platform> platformOwner;
  if (o.simulate) {
    try {
      platformOwner = MakeSimulatedPlatform(scenario, trace);
    } catch (const std::exception& e) {
      err << "kestrix-play: " << e.what() << "\n";
      return 2;
    }
  } else {
    std::string missing;
    platformOwner = MakeRealPlatform(missing, /*requireDesktop=*/!o.describe);
    if (!platformOwner) {
      err << "kestrix-play: " << missing
          << "; cannot play on the real desktop (--simulate plays on the simulated one)\n";
      return 2;
    }
  }
  if (o.describe) {
    out << platformOwner->Describe();
    return 0;
  }
  if (const std::string& notice = platformOwner->Notice(); !notice.empty()) err << "kestrix-play: " << notice << "\n";
  const PlatformSet& platform = platformOwner->Set();
  platform::Clock& runClock = *platform.clock;
  traceClock = &runClock;
  sim::SimPlatform* simulated = platformOwner->Simulated();

  // The files written are opened (and emptied) before the macro is read:
  // none may be a file the run reads, or the other written one.
  for (const auto& [written, what] : {std::pair{o.trace, "trace"}, std::pair{o.dumpVars, "variables"}}) {
    for (const std::string& in : {o.macro, o.scenario, written == o.trace ? o.dumpVars : std::string()}) {
      if (written.empty() || in.empty()) continue;
      std::error_code e1, e2, e3;
      const bool same = std::filesystem::equivalent(written, in, e1) ||
                        std::filesystem::weakly_canonical(written, e2) == std::filesystem::weakly_canonical(in, e3);
      if (!same) continue;
      err << "kestrix-play: the " << what << " file " << written << " is " << in << " itself\n";
      return 2;
    }
  }

  std::ofstream traceFile;
  if (!o.trace.empty()) {
    traceFile.open(o.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      err << "kestrix-play: cannot write the trace file " << o.trace << "\n";
      return 2;
    }
    trace.SetOutput(&traceFile);
  }

  // Opened now: playback changes the current folder.
  std::ofstream dumpFile;
  if (!o.dumpVars.empty()) {
    dumpFile.open(o.dumpVars, std::ios::binary | std::ios::trunc);
    if (!dumpFile) {
      err << "kestrix-play: cannot write the variables file " << o.dumpVars << "\n";
      return 2;
    }
  }

  // The base folder (settings, and logs unless told otherwise); never a
  // shared folder in place of a missing home folder.
  const std::filesystem::path base = platform::linux_os::BaseFolder();
  if (base.empty()) {
    err << "kestrix-play: no home folder (HOME is unset or relative and the user has none): set HOME or "
           "KESTRIX_HOME\n";
    return 2;
  }
  std::filesystem::path logDir = o.logDir.empty() ? base / "Log" : std::filesystem::path(o.logDir);
  std::error_code ec;
  std::filesystem::create_directories(logDir, ec);
  player::Logger logger(runClock, logDir);
  logger.observer = [&trace](const std::string& line) { trace.Emit("log", {{"line", text::ToUtf8(line)}}); };

  document::MacroDocument doc;
  // The absolute path: playback changes the current folder, and links come
  // back to this file.
  std::filesystem::path macroPath = std::filesystem::absolute(o.macro, ec);
  if (ec) macroPath = o.macro;
  if (!doc.Load(macroPath)) {
    err << o.macro << text::ToUtf8(KS("は正常に読み込めませんでした。")) << "\n";
    trace.Emit("end");
    return 1;
  }
  if (o.count) doc.content.countText = std::to_string(*o.count);

  // The alert message: kestrix-alert on a real display, a trace op when simulated.
  std::unique_ptr<AlertCompanion> alert;
  if (simulated)
    alert = std::make_unique<SimulatedAlert>(trace);
  else
    alert = std::make_unique<DesktopAlert>(platform.windows, DesktopAlert::Find());
  AlertingHost host;
  host.alert = alert.get();
  host.onTitle = [&trace](const std::string& t) { trace.Emit("title", {{"text", text::ToUtf8(t)}}); };
  host.onWarning = [&err](const std::string& t) { err << text::ToUtf8(t); };
  host.onClose = [&runClock] { runClock.Quit(); };
  host.saveMacro = [&doc] { return !doc.fileName.empty() && doc.Save(doc.fileName, false); };

  if (simulated) {
    try {
      simulated->ScheduleEvents();
    } catch (const std::exception& e) {
      err << "kestrix-play: " << e.what() << "\n";
      return 2;
    }
  }
  platform::System& system = *platform.system;
  platform::Registry& registry = *platform.registry;
  Engine engine(doc, platform, host, logger);
  {
    // The program's settings, as the main window reads them.
    const std::filesystem::path home = platform::linux_os::HomeFolder();
    document::ProgramSettings settings = document::DefaultSettings(base, home.empty() ? base : home);
    document::ReadSettings(&registry, base / "Common" / "Kestrix.ini", settings);
    document::CreateSettingFolders(settings);
    engine.ApplyProgramSettings(settings);
  }
  player::Player& player = engine.Player();
  // The macro's start/stop and pause keys work while it plays.
  engine.Hotkeys().onRefused = [&err](const std::string& why) { err << "kestrix-play: " << why << "\n"; };
  host.onStartStopHotkey = [&engine](bool on) { engine.Hotkeys().SuspendStartStop(!on); };
  engine.Hotkeys().ApplyMacroKeys(doc.content.settings);

  // Variables: those of the command line, then one per environment entry.
  player::Variables& vars = engine.Variables();
  vars.onSet = [&trace](const std::string& name, const std::string& value) {
    trace.Emit("var", {{"name", text::ToUtf8(name)}, {"value", text::ToUtf8(value)}});
  };
  for (const auto& [name, value] : o.vars) vars.SetVariable(text::ToCp932(name), text::ToCp932(value));
  player::DefineEnvironmentVariables(vars, system);
  if (o.seed) player.SeedRandom(static_cast<uint32_t>(*o.seed));

  std::unique_ptr<platform::Timer> stopTimer;
  if (o.maxTime >= 0) {
    // Actions that take long (keys typed many times, waits for a page) stop
    // playback themselves at the limit: the loop may not run meanwhile.
    const int64_t now = runClock.NowMs();
    player.SetTimeLimit(o.maxTime > INT64_MAX - now ? INT64_MAX : now + o.maxTime);
  }
  if (o.maxTime >= 0 && !simulated) {
    // A watch that ends the loop at the time limit or once playback is over.
    const int64_t now = runClock.NowMs();
    const int64_t stopAt = o.maxTime > INT64_MAX - now ? INT64_MAX : now + o.maxTime;
    stopTimer = runClock.CreateTimer([&runClock, &player, stopAt] {
      if (!player.Playing() || runClock.NowMs() >= stopAt) runClock.Quit();
    });
    stopTimer->SetInterval(10);
    stopTimer->SetEnabled(true);
  } else if (o.maxTime >= 0) {
    simulated->Clock().SetDeadline(o.maxTime);
  }
  // On the real desktop an interrupt or a termination request stops playback
  // as the Stop button does (held keys and the button let go, the alert
  // closed) and the run ends as usual, its trace and variables written.
  std::unique_ptr<StopSignals> stopSignals;
  std::unique_ptr<platform::Timer> signalTimer;
  platform::Timer* watch = nullptr;
  if (!simulated) {
    stopSignals = std::make_unique<StopSignals>();
    signalTimer = runClock.CreateTimer([&runClock, &player, &watch] {
      if (StopSignal()) {
        if (player.Playing()) player.Stop();
        runClock.Quit();
      } else if (!player.Playing() && watch) {
        // Over: the loop ends once nothing else is armed, as without this watch.
        watch->SetEnabled(false);
      }
    });
    watch = signalTimer.get();
    signalTimer->SetInterval(50);
    signalTimer->SetEnabled(true);
  }
  player.Start();
  runClock.Run();
  if (player.Playing()) player.Stop();
  signalTimer.reset();
  const int stoppedBy = stopSignals ? StopSignal() : 0;
  stopSignals.reset();
  engine.Hotkeys().UnregisterAll();
  trace.Emit("end");
  if (traceFile.is_open() && !traceFile.flush()) {
    err << "kestrix-play: cannot write the trace file " << o.trace << "\n";
    return 2;
  }
  if (dumpFile.is_open()) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& v : vars.List()) list.push_back({text::ToUtf8(v.name), text::ToUtf8(v.value)});
    dumpFile << list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    dumpFile.flush();
    if (!dumpFile) {
      err << "kestrix-play: cannot write the variables file " << o.dumpVars << "\n";
      return 2;
    }
  }
  if (stoppedBy) {
    err << "kestrix-play: stopped by signal " << stoppedBy << "\n";
    return 128 + stoppedBy;
  }
  return 0;
}

}  // namespace kx::apps
