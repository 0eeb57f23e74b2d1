/*
 * Implements the dial-up layer over the platform Network service. Each public entry point checks
 * for a missing service first, and results go into LastError and StatusStr rather than being
 * shown. RefreshConnections keeps a short list of live connections and marks the first as current.
 * QueryConnection watches that current connection when nothing was dialled. DialEntry loads an
 * entry's stored settings and number, then DialDirect hangs up any earlier connection and dials
 * with texts cut to fixed lengths. HangUp polls status until the connection goes, time runs out or
 * the pump says stop.
 */
#include "commands/internet/dialup_layer.h"

#include <algorithm>

namespace kx::internet {

using namespace platform;

namespace {

// Only this many connections are kept in listed_, while NumConns still counts every connection
// returned.
constexpr size_t kMaxListed = 4;

// The layer's fixed field lengths: longer texts are cut (on a character
// boundary of the CP932 text).
std::string Cut(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t i = 0;
  // CP932 lead bytes start two-byte characters, and a pair that would cross max is dropped whole:
  // "aあ" with max 2 keeps "a" only.
  while (i < max) {
    const auto c = static_cast<unsigned char>(s[i]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    const size_t n = lead ? 2 : 1;
    if (i + n > max) break;
    i += n;
  }
  return s.substr(0, i);
}

}  // namespace

void DialupLayer::SetStatus(int code) {
  if (!net_) return;
  StatusStr = net_->ErrorText(code);
}

int DialupLayer::RefreshConnections() {
  CurConnName.clear();
  CurRASConn = 0;
  listed_.clear();
  NumConns = 0;
  if (!net_) return kDialLayerMissing;
  std::vector<DialConnection> all;
  const int r = net_->Connections(all);
  // A too-small buffer still returns a usable partial list, so it is treated like success.
  if (r != kDialOk && r != kDialBufferTooSmall) return r;
  NumConns = static_cast<int>(all.size());
  if (all.empty()) return r;
  for (size_t i = 0; i < all.size() && i < kMaxListed; ++i) listed_.push_back(all[i]);
  CurConnName = listed_.front().entryName;
  CurRASConn = listed_.front().handle;
  return r;
}

bool DialupLayer::QueryStatus() {
  ConnectState = 0;
  DialStatus st;
  const int r = net_->Status(RASConn, st);
  if (r != kDialOk) {
    SetStatus(r);
    return false;
  }
  ConnectState = st.state;
  // Only codes above 600 are kept in LastError, but the status text follows every code.
  if (st.error > 600) LastError = st.error;
  SetStatus(st.error);
  return true;
}

void DialupLayer::QueryConnection() {
  if (!net_) {
    LastError = kDialLayerMissing;
    return;
  }
  // With nothing dialled, the current connection from RefreshConnections is adopted as the watched
  // one.
  if (RASConn == 0) {
    if (CurRASConn == 0) {
      LastError = kDialInvalidHandle;
      return;
    }
    RASConn = CurRASConn;
  }
  QueryStatus();
}

int DialupLayer::DialEntry() {
  if (!net_) return LastError = kDialLayerMissing;
  DialEntryParams params;
  int r = net_->EntryParams(EntryName, params);
  if (r != kDialOk) {
    LastError = r;
    SetStatus(r);
    return r;
  }
  UserName = params.userName;
  Password = params.password;
  CallbackNumber = params.callbackNumber;
  Domain = params.domain;
  DialEntryNumber number;
  r = net_->EntryNumber(EntryName, number);
  if (r != kDialOk) {
    LastError = r;
    SetStatus(r);
    return r;
  }
  // With an area code, "03" and "1234" give "03 1234".
  PhoneNumber = number.useAreaCode ? number.areaCode + " " + number.localNumber : number.localNumber;
  return DialDirect();
}

int DialupLayer::DialDirect() {
  if (!net_) return LastError = kDialLayerMissing;
  if (RASConn != 0) {
    net_->HangUp(RASConn);
    watching_ = false;
  }
  watching_ = true;
  RASConn = 0;
  ConnectState = 0;
  DialRequest req;
  req.entryName = Cut(EntryName, 256);
  req.phoneNumber = Cut(PhoneNumber, 128);
  req.callbackNumber = Cut(CallbackNumber, 128);
  req.userName = Cut(UserName, 256);
  req.password = Cut(Password, 256);
  req.domain = Cut(Domain, 15);
  const int r = net_->Dial(req, RASConn);
  LastError = r;
  SetStatus(r);
  return r;
}

int DialupLayer::HangUp() {
  ConnectState = 0;
  if (!net_) return LastError = kDialLayerMissing;
  int r = kDialOk;
  if (RASConn != 0) {
    r = net_->HangUp(RASConn);
    // The connection takes a moment to go; the loop keeps running meanwhile.
    // A service that never lets it go must not hold the program: the wait
    // ends after HangUpLimitMs.
    const int64_t until = nowMs_ ? nowMs_() + HangUpLimitMs : 0;
    while (QueryStatus()) {
      if (nowMs_ && nowMs_() >= until) {
        r = kDialTimedOut;
        break;
      }
      if (pump_ && !pump_()) break;
    }
  }
  // The handle is dropped even after a timeout, so the layer stops watching that connection.
  RASConn = 0;
  watching_ = false;
  LastError = r;
  return r;
}

void DialupLayer::ForgetConnection() {
  RASConn = 0;
  watching_ = false;
}

bool DialupLayer::Connected() {
  // Each call relists the connections, so an undialled layer checks the first live connection.
  RefreshConnections();
  if (listed_.empty()) return false;
  QueryConnection();
  return ConnectState == kDialConnected;
}

}  // namespace kx::internet
