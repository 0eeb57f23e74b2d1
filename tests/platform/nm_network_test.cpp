// Dial-up through NetworkManager, against the stand-in that
// scripts/services-session.sh puts on its private system bus
// (tests/services/nm_standin.py). Profiles are added through the stand-in's
// Settings.AddConnection with gdbus, and read back the same way.
#include "platform/linux/nm_network.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_output.h"
#include "text/cp932.h"

namespace kx::platform::linux_os {
namespace {

using namespace std::chrono_literals;

constexpr char kJapanese[] = "モバイル接続";  // UTF-8 here, CP932 at the interface

std::string Output(const std::string& command) {
  return kx::testing::CommandOutput(command + " 2>&1");
}

// gdbus's answer of a call to the stand-in; the arguments in GVariant text
// with double-quoted strings.
std::string Call(const std::string& path, const std::string& method, const std::vector<std::string>& args = {}) {
  std::string command = "gdbus call --system --dest org.freedesktop.NetworkManager --object-path '" + path +
                        "' --method '" + method + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  return Output(command);
}

std::vector<std::string> Paths(const std::string& answer) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = answer.find("'/org/freedesktop/NetworkManager/", at)) != std::string::npos;) {
    const size_t end = answer.find('\'', at + 1);
    out.push_back(answer.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

std::string AddProfile(const std::string& settings) {
  const std::string answer = Call("/org/freedesktop/NetworkManager/Settings",
                                  "org.freedesktop.NetworkManager.Settings.AddConnection", {settings});
  const auto paths = Paths(answer);
  return paths.empty() ? answer : paths[0];
}

std::string SettingsOf(const std::string& profile) {
  return Call(profile, "org.freedesktop.NetworkManager.Settings.Connection.GetSettings");
}

std::string SecretsOf(const std::string& profile, const std::string& setting) {
  return Call(profile, "org.freedesktop.NetworkManager.Settings.Connection.GetSecrets", {"\"" + setting + "\""});
}

std::vector<std::string> Profiles() {
  return Paths(
      Call("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings.ListConnections"));
}

// The profiles of the active connections.
std::vector<std::string> ActiveProfiles() {
  std::vector<std::string> out;
  for (const std::string& active : Paths(Call("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Properties.Get",
                                              {"\"org.freedesktop.NetworkManager\"", "\"ActiveConnections\""})))
    for (const std::string& p : Paths(Call(active, "org.freedesktop.DBus.Properties.Get",
                                           {"\"org.freedesktop.NetworkManager.Connection.Active\"", "\"Connection\""})))
      out.push_back(p);
  return out;
}

struct ProfilePaths {
  std::string mobile, pppoe, phone, vpn, japanese;
};
ProfilePaths profiles;

class NmDialup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("KX_NM_LOG") || !profiles.mobile.empty()) return;
    profiles.mobile = AddProfile(R"({"connection": {"id": <"kx-mobile">, "type": <"gsm">},)"
                                 R"( "gsm": {"number": <"*99#">, "username": <"alice">, "password": <"secret">}})");
    profiles.pppoe =
        AddProfile(R"({"connection": {"id": <"kx-pppoe">, "type": <"pppoe">},)"
                   R"( "pppoe": {"username": <"bob">, "password": <"unsaved">, "password-flags": <uint32 2>}})");
    profiles.phone =
        AddProfile(R"({"connection": {"id": <"kx-phone">, "type": <"bluetooth">}, "bluetooth": {"type": <"dun">},)"
                   R"( "gsm": {"number": <"*99***1#">}})");
    profiles.vpn = AddProfile(
        R"({"connection": {"id": <"kx-vpn">, "type": <"vpn">},)"
        R"( "vpn": {"user-name": <"carol">, "data": <{"password-flags": "0"}>, "secrets": <{"password": "tunnel"}>}})");
    profiles.japanese = AddProfile(std::string(R"({"connection": {"id": <")") + kJapanese +
                                   R"(">, "type": <"gsm">}, "gsm": {"number": <"0120-000-000">}})");
    AddProfile(R"({"connection": {"id": <"kx-wired">, "type": <"802-3-ethernet">}})");
    AddProfile(R"({"connection": {"id": <"kx-wifi">, "type": <"802-11-wireless">}})");
    AddProfile(R"({"connection": {"id": <"kx-pan">, "type": <"bluetooth">}, "bluetooth": {"type": <"panu">}})");
  }
  void SetUp() override {
    ASSERT_NE(std::getenv("KX_NM_LOG"), nullptr) << "run under scripts/services-session.sh";
    std::string error;
    ASSERT_TRUE(NetworkManagerDialup::Probe(error)) << error;
    ASSERT_EQ(profiles.mobile.rfind("/org/freedesktop/NetworkManager/Settings/", 0), 0u) << profiles.mobile;
  }

  // Polls the connection's state until `until` answers true (5 s at most);
  // returns the last result code.
  template <typename Until>
  int WaitStatus(DialHandle h, DialStatus& status, Until until) {
    int code = 0;
    for (int i = 0; i < 250; ++i) {
      code = net.Status(h, status);
      if (until(code, status)) break;
      std::this_thread::sleep_for(20ms);
    }
    return code;
  }

  bool Listed(DialHandle h, std::string* name = nullptr) {
    std::vector<DialConnection> list;
    EXPECT_EQ(net.Connections(list), kDialOk);
    for (const DialConnection& c : list)
      if (c.handle == h) {
        if (name) *name = c.entryName;
        return true;
      }
    return false;
  }

  NetworkManagerDialup net;
};

TEST_F(NmDialup, EntriesAreTheDialupProfilesByName) {
  struct Case {
    std::string entry;
    int code;
    std::string user, password, number;
  } cases[] = {
      {"kx-mobile", kDialOk, "alice", "secret", "*99#"},
      {"kx-pppoe", kDialOk, "bob", "", ""},  // its password is not saved
      {"kx-phone", kDialOk, "", "", "*99***1#"},
      {"kx-vpn", kDialOk, "carol", "tunnel", ""},
      {text::ToCp932(kJapanese), kDialOk, "", "", "0120-000-000"},
      {"kx-wired", kDialNoSuchEntry, "", "", ""},
      {"kx-wifi", kDialNoSuchEntry, "", "", ""},
      {"kx-pan", kDialNoSuchEntry, "", "", ""},
      {"nowhere", kDialNoSuchEntry, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    DialEntryParams params;
    params.userName = "stale";
    EXPECT_EQ(net.EntryParams(c.entry, params), c.code);
    EXPECT_EQ(params.userName, c.user);
    EXPECT_EQ(params.password, c.password);
    DialEntryNumber number;
    EXPECT_EQ(net.EntryNumber(c.entry, number), c.code);
    EXPECT_EQ(number.localNumber, c.number);
    EXPECT_FALSE(number.useAreaCode);
    DialHandle h = 77;
    EXPECT_EQ(net.Dial({c.entry}, h), c.code == kDialOk ? kDialOk : c.code);
    if (c.code != kDialOk) {
      EXPECT_EQ(h, 0u);
      EXPECT_NE(net.ErrorText(c.code), "");
      continue;
    }
    // Not waiting for it: hang up at once, and wait until it has gone. It
    // went down without having come up.
    ASSERT_NE(h, 0u);
    EXPECT_EQ(net.HangUp(h), kDialOk);
    DialStatus s;
    std::vector<DialStatus> seen;
    EXPECT_EQ(WaitStatus(h, s,
                         [&](int code, const DialStatus& st) {
                           if (code == kDialOk) seen.push_back(st);
                           return code == kDialInvalidHandle;
                         }),
              kDialInvalidHandle);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().state, kDialDisconnected);
    EXPECT_EQ(seen.back().error, kDialNotConnected);
    for (const DialStatus& st : seen) EXPECT_NE(st.state, kDialConnected);
  }
  EXPECT_TRUE(ActiveProfiles().empty());
}

TEST_F(NmDialup, DialListsConnectsAndHangUpRemoves) {
  struct Case {
    std::string entry;
    std::string profile;
  } cases[] = {
      {"kx-mobile", profiles.mobile},
      {"kx-pppoe", profiles.pppoe},
      {"kx-phone", profiles.phone},
      {"kx-vpn", profiles.vpn},
      {text::ToCp932(kJapanese), profiles.japanese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    DialHandle h = 0;
    const int code = net.Dial({c.entry}, h);
    ASSERT_EQ(code, kDialOk) << net.ErrorText(code);
    ASSERT_NE(h, 0u);
    DialStatus s;
    ASSERT_EQ(net.Status(h, s), kDialOk);
    EXPECT_EQ(s.state, NetworkManagerDialup::kStateActivating);        // the stand-in takes 300 ms
    EXPECT_EQ(ActiveProfiles(), std::vector<std::string>{c.profile});  // the profile itself, no copy

    std::string name;
    EXPECT_TRUE(Listed(h, &name));
    EXPECT_EQ(name, c.entry);  // CP932 bytes, a Japanese name intact
    EXPECT_EQ(WaitStatus(h, s, [](int, const DialStatus& st) { return st.state == kDialConnected; }), kDialOk);
    EXPECT_EQ(s.state, kDialConnected);
    EXPECT_EQ(s.error, 0);
    EXPECT_TRUE(Listed(h));  // the same handle while it lasts

    ASSERT_EQ(net.HangUp(h), kDialOk);
    std::vector<int> states;
    const int last = WaitStatus(h, s, [&](int result, const DialStatus& st) {
      if (result == kDialOk && (states.empty() || states.back() != st.state)) states.push_back(st.state);
      return result != kDialOk;
    });
    EXPECT_EQ(last, kDialInvalidHandle);
    EXPECT_EQ(states, (std::vector<int>{NetworkManagerDialup::kStateDeactivating, kDialDisconnected}));
    EXPECT_FALSE(Listed(h));
    EXPECT_EQ(net.HangUp(h), kDialInvalidHandle);
  }
}

TEST_F(NmDialup, OnlyDialupConnectionsAreListed) {
  // A wired connection that is up is not a dial-up connection.
  std::string wired;
  for (const std::string& p : Profiles())
    if (SettingsOf(p).find("\"kx-wired\"") != std::string::npos ||
        SettingsOf(p).find("'kx-wired'") != std::string::npos)
      wired = p;
  ASSERT_FALSE(wired.empty());
  const auto active = Paths(Call("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager.ActivateConnection",
                                 {"\"" + wired + "\"", "\"/\"", "\"/\""}));
  ASSERT_EQ(active.size(), 1u);
  std::vector<DialConnection> list;
  EXPECT_EQ(net.Connections(list), kDialOk);
  EXPECT_TRUE(list.empty());

  DialHandle h = 0;
  ASSERT_EQ(net.Dial({"kx-mobile"}, h), kDialOk);
  EXPECT_EQ(net.Connections(list), kDialOk);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].handle, h);
  EXPECT_EQ(list[0].entryName, "kx-mobile");

  EXPECT_EQ(net.HangUp(h), kDialOk);
  Call("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager.DeactivateConnection",
       {"\"" + active[0] + "\""});
  DialStatus s;
  WaitStatus(h, s, [](int code, const DialStatus&) { return code == kDialInvalidHandle; });
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(ActiveProfiles().empty());
  EXPECT_EQ(net.Status(12345, s), kDialInvalidHandle);
}

TEST_F(NmDialup, OverridesDialACopyAndLeaveTheProfile) {
  struct Case {
    DialRequest request;
    bool copy;
    std::string number, user, password;  // what the dialled profile holds
  } cases[] = {
      // As DialEntry asks: the profile's own settings dial the profile.
      {{"kx-mobile", "*99#", "", "alice", "secret", ""}, false, "*99#", "alice", "secret"},
      {{"kx-mobile", "", "", "", "", ""}, false, "*99#", "alice", "secret"},
      {{"kx-mobile", "*99***2#", "", "", "", ""}, true, "*99***2#", "alice", "secret"},
      {{"kx-mobile", "*99***3#", "", "dave", "pw2", ""}, true, "*99***3#", "dave", "pw2"},
      {{"kx-pppoe", "", "", "erin", "pw3", ""}, true, "", "erin", "pw3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.entryName + " " + c.request.phoneNumber + " " + c.request.userName);
    const std::string stored = c.request.entryName == "kx-mobile" ? profiles.mobile : profiles.pppoe;
    const std::string setting = c.request.entryName == "kx-mobile" ? "gsm" : "pppoe";
    const std::string before = SettingsOf(stored);
    const std::string secretsBefore = SecretsOf(stored, setting);
    DialHandle h = 0;
    const int code = net.Dial(c.request, h);
    ASSERT_EQ(code, kDialOk) << net.ErrorText(code);
    const auto active = ActiveProfiles();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0] != stored, c.copy);
    const std::string dialled = SettingsOf(active[0]);
    if (!c.number.empty()) {
      EXPECT_NE(dialled.find("<'" + c.number + "'>"), std::string::npos) << dialled;
    }
    EXPECT_NE(dialled.find("'username': <'" + c.user + "'>"), std::string::npos) << dialled;
    EXPECT_NE(dialled.find("'id': <'" + c.request.entryName + "'>"), std::string::npos) << dialled;
    if (c.copy) {
      EXPECT_NE(SecretsOf(active[0], setting).find("'password': <'" + c.password + "'>"), std::string::npos);
      EXPECT_NE(Call(active[0], "org.freedesktop.DBus.Properties.Get",
                     {"\"org.freedesktop.NetworkManager.Settings.Connection\"", "\"Flags\""})
                    .find("uint32 5"),
                std::string::npos);
    }
    std::string name;
    EXPECT_TRUE(Listed(h, &name));
    EXPECT_EQ(name, c.request.entryName);
    // The stored profile is as it was, while the connection is up and after.
    EXPECT_EQ(SettingsOf(stored), before);
    EXPECT_EQ(SecretsOf(stored, setting), secretsBefore);
    DialEntryParams params;
    EXPECT_EQ(net.EntryParams(c.request.entryName, params), kDialOk);
    EXPECT_EQ(params.userName, c.request.entryName == "kx-mobile" ? "alice" : "bob");

    EXPECT_EQ(net.HangUp(h), kDialOk);
    DialStatus s;
    EXPECT_EQ(WaitStatus(h, s, [](int result, const DialStatus&) { return result == kDialInvalidHandle; }),
              kDialInvalidHandle);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(SettingsOf(stored), before);
    const auto left = Profiles();
    EXPECT_EQ(std::find(left.begin(), left.end(), active[0]) != left.end(), !c.copy);  // the copy is deleted
  }
}

// A system bus without NetworkManager (the session's bus stands in for one),
// and no bus at all.
TEST_F(NmDialup, WithoutNetworkManagerEveryOperationSaysTheLayerIsMissing) {
  const std::string system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(session, nullptr);
  struct Case {
    std::string address, reason;
  } cases[] = {
      {session, "no NetworkManager on the system bus"},
      {"unix:path=/nonexistent/kx-bus", "no system D-Bus (unix:path=/nonexistent/kx-bus)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", c.address.c_str(), 1);
    std::string error;
    EXPECT_FALSE(NetworkManagerDialup::Probe(error));
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    NetworkManagerDialup none;
    std::vector<DialConnection> list;
    EXPECT_EQ(none.Connections(list), kDialLayerMissing);
    DialHandle h = 0;
    EXPECT_EQ(none.Dial({"kx-mobile"}, h), kDialLayerMissing);
    DialEntryParams params;
    EXPECT_EQ(none.EntryParams("kx-mobile", params), kDialLayerMissing);
    EXPECT_NE(none.ErrorText(kDialLayerMissing), "");
  }
  setenv("DBUS_SYSTEM_BUS_ADDRESS", system.c_str(), 1);
}

// NetworkManager stops answering (the stand-in is stopped): calls give up
// after the time-out, well before sd-bus's own 25 s, and say the layer is
// missing; the connection is not taken for gone.
TEST_F(NmDialup, ANetworkManagerThatDoesNotAnswerTimesOutAsTheLayerMissing) {
  const std::string owner = Output(
      "gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
      "org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.NetworkManager");
  const size_t at = owner.find("uint32 ");
  ASSERT_NE(at, std::string::npos) << owner;
  const pid_t standIn = static_cast<pid_t>(std::atol(owner.c_str() + at + 7));
  ASSERT_GT(standIn, 1);
  DialHandle h = 0;
  ASSERT_EQ(net.Dial({"kx-mobile"}, h), kDialOk);
  struct Stopped {
    pid_t pid;
    explicit Stopped(pid_t p) : pid(p) { kill(pid, SIGSTOP); }
    ~Stopped() { kill(pid, SIGCONT); }
  };
  {
    Stopped stopped(standIn);
    const auto start = std::chrono::steady_clock::now();
    DialStatus s;
    EXPECT_EQ(net.Status(h, s), kDialLayerMissing);
    EXPECT_EQ(net.HangUp(h), kDialLayerMissing);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 2 * 4s);
    EXPECT_LT(took, 2 * 10s);
    EXPECT_NE(net.ErrorText(kDialLayerMissing).find("Timeout"), std::string::npos) << net.ErrorText(kDialLayerMissing);
  }
  // Answering again, it deactivates the connection the hang-up asked for.
  DialStatus s;
  EXPECT_EQ(WaitStatus(h, s, [](int code, const DialStatus&) { return code == kDialInvalidHandle; }),
            kDialInvalidHandle);
}

TEST_F(NmDialup, ErrorTextsSayWhatWentWrong) {
  for (int code : {kDialInvalidHandle, kDialBufferTooSmall, kDialNoSuchEntry, kDialNotConnected, kDialLayerMissing,
                   NetworkManagerDialup::kNmFailure, NetworkManagerDialup::kNmNoDevice})
    EXPECT_NE(net.ErrorText(code), "") << code;
  EXPECT_EQ(net.ErrorText(0), "");
  EXPECT_EQ(net.ErrorText(424242), "");
  DialHandle h = 0;
  EXPECT_EQ(net.Dial({"no such profile"}, h), kDialNoSuchEntry);
  EXPECT_NE(net.ErrorText(kDialNoSuchEntry).find("no such profile"), std::string::npos);
}

}  // namespace
}  // namespace kx::platform::linux_os
