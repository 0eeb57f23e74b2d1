// The remembered browser on Linux: a Chromium driven through W3C WebDriver
// by a chromedriver that this program starts itself, spoken to over HTTP on
// the loopback (libcurl, loaded on the first request: http_client.h; JSON
// by nlohmann_json).
//
// Starting: chromedriver runs on a free loopback port in a session of its
// own, so it outlives the run that started it; it starts Chromium with a
// profile of its own (kestrix/browser-profile under $XDG_DATA_HOME, else
// ~/.local/share), the page load strategy "none" (a navigation returns at
// once) and "detach" (the browser outlives chromedriver's client).
//
// Remembering across runs: the state file (kestrix/browser.json under
// $XDG_RUNTIME_DIR, else the cache folder) holds chromedriver's address and
// process and the session; FindRunning takes that session when it still
// answers and drops it from the file otherwise. StartNew reuses the
// chromedriver of the file while it answers.
//
// Navigating replaces the current history entry (location.replace; the
// plain WebDriver navigation from a blank or data: page, or a page that
// runs no scripts) with the cache switched off through the DevTools
// protocol (Network.setCacheDisabled). Until the new document has replaced
// the old one, ReadyState reads "loading", so a poll right after Navigate
// or Submit never sees the old page's "complete" (a navigation that makes
// no new document, such as a download or a 204 answer, stays "loading";
// the caller's time-out ends that wait).
//
// Every HTTP call is bounded by a time-out of a few seconds (the session's
// creation, which starts Chromium, by one of a minute). chromedriver holds
// a command to the page while a navigation is pending (until the new
// document commits), whatever the page load strategy; a ready-state poll
// therefore waits at most 1 s and reads "loading" when that passes while
// chromedriver still answers, and Alive counts a session that is busy so.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/browser.h"

namespace kx::platform::linux_os {

class WebDriverHttp;

struct WebDriverOptions {
  std::filesystem::path chromedriver;  // empty: /usr/bin/chromedriver, else chromedriver on PATH
  std::filesystem::path chromium;      // empty: /usr/bin/chromium, else chromium on PATH
  std::filesystem::path profile;       // empty: DefaultBrowserProfile()
  std::filesystem::path stateFile;     // empty: DefaultBrowserStateFile()
};

// <XDG_DATA_HOME or ~/.local/share>/kestrix/browser-profile (absolute XDG
// values only); empty without a home folder, and the browser is not started.
std::filesystem::path DefaultBrowserProfile();

// A URL as a user types it into an address bar (UTF-8): without a scheme a
// path is a file and anything else ("host", "host:port/path") a web address.
std::string CompleteUrl(const std::string& url);
// <XDG_RUNTIME_DIR or XDG_CACHE_HOME or ~/.cache>/kestrix/browser.json; empty
// without a home folder.
std::filesystem::path DefaultBrowserStateFile();
// The programs of the options' defaults; empty when not found.
std::filesystem::path FindChromedriver();
std::filesystem::path FindChromium();

class WebDriverBrowser : public platform::Browser {
 public:
  // The navigator part is delegated: `navigatorPresent` and `startNavigator`
  // answer NavigatorPresent and StartNavigator (false when empty).
  using PresentFn = std::function<bool()>;
  using StartFn = std::function<bool(const std::string& url, const std::string& option)>;

  explicit WebDriverBrowser(WebDriverOptions options = {}, PresentFn navigatorPresent = {},
                            StartFn startNavigator = {});
  ~WebDriverBrowser() override;
  WebDriverBrowser(const WebDriverBrowser&) = delete;
  WebDriverBrowser& operator=(const WebDriverBrowser&) = delete;

  bool NavigatorPresent() override;
  bool StartNavigator(const std::string& url, const std::string& option) override;

  bool Alive() override;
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

  // For tests and diagnostics: the remembered session ("" when none), the
  // chromedriver's address and the browser's process (0 when unknown).
  const std::string& SessionId() const { return session_; }
  const std::string& DriverUrl() const { return driver_; }
  pid_t BrowserPid() const { return browserPid_; }
  pid_t DriverPid() const { return driverPid_; }
  const WebDriverOptions& Options() const { return options_; }
  // Runs `script` (a function body, UTF-8) in the page; `json` is its
  // result as JSON text, or the error.
  bool Evaluate(const std::string& script, std::string& json);

 private:
  struct Reply;
  Reply Call(const char* method, const std::string& path, const std::string& body, std::chrono::milliseconds timeout);
  Reply Session(const char* method, const std::string& path, const std::string& body,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Runs `script` in the page with `args` (a JSON array text).
  Reply Execute(const std::string& script, const std::string& args,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool DriverAnswers(const std::string& driver);
  bool StartDriver(std::string& error);
  bool ReadState();
  void WriteState();
  void DropStateSession();
  void RemoveState();
  bool DisableCache(std::string& error);
  void Forget();

  WebDriverOptions options_;
  PresentFn navigatorPresent_;
  StartFn startNavigator_;
  std::unique_ptr<WebDriverHttp> http_;
  std::string driver_;   // http://127.0.0.1:PORT
  pid_t driverPid_ = 0;  // the chromedriver this program started, 0 when unknown
  std::string session_;
  pid_t browserPid_ = 0;
  std::string cacheOffFor_;  // the window whose cache is switched off
};

}  // namespace kx::platform::linux_os
