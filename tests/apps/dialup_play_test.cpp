// "Ｄ接続", "Ｄ切断" and the conditions I, J and K played by the real
// kestrix-play against the stand-in NetworkManager that
// scripts/services-session.sh puts on its private system bus
// (tests/services/nm_standin.py, its calls logged to $KX_NM_LOG), on the
// virtual desktop of scripts/xvfb-session.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "document/macro_file.h"
#include "document/step_record.h"
#include "platform/command_output.h"
#include "player/sim_rig.h"
#include "text/cp932.h"

namespace kx::testing {
namespace {

std::string Output(const std::string& command) {
  return CommandOutput(command + " 2>&1");
}

// The methods the stand-in NetworkManager was called with, as "Method
// Arguments" texts.
std::vector<std::string> NmCalls() {
  std::vector<std::string> out;
  const char* log = std::getenv("KX_NM_LOG");
  if (!log) return out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(' ') + 1));
  return out;
}

// A step whose condition is `code` (I waits up to `maxWait` seconds).
std::string CondStep(const std::string& tag, const std::string& param, char code, int maxWait = 0) {
  document::StepValues v;
  v.tag = text::ToCp932(tag);
  v.param = text::ToCp932(param);
  v.condOn = 1;
  v.condCode = code;
  v.condMaxWait = maxWait;
  return document::ComposeStep(v, document::ListKind::Begin);
}

TEST(DialupPlay, DialWaitsForTheConnectionAndHangUpEndsIt) {
  ASSERT_NE(std::getenv("KX_NM_LOG"), nullptr) << "run under scripts/services-session.sh";
  const std::string name = "kx-e2e-モバイル";
  const std::string added = Output(
      "gdbus call --system --dest org.freedesktop.NetworkManager --object-path /org/freedesktop/NetworkManager/Settings"
      " --method org.freedesktop.NetworkManager.Settings.AddConnection"
      " '{\"connection\": {\"id\": <\"" +
      name + "\">, \"type\": <\"gsm\">}, \"gsm\": {\"number\": <\"*99#\">}}'");
  const size_t at = added.find("'/org/freedesktop/NetworkManager/Settings/");
  ASSERT_NE(at, std::string::npos) << added;
  const std::string profile = added.substr(at + 1, added.find('\'', at + 1) - at - 1);

  TempDir dir;
  document::MacroContent m;
  m.List(document::ListKind::Begin) = {
      CondStep("定　義", "$before$,down", 'K'),  // no connection yet: runs
      CondStep("定　義", "$early$,up", 'J'),     // skipped
      Step(0, 0, 0, "Ｄ接続", name),
      CondStep("定　義", "$waited$,up", 'I', 10),  // waits until it is up
      CondStep("定　義", "$up$,yes", 'J'),
      CondStep("定　義", "$notdown$,yes", 'K'),  // skipped
      Step(0, 0, 0, "Ｄ接続", "nowhere"),        // one is up: dials nothing
      Step(0, 0, 0, "Ｄ切断", ""),
      CondStep("定　義", "$after$,up", 'J'),  // skipped
      CondStep("定　義", "$down$,yes", 'K'),
  };
  const auto macro = dir.path / "dialup.ksx";
  ASSERT_TRUE(document::SaveMacroFile(macro, m, false));
  const auto vars = dir.path / "vars.json";
  const size_t before = NmCalls().size();
  const std::string out = Output(std::string("'" KX_PLAY_BIN "' --log-dir '") + dir.path.string() + "' --dump-vars '" +
                                 vars.string() + "' '" + macro.string() + "'; echo \"exit $?\"");
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;

  std::ifstream vf(vars);
  const nlohmann::json dump = nlohmann::json::parse(vf);
  auto value = [&dump](const std::string& n) {
    for (const auto& v : dump)
      if (v[0] == n) return v[1].get<std::string>();
    return std::string("<unset>");
  };
  EXPECT_EQ(value("$before$"), "down");
  EXPECT_EQ(value("$early$"), "<unset>");
  EXPECT_EQ(value("$waited$"), "up");
  EXPECT_EQ(value("$up$"), "yes");
  EXPECT_EQ(value("$notdown$"), "<unset>");
  EXPECT_EQ(value("$after$"), "<unset>");
  EXPECT_EQ(value("$down$"), "yes");

  // The stand-in saw the profile activated once, then deactivated.
  std::vector<std::string> calls;
  const std::vector<std::string> all = NmCalls();
  for (size_t i = before; i < all.size(); ++i)
    if (all[i].rfind("ActivateConnection ", 0) == 0 || all[i].rfind("DeactivateConnection ", 0) == 0 ||
        all[i].rfind("AddAndActivateConnection", 0) == 0)
      calls.push_back(all[i]);
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0].rfind("ActivateConnection \"" + profile + "\"", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1].rfind("DeactivateConnection \"/org/freedesktop/NetworkManager/ActiveConnection/", 0), 0u)
      << calls[1];
  const std::string active = Output(
      "gdbus call --system --dest org.freedesktop.NetworkManager --object-path /org/freedesktop/NetworkManager"
      " --method org.freedesktop.DBus.Properties.Get org.freedesktop.NetworkManager ActiveConnections");
  EXPECT_NE(active.find("@ao []"), std::string::npos) << active;
}

}  // namespace
}  // namespace kx::testing
