// The web and dial-up of the simulated desktop: the navigator, the
// remembered browser with the scenario's pages, and dial-up connections
// that come up and go down in virtual time. Nothing reaches the network.
//
// Scenario keys (all optional; texts UTF-8):
//   "web": {
//     "navigator": true,       // the navigator is in the program folder
//     "browser": true,         // a browser can be started
//     "running": false,        // a browser started by an earlier run is open
//     "pages": {"URL": {"title": "...", "loadMs": 300,
//                       "forms": {"form name": ["element", ...]},
//                       "closedAfterMs": 100}}, ...}  // the user closes the
//                       browser that long after it was sent there
//   }
//     A page not listed loads in 0 ms with the URL as its title and no
//     forms. The navigator's window (class "TfrmVeZev") is captioned
//     title + "," + URL; "new" opens another window, any other option
//     reuses the topmost one.
//   "dialup": {
//     "service": true,         // false: no connection service (every call fails)
//     "entries": [{"name": "...", "number": "...", "areaCode": "",
//                  "useAreaCode": false, "user": "...", "password": "...",
//                  "connectMs": 1000, "hangUpMs": 0, "fail": 0}],
//     "up": ["entry name", ...]  // connections up at the start
//   }
//     A dial of an entry connects after its "connectMs" (or fails with
//     result "fail" when that is non-zero); a hang-up removes the
//     connection after "hangUpMs".
//
// Trace:
//   {"op":"navigator","url":..,"option":..}
//   {"op":"browser","action":"start"|"attach"|"navigate"|"front"|"show"|
//    "set"|"submit"|"quit"|"release", ("url", "form", "element", "value")}
//   {"op":"dialup","action":"dial"|"hangup","entry":..,("number","user"),
//    "result":n}
// The password of a dial is never written.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/browser.h"
#include "platform/network.h"

namespace kx::sim {

class SimClock;
class SimWindows;
class Trace;

struct SimPage {
  std::string title;
  int loadMs = 0;
  int closedAfterMs = -1;  // -1: never closed
  std::map<std::string, std::vector<std::string>> forms;
};

struct SimWebConfig {
  bool navigator = true;
  bool browser = true;
  bool running = false;
  std::map<std::string, SimPage> pages;  // by URL (UTF-8)
};

struct SimDialEntry {
  std::string name, number, areaCode, user, password;
  bool useAreaCode = false;
  int connectMs = 1000;
  int hangUpMs = 0;
  int fail = 0;
};

struct SimDialupConfig {
  bool service = true;
  std::vector<SimDialEntry> entries;
  std::vector<std::string> up;
};

// Throw std::runtime_error.
SimWebConfig ParseSimWeb(const nlohmann::json& j);
SimDialupConfig ParseSimDialup(const nlohmann::json& j);

class SimBrowser : public platform::Browser {
 public:
  SimBrowser(SimWebConfig config, SimClock& clock, SimWindows& windows, Trace& trace)
      : config_(std::move(config)), clock_(clock), windows_(windows), trace_(trace) {}
  bool NavigatorPresent() override { return config_.navigator; }
  bool StartNavigator(const std::string& url, const std::string& option) override;
  bool Alive() override { return remembered_ && open_; }
  bool FindRunning() override;
  bool StartNew(std::string& error) override;
  bool Navigate(const std::string& url, std::string& error) override;
  int ReadyState() override;
  bool BringToFront(std::string& error) override;
  bool Show(std::string& error) override;
  bool SetFieldValue(const std::string& form, const std::string& element, const std::string& value,
                     std::string& error) override;
  bool Submit(const std::string& form, std::string& error) override;
  void Quit() override;
  void Release() override;

  // Scripted: the user closes the browser's window.
  void CloseWindow() { open_ = false; }
  // The values set so far, by "form/element" (UTF-8), and the forms
  // submitted, in order.
  const std::map<std::string, std::string>& Values() const { return values_; }
  const std::vector<std::string>& Submitted() const { return submitted_; }

 private:
  const SimPage* Page() const;
  SimWebConfig config_;
  SimClock& clock_;
  SimWindows& windows_;
  Trace& trace_;
  bool remembered_ = false;
  bool open_ = false;  // a browser window exists
  std::string url_;    // UTF-8
  int64_t readyAt_ = 0;
  int64_t closedAt_ = -1;
  std::map<std::string, std::string> values_;
  std::vector<std::string> submitted_;
};

class SimNetwork : public platform::Network {
 public:
  SimNetwork(SimDialupConfig config, SimClock& clock, Trace& trace);
  int Connections(std::vector<platform::DialConnection>& out) override;
  int Status(platform::DialHandle connection, platform::DialStatus& out) override;
  int EntryParams(const std::string& entry, platform::DialEntryParams& out) override;
  int EntryNumber(const std::string& entry, platform::DialEntryNumber& out) override;
  int Dial(const platform::DialRequest& request, platform::DialHandle& connection) override;
  int HangUp(platform::DialHandle connection) override;
  std::string ErrorText(int code) override;

  // The request of the last dial (UTF-8 texts, the password included).
  const platform::DialRequest& LastDial() const { return lastDial_; }
  int Dials() const { return dials_; }

 private:
  struct Conn {
    platform::DialHandle handle;
    std::string entry;  // UTF-8
    int64_t upAt;       // connected from then on
    int64_t goneAt;     // -1 while not hung up
    int fail;
  };
  const SimDialEntry* Entry(const std::string& nameUtf8) const;
  void Prune();
  SimDialupConfig config_;
  SimClock& clock_;
  Trace& trace_;
  std::vector<Conn> conns_;
  platform::DialHandle next_ = 1;
  platform::DialRequest lastDial_;
  int dials_ = 0;
};

}  // namespace kx::sim
