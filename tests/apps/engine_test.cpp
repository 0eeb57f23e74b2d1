// The engine on every platform the factory builds: every command is bound
// or declared unavailable with a reason, and an unavailable one says so
// when played.
#include "apps/engine.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "apps/alert_companion.h"
#include "apps/box_companion.h"
#include "apps/platform_factory.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "platform/unavailable.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

using document::CommandId;

std::string Names(const std::vector<CommandId>& ids) {
  std::string out;
  for (CommandId id : ids) out += std::string(document::Info(id).name) + " ";
  return out;
}

struct EngineRig {
  TempDir dir;
  std::unique_ptr<apps::Platform> platform;
  std::unique_ptr<player::Logger> logger;
  document::MacroDocument doc;
  player::HeadlessHost host;
  std::unique_ptr<apps::Engine> engine;
  std::vector<std::string> logs;  // UTF-8

  explicit EngineRig(std::unique_ptr<apps::Platform> p) : platform(std::move(p)) {
    logger = std::make_unique<player::Logger>(*platform->Set().clock, dir.path);
    logger->observer = [this](const std::string& l) { logs.push_back(text::ToUtf8(l)); };
    engine = std::make_unique<apps::Engine>(doc, platform->Set(), host, *logger);
  }
};

class SimClockOwner {
 public:
  platform::Clock& Clock() { return clock_; }

 private:
  sim::SimClock clock_{platform::WallTime{2026, 12, 12, 9, 30, 0, 0, 6}};
};

TEST(Engine, EveryCommandIsBoundOrDeclaredUnavailableOnEveryPlatform) {
  sim::Scenario scenario;
  sim::Trace trace{[] { return 0; }};
  SimClockOwner hostClock;
  platform::UnavailableClipboard hostClipboard;
  std::vector<std::pair<std::string, std::unique_ptr<apps::Platform>>> platforms;
  platforms.emplace_back("simulated", apps::MakeSimulatedPlatform(scenario, trace));
  std::string missing;
  platforms.emplace_back("real", apps::MakeRealPlatform(missing, /*requireDesktop=*/false));
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    // Without a desktop the boxes say why they are missing.
    EXPECT_EQ(platforms.back().second->Of(platform::Capability::Dialogs).unavailable, missing);
  }
  platforms.emplace_back("hosted offscreen", apps::MakeHostedPlatform(hostClock.Clock(), hostClipboard, "offscreen"));
  for (auto& [name, p] : platforms) {
    ASSERT_NE(p, nullptr) << name;
    EngineRig rig(std::move(p));
    player::Player& player = rig.engine->Player();
    EXPECT_EQ(Names(player.MissingBindings()), "") << name;
    for (CommandId id : apps::Engine::NotBuilt()) {
      EXPECT_EQ(player.StateOf(id), player::Player::BindState::Unavailable) << name;
      EXPECT_EQ(player.UnavailableReason(id), "not built yet") << name;
    }
  }
}

TEST(Engine, SimulatedCapabilitiesAndDescription) {
  sim::Scenario scenario;
  sim::Trace trace{[] { return 0; }};
  auto p = apps::MakeSimulatedPlatform(scenario, trace);
  const std::string d = p->Describe();
  EXPECT_NE(d.find("input: simulated"), std::string::npos) << d;
  EXPECT_NE(d.find("registry: simulated: in memory"), std::string::npos) << d;
  EXPECT_NE(d.find("power: simulated"), std::string::npos) << d;
  EXPECT_NE(d.find("browser: simulated"), std::string::npos) << d;
  EXPECT_NE(d.find("network: simulated"), std::string::npos) << d;
  // One line per capability.
  EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), static_cast<long>(std::size(platform::kAllCapabilities)));
  EXPECT_EQ(p->MissingSummary(), "");
}

TEST(Engine, HostedOffX11SaysWhatIsMissingAndMouseStepsLogIt) {
  SimClockOwner hostClock;
  platform::UnavailableClipboard hostClipboard;
  auto p = apps::MakeHostedPlatform(hostClock.Clock(), hostClipboard, "eglfs");
  // The desktop's part; the machine's services (logind, PulseAudio) follow
  // with reasons of their own where this machine lacks them.
  EXPECT_EQ(
      p->MissingSummary().rfind("Unavailable here: input, windows, controls, screen, hotkeys, hooks, display (the "
                                "window system is 'eglfs', not X11)",
                                0),
      0u)
      << p->MissingSummary();
  EXPECT_EQ(p->Of(platform::Capability::Screen).unavailable, "the window system is 'eglfs', not X11");
  EXPECT_EQ(p->Set().screen, nullptr);

  EngineRig rig(std::move(p));
  player::Player& player = rig.engine->Player();
  EXPECT_EQ(player.UnavailableReason(CommandId::ImageRecog), "screen: the window system is 'eglfs', not X11");
  EXPECT_EQ(player.UnavailableReason(CommandId::LeftClick), "input: the window system is 'eglfs', not X11");
  EXPECT_EQ(player.StateOf(CommandId::Ini), player::Player::BindState::Bound);
}

// A window on Wayland plays on the compositor; one that cannot be reached
// makes the desktop's part unavailable with the reason.
TEST(Engine, HostedOnAnUnreachableWaylandDisplaySaysWhy) {
  SimClockOwner hostClock;
  platform::UnavailableClipboard hostClipboard;
  ::setenv("WAYLAND_DISPLAY", "kx-no-such-display", 1);
  auto p = apps::MakeHostedPlatform(hostClock.Clock(), hostClipboard, "wayland");
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(p->Of(platform::Capability::Input)
                .unavailable.rfind(
                    "the window system is Wayland and cannot connect to the Wayland display kx-no-such-display", 0),
            0u)
      << p->Of(platform::Capability::Input).unavailable;
  EXPECT_EQ(p->Set().windows, nullptr);
}

TEST(Engine, AnUnavailableStepLogsOneLineAndPlaybackGoesOn) {
  SimClockOwner hostClock;
  platform::UnavailableClipboard hostClipboard;
  EngineRig rig(apps::MakeHostedPlatform(hostClock.Clock(), hostClipboard, "eglfs"));
  rig.doc.content.List(document::ListKind::Begin) = {Step(0, 0, 0, "ｱｸﾃｨﾌﾞ", "T,office"),
                                                     Step(0, 0, 0, "ﾗﾍﾞﾙ  ", "end")};
  rig.engine->Player().Start();
  rig.platform->Set().clock->Run();
  ASSERT_EQ(rig.logs.size(), 3u);
  EXPECT_NE(rig.logs[0].find("[1,1] 機能'ｱｸﾃｨﾌﾞ'を実行"), std::string::npos) << rig.logs[0];
  EXPECT_NE(rig.logs[1].find("[1,1] 機能'ｱｸﾃｨﾌﾞ'は使用できません(windows: the window system is 'eglfs', not X11)"),
            std::string::npos)
      << rig.logs[1];
  EXPECT_NE(rig.logs[2].find("[1,2] 機能'ﾗﾍﾞﾙ  'を実行"), std::string::npos) << rig.logs[2];
}

// kestrix-box is given the box on its standard input: a message longer
// than a command line can hold (128 KiB) still reaches it. Here a stand-in
// box answers with the size of what it was given.
TEST(BoxCompanion, LongMessagesReachTheBox) {
  TempDir dir;
  const std::filesystem::path box = dir.path / "box";
  std::ofstream(box) << "#!/bin/sh\n[ \"$1\" = - ] || exit 2\nprintf 'ok\\n%s\\n' \"$(wc -c)\"\n";
  std::filesystem::permissions(box, std::filesystem::perms::owner_all);
  sim::SimClock clock{platform::WallTime{2026, 3, 2, 10, 0, 0, 0, 1}};
  apps::BoxCompanion companion(box, clock);
  const std::string prompt(300000, 'x');
  const std::optional<std::string> answer = companion.AskText("title", prompt);
  ASSERT_TRUE(answer.has_value());
  EXPECT_GT(std::stoul(*answer), prompt.size());
  // A box that cannot start answers nothing: the message counts as closed.
  apps::BoxCompanion missing(dir.path / "none", clock);
  EXPECT_FALSE(missing.AskText("title", "p").has_value());
  // A box that dies before answering counts as closed too, and says so.
  const std::filesystem::path crashing = dir.path / "crashing";
  std::ofstream(crashing) << "#!/bin/sh\nkill -SEGV $$\n";
  std::filesystem::permissions(crashing, std::filesystem::perms::owner_all);
  apps::BoxCompanion dying(crashing, clock);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dying.ShowMessage(platform::MessageBoxRequest{}), platform::BoxResult::Closed);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ended on signal 11 without an answer"), std::string::npos);
}

// kestrix-box refuses a box whose fields have the wrong types or ranges
// (exit 2, before any window), instead of ending on an exception.
TEST(BoxCompanion, TheBoxRefusesMalformedDescriptions) {
  for (const char* json : {"[1,2]", R"({"ok":"yes"})", R"({"left":"x"})", R"({"autoClose":1e30})",
                           R"({"top":99999999999})", R"({"textColour":-1})", R"({"kind":3})"}) {
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY " KX_BOX_BIN " '" + std::string(json) + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << json;
    EXPECT_EQ(WEXITSTATUS(status), 2) << json;
  }
}

// An alert that has not shown its window when the run ends is ended by its
// process: its window would stay up after the run.
TEST(DesktopAlert, AnAlertWithoutItsWindowYetEndsWithTheRun) {
  TempDir dir;
  const std::filesystem::path program = dir.path / "alert", pidFile = dir.path / "pid";
  std::ofstream(program) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec sleep 30\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  sim::SimClock clock{platform::WallTime{2026, 3, 2, 10, 0, 0, 0, 1}};
  sim::Trace trace{[&clock] { return clock.NowMs(); }};
  sim::SimWindows windows{sim::ParseSimWindows(nlohmann::json::array()), trace};
  apps::DesktopAlert alert(&windows, program);
  alert.Start(0, false, "x");
  pid_t pid = 0;
  for (int i = 0; i < 250 && pid == 0; ++i) {
    std::ifstream(pidFile) >> pid;
    if (pid == 0) ::usleep(20000);
  }
  ASSERT_NE(pid, 0);
  alert.Close();
  auto running = [pid] {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
  };
  for (int i = 0; i < 250 && running(); ++i) ::usleep(20000);
  EXPECT_FALSE(running());
}

}  // namespace
}  // namespace kx::testing
