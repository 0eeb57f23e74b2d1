#include "platform/linux/desktop_wallpaper.h"

#include <gio/gio.h>

#include <filesystem>
#include <vector>

#include "text/cp932.h"

namespace kx::platform::linux_os {
namespace {

std::vector<std::string> SplitColons(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t to; (to = s.find(':', from)) != std::string::npos; from = to + 1)
    out.push_back(s.substr(from, to - from));
  out.push_back(s.substr(from));
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const char* GSettingsOption(platform::WallpaperPlacement p) {
  switch (p) {
    case platform::WallpaperPlacement::Tile:
      return "wallpaper";
    case platform::WallpaperPlacement::Stretch:
      return "stretched";
    case platform::WallpaperPlacement::Centre:
      break;
  }
  return "centered";
}

// xfdesktop's image-style: 1 centred, 2 tiled, 3 stretched (0 none).
int XfceStyle(platform::WallpaperPlacement p) {
  switch (p) {
    case platform::WallpaperPlacement::Tile:
      return 2;
    case platform::WallpaperPlacement::Stretch:
      return 3;
    case platform::WallpaperPlacement::Centre:
      break;
  }
  return 1;
}

std::string TakeError(GError* e, const std::string& what) {
  std::string s = what + ": " + (e ? e->message : "failed");
  if (e) g_error_free(e);
  return s;
}

}  // namespace

std::optional<DesktopKind> WallpaperDesktop(const std::string& currentDesktop) {
  for (const std::string& d : SplitColons(Lower(currentDesktop))) {
    if (d == "gnome" || d == "ubuntu" || d == "gnome-classic" || d == "gnome-flashback" || d == "budgie")
      return DesktopKind::Gnome;
    if (d == "mate") return DesktopKind::Mate;
    if (d == "x-cinnamon" || d == "cinnamon") return DesktopKind::Cinnamon;
    if (d == "xfce") return DesktopKind::Xfce;
  }
  return std::nullopt;
}

const char* DesktopName(DesktopKind kind) {
  switch (kind) {
    case DesktopKind::Gnome:
      return "GNOME";
    case DesktopKind::Mate:
      return "MATE";
    case DesktopKind::Cinnamon:
      return "Cinnamon";
    case DesktopKind::Xfce:
      break;
  }
  return "Xfce";
}

bool DesktopWallpaper::Set(const std::string& path, platform::WallpaperPlacement placement, std::string& error) {
  return kind_ == DesktopKind::Xfce ? SetXfconf(path, placement, error) : SetGSettings(path, placement, error);
}

bool DesktopWallpaper::SetGSettings(const std::string& path, platform::WallpaperPlacement placement,
                                    std::string& error) {
  const char* schemaId = kind_ == DesktopKind::Mate       ? "org.mate.background"
                         : kind_ == DesktopKind::Cinnamon ? "org.cinnamon.desktop.background"
                                                          : "org.gnome.desktop.background";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schemaId, TRUE) : nullptr;
  if (!schema) {
    error = std::string("the settings schema ") + schemaId + " is not installed";
    return false;
  }
  GSettings* settings = g_settings_new(schemaId);
  std::error_code ec;
  const std::string file = path.empty() ? std::string() : std::filesystem::absolute(text::ToUtf8(path), ec).string();
  bool ok = true;
  if (kind_ == DesktopKind::Mate) {
    ok = g_settings_set_string(settings, "picture-filename", file.c_str());
  } else {
    std::string uri;
    if (!file.empty()) {
      gchar* u = g_filename_to_uri(file.c_str(), nullptr, nullptr);
      uri = u ? u : "";
      g_free(u);
    }
    ok = g_settings_set_string(settings, "picture-uri", uri.c_str());
    if (ok && g_settings_schema_has_key(schema, "picture-uri-dark"))
      ok = g_settings_set_string(settings, "picture-uri-dark", uri.c_str());
  }
  if (ok) ok = g_settings_set_string(settings, "picture-options", file.empty() ? "none" : GSettingsOption(placement));
  g_settings_sync();
  g_object_unref(settings);
  g_settings_schema_unref(schema);
  if (!ok) error = std::string("the settings of ") + schemaId + " cannot be written";
  return ok;
}

bool DesktopWallpaper::SetXfconf(const std::string& path, platform::WallpaperPlacement placement, std::string& error) {
  GError* e = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!bus) {
    error = TakeError(e, "no session bus");
    return false;
  }
  // `reply`: the answer's type, checked by the bus library (an answer of
  // another type is an error); null where the answer is not read.
  auto call = [&](const char* method, GVariant* args, GError** err, const GVariantType* reply = nullptr) {
    return g_dbus_connection_call_sync(bus, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", method, args,
                                       reply, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, err);
  };
  // Every monitor and workspace of xfdesktop has its own image.
  GVariant* all =
      call("GetAllProperties", g_variant_new("(ss)", "xfce4-desktop", "/backdrop"), &e, G_VARIANT_TYPE("(a{sv})"));
  if (!all) {
    g_object_unref(bus);
    error = TakeError(e, "xfconf");
    return false;
  }
  std::vector<std::string> images;
  GVariantIter* iter = nullptr;
  g_variant_get(all, "(a{sv})", &iter);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(iter, "{&sv}", &key, &value)) {
    const std::string k = key;
    if (k.size() > 11 && k.compare(k.size() - 11, 11, "/last-image") == 0) images.push_back(k.substr(0, k.size() - 11));
    g_variant_unref(value);
  }
  g_variant_iter_free(iter);
  g_variant_unref(all);
  if (images.empty()) images.push_back("/backdrop/screen0/monitor0/workspace0");
  std::error_code ec;
  const std::string file = path.empty() ? std::string() : std::filesystem::absolute(text::ToUtf8(path), ec).string();
  bool ok = true;
  for (const std::string& base : images) {
    GVariant* r = call(
        "SetProperty",
        g_variant_new("(ssv)", "xfce4-desktop", (base + "/last-image").c_str(), g_variant_new_string(file.c_str())),
        &e);
    if (r) {
      g_variant_unref(r);
      r = call("SetProperty",
               g_variant_new("(ssv)", "xfce4-desktop", (base + "/image-style").c_str(),
                             g_variant_new_int32(file.empty() ? 0 : XfceStyle(placement))),
               &e);
    }
    if (!r) {
      error = TakeError(e, "xfconf " + base);
      e = nullptr;
      ok = false;
      break;
    }
    g_variant_unref(r);
  }
  g_object_unref(bus);
  return ok;
}

}  // namespace kx::platform::linux_os
