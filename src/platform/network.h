// Dial-up connections: the connection profiles a user dials by name (the
// entries), the ones that are up, dialling and hanging up. Which kinds of
// connection count is the implementation's to say (and document); a
// connection that is not one of them is neither listed nor dialled.
//
// Results are numbers, 0 for success, with the codes below for the cases
// the engine tells apart; any other non-zero number is a failure whose
// text ErrorText gives. Texts are CP932. No call throws, and none waits for
// a connection to come up or to go down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::platform {

// The state of a connection in a status answer.
inline constexpr int kDialConnected = 0x2000;
inline constexpr int kDialDisconnected = 0x2001;

// Result codes.
inline constexpr int kDialOk = 0;
inline constexpr int kDialInvalidHandle = 6;     // no such connection (it has gone)
inline constexpr int kDialBufferTooSmall = 603;  // more connections than the caller takes
inline constexpr int kDialNoSuchEntry = 623;     // no profile of that name
inline constexpr int kDialNotConnected = 668;    // the connection went down while dialling
inline constexpr int kDialLayerMissing = 1157;   // no connection service on this machine

// A connection of this machine; 0 is none.
using DialHandle = uint64_t;

struct DialConnection {
  DialHandle handle = 0;
  std::string entryName;
};

// What an entry keeps for dialling it.
struct DialEntryParams {
  std::string userName;
  std::string password;  // empty unless the entry saves one
  std::string callbackNumber;
  std::string domain;
};

// An entry's number: with `useAreaCode`, it is dialled as area code, a
// blank and the local number.
struct DialEntryNumber {
  std::string localNumber;
  std::string areaCode;
  bool useAreaCode = false;
};

// One dial: the entry and the settings to dial it with (an entry's own
// number, user and password are replaced by these).
struct DialRequest {
  std::string entryName;
  std::string phoneNumber;
  std::string callbackNumber;
  std::string userName;
  std::string password;
  std::string domain;
};

struct DialStatus {
  int state = 0;  // kDialConnected, kDialDisconnected, or a state on the way
  int error = 0;  // the failure the connection reports, 0 when none
};

class Network {
 public:
  virtual ~Network() = default;
  // The connections that are up or on their way up, in the service's order.
  virtual int Connections(std::vector<DialConnection>& out) = 0;
  // The state of a connection; kDialInvalidHandle once it has gone.
  virtual int Status(DialHandle connection, DialStatus& out) = 0;
  virtual int EntryParams(const std::string& entry, DialEntryParams& out) = 0;
  virtual int EntryNumber(const std::string& entry, DialEntryNumber& out) = 0;
  // Starts dialling and returns at once; `connection` is the new
  // connection's handle (it may be set even when the dial failed).
  virtual int Dial(const DialRequest& request, DialHandle& connection) = 0;
  // Starts hanging up and returns at once.
  virtual int HangUp(DialHandle connection) = 0;
  // The text of a result code; "" when there is none.
  virtual std::string ErrorText(int code) = 0;
};

}  // namespace kx::platform
