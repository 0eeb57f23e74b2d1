// The main window's platform when Qt runs on Wayland: the desktop part comes
// from the compositor through a connection of its own, and what Wayland
// keeps from every program is in the one-line summary the window shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/platform_factory.h"
#include "platform/poll_clock.h"
#include "platform/unavailable.h"

namespace kx {
namespace {

using platform::Capability;

TEST(HostedWayland, TheWindowOnWaylandPlaysOnTheCompositor) {
  if (!std::getenv("WAYLAND_DISPLAY") || !std::getenv("SWAYSOCK")) GTEST_SKIP() << "runs under scripts/sway-session.sh";
  platform::PollClock hostClock;
  platform::UnavailableClipboard hostClipboard;
  auto p = apps::MakeHostedPlatform(hostClock, hostClipboard, "wayland");
  const apps::PlatformSet& set = p->Set();
  ASSERT_NE(set.input, nullptr);
  EXPECT_TRUE(p->Of(Capability::Input).unavailable.empty()) << p->Describe();
  EXPECT_NE(p->Of(Capability::Input).implementation.find("virtual keyboard"), std::string::npos);
  EXPECT_NE(set.windows, nullptr) << p->Describe();
  EXPECT_NE(set.screen, nullptr) << p->Describe();
  EXPECT_GT(set.screen->Width(), 0);
  EXPECT_EQ(set.hotkeys, nullptr);
  EXPECT_EQ(set.hooks, nullptr);
  // The window may set and read the selection only while it has the focus,
  // which during playback another program has: data control serves it.
  EXPECT_NE(set.clipboard, &hostClipboard);
  EXPECT_NE(p->Of(Capability::Clipboard).implementation.find("data control"), std::string::npos) << p->Describe();
  EXPECT_EQ(p->Notice(), "");
  const std::string summary = p->MissingSummary();
  EXPECT_NE(summary.find("hotkeys (Wayland gives no program keys of the whole desktop"), std::string::npos) << summary;
  EXPECT_NE(summary.find("hooks (Wayland lets no program read the input meant for other programs)"), std::string::npos)
      << summary;
  // The host's loop services the connection.
  p->Pump();
}

}  // namespace
}  // namespace kx
