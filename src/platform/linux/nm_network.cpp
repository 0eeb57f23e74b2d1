#include "platform/linux/nm_network.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "text/cp932.h"

namespace kx::platform::linux_os {
namespace {

constexpr uint64_t kCallTimeoutUs = 5'000'000;
constexpr char kNm[] = "org.freedesktop.NetworkManager";
constexpr char kManagerPath[] = "/org/freedesktop/NetworkManager";
constexpr char kSettingsPath[] = "/org/freedesktop/NetworkManager/Settings";
constexpr char kSettingsIface[] = "org.freedesktop.NetworkManager.Settings";
constexpr char kProfileIface[] = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr char kActiveIface[] = "org.freedesktop.NetworkManager.Connection.Active";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// NetworkManager's values.
constexpr uint32_t kActivating = 1;
constexpr uint32_t kActivated = 2;
constexpr uint32_t kDeactivating = 3;
constexpr uint32_t kDeactivated = 4;
constexpr uint32_t kSecretNotSaved = 0x2;
constexpr uint32_t kSecretNotRequired = 0x4;
constexpr uint32_t kProfileNmGenerated = 0x2;
constexpr uint32_t kProfileVolatile = 0x4;

// A value of a settings map; only the types read here are kept.
struct Value {
  std::string s;  // "s" and "o"
  uint32_t u = 0;
  bool isUint = false;
  std::map<std::string, std::string> dict;  // "a{ss}"
};
using Setting = std::map<std::string, Value>;
using Settings = std::map<std::string, Setting>;

std::string Str(const Settings& s, const char* setting, const char* key) {
  auto a = s.find(setting);
  if (a == s.end()) return {};
  auto b = a->second.find(key);
  return b == a->second.end() ? std::string() : b->second.s;
}

uint32_t Flags(const Settings& s, const char* setting, const char* key) {
  auto a = s.find(setting);
  if (a == s.end()) return 0;
  auto b = a->second.find(key);
  return b == a->second.end() ? 0 : b->second.u;
}

// Reads the variant at the message's position into `out`.
int ReadVariant(sd_bus_message* m, Value& out) {
  char type = 0;
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, &type, &contents);
  if (r <= 0) return r < 0 ? r : -EBADMSG;
  if (type != SD_BUS_TYPE_VARIANT || !contents) return -EBADMSG;
  const std::string sig = contents;
  if (sig == "s" || sig == "o") {
    const char* v = nullptr;
    r = sd_bus_message_read(m, "v", sig.c_str(), &v);
    if (r >= 0 && v) out.s = v;
    return r;
  }
  if (sig == "u") {
    out.isUint = true;
    return sd_bus_message_read(m, "v", "u", &out.u);
  }
  if (sig == "b") {
    int b = 0;
    r = sd_bus_message_read(m, "v", "b", &b);
    out.u = b ? 1 : 0;
    return r;
  }
  if (sig == "a{ss}") {
    r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "a{ss}");
    if (r < 0) return r;
    r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{ss}");
    if (r < 0) return r;
    const char* k = nullptr;
    const char* v = nullptr;
    while ((r = sd_bus_message_read(m, "{ss}", &k, &v)) > 0) out.dict[k] = v;
    if (r < 0) return r;
    r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
  }
  return sd_bus_message_skip(m, "v");
}

// Reads a dictionary with text keys at the message's position: the array
// "a{s<value>}" whose entries have the signature `entry` ("s<value>"), each
// value by `readValue`.
template <typename Map, typename ReadValue>
int ReadTextMap(sd_bus_message* m, const char* array, const char* entry, Map& out, ReadValue readValue) {
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, array);
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, entry)) > 0) {
    const char* key = nullptr;
    r = sd_bus_message_read(m, "s", &key);
    if (r < 0) return r;
    r = readValue(m, out[key]);
    if (r < 0) return r;
    r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// Reads an "a{sv}" at the message's position.
int ReadDict(sd_bus_message* m, Setting& out) {
  return ReadTextMap(m, "{sv}", "sv", out, ReadVariant);
}

// Reads an "a{sa{sv}}" at the message's position.
int ReadSettings(sd_bus_message* m, Settings& out) {
  return ReadTextMap(m, "{sa{sv}}", "sa{sv}", out, ReadDict);
}

// The setting that holds an entry's user name, password and number: the
// first of these the profile has.
const char* CredentialSetting(const Settings& s) {
  for (const char* name : {"gsm", "cdma", "pppoe", "adsl"})
    if (s.count(name)) return name;
  return nullptr;
}

bool HasNumber(const char* setting) {
  return setting && (std::strcmp(setting, "gsm") == 0 || std::strcmp(setting, "cdma") == 0);
}

// A message reply and error that free themselves.
struct Reply {
  sd_bus_message* m = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() {
    sd_bus_message_unref(m);
    sd_bus_error_free(&error);
  }
};

struct Message {
  sd_bus_message* m = nullptr;
  Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ~Message() { sd_bus_message_unref(m); }
};

}  // namespace

struct NetworkManagerDialup::Impl {
  sd_bus* bus = nullptr;
  std::map<std::string, DialHandle> handles;  // active-connection path -> handle
  std::map<DialHandle, std::string> paths;
  std::set<DialHandle> seenActivated;
  DialHandle next = 1;
  std::map<int, std::string> lastMessage;  // code -> NetworkManager's last text for it

  ~Impl() { sd_bus_flush_close_unref(bus); }

  bool Open() {
    if (bus && sd_bus_is_open(bus) > 0) return true;
    sd_bus_flush_close_unref(bus);
    bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
      bus = nullptr;
      lastMessage[kDialLayerMissing] = "no system D-Bus";
      return false;
    }
    // Every call on it gives up after kCallTimeoutUs, not sd-bus's 25 s.
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    return true;
  }

  // The code of a failed call, its message kept. sd-bus names its own
  // failures too (no answer in time: org.freedesktop.DBus.Error.Timeout; the
  // connection closed: System.Error.ENOTCONN), so those are told by the
  // return value first: the bus or NetworkManager is not there to answer.
  int Fail(int r, const sd_bus_error& e) {
    int code = kNmFailure;
    const bool named = sd_bus_error_is_set(&e);
    const std::string text =
        named ? std::string(e.name) + (e.message ? std::string(": ") + e.message : "") : std::strerror(r < 0 ? -r : r);
    if (r == -ETIMEDOUT || r == -ENOTCONN || r == -ECONNRESET) {
      code = kDialLayerMissing;
    } else if (named) {
      const std::string name = e.name;
      auto is = [&](const char* suffix) {
        return name.size() >= std::strlen(suffix) &&
               name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
      };
      if (is(".UnknownConnection"))
        code = kDialNoSuchEntry;
      else if (is(".ConnectionNotActive"))
        code = kDialInvalidHandle;
      else if (is(".UnknownDevice"))
        code = kNmNoDevice;
      else if (is(".ConnectionAlreadyActive"))
        code = kNmAlreadyActive;
      else if (is(".PermissionDenied") || is(".AccessDenied"))
        code = kNmAccessDenied;
      else if (is(".NoSecrets") || is(".MissingSecrets"))
        code = kNmNoSecrets;
      else if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
               name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        code = kDialLayerMissing;
    } else if (r == -ENOENT || r == -ECONNREFUSED) {
      code = kDialLayerMissing;
    }
    lastMessage[code] = text;
    return code;
  }

  int CallMethod(const char* path, const char* iface, const char* member, Reply& reply, const char* types = nullptr,
                 const char* arg = nullptr) {
    if (!Open()) return kDialLayerMissing;
    const int r = types ? sd_bus_call_method(bus, kNm, path, iface, member, &reply.error, &reply.m, types, arg)
                        : sd_bus_call_method(bus, kNm, path, iface, member, &reply.error, &reply.m, "");
    return r < 0 ? Fail(r, reply.error) : kDialOk;
  }

  // A property's reply, entered into its variant of `type`.
  int Property(const char* path, const char* iface, const char* name, const char* type, Reply& reply) {
    if (!Open()) return kDialLayerMissing;
    const int r = sd_bus_get_property(bus, kNm, path, iface, name, &reply.error, &reply.m, type);
    return r < 0 ? Fail(r, reply.error) : kDialOk;
  }

  int ProfileSettings(const std::string& profile, Settings& out) {
    Reply reply;
    if (int code = CallMethod(profile.c_str(), kProfileIface, "GetSettings", reply)) return code;
    const int r = ReadSettings(reply.m, out);
    return r < 0 ? Fail(r, reply.error) : kDialOk;
  }

  // The secrets of one setting; empty when NetworkManager refuses them.
  Setting Secrets(const std::string& profile, const char* setting) {
    Reply reply;
    Settings all;
    if (CallMethod(profile.c_str(), kProfileIface, "GetSecrets", reply, "s", setting) != kDialOk) return {};
    if (ReadSettings(reply.m, all) < 0) return {};
    return all[setting];
  }

  // The entry named `utf8Name`: its profile path and settings.
  int FindEntry(const std::string& utf8Name, std::string& path, Settings& settings) {
    Reply reply;
    if (int code = CallMethod(kSettingsPath, kSettingsIface, "ListConnections", reply)) return code;
    std::vector<std::string> profiles;
    int r = sd_bus_message_enter_container(reply.m, SD_BUS_TYPE_ARRAY, "o");
    const char* p = nullptr;
    while (r >= 0 && (r = sd_bus_message_read(reply.m, "o", &p)) > 0) profiles.emplace_back(p);
    if (r < 0) return Fail(r, reply.error);
    bool found = false;
    for (const std::string& profile : profiles) {
      Settings s;
      if (ProfileSettings(profile, s) != kDialOk) continue;  // gone meanwhile, or not ours to read
      if (Str(s, "connection", "id") != utf8Name) continue;
      if (!IsDialupKind(Str(s, "connection", "type"), Str(s, "bluetooth", "type"))) continue;
      Reply flags;
      uint32_t f = 0;
      if (Property(profile.c_str(), kProfileIface, "Flags", "u", flags) == kDialOk)
        sd_bus_message_read(flags.m, "u", &f);
      const bool stored = !(f & (kProfileVolatile | kProfileNmGenerated));
      if (found && !stored) continue;
      path = profile;
      settings = std::move(s);
      found = true;
      if (stored) break;
    }
    if (!found) {
      lastMessage[kDialNoSuchEntry] = "no dial-up profile named \"" + utf8Name + "\"";
      return kDialNoSuchEntry;
    }
    return kDialOk;
  }

  // The password the profile saves, "" when it saves none or it is refused.
  std::string SavedPassword(const std::string& profile, const Settings& s) {
    if (s.count("vpn")) {
      const auto& data = s.at("vpn").count("data") ? s.at("vpn").at("data").dict : std::map<std::string, std::string>{};
      auto flags = data.find("password-flags");
      const uint32_t f =
          flags == data.end() ? 0 : static_cast<uint32_t>(std::strtoul(flags->second.c_str(), nullptr, 10));
      if (f & (kSecretNotSaved | kSecretNotRequired)) return {};
      Setting secrets = Secrets(profile, "vpn");
      auto it = secrets.find("secrets");
      if (it == secrets.end()) return {};
      auto pw = it->second.dict.find("password");
      return pw == it->second.dict.end() ? std::string() : pw->second;
    }
    const char* setting = CredentialSetting(s);
    if (!setting) return {};
    if (Flags(s, setting, "password-flags") & (kSecretNotSaved | kSecretNotRequired)) return {};
    Setting secrets = Secrets(profile, setting);
    auto it = secrets.find("password");
    return it == secrets.end() ? std::string() : it->second.s;
  }

  static std::string UserOf(const Settings& s) {
    if (s.count("vpn")) {
      std::string user = Str(s, "vpn", "user-name");
      if (user.empty() && s.at("vpn").count("data")) {
        const auto& data = s.at("vpn").at("data").dict;
        for (const char* key : {"username", "user"})
          if (auto it = data.find(key); it != data.end() && !it->second.empty()) return it->second;
      }
      return user;
    }
    const char* setting = CredentialSetting(s);
    return setting ? Str(s, setting, "username") : std::string();
  }

  DialHandle HandleOf(const std::string& path) {
    auto it = handles.find(path);
    if (it != handles.end()) return it->second;
    const DialHandle h = next++;
    handles[path] = h;
    paths[h] = path;
    return h;
  }
};

NetworkManagerDialup::NetworkManagerDialup() : impl_(std::make_unique<Impl>()) {}

NetworkManagerDialup::~NetworkManagerDialup() = default;

bool NetworkManagerDialup::Probe(std::string& error) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) {
    const char* a = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    error = std::string("no system D-Bus (") + (a && *a ? a : "the standard socket") + ")";
    return false;
  }
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Only a running NetworkManager counts, not one the bus would start.
  int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", &e, &reply, "s", kNm);
  int owned = 0;
  if (r >= 0) r = sd_bus_message_read(reply, "b", &owned);
  if (r < 0)
    error = std::string("cannot ask the system bus for ") + kNm + ": " +
            (sd_bus_error_is_set(&e) ? e.message ? e.message : e.name : std::strerror(-r));
  else if (!owned)
    error = std::string("no NetworkManager on the system bus (") + kNm + ")";
  sd_bus_error_free(&e);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return r >= 0 && owned;
}

bool NetworkManagerDialup::IsDialupKind(const std::string& type, const std::string& bluetoothType) {
  if (type == "bluetooth") return bluetoothType == "dun";
  for (const char* t : {"gsm", "cdma", "pppoe", "adsl", "vpn", "wireguard"})
    if (type == t) return true;
  return false;
}

int NetworkManagerDialup::Connections(std::vector<DialConnection>& out) {
  std::lock_guard lock(mutex_);
  Impl& d = *impl_;
  out.clear();
  Reply list;
  if (int code = d.Property(kManagerPath, "org.freedesktop.NetworkManager", "ActiveConnections", "ao", list))
    return code;
  std::vector<std::string> active;
  int r = sd_bus_message_enter_container(list.m, SD_BUS_TYPE_ARRAY, "o");
  const char* p = nullptr;
  while (r >= 0 && (r = sd_bus_message_read(list.m, "o", &p)) > 0) active.emplace_back(p);
  if (r < 0) return d.Fail(r, list.error);
  for (const std::string& path : active) {
    Reply all;
    if (d.CallMethod(path.c_str(), kProperties, "GetAll", all, "s", kActiveIface) != kDialOk) continue;  // gone
    Setting props;
    if (ReadDict(all.m, props) < 0) continue;
    const std::string type = props["Type"].s;
    std::string bluetoothType;
    if (type == "bluetooth") {
      Settings s;
      if (d.ProfileSettings(props["Connection"].s, s) == kDialOk) bluetoothType = Str(s, "bluetooth", "type");
    }
    if (!IsDialupKind(type, bluetoothType)) continue;
    out.push_back({d.HandleOf(path), text::ToCp932(props["Id"].s)});
  }
  return kDialOk;
}

int NetworkManagerDialup::Status(DialHandle connection, DialStatus& out) {
  std::lock_guard lock(mutex_);
  Impl& d = *impl_;
  out = {};
  auto it = d.paths.find(connection);
  if (it == d.paths.end()) {
    d.lastMessage[kDialInvalidHandle] = "no such connection";
    return kDialInvalidHandle;
  }
  Reply reply;
  if (int code = d.Property(it->second.c_str(), kActiveIface, "State", "u", reply)) {
    // The object is gone once NetworkManager has let the connection go; a
    // failure of the bus itself (a time-out) is not an answer about it.
    return code != kDialLayerMissing && sd_bus_error_is_set(&reply.error) ? kDialInvalidHandle : code;
  }
  uint32_t state = 0;
  if (const int r = sd_bus_message_read(reply.m, "u", &state); r < 0) return d.Fail(r, reply.error);
  switch (state) {
    case kActivated:
      d.seenActivated.insert(connection);
      out.state = kDialConnected;
      break;
    case kDeactivated:
      out.state = kDialDisconnected;
      if (!d.seenActivated.count(connection)) out.error = kDialNotConnected;
      break;
    case kDeactivating:
      out.state = kStateDeactivating;
      break;
    case kActivating:
    default:
      out.state = kStateActivating;
      break;
  }
  return kDialOk;
}

int NetworkManagerDialup::EntryParams(const std::string& entry, DialEntryParams& out) {
  std::lock_guard lock(mutex_);
  Impl& d = *impl_;
  out = {};
  std::string path;
  Settings s;
  if (int code = d.FindEntry(text::ToUtf8(entry), path, s)) return code;
  out.userName = text::ToCp932(Impl::UserOf(s));
  out.password = text::ToCp932(d.SavedPassword(path, s));
  return kDialOk;
}

int NetworkManagerDialup::EntryNumber(const std::string& entry, DialEntryNumber& out) {
  std::lock_guard lock(mutex_);
  Impl& d = *impl_;
  out = {};
  std::string path;
  Settings s;
  if (int code = d.FindEntry(text::ToUtf8(entry), path, s)) return code;
  const char* setting = CredentialSetting(s);
  if (HasNumber(setting)) out.localNumber = text::ToCp932(Str(s, setting, "number"));
  return kDialOk;
}

namespace {

// One replaced value of the dialled copy: setting, key, text (or, for the
// vpn password, the "secrets" dictionary).
struct Replacement {
  std::string setting, key, text;
  bool secretsDict = false;
  bool isUint = false;  // a "u" of value 0 instead of the text
};

int AppendReplacement(sd_bus_message* m, const Replacement& x) {
  int r = sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
  if (r >= 0) r = sd_bus_message_append(m, "s", x.key.c_str());
  if (r >= 0 && x.secretsDict) r = sd_bus_message_append(m, "v", "a{ss}", 1, "password", x.text.c_str());
  if (r >= 0 && x.isUint) r = sd_bus_message_append(m, "v", "u", 0u);
  if (r >= 0 && !x.secretsDict && !x.isUint) r = sd_bus_message_append(m, "v", "s", x.text.c_str());
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// Appends the profile's settings from `in` (a GetSettings reply) with the
// replacements, without the uuid and time stamp (the copy is a new profile).
int AppendCopy(sd_bus_message* out, sd_bus_message* in, const std::vector<Replacement>& replace) {
  int r = sd_bus_message_enter_container(in, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
  if (r >= 0) r = sd_bus_message_open_container(out, SD_BUS_TYPE_ARRAY, "{sa{sv}}");
  while (r >= 0 && (r = sd_bus_message_enter_container(in, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
    const char* name = nullptr;
    r = sd_bus_message_read(in, "s", &name);
    if (r < 0) break;
    const std::string setting = name;
    r = sd_bus_message_open_container(out, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}");
    if (r >= 0) r = sd_bus_message_append(out, "s", setting.c_str());
    if (r >= 0) r = sd_bus_message_enter_container(in, SD_BUS_TYPE_ARRAY, "{sv}");
    if (r >= 0) r = sd_bus_message_open_container(out, SD_BUS_TYPE_ARRAY, "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(in, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
      const char* k = nullptr;
      r = sd_bus_message_read(in, "s", &k);
      if (r < 0) break;
      const std::string key = k;
      bool drop = setting == "connection" && (key == "uuid" || key == "timestamp");
      for (const Replacement& x : replace) drop = drop || (x.setting == setting && x.key == key);
      if (drop) {
        r = sd_bus_message_skip(in, "v");
      } else {
        r = sd_bus_message_open_container(out, SD_BUS_TYPE_DICT_ENTRY, "sv");
        if (r >= 0) r = sd_bus_message_append(out, "s", key.c_str());
        if (r >= 0) r = sd_bus_message_copy(out, in, false);
        if (r >= 0) r = sd_bus_message_close_container(out);
      }
      if (r >= 0) r = sd_bus_message_exit_container(in);
    }
    if (r < 0) break;
    for (const Replacement& x : replace)
      if (r >= 0 && x.setting == setting) r = AppendReplacement(out, x);
    if (r >= 0) r = sd_bus_message_close_container(out);
    if (r >= 0) r = sd_bus_message_exit_container(in);
    if (r >= 0) r = sd_bus_message_close_container(out);
    if (r >= 0) r = sd_bus_message_exit_container(in);
  }
  if (r >= 0) r = sd_bus_message_close_container(out);
  if (r >= 0) r = sd_bus_message_exit_container(in);
  return r;
}

}  // namespace

int NetworkManagerDialup::Dial(const DialRequest& request, DialHandle& connection) {
  std::lock_guard lock(mutex_);
  Impl& d = *impl_;
  connection = 0;
  std::string profile;
  Settings s;
  if (int code = d.FindEntry(text::ToUtf8(request.entryName), profile, s)) return code;

  // What the request replaces.
  const std::string number = text::ToUtf8(request.phoneNumber);
  const std::string user = text::ToUtf8(request.userName);
  const std::string password = text::ToUtf8(request.password);
  const bool vpn = s.count("vpn") > 0;
  const char* setting = CredentialSetting(s);
  const std::string saved = vpn || setting ? d.SavedPassword(profile, s) : std::string();
  std::vector<Replacement> replace;
  if (HasNumber(setting) && !number.empty() && number != Str(s, setting, "number"))
    replace.push_back({setting, "number", number});
  if ((vpn || setting) && !user.empty() && user != Impl::UserOf(s))
    replace.push_back({vpn ? "vpn" : setting, vpn ? "user-name" : "username", user});
  if ((vpn || setting) && !password.empty() && password != saved) {
    replace.push_back({vpn ? "vpn" : setting, vpn ? "secrets" : "password", password, vpn});
    // Handed over with the copy, it is kept there (flags 0) instead of
    // being asked of an agent.
    if (!vpn) replace.push_back({setting, "password-flags", "", false, true});
  }

  Reply reply;
  if (replace.empty()) {
    if (!d.Open()) return kDialLayerMissing;
    const int r = sd_bus_call_method(d.bus, kNm, kManagerPath, "org.freedesktop.NetworkManager", "ActivateConnection",
                                     &reply.error, &reply.m, "ooo", profile.c_str(), "/", "/");
    if (r < 0) return d.Fail(r, reply.error);
    const char* active = nullptr;
    if (const int rr = sd_bus_message_read(reply.m, "o", &active); rr < 0) return d.Fail(rr, reply.error);
    connection = d.HandleOf(active);
    return kDialOk;
  }

  // A copy that NetworkManager keeps in memory and deletes when it goes
  // down; the saved secrets the request does not replace go with it.
  if (!saved.empty()) {
    bool replaced = false;
    for (const Replacement& x : replace) replaced = replaced || x.key == "password" || x.key == "secrets";
    if (!replaced) replace.push_back({vpn ? "vpn" : setting, vpn ? "secrets" : "password", saved, vpn});
    if (!replaced && !vpn) replace.push_back({setting, "password-flags", "", false, true});
  }
  Reply settings;
  if (int code = d.CallMethod(profile.c_str(), kProfileIface, "GetSettings", settings)) return code;
  Message call;
  int r = sd_bus_message_new_method_call(d.bus, &call.m, kNm, kManagerPath, "org.freedesktop.NetworkManager",
                                         "AddAndActivateConnection2");
  if (r >= 0) r = AppendCopy(call.m, settings.m, replace);
  if (r >= 0) r = sd_bus_message_append(call.m, "oo", "/", "/");
  if (r >= 0) r = sd_bus_message_append(call.m, "a{sv}", 2, "persist", "s", "volatile", "bind-activation", "s", "none");
  if (r < 0) return d.Fail(r, reply.error);
  r = sd_bus_call(d.bus, call.m, kCallTimeoutUs, &reply.error, &reply.m);
  if (r < 0) return d.Fail(r, reply.error);
  const char* copy = nullptr;
  const char* active = nullptr;
  if (r = sd_bus_message_read(reply.m, "oo", &copy, &active); r < 0) return d.Fail(r, reply.error);
  connection = d.HandleOf(active);
  return kDialOk;
}

int NetworkManagerDialup::HangUp(DialHandle connection) {
  std::lock_guard lock(mutex_);
  Impl& d = *impl_;
  auto it = d.paths.find(connection);
  if (it == d.paths.end()) {
    d.lastMessage[kDialInvalidHandle] = "no such connection";
    return kDialInvalidHandle;
  }
  if (!d.Open()) return kDialLayerMissing;
  Reply reply;
  const int r = sd_bus_call_method(d.bus, kNm, kManagerPath, "org.freedesktop.NetworkManager", "DeactivateConnection",
                                   &reply.error, &reply.m, "o", it->second.c_str());
  return r < 0 ? d.Fail(r, reply.error) : kDialOk;
}

std::string NetworkManagerDialup::ErrorText(int code) {
  std::lock_guard lock(mutex_);
  const char* text = "";
  switch (code) {
    case kDialOk:
      return "";
    case kDialInvalidHandle:
      text = "The connection does not exist (any more).";
      break;
    case kDialBufferTooSmall:
      text = "More connections than the caller takes.";
      break;
    case kDialNoSuchEntry:
      text = "There is no dial-up connection profile of that name.";
      break;
    case kDialNotConnected:
      text = "The connection went down while it was being dialled.";
      break;
    case kDialLayerMissing:
      text = "NetworkManager is not reachable on the system bus.";
      break;
    case kNmAccessDenied:
      text = "NetworkManager refused: not permitted.";
      break;
    case kNmFailure:
      text = "NetworkManager reported a failure.";
      break;
    case kNmAlreadyActive:
      text = "The connection is already active.";
      break;
    case kNmNoDevice:
      text = "No device can carry this connection.";
      break;
    case kNmNoSecrets:
      text = "The connection's password or other secrets are missing.";
      break;
    default:
      return "";
  }
  std::string out = text;
  auto it = impl_->lastMessage.find(code);
  if (it != impl_->lastMessage.end() && !it->second.empty()) out += " (" + it->second + ")";
  return text::ToCp932(out);
}

}  // namespace kx::platform::linux_os
