#include "apps/record_runner.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "apps/platform_factory.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "input/recorder.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::apps {
namespace {

const char kUsage[] =
    "usage: kestrix-record [options] MACRO.ksx\n"
    "\n"
    "Records mouse and keyboard input on the desktop as steps and inserts them\n"
    "at the end of a list of the macro file (created when missing). Recording\n"
    "ends after --duration or at Ctrl+C (SIGINT) or SIGTERM; the recorded lines\n"
    "are printed.\n"
    "\n"
    "options:\n"
    "  --what all|mouse|keys       what to record (default: all)\n"
    "  --interval auto|SECONDS     waits as measured (default) or this fixed number\n"
    "                              of seconds for every step\n"
    "  --list begin|repeat|end     the list the steps go to (default: begin)\n"
    "  --duration SECONDS          stop after this long (virtual time when simulated)\n"
    "  --simulate SCENARIO.json    record the scenario's input events on the\n"
    "                              simulated desktop in virtual time\n"
    "  -h, --help                  show this text\n";

volatile std::sig_atomic_t g_stop = 0;

struct Options {
  input::RecorderSettings settings;
  document::ListKind list = document::ListKind::Begin;
  std::optional<int64_t> durationMs;
  std::string scenario;
  std::string macro;
};

// Returns an error text, or empty on success.
std::string ParseArgs(const std::vector<std::string>& args, Options& o, bool& help) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "-h" || a == "--help") {
      help = true;
      return {};
    } else if (a == "--what") {
      auto v = value();
      if (v == "all")
        o.settings.what = input::RecordWhat::All;
      else if (v == "mouse")
        o.settings.what = input::RecordWhat::Mouse;
      else if (v == "keys")
        o.settings.what = input::RecordWhat::Keys;
      else
        return "--what needs all, mouse or keys";
    } else if (a == "--interval") {
      auto v = value();
      long long n = 0;
      if (v == "auto") {
        o.settings.autoInterval = true;
      } else if (v && text::ParseInt(*v, n) && n >= 0 && n <= input::kMaxRecordWait) {
        o.settings.autoInterval = false;
        o.settings.fixedSeconds = static_cast<int>(n);
      } else {
        return "--interval needs auto or a number of seconds from 0 to 9999";
      }
    } else if (a == "--list") {
      auto v = value();
      if (v == "begin")
        o.list = document::ListKind::Begin;
      else if (v == "repeat")
        o.list = document::ListKind::Repeat;
      else if (v == "end")
        o.list = document::ListKind::End;
      else
        return "--list needs begin, repeat or end";
    } else if (a == "--duration") {
      auto v = value();
      char* end = nullptr;
      const double s = v ? std::strtod(v->c_str(), &end) : -1;
      if (!v || v->empty() || *end != '\0' || !(s >= 0) || s > 1e9)
        return "--duration needs a non-negative number of seconds";
      o.durationMs = static_cast<int64_t>(s * 1000 + 0.5);
    } else if (a == "--simulate") {
      auto v = value();
      if (!v) return "--simulate needs a scenario file";
      o.scenario = *v;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else if (o.macro.empty()) {
      o.macro = a;
    } else {
      return "unexpected argument " + a;
    }
  }
  if (o.macro.empty()) return "no macro file given";
  return {};
}

const char* ListName(document::ListKind k) {
  switch (k) {
    case document::ListKind::Begin:
      return "Begin";
    case document::ListKind::Repeat:
      return "Repeat";
    case document::ListKind::End:
      return "End";
  }
  return "?";
}

// The macro as it is on disk, or a new one when the file is missing.
bool OpenMacro(const std::filesystem::path& path, document::MacroDocument& doc) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    doc.New({});
    return true;
  }
  return doc.Load(path);
}

}  // namespace

void RequestRecordStop() {
  g_stop = 1;
}

int RunRecord(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  bool help = false;
  const std::string problem = ParseArgs(args, o, help);
  if (help) {
    out << kUsage;
    return 0;
  }
  if (!problem.empty()) {
    err << "kestrix-record: " << problem << "\n" << kUsage;
    return 2;
  }
  g_stop = 0;

  std::error_code ec;
  std::filesystem::path macroPath = std::filesystem::absolute(o.macro, ec);
  if (ec) macroPath = o.macro;
  // The file is read now so that a macro that cannot be read is said before
  // anything is recorded, and again at the end to take in changes made
  // meanwhile.
  {
    document::MacroDocument probe;
    if (!OpenMacro(macroPath, probe)) {
      err << o.macro << text::ToUtf8(KS("は正常に読み込めませんでした。")) << "\n";
      return 1;
    }
  }

  // The desktop: the scenario's events in virtual time, or the X display,
  // from the one platform factory.
  sim::Scenario scenario;
  sim::Trace trace([] { return int64_t{0}; });
  trace.SetKeep(false);
  std::unique_ptr<Platform> platform;
  sim::SimPlatform* simulated = nullptr;
  if (!o.scenario.empty()) {
    try {
      scenario = sim::LoadScenario(o.scenario);
      platform = MakeSimulatedPlatform(scenario, trace);
      simulated = platform->Simulated();
      simulated->ScheduleEvents();
    } catch (const std::exception& e) {
      err << "kestrix-record: " << e.what() << "\n";
      return 2;
    }
  } else {
    std::string missing;
    platform = MakeRealPlatform(missing, /*requireDesktop=*/true);
    if (!platform) {
      err << "kestrix-record: " << missing
          << "; cannot record on the real desktop (--simulate records a scenario's events)\n";
      return 2;
    }
  }
  const PlatformSet& set = platform->Set();
  platform::Clock* clock = set.clock;
  platform::Input* input = set.input;
  platform::Hooks* hooks = set.hooks;
  if (!hooks) {
    const std::string* why = set.ReasonOf(platform::Capability::Hooks);
    err << "kestrix-record: cannot record: " << (why ? *why : std::string("no input hooks")) << "\n";
    return 2;
  }

  input::Recorder recorder(*clock, hooks, [input] { return input->DoubleClickTime(); });
  recorder.settings = o.settings;
  if (!recorder.StartRecording()) {
    err << "kestrix-record: cannot record: " << hooks->Error() << "\n";
    return 2;
  }
  err << "kestrix-record: recording"
      << (o.durationMs ? ""
          : simulated  ? " the scenario's events"
                       : " until Ctrl+C")
      << "\n";
  err.flush();

  std::unique_ptr<platform::Timer> watch;
  if (simulated) {
    if (o.durationMs) simulated->Clock().SetDeadline(*o.durationMs);
  } else {
    // Ends the loop at the end of the duration or when asked to stop.
    const int64_t stopAt = o.durationMs ? clock->NowMs() + *o.durationMs : -1;
    watch = clock->CreateTimer([clock, stopAt] {
      if (g_stop || (stopAt >= 0 && clock->NowMs() >= stopAt)) clock->Quit();
    });
    watch->SetInterval(20);
    watch->SetEnabled(true);
  }
  clock->Run();
  if (watch) watch->SetEnabled(false);
  const std::vector<std::string> lines = recorder.StopRecording(/*stopClickRecorded=*/false);

  // The lines first, so that they are not lost when the file cannot be written.
  for (const std::string& l : lines) out << text::ToUtf8(l) << "\n";
  out.flush();

  document::MacroDocument doc;
  if (!OpenMacro(macroPath, doc)) {
    err << o.macro << text::ToUtf8(KS("は正常に読み込めませんでした。")) << "\n";
    return 1;
  }
  document::Lines& list = doc.content.List(o.list);
  std::vector<int> after;
  if (!list.empty()) after.push_back(static_cast<int>(list.size()) - 1);
  const document::EditResult placed = input::InsertRecordedLines(list, after, lines);
  if (!doc.Save(macroPath, false)) {
    err << o.macro << text::ToUtf8(KS("に保存できませんでした。")) << "\n";
    return 1;
  }
  err << "kestrix-record: " << lines.size() << (lines.size() == 1 ? " line" : " lines") << " recorded";
  if (!lines.empty()) err << " into the " << ListName(o.list) << " list, ending at line " << placed.position;
  err << "\n";
  return 0;
}

}  // namespace kx::apps
