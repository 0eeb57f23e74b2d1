// The dial-up layer: one object, owned by the engine, that dials a
// connection entry, watches the connection it dialled (or else the first
// one that is up) and hangs it up. The dial-up steps, the dial-up
// conditions and the main window's close use it.
//
// Failures are never shown: they are kept in LastError and StatusStr. With
// no connection service on the machine every operation answers
// kDialLayerMissing and does nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/network.h"

namespace kx::internet {

class DialupLayer {
 public:
  // `network` may be null (no connection service). `pump` lets the loop's
  // due work run while HangUp waits, and answers false when the wait must
  // end (playback stopped); `nowMs` bounds that wait.
  DialupLayer(platform::Network* network, std::function<bool()> pump, std::function<int64_t()> nowMs)
      : net_(network), pump_(std::move(pump)), nowMs_(std::move(nowMs)) {}

  // Properties (CP932 texts); the setters of the dial-up step write them.
  std::string EntryName;
  std::string PhoneNumber;
  std::string CallbackNumber;
  std::string UserName;
  std::string Password;
  std::string Domain;
  int RedialAttempts = 0;
  platform::DialHandle RASConn = 0;
  int ConnectState = 0;
  int LastError = 0;
  std::string StatusStr;
  int NumConns = 0;
  std::string CurConnName;
  platform::DialHandle CurRASConn = 0;

  int RefreshConnections();
  void QueryConnection();
  int DialEntry();
  int DialDirect();
  // Hangs up the connection this layer watches and waits until it is gone
  // (at most HangUpLimitMs; a connection still there then is logged by the
  // caller through LastError = kDialTimedOut).
  int HangUp();
  void ForgetConnection();

  // "Connected" as the conditions decide it: a connection is listed and the
  // watched one reports the connected state.
  bool Connected();

  const std::vector<platform::DialConnection>& Listed() const { return listed_; }
  // Whether the layer holds the notification of a dial (between a dial and
  // its hang-up or forgetting).
  bool Watching() const { return watching_; }

  // The longest wait of HangUp for the connection to go.
  int HangUpLimitMs = 60000;
  static constexpr int kDialTimedOut = 1460;  // the hang-up wait ran out

 private:
  // One status query of RASConn: false when the connection is gone.
  bool QueryStatus();
  void SetStatus(int code);
  platform::Network* net_;
  std::function<bool()> pump_;
  std::function<int64_t()> nowMs_;
  std::vector<platform::DialConnection> listed_;
  bool watching_ = false;
};

}  // namespace kx::internet
