#include "platform/sim/sim_web.h"

#include <algorithm>
#include <stdexcept>

#include "platform/sim/json_values.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::sim {

using namespace platform;
using nlohmann::json;

namespace {

std::string Str(const json& j, const char* key, const std::string& what) {
  if (!j.contains(key)) return {};
  if (!j[key].is_string()) throw std::runtime_error(what + "." + key + " must be a string");
  return j[key].get<std::string>();
}

bool Flag(const json& j, const char* key, bool fallback, const std::string& what) {
  if (!j.contains(key)) return fallback;
  if (!j[key].is_boolean()) throw std::runtime_error(what + "." + key + " must be true or false");
  return j[key].get<bool>();
}

int Ms(const json& j, const char* key, int fallback, const std::string& what) {
  if (!j.contains(key)) return fallback;
  return static_cast<int>(ScenarioInt(j[key], what + "." + key, 0, 86400000));
}

}  // namespace

SimWebConfig ParseSimWeb(const json& j) {
  if (!j.is_object()) throw std::runtime_error("\"web\" must be an object");
  SimWebConfig c;
  c.navigator = Flag(j, "navigator", true, "web");
  c.browser = Flag(j, "browser", true, "web");
  c.running = Flag(j, "running", false, "web");
  if (j.contains("pages")) {
    if (!j["pages"].is_object()) throw std::runtime_error("web.pages must be an object of URLs");
    for (const auto& [url, p] : j["pages"].items()) {
      const std::string what = "web.pages[" + url + "]";
      if (!p.is_object()) throw std::runtime_error(what + " must be an object");
      SimPage page;
      page.title = p.contains("title") ? Str(p, "title", what) : url;
      page.loadMs = Ms(p, "loadMs", 0, what);
      if (p.contains("closedAfterMs")) page.closedAfterMs = Ms(p, "closedAfterMs", 0, what);
      if (p.contains("forms")) {
        if (!p["forms"].is_object()) throw std::runtime_error(what + ".forms must be an object");
        for (const auto& [name, elements] : p["forms"].items()) {
          if (!elements.is_array()) throw std::runtime_error(what + ".forms." + name + " must be a list of names");
          std::vector<std::string>& list = page.forms[name];
          for (const auto& e : elements) {
            if (!e.is_string()) throw std::runtime_error(what + ".forms." + name + " must be a list of names");
            list.push_back(e.get<std::string>());
          }
        }
      }
      c.pages[url] = std::move(page);
    }
  }
  return c;
}

SimDialupConfig ParseSimDialup(const json& j) {
  if (!j.is_object()) throw std::runtime_error("\"dialup\" must be an object");
  SimDialupConfig c;
  c.service = Flag(j, "service", true, "dialup");
  if (j.contains("entries")) {
    if (!j["entries"].is_array()) throw std::runtime_error("dialup.entries must be a list");
    for (const auto& e : j["entries"]) {
      const std::string what = "dialup.entries[]";
      if (!e.is_object()) throw std::runtime_error(what + " must be an object");
      SimDialEntry d;
      d.name = Str(e, "name", what);
      if (d.name.empty()) throw std::runtime_error(what + ".name is required");
      d.number = Str(e, "number", what);
      d.areaCode = Str(e, "areaCode", what);
      d.useAreaCode = Flag(e, "useAreaCode", false, what);
      d.user = Str(e, "user", what);
      d.password = Str(e, "password", what);
      d.connectMs = Ms(e, "connectMs", 1000, what);
      d.hangUpMs = Ms(e, "hangUpMs", 0, what);
      if (e.contains("fail")) d.fail = static_cast<int>(ScenarioInt(e["fail"], what + ".fail", 0, 65535));
      c.entries.push_back(std::move(d));
    }
  }
  if (j.contains("up")) {
    if (!j["up"].is_array()) throw std::runtime_error("dialup.up must be a list of entry names");
    for (const auto& u : j["up"]) {
      if (!u.is_string()) throw std::runtime_error("dialup.up must be a list of entry names");
      c.up.push_back(u.get<std::string>());
    }
  }
  return c;
}

// ---------------------------------------------------------------------------
// The browser

bool SimBrowser::StartNavigator(const std::string& url, const std::string& option) {
  const std::string u = text::ToUtf8(url);
  trace_.Emit("navigator", {{"url", u}, {"option", text::ToUtf8(option)}});
  auto it = config_.pages.find(u);
  const std::string caption = (it != config_.pages.end() ? it->second.title : u) + "," + u;
  const WindowHandle existing = windows_.Find(std::string(kNavigatorWindowClass), std::nullopt);
  if (existing && option != "new") {
    windows_.SetTitle(existing, caption);
    return true;
  }
  SimWindowSpec spec;
  spec.title = caption;
  spec.className = kNavigatorWindowClass;
  windows_.Open(spec);
  return true;
}

bool SimBrowser::FindRunning() {
  if (!config_.running) return false;
  config_.running = false;
  remembered_ = open_ = true;
  trace_.Emit("browser", {{"action", "attach"}});
  return true;
}

bool SimBrowser::StartNew(std::string& error) {
  if (!config_.browser) {
    error = "no browser on the simulated desktop";
    return false;
  }
  remembered_ = open_ = true;
  url_ = "about:blank";
  readyAt_ = clock_.NowMs();
  trace_.Emit("browser", {{"action", "start"}});
  return true;
}

const SimPage* SimBrowser::Page() const {
  auto it = config_.pages.find(url_);
  return it == config_.pages.end() ? nullptr : &it->second;
}

bool SimBrowser::Navigate(const std::string& url, std::string& error) {
  if (!Alive()) {
    error = "the browser has gone";
    return false;
  }
  url_ = text::ToUtf8(url);
  const SimPage* p = Page();
  readyAt_ = clock_.NowMs() + (p ? p->loadMs : 0);
  closedAt_ = p && p->closedAfterMs >= 0 ? clock_.NowMs() + p->closedAfterMs : -1;
  trace_.Emit("browser", {{"action", "navigate"}, {"url", url_}});
  return true;
}

int SimBrowser::ReadyState() {
  if (closedAt_ >= 0 && clock_.NowMs() >= closedAt_) {
    open_ = false;
    closedAt_ = -1;
  }
  if (!Alive()) return -1;
  return clock_.NowMs() >= readyAt_ ? kReadyComplete : kReadyLoading;
}

bool SimBrowser::BringToFront(std::string& error) {
  if (!Alive()) {
    error = "the browser has gone";
    return false;
  }
  trace_.Emit("browser", {{"action", "front"}});
  return true;
}

bool SimBrowser::Show(std::string& error) {
  if (!Alive()) {
    error = "the browser has gone";
    return false;
  }
  trace_.Emit("browser", {{"action", "show"}});
  return true;
}

bool SimBrowser::SetFieldValue(const std::string& form, const std::string& element, const std::string& value,
                               std::string& error) {
  const std::string f = text::ToUtf8(form), e = text::ToUtf8(element), v = text::ToUtf8(value);
  const SimPage* p = Page();
  if (!p || !p->forms.count(f)) {
    error = "the page has no form \"" + f + "\"";
    return false;
  }
  const auto it = p->forms.find(f);
  if (std::find(it->second.begin(), it->second.end(), e) == it->second.end()) {
    error = "the form \"" + f + "\" has no element \"" + e + "\"";
    return false;
  }
  values_[f + "/" + e] = v;
  trace_.Emit("browser", {{"action", "set"}, {"form", f}, {"element", e}, {"value", v}});
  return true;
}

bool SimBrowser::Submit(const std::string& form, std::string& error) {
  const std::string f = text::ToUtf8(form);
  const SimPage* p = Page();
  if (!p || !p->forms.count(f)) {
    error = "the page has no form \"" + f + "\"";
    return false;
  }
  submitted_.push_back(f);
  trace_.Emit("browser", {{"action", "submit"}, {"form", f}});
  // The answer page loads like any other.
  readyAt_ = clock_.NowMs() + p->loadMs;
  return true;
}

void SimBrowser::Quit() {
  if (!remembered_) return;
  remembered_ = open_ = false;
  trace_.Emit("browser", {{"action", "quit"}});
}

void SimBrowser::Release() {
  if (!remembered_) return;
  remembered_ = false;
  // A browser left open is found again by a later run.
  if (open_) config_.running = true;
  trace_.Emit("browser", {{"action", "release"}});
}

// ---------------------------------------------------------------------------
// Dial-up

SimNetwork::SimNetwork(SimDialupConfig config, SimClock& clock, Trace& trace)
    : config_(std::move(config)), clock_(clock), trace_(trace) {
  for (const std::string& name : config_.up) conns_.push_back({next_++, name, 0, -1, 0});
}

const SimDialEntry* SimNetwork::Entry(const std::string& nameUtf8) const {
  for (const SimDialEntry& e : config_.entries)
    if (e.name == nameUtf8) return &e;
  return nullptr;
}

void SimNetwork::Prune() {
  const int64_t now = clock_.NowMs();
  std::erase_if(conns_, [now](const Conn& c) { return c.goneAt >= 0 && now >= c.goneAt; });
}

int SimNetwork::Connections(std::vector<DialConnection>& out) {
  out.clear();
  if (!config_.service) return kDialLayerMissing;
  Prune();
  for (const Conn& c : conns_) out.push_back({c.handle, text::ToCp932(c.entry)});
  return kDialOk;
}

int SimNetwork::Status(DialHandle connection, DialStatus& out) {
  if (!config_.service) return kDialLayerMissing;
  Prune();
  for (const Conn& c : conns_) {
    if (c.handle != connection) continue;
    const bool reached = clock_.NowMs() >= c.upAt;
    if (c.goneAt >= 0) {
      out.state = kDialDisconnected;
    } else if (!reached) {
      out.state = 0;  // dialling
    } else if (c.fail) {
      out.state = kDialDisconnected;
      out.error = c.fail;
    } else {
      out.state = kDialConnected;
    }
    return kDialOk;
  }
  return kDialInvalidHandle;
}

int SimNetwork::EntryParams(const std::string& entry, DialEntryParams& out) {
  if (!config_.service) return kDialLayerMissing;
  const SimDialEntry* e = Entry(text::ToUtf8(entry));
  if (!e) return kDialNoSuchEntry;
  out.userName = text::ToCp932(e->user);
  out.password = text::ToCp932(e->password);
  return kDialOk;
}

int SimNetwork::EntryNumber(const std::string& entry, DialEntryNumber& out) {
  if (!config_.service) return kDialLayerMissing;
  const SimDialEntry* e = Entry(text::ToUtf8(entry));
  if (!e) return kDialNoSuchEntry;
  out.localNumber = text::ToCp932(e->number);
  out.areaCode = text::ToCp932(e->areaCode);
  out.useAreaCode = e->useAreaCode;
  return kDialOk;
}

int SimNetwork::Dial(const DialRequest& request, DialHandle& connection) {
  if (!config_.service) return kDialLayerMissing;
  ++dials_;
  lastDial_ = {text::ToUtf8(request.entryName), text::ToUtf8(request.phoneNumber), text::ToUtf8(request.callbackNumber),
               text::ToUtf8(request.userName),  text::ToUtf8(request.password),    text::ToUtf8(request.domain)};
  const SimDialEntry* e = Entry(lastDial_.entryName);
  const int result = e ? kDialOk : kDialNoSuchEntry;
  trace_.Emit("dialup", {{"action", "dial"},
                         {"entry", lastDial_.entryName},
                         {"number", lastDial_.phoneNumber},
                         {"user", lastDial_.userName},
                         {"result", result}});
  if (!e) return result;
  connection = next_++;
  conns_.push_back({connection, e->name, clock_.NowMs() + e->connectMs, -1, e->fail});
  return kDialOk;
}

int SimNetwork::HangUp(DialHandle connection) {
  if (!config_.service) return kDialLayerMissing;
  Prune();
  for (Conn& c : conns_) {
    if (c.handle != connection) continue;
    const SimDialEntry* e = Entry(c.entry);
    if (c.goneAt < 0) c.goneAt = clock_.NowMs() + (e ? e->hangUpMs : 0);
    trace_.Emit("dialup", {{"action", "hangup"}, {"entry", c.entry}, {"result", 0}});
    return kDialOk;
  }
  return kDialInvalidHandle;
}

std::string SimNetwork::ErrorText(int code) {
  switch (code) {
    case kDialOk:
      return "";
    case kDialInvalidHandle:
      return "no such connection";
    case kDialNoSuchEntry:
      return "no such entry";
    case kDialLayerMissing:
      return "no connection service";
    default:
      return "error " + std::to_string(code);
  }
}

}  // namespace kx::sim
