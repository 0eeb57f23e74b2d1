#include "platform/linux/webdriver_browser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>
#include <vector>

#include "io/files.h"
#include "platform/linux/folders.h"
#include "platform/linux/http_client.h"
#include "platform/plugins.h"
#include "text/cp932.h"

namespace kx::platform::linux_os {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using std::chrono::milliseconds;

namespace {

constexpr milliseconds kProbeTimeout{1500};
// A poll of the ready state: chromedriver holds a command to the page until
// a pending navigation has committed, so a poll that takes longer reads as
// "loading" and the caller's loop runs again.
constexpr milliseconds kPollTimeout{1000};
constexpr milliseconds kCallTimeout{5000};
constexpr milliseconds kSessionTimeout{60000};
constexpr milliseconds kDriverStartTimeout{10000};

// The marker a navigation leaves on the old page's window object: while it
// is there, the new document has not arrived.
const char kReadyScript[] = "return window.__kestrixNavigating === true ? 'navigating' : document.readyState;";

// arguments: url. Leaves the marker, then replaces the current history entry
// (or asks for the plain navigation from a page that has no history worth
// keeping).
const char kNavigateScript[] = R"(const u = arguments[0];
const h = location.href;
window.__kestrixNavigating = true;
addEventListener('hashchange', () => { window.__kestrixNavigating = false; }, {once: true});
if (h === 'about:blank' || h.startsWith('data:')) return 'plain';
location.replace(u);
return 'replaced';)";

// arguments: form, element, value. Looked up by name (namedItem: a name
// such as "item" or "length" is a form's or an element's, not the
// collection's own); of several elements with one name the first, unless
// they are one group of radio buttons.
const char kSetFieldScript[] = R"(const f = document.forms.namedItem(arguments[0]);
if (!f) return 'no form';
let el = f.elements.namedItem(arguments[1]);
if (!el) return 'no element';
if (!(el instanceof Element) && !Array.prototype.every.call(el, e => e.type === 'radio')) el = el[0];
const v = arguments[2];
let t = el;
if (!(el instanceof Element)) {
  el.value = v;
  t = Array.prototype.find.call(el, e => e.checked) || el[0];
} else {
  const d = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value');
  if (d && d.set) d.set.call(el, v); else el.value = v;
}
t.dispatchEvent(new Event('input', {bubbles: true}));
t.dispatchEvent(new Event('change', {bubbles: true}));
return 'ok';)";

// arguments: form. requestSubmit runs the page's submit handlers; a form
// that its own validation holds back is still submitted, with submit(): a
// macro fills what it fills and means the form to go.
const char kSubmitScript[] = R"(const f = document.forms.namedItem(arguments[0]);
if (!f) return 'no form';
const target = (f.getAttribute('target') || '').toLowerCase();
let ev = null;
const h = e => { if (e.target === f) ev = e; };
let navigates = true;
if (typeof HTMLFormElement.prototype.requestSubmit === 'function') {
  window.addEventListener('submit', h, true);
  try { HTMLFormElement.prototype.requestSubmit.call(f); } finally { window.removeEventListener('submit', h, true); }
  if (!ev) HTMLFormElement.prototype.submit.call(f);
  else navigates = !ev.defaultPrevented;
} else {
  HTMLFormElement.prototype.submit.call(f);
}
if (navigates && (target === '' || target === '_self')) window.__kestrixNavigating = true;
return navigates ? 'submitted' : 'prevented';)";

bool IsProgram(const fs::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

fs::path FindProgram(const char* standard, const char* name) {
  if (IsProgram(standard)) return standard;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) {
      fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
      if (IsProgram(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

fs::path EnvFolder(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? fs::path(v) : fs::path();
}

// A loopback port that nobody listens on just now.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int port = 0;
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

bool ProcessRuns(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  // A zombie has gone as far as anyone can tell.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string FirstLine(const std::string& s) {
  size_t nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

std::string Cp(const std::string& utf8) {
  return text::ToCp932(utf8);
}

std::string Dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// A URL as a user types it into an address bar: without a scheme, a path is
// a file and anything else a web address.
std::string CompleteUrl(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon != std::string::npos && colon > 1) {
    // A scheme starts with a letter; "host:port" (digits up to the path) is
    // a web address.
    bool scheme = std::isalpha(static_cast<unsigned char>(url[0])) != 0;
    for (size_t i = 0; i < colon; ++i) {
      const char c = url[i];
      scheme = scheme && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
    }
    size_t digits = colon + 1;
    while (digits < url.size() && std::isdigit(static_cast<unsigned char>(url[digits]))) ++digits;
    const size_t n = digits - colon - 1;
    const bool port = n >= 1 && n <= 5 && std::stol(url.substr(colon + 1, n)) <= 65535 &&
                      (digits == url.size() || url[digits] == '/' || url[digits] == '?' || url[digits] == '#');
    if (scheme && !port) return url;
  }
  if (!url.empty() && url[0] == '/') return "file://" + url;
  return "http://" + url;
}

fs::path DefaultBrowserProfile() {
  const fs::path data = XdgFolder("XDG_DATA_HOME", ".local/share");
  return data.empty() ? data : data / "kestrix" / "browser-profile";
}

fs::path DefaultBrowserStateFile() {
  fs::path base = EnvFolder("XDG_RUNTIME_DIR");
  if (base.empty()) base = XdgFolder("XDG_CACHE_HOME", ".cache");
  return base.empty() ? base : base / "kestrix" / "browser.json";
}

fs::path FindChromedriver() {
  return FindProgram("/usr/bin/chromedriver", "chromedriver");
}
fs::path FindChromium() {
  return FindProgram("/usr/bin/chromium", "chromium");
}

// ---------------------------------------------------------------------------
// HTTP on the loopback

// The client of the plugin kestrix-http.so, loaded on the first request
// (the programs make a browser at start and most never use it); without it
// every request fails with the reason it does not load.
class WebDriverHttp {
 public:
  // False when no answer came (`error` says why); `status` is the HTTP status.
  bool Request(const char* method, const std::string& url, const std::string& body, milliseconds timeout, long& status,
               std::string& out, std::string& error, bool* timedOut = nullptr) {
    if (!client_ && loadError_.empty()) {
      auto entry = reinterpret_cast<HttpClientEntry>(
          PluginEntry(kHttpPluginFile, kHttpClientEntry, "the browser cannot be driven", loadError_));
      if (entry) client_.reset(entry());
    }
    bool late = false;
    if (timedOut) *timedOut = false;
    if (!client_) {
      status = 0;
      out.clear();
      error = loadError_;
      return false;
    }
    const bool answered = client_->Request(method, url, body, timeout, status, out, error, late);
    if (timedOut) *timedOut = late;
    return answered;
  }

 private:
  std::unique_ptr<HttpClient> client_;
  std::string loadError_;
};

// ---------------------------------------------------------------------------
// The browser

struct WebDriverBrowser::Reply {
  bool ok = false;
  bool answered = false;  // chromedriver answered at all
  bool timedOut = false;  // no answer within the time-out
  Json value;
  std::string error;    // the WebDriver error code ("no such window"), or why no answer came
  std::string message;  // its message's first line
  std::string Text() const { return message.empty() ? error : message; }
};

WebDriverBrowser::WebDriverBrowser(WebDriverOptions options, PresentFn navigatorPresent, StartFn startNavigator)
    : options_(std::move(options)),
      navigatorPresent_(std::move(navigatorPresent)),
      startNavigator_(std::move(startNavigator)),
      http_(std::make_unique<WebDriverHttp>()) {
  if (options_.chromedriver.empty()) options_.chromedriver = FindChromedriver();
  if (options_.chromium.empty()) options_.chromium = FindChromium();
  if (options_.profile.empty()) options_.profile = DefaultBrowserProfile();
  if (options_.stateFile.empty()) options_.stateFile = DefaultBrowserStateFile();
}

WebDriverBrowser::~WebDriverBrowser() = default;

bool WebDriverBrowser::NavigatorPresent() {
  return navigatorPresent_ ? navigatorPresent_() : false;
}

bool WebDriverBrowser::StartNavigator(const std::string& url, const std::string& option) {
  return startNavigator_ ? startNavigator_(url, option) : false;
}

WebDriverBrowser::Reply WebDriverBrowser::Call(const char* method, const std::string& path, const std::string& body,
                                               milliseconds timeout) {
  Reply r;
  if (driver_.empty()) {
    r.error = "no chromedriver";
    return r;
  }
  long status = 0;
  std::string out;
  if (!http_->Request(method, driver_ + path, body, timeout, status, out, r.error, &r.timedOut)) return r;
  r.answered = true;
  Json j = Json::parse(out, nullptr, false);
  if (j.is_object() && j.contains("value")) r.value = std::move(j["value"]);
  if (r.value.is_object() && r.value.contains("error") && r.value["error"].is_string()) {
    r.error = r.value["error"].get<std::string>();
    if (r.value.contains("message") && r.value["message"].is_string())
      r.message = FirstLine(r.value["message"].get<std::string>());
    return r;
  }
  if (status != 200) {
    r.error = "HTTP status " + std::to_string(status);
    return r;
  }
  r.ok = true;
  return r;
}

WebDriverBrowser::Reply WebDriverBrowser::Session(const char* method, const std::string& path, const std::string& body,
                                                  milliseconds timeout) {
  if (session_.empty()) {
    Reply r;
    r.error = "no browser is remembered";
    return r;
  }
  return Call(method, "/session/" + session_ + path, body, timeout);
}

WebDriverBrowser::Reply WebDriverBrowser::Execute(const std::string& script, const std::string& args,
                                                  milliseconds timeout) {
  return Session("POST", "/execute/sync", "{\"script\":" + Dump(script) + ",\"args\":" + args + "}", timeout);
}

bool WebDriverBrowser::DriverAnswers(const std::string& driver) {
  long status = 0;
  std::string out, error;
  if (!http_->Request("GET", driver + "/status", "", kProbeTimeout, status, out, error) || status != 200) return false;
  Json j = Json::parse(out, nullptr, false);
  return j.is_object() && j.contains("value") && j["value"].is_object() && j["value"].value("ready", false);
}

bool WebDriverBrowser::StartDriver(std::string& error) {
  if (options_.chromedriver.empty()) {
    error = "chromedriver is not installed (Debian package chromium-driver)";
    return false;
  }
  std::error_code ec;
  const fs::path folder = options_.stateFile.parent_path();
  fs::create_directories(folder, ec);
  chmod(folder.c_str(), 0700);
  const fs::path log = folder / "chromedriver.log";
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int port = FreeLoopbackPort();
    if (port == 0) {
      error = "no free loopback port for chromedriver";
      return false;
    }
    // Everything the child needs is made before the fork.
    const std::string program = options_.chromedriver.string();
    const std::string portArg = "--port=" + std::to_string(port);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(portArg.c_str()), nullptr};
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int fds[2];
    if (devNull < 0 || logFd < 0 || pipe2(fds, O_CLOEXEC) != 0) {
      error = std::string("chromedriver could not be started: ") + std::strerror(errno);
      if (devNull >= 0) close(devNull);
      if (logFd >= 0) close(logFd);
      return false;
    }
    // Twice forked in a session of its own: chromedriver outlives this run
    // and is nobody's zombie.
    const pid_t child = fork();
    if (child == 0) {
      setsid();
      const pid_t driver = fork();
      if (driver == 0) {
        dup2(devNull, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        close_range(3, ~0U, 0);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv);
        _exit(127);
      }
      pid_t sent = driver;
      (void)!write(fds[1], &sent, sizeof sent);
      _exit(0);
    }
    close(fds[1]);
    close(devNull);
    close(logFd);
    pid_t driver = -1;
    if (child > 0) {
      if (read(fds[0], &driver, sizeof driver) != static_cast<ssize_t>(sizeof driver)) driver = -1;
      waitpid(child, nullptr, 0);
    }
    close(fds[0]);
    if (driver <= 0) {
      error = "chromedriver could not be started";
      return false;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    const auto end = std::chrono::steady_clock::now() + kDriverStartTimeout;
    bool ready = false, exited = false;
    while (std::chrono::steady_clock::now() < end) {
      if (DriverAnswers(url)) {
        ready = true;
        break;
      }
      if (!ProcessRuns(driver)) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    if (ready) {
      driver_ = url;
      driverPid_ = driver;
      return true;
    }
    if (!exited) {
      kill(driver, SIGTERM);
      error = "chromedriver did not answer within 10 s (log: " + log.string() + ")";
      return false;
    }
    // It went at once: the port may have been taken meanwhile; try another.
    std::string text;
    io::ReadAll(log, text);
    error = "chromedriver ended at its start: " + FirstLine(text);
  }
  return false;
}

namespace {

// True for "http://" + a loopback host + ":" + a port and nothing else (no
// user part, no path): the only chromedriver address a state file may name.
bool IsLoopbackDriverUrl(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.substr(0, kScheme.size()) != kScheme) return false;
  url.remove_prefix(kScheme.size());
  const size_t colon = url.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = url.substr(0, colon);
  const std::string_view port = url.substr(colon + 1);
  if (host != "127.0.0.1" && host != "localhost" && host != "[::1]") return false;
  if (port.empty() || port.size() > 5 || port.front() == '0') return false;
  int n = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n <= 65535;
}

}  // namespace

bool WebDriverBrowser::ReadState() {
  std::string text;
  if (io::ReadAll(options_.stateFile, text) != io::ReadResult::Read) return false;
  const Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  // A value of another kind makes the file as good as none.
  auto str = [&j](const char* key, std::string& out) {
    const auto it = j.find(key);
    out = it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    return it == j.end() || it->is_string();
  };
  auto pid = [&j](const char* key, pid_t& out) {
    const auto it = j.find(key);
    out = 0;
    if (it == j.end()) return true;
    if (!it->is_number_integer()) return false;
    const long long v = it->get<long long>();
    if (v < 0 || v > std::numeric_limits<pid_t>::max()) return false;
    out = static_cast<pid_t>(v);
    return true;
  };
  // Only a chromedriver on the loopback.
  if (!str("driver", driver_) || !pid("driverPid", driverPid_) || !str("session", session_) ||
      !pid("browserPid", browserPid_) || !IsLoopbackDriverUrl(driver_)) {
    Forget();
    return false;
  }
  return true;
}

void WebDriverBrowser::WriteState() {
  Json j = {{"driver", driver_}, {"driverPid", driverPid_}, {"session", session_}, {"browserPid", browserPid_}};
  io::ReplaceOptions o;
  o.createFolders = true;
  o.newFileMode = 0600;
  std::error_code ec;
  fs::create_directories(options_.stateFile.parent_path(), ec);
  io::ReplaceFile(options_.stateFile, Dump(j) + "\n", o);
}

void WebDriverBrowser::DropStateSession() {
  session_.clear();
  browserPid_ = 0;
  if (DriverAnswers(driver_))
    WriteState();
  else
    RemoveState();
}

void WebDriverBrowser::RemoveState() {
  std::error_code ec;
  fs::remove(options_.stateFile, ec);
}

void WebDriverBrowser::Forget() {
  driver_.clear();
  driverPid_ = 0;
  session_.clear();
  browserPid_ = 0;
  cacheOffFor_.clear();
}

bool WebDriverBrowser::Alive() {
  if (session_.empty() || driver_.empty()) return false;
  Reply r = Session("GET", "/window", "", kProbeTimeout);
  if (r.ok) return true;
  // A session busy with a page on its way answers later.
  if (r.timedOut) return DriverAnswers(driver_);
  if (r.error != "no such window") return false;
  // The current tab has gone: another window of the same browser serves.
  Reply handles = Session("GET", "/window/handles", "", kProbeTimeout);
  if (!handles.ok || !handles.value.is_array() || handles.value.empty() || !handles.value[0].is_string()) return false;
  return Session("POST", "/window", Dump(Json{{"handle", handles.value[0]}}), kProbeTimeout).ok;
}

bool WebDriverBrowser::FindRunning() {
  if (Alive()) return true;
  Forget();
  if (!ReadState()) return false;
  if (!session_.empty() && Alive()) return true;
  DropStateSession();
  Forget();
  return false;
}

bool WebDriverBrowser::StartNew(std::string& error) {
  Forget();
  if (options_.chromium.empty()) {
    error = "Chromium is not installed (Debian package chromium)";
    return false;
  }
  if (options_.profile.empty() || options_.stateFile.empty()) {
    error = "no home folder for the browser profile (HOME is unset or relative and the user has none)";
    return false;
  }
  // The chromedriver of an earlier run serves while it answers.
  if (!ReadState() || !DriverAnswers(driver_)) {
    Forget();
    if (!StartDriver(error)) {
      error = Cp(error);
      return false;
    }
  }
  session_.clear();
  browserPid_ = 0;
  std::error_code ec;
  fs::create_directories(options_.profile, ec);
  Json args = Json::array({"--user-data-dir=" + options_.profile.string(), "--no-first-run",
                           "--no-default-browser-check", "--disable-background-networking", "--password-store=basic"});
  if (geteuid() == 0) args.push_back("--no-sandbox");
  Json caps = {{"pageLoadStrategy", "none"},
               {"unhandledPromptBehavior", "ignore"},
               {"goog:chromeOptions", {{"binary", options_.chromium.string()}, {"args", args}, {"detach", true}}}};
  Json body = {{"capabilities", {{"alwaysMatch", caps}}}};
  Reply r = Call("POST", "/session", Dump(body), kSessionTimeout);
  if (!r.ok || !r.value.is_object() || !r.value.contains("sessionId") || !r.value["sessionId"].is_string()) {
    error = Cp("Chromium could not be started through chromedriver: " + r.Text());
    WriteState();  // the chromedriver stays for the next attempt
    return false;
  }
  session_ = r.value["sessionId"].get<std::string>();
  if (r.value.contains("capabilities") && r.value["capabilities"].is_object())
    browserPid_ = r.value["capabilities"].value("goog:processID", 0);
  WriteState();
  return true;
}

bool WebDriverBrowser::DisableCache(std::string& error) {
  Reply handle = Session("GET", "/window", "", kCallTimeout);
  if (!handle.ok || !handle.value.is_string()) {
    error = handle.Text();
    return false;
  }
  if (cacheOffFor_ == handle.value.get<std::string>()) return true;
  // The cache setting takes effect once the network domain is on.
  for (const char* cmd : {R"({"cmd":"Network.enable","params":{}})",
                          R"({"cmd":"Network.setCacheDisabled","params":{"cacheDisabled":true}})"}) {
    Reply r = Session("POST", "/goog/cdp/execute", cmd, kCallTimeout);
    if (!r.ok) {
      error = r.Text();
      return false;
    }
  }
  cacheOffFor_ = handle.value.get<std::string>();
  return true;
}

bool WebDriverBrowser::Navigate(const std::string& url, std::string& error) {
  if (session_.empty()) {
    error = "no browser is remembered";
    return false;
  }
  const std::string target = CompleteUrl(text::ToUtf8(url));
  std::string cacheError;
  if (!DisableCache(cacheError)) {
    // A browser that does not answer cannot navigate either.
    if (!Alive()) {
      error = Cp("the browser does not answer: " + cacheError);
      return false;
    }
  }
  Reply r = Execute(kNavigateScript, Dump(Json::array({target})));
  if (r.ok && r.value == "replaced") return true;
  // From a blank page, or a page that runs no scripts: the plain navigation.
  Reply plain = Session("POST", "/url", Dump(Json{{"url", target}}), kCallTimeout);
  if (plain.ok) return true;
  error = Cp("navigation to " + target + " failed: " + plain.Text());
  return false;
}

int WebDriverBrowser::ReadyState() {
  if (session_.empty()) return -1;
  Reply r = Execute(kReadyScript, "[]", kPollTimeout);
  if (!r.ok) {
    if (r.timedOut) return DriverAnswers(driver_) ? kReadyLoading : -1;
    // No answer, or no browser or window behind the session: unreadable.
    if (!r.answered || r.error == "no such window" || r.error == "invalid session id" ||
        r.error == "session not created" || r.message.find("not reachable") != std::string::npos ||
        r.message.find("disconnected") != std::string::npos)
      return -1;
    // A page showing a dialog of its own (an alert raised while it loaded)
    // has loaded: the macro's next steps may answer the dialog.
    if (r.error == "unexpected alert open") return kReadyInteractive;
    // A script error while one document replaces another.
    return kReadyLoading;
  }
  if (!r.value.is_string()) return -1;
  const std::string s = r.value.get<std::string>();
  if (s == "navigating" || s == "loading") return kReadyLoading;
  if (s == "interactive") return kReadyInteractive;
  if (s == "complete") return kReadyComplete;
  return kReadyUninitialized;
}

bool WebDriverBrowser::BringToFront(std::string& error) {
  Reply handle = Session("GET", "/window", "", kCallTimeout);
  if (!handle.ok) {
    error = Cp(handle.Text());
    return false;
  }
  Reply sw = Session("POST", "/window", Dump(Json{{"handle", handle.value}}), kCallTimeout);
  // Page.bringToFront activates the tab and its window, restored when
  // minimised.
  Reply front =
      sw.ok ? Session("POST", "/goog/cdp/execute", R"({"cmd":"Page.bringToFront","params":{}})", kCallTimeout) : sw;
  if (!front.ok) {
    error = Cp(front.Text());
    return false;
  }
  return true;
}

bool WebDriverBrowser::Show(std::string& error) {
  Reply w = Session("POST", "/goog/cdp/execute", R"({"cmd":"Browser.getWindowForTarget","params":{}})", kCallTimeout);
  if (!w.ok || !w.value.is_object()) {
    error = Cp(w.Text());
    return false;
  }
  const Json bounds = w.value.value("bounds", Json::object());
  if (bounds.is_object() && bounds.value("windowState", "") == "minimized") {
    Json cmd = {{"cmd", "Browser.setWindowBounds"},
                {"params", {{"windowId", w.value.value("windowId", 0)}, {"bounds", {{"windowState", "normal"}}}}}};
    Reply r = Session("POST", "/goog/cdp/execute", Dump(cmd), kCallTimeout);
    if (!r.ok) {
      error = Cp(r.Text());
      return false;
    }
  }
  return true;
}

bool WebDriverBrowser::SetFieldValue(const std::string& form, const std::string& element, const std::string& value,
                                     std::string& error) {
  Reply r =
      Execute(kSetFieldScript, Dump(Json::array({text::ToUtf8(form), text::ToUtf8(element), text::ToUtf8(value)})));
  if (!r.ok) {
    error = Cp("the form could not be filled: " + r.Text());
    return false;
  }
  if (r.value == "no form") {
    error = "the page has no form \"" + form + "\"";
    return false;
  }
  if (r.value == "no element") {
    error = "the form \"" + form + "\" has no element \"" + element + "\"";
    return false;
  }
  return true;
}

bool WebDriverBrowser::Submit(const std::string& form, std::string& error) {
  Reply r = Execute(kSubmitScript, Dump(Json::array({text::ToUtf8(form)})));
  if (!r.ok) {
    error = Cp("the form could not be submitted: " + r.Text());
    return false;
  }
  if (r.value == "no form") {
    error = "the page has no form \"" + form + "\"";
    return false;
  }
  return true;
}

void WebDriverBrowser::Quit() {
  if (driver_.empty()) return;
  if (!session_.empty()) Session("DELETE", "", "", kSessionTimeout / 6);
  // Our chromedriver goes too: asked first, then told.
  long status = 0;
  std::string out, error;
  http_->Request("GET", driver_ + "/shutdown", "", kProbeTimeout, status, out, error);
  if (driverPid_ > 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (ProcessRuns(driverPid_) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(milliseconds(20));
    if (ProcessRuns(driverPid_) && ProcessName(driverPid_) == "chromedriver") kill(driverPid_, SIGTERM);
  }
  // The state file, unless it names another chromedriver by now.
  const std::string ours = driver_;
  Forget();
  if (ReadState() && driver_ != ours) {
    Forget();
    return;
  }
  Forget();
  RemoveState();
}

void WebDriverBrowser::Release() {
  Forget();
}

bool WebDriverBrowser::Evaluate(const std::string& script, std::string& json) {
  Reply r = Execute(script, "[]");
  json = r.ok ? Dump(r.value) : r.Text();
  return r.ok;
}

}  // namespace kx::platform::linux_os
