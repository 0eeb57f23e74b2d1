// The state file that leads a later run to the browser: only a well-formed
// file naming a chromedriver on the loopback is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/linux/webdriver_browser.h"

namespace kx::platform::linux_os {
namespace {

namespace fs = std::filesystem;

TEST(WebDriverUrl, TypedAddressesBecomeUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://a.test/x", "http://a.test/x"},
      {"example.com/p", "http://example.com/p"},
      {"/tmp/page.html", "file:///tmp/page.html"},
      {"127.0.0.1:8765/b", "http://127.0.0.1:8765/b"},  // an address and its port, not a scheme
      {"localhost:8080", "http://localhost:8080"},
      {"localhost:8080?q=1", "http://localhost:8080?q=1"},
      {"host:80#top", "http://host:80#top"},
      {"tel:0312345678", "tel:0312345678"},  // too many digits for a port
      {"mailto:a@b.test", "mailto:a@b.test"},
      {"data:text/html,x", "data:text/html,x"},
  };
  for (const auto& [typed, url] : cases) EXPECT_EQ(CompleteUrl(typed), url) << typed;
}

// A state whose chromedriver does not answer is removed once it was taken;
// a state that is not taken stays as it was.
TEST(WebDriverState, OnlyALoopbackDriverOfAWellFormedFileIsTaken) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("kx-state-" + std::to_string(rd()));
  fs::create_directories(dir);
  WebDriverOptions o;
  o.chromedriver = "/bin/false";
  o.chromium = "/bin/false";
  o.profile = dir / "profile";
  o.stateFile = dir / "browser.json";
  const struct {
    const char* state;
    bool taken;
  } cases[] = {
      {R"({"driver":"http://127.0.0.1:1","session":"s","driverPid":0})", true},
      {R"({"driver":"http://localhost:1","session":"s"})", true},
      {R"({"driver":"http://[::1]:1","session":"s"})", true},
      {R"({"driver":"http://127.0.0.1:1@127.0.0.1:1","session":"s"})", false},  // a user part hides the host
      {R"({"driver":"http://127.0.0.1:1/x","session":"s"})", false},
      {R"({"driver":"http://127.0.0.1:","session":"s"})", false},
      {R"({"driver":"http://127.0.0.1:99999","session":"s"})", false},
      {R"({"driver":"http://127.0.0.2.example:1","session":"s"})", false},
      {R"({"driver":"http://127.0.0.1:1","session":"s","driverPid":"x"})", false},
      {R"({"driver":"http://127.0.0.1:1","session":5})", false},
      {R"({"driver":"http://127.0.0.1:1","session":"s","browserPid":-5})", false},
      {R"({"driver":"http://127.0.0.1:1","session":"s","browserPid":1e30})", false},
  };
  for (const auto& c : cases) {
    std::ofstream(o.stateFile) << c.state;
    WebDriverBrowser b(o);
    EXPECT_NO_THROW(EXPECT_FALSE(b.FindRunning())) << c.state;
    EXPECT_EQ(fs::exists(o.stateFile), !c.taken) << c.state;
    EXPECT_EQ(b.DriverUrl(), "") << c.state;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx::platform::linux_os
