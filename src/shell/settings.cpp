#include "shell/settings.h"

#include <algorithm>
#include <system_error>

#include "io/ini_file.h"
#include "platform/registry.h"
#include "text/cp932.h"

namespace kx::shell {
namespace fs = std::filesystem;
using platform::RegRoot;
using platform::RegValue;

namespace {

const char kAppKey[] = "Software\\Kestrix";
const char kHistoryKey[] = "Software\\Dorvane\\Kestrix\\History";
const char kToolbarKey[] = "Software\\Dorvane\\Kestrix\\tb";

std::string Key(const char* section) { return std::string(kAppKey) + "\\" + section; }

std::string Folder(const fs::path& p) {
  std::string s = text::ToCp932(p.string());
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Typed access that falls back to the default on any problem.
class Reader {
 public:
  explicit Reader(platform::Registry* reg) : reg_(reg) {}
  bool Has(const std::string& key, const char* name) {
    return reg_ && reg_->ReadValue(RegRoot::CurrentUser, key, name).has_value();
  }
  int Int(const std::string& key, const char* name, int def) {
    if (!reg_) return def;
    auto v = reg_->ReadValue(RegRoot::CurrentUser, key, name);
    if (!v) return def;
    if (v->type == platform::kRegDword && v->data.size() == 4) {
      uint32_t n = 0;
      for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v->data[static_cast<size_t>(i)]);
      return static_cast<int>(n);
    }
    if (v->type == platform::kRegSz) return text::IntOr(v->data, def);
    return def;
  }
  bool Bool(const std::string& key, const char* name, bool def) { return Int(key, name, def ? 1 : 0) != 0; }
  std::string Str(const std::string& key, const std::string& name, const std::string& def) {
    if (!reg_) return def;
    auto v = reg_->ReadValue(RegRoot::CurrentUser, key, name);
    if (!v || (v->type != platform::kRegSz && v->type != platform::kRegExpandSz)) return def;
    return v->data;
  }

 private:
  platform::Registry* reg_;
};

class Writer {
 public:
  explicit Writer(platform::Registry* reg) : reg_(reg) {}
  void Int(const std::string& key, const char* name, int n) {
    if (reg_) reg_->WriteValue(RegRoot::CurrentUser, key, name, RegValue::Dword(static_cast<uint32_t>(n)));
  }
  void Bool(const std::string& key, const char* name, bool b) { Int(key, name, b ? 1 : 0); }
  void Str(const std::string& key, const std::string& name, const std::string& s) {
    if (reg_) reg_->WriteValue(RegRoot::CurrentUser, key, name, RegValue::String(s));
  }

 private:
  platform::Registry* reg_;
};

}  // namespace

AppSettings DefaultSettings(const fs::path& base, const fs::path& home) {
  AppSettings s;
  s.dirData = Folder(base / "Data");
  s.dirLogPicture = Folder(base / "Log");
  s.dirDiz = Folder(home / "kestrix");
  s.dirKestrix = s.dirDiz;
  return s;
}

void ReadSettings(platform::Registry* reg, const fs::path& iniPath, AppSettings& s) {
  Reader r(reg);
  const std::string form = Key("Form");
  s.hasPosition = r.Has(form, "Left") && r.Has(form, "Top");
  s.left = r.Int(form, "Left", s.left);
  s.top = r.Int(form, "Top", s.top);
  s.width = r.Int(form, "Width", s.width);
  s.height = r.Int(form, "Height", s.height);
  s.btnOpera = r.Bool(form, "btnOpera", s.btnOpera);
  s.autoPush = r.Bool(form, "AutoPush", s.autoPush);
  s.backup = r.Bool(form, "Backup", s.backup);
  s.wav = r.Bool(form, "Wav", s.wav);
  s.single = r.Bool(form, "Single", s.single);
  s.readFile = r.Bool(form, "ReadFile", s.readFile);
  s.readFileName = r.Str(form, "ReadFileName", s.readFileName);
  s.debug = r.Bool(form, "Debug", s.debug);
  s.his1 = std::clamp(r.Int(form, "His1", s.his1), 0, static_cast<int>(kMaxHistory));
  s.his2 = std::clamp(r.Int(form, "His2", s.his2), 0, static_cast<int>(kMaxHistory));
  s.autoSave = r.Bool(form, "AutoSave", s.autoSave);
  s.tuneTray = r.Bool(form, "TuneTray", s.tuneTray);
  s.lefthand = r.Bool(form, "Lefthand", s.lefthand);
  const std::string tray = Key("TrayLunch");
  s.trayLaunchOn = r.Bool(tray, "OnOff", s.trayLaunchOn);
  s.trayLaunchHotkey = r.Str(tray, "TrayLaunchPopupHotkey", s.trayLaunchHotkey);
  s.trayLaunchHotkeyOn = r.Bool(tray, "TrayLaunchPopupEnabled", s.trayLaunchHotkeyOn);
  const std::string keys = Key("ShortCutKey");
  for (int i = 0; i < kShortcutCount; ++i)
    s.shortcuts[static_cast<size_t>(i)] = r.Str(keys, "mnu[" + std::to_string(i) + "]", "");
  const std::string koki = Key("Koki");
  s.kokiCaption = r.Str(koki, "Caption", s.kokiCaption);
  s.kokiAuto = r.Bool(koki, "Auto", s.kokiAuto);

  if (reg) {
    auto tb = reg->ReadValue(RegRoot::CurrentUser, kToolbarKey, "State");
    if (tb && tb->type == platform::kRegBinary) s.toolbarState = tb->data;
  }

  s.history.clear();
  int count = std::clamp(r.Int(kHistoryKey, "Count", 0), 0, static_cast<int>(kMaxHistory));
  for (int i = 0; i < count; ++i) s.history.push_back(r.Str(kHistoryKey, "H" + std::to_string(i), "BUG"));

  std::error_code ec;
  if (!fs::exists(iniPath, ec)) return;
  io::IniFile ini(iniPath);
  s.dirData = ini.ReadString("Form", "DirData", s.dirData);
  s.dirDiz = ini.ReadString("Kestrix", "DirDiz", s.dirDiz);
  s.dirKestrix = ini.ReadString("Kestrix", "DirKestrix", s.dirKestrix);
  s.fnameKestrix = ini.ReadString("Kestrix", "FNameKestrix", s.fnameKestrix);
  s.dirLogPicture = ini.ReadString("Kestrix", "DirLogPicture", s.dirLogPicture);
  s.timeoutVal = text::IntOr(ini.ReadString("Kestrix", "TimeoutVal", "0"), 0);
}

void WriteSettings(platform::Registry* reg, const fs::path& iniPath, const AppSettings& s,
                   const fs::path& programFolder) {
  Writer w(reg);
  const std::string form = Key("Form");
  w.Int(form, "Left", s.left);
  w.Int(form, "Top", s.top);
  w.Int(form, "Width", s.width);
  w.Int(form, "Height", s.height);
  w.Bool(form, "btnOpera", s.btnOpera);
  w.Bool(form, "AutoPush", s.autoPush);
  w.Bool(form, "Backup", s.backup);
  w.Bool(form, "Wav", s.wav);
  w.Bool(form, "Single", s.single);
  w.Bool(form, "ReadFile", s.readFile);
  w.Str(form, "ReadFileName", s.readFileName);
  w.Bool(form, "Debug", s.debug);
  w.Int(form, "His1", s.his1);
  w.Int(form, "His2", s.his2);
  w.Bool(form, "AutoSave", s.autoSave);
  w.Bool(form, "TuneTray", s.tuneTray);
  w.Bool(form, "Lefthand", s.lefthand);
  const std::string tray = Key("TrayLunch");
  w.Bool(tray, "OnOff", s.trayLaunchOn);
  w.Str(tray, "TrayLaunchPopupHotkey", s.trayLaunchHotkey);
  w.Bool(tray, "TrayLaunchPopupEnabled", s.trayLaunchHotkeyOn);
  const std::string keys = Key("ShortCutKey");
  for (int i = 0; i < kShortcutCount; ++i)
    w.Str(keys, "mnu[" + std::to_string(i) + "]", s.shortcuts[static_cast<size_t>(i)]);
  const std::string koki = Key("Koki");
  w.Str(koki, "Caption", s.kokiCaption);
  w.Bool(koki, "Auto", s.kokiAuto);
  const std::string copies = Key("Kestrix");
  w.Str(copies, "DirDiz", s.dirDiz);
  w.Str(copies, "DirKestrix", s.dirKestrix);
  w.Str(copies, "FNameKestrix", s.fnameKestrix);

  if (reg && !s.toolbarState.empty())
    reg->WriteValue(RegRoot::CurrentUser, kToolbarKey, "State", RegValue::Bytes(s.toolbarState));

  size_t n = std::min(s.history.size(), kMaxHistory);
  w.Int(kHistoryKey, "Count", static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) w.Str(kHistoryKey, "H" + std::to_string(i), s.history[i]);

  io::IniFile ini(iniPath);
  ini.WriteString("Form", "DirData", s.dirData);
  ini.WriteString("Form", "DirExe", Folder(programFolder));
  ini.WriteString("Kestrix", "DirDiz", s.dirDiz);
  ini.WriteString("Kestrix", "DirKestrix", s.dirKestrix);
  ini.WriteString("Kestrix", "FNameKestrix", s.fnameKestrix);
  ini.WriteString("Kestrix", "DirLogPicture", s.dirLogPicture);
  ini.WriteString("Kestrix", "TimeoutVal", s.timeoutVal ? "1" : "0");
  ini.UpdateFile();
}

void CreateSettingFolders(const AppSettings& s) {
  std::error_code ec;
  for (const std::string* d : {&s.dirData, &s.dirDiz, &s.dirKestrix, &s.dirLogPicture})
    if (!d->empty()) fs::create_directories(fs::path(text::ToUtf8(*d)), ec);
}

void AddToHistory(std::vector<std::string>& history, const std::string& path) {
  auto it = std::find(history.begin(), history.end(), path);
  if (it != history.end()) history.erase(it);
  history.insert(history.begin(), path);
  if (history.size() > kMaxHistory) history.resize(kMaxHistory);
}

std::string HistoryCaption(int i, int shown, const std::string& path) {
  std::string label = "&" + std::to_string(i) + " ";
  size_t width = std::to_string(std::max(0, shown - 1)).size() + 2;
  if (label.size() < width) label.insert(0, width - label.size(), ' ');
  return label + path;
}

}  // namespace kx::shell
