/*
 * Loads and saves the program's settings across three stores: per-section registry keys under the
 * application key, a separate history key and toolbar key, and an INI file of folder paths.
 * DefaultSettings fills the path defaults, and ReadSettings then overlays whatever it finds,
 * passing each field's current value as its default, so it should run after DefaultSettings.
 * Reader and Writer turn a null registry into "use the default" and "do nothing". Most registry
 * values go through the SettingKeys table in the same order for reading and writing; the others
 * have their own code in ReadSettings and WriteSettings.
 */
#include "document/program_settings.h"

#include <algorithm>
#include <system_error>
#include <type_traits>

#include "io/ini_file.h"
#include "platform/registry.h"
#include "text/cp932.h"

namespace kx::document {
namespace fs = std::filesystem;
using platform::RegRoot;
using platform::RegValue;

namespace {

// The history and toolbar keys sit outside this key, so they are used as full paths and never go
// through Key().
const char kAppKey[] = "Software\\Kestrix";
const char kHistoryKey[] = "Software\\Dorvane\\Kestrix\\History";
const char kToolbarKey[] = "Software\\Dorvane\\Kestrix\\tb";

// Builds a section key, e.g. "Form" gives "Software\Kestrix\Form".
std::string Key(const char* section) {
  return std::string(kAppKey) + "\\" + section;
}

// Converts to CP932 and ensures exactly one trailing '/' is added when missing, e.g. "...Data"
// becomes "...Data/" and "...Data/" stays as is; an empty path gives "/".
std::string Folder(const fs::path& p) {
  std::string s = text::ToCp932(p.string());
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Typed access that falls back to the default on any problem.
class Reader {
 public:
  explicit Reader(platform::Registry* reg) : reg_(reg) {}
  // False when there is no registry, so the position and size flags stay false and the windows use
  // their fallback placement.
  bool Has(const std::string& key, const char* name) {
    return reg_ && reg_->ReadValue(RegRoot::CurrentUser, key, name).has_value();
  }
  // Accepts a 4-byte DWORD or a string holding a decimal number; any other type or size yields
  // `def`.
  int Int(const std::string& key, const char* name, int def) {
    if (!reg_) return def;
    auto v = reg_->ReadValue(RegRoot::CurrentUser, key, name);
    if (!v) return def;
    if (v->type == platform::kRegDword && v->data.size() == 4) {
      uint32_t n = 0;
      // The DWORD bytes are little-endian: bytes 2C 01 00 00 give 300. Casting back to int
      // restores negatives that Writer::Int stored as their uint32 bit pattern, so -5 round-trips.
      for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v->data[static_cast<size_t>(i)]);
      return static_cast<int>(n);
    }
    if (v->type == platform::kRegSz) return text::IntOr(v->data, def);
    return def;
  }
  // Any nonzero integer reads as true; a missing value uses `def` as 1 or 0.
  bool Bool(const std::string& key, const char* name, bool def) { return Int(key, name, def ? 1 : 0) != 0; }
  std::string Str(const std::string& key, const std::string& name, const std::string& def) {
    if (!reg_) return def;
    auto v = reg_->ReadValue(RegRoot::CurrentUser, key, name);
    // REG_EXPAND_SZ data is returned as stored, without expanding anything.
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
    // Negative values are stored as their two's-complement DWORD, which Reader::Int turns back
    // into the same int.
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

const std::vector<SettingKey>& SettingKeys() {
  using S = ProgramSettings;
  // Built once on first call. Only the entries given a max above their min (His1, His2,
  // speKankaku, PointStrNo) are clamped on reading; the rest keep min = max = 0 and are read
  // unclamped.
  static const std::vector<SettingKey> keys = {
      {"Form", "Width", &S::width},
      {"Form", "Height", &S::height},
      {"Form", "btnOpera", &S::operaMode},
      {"Form", "AutoPush", &S::clickOnPointerDoubleClick},
      {"Form", "Backup", &S::makeBackup},
      {"Form", "Wav", &S::beepOnInsert},
      {"Form", "Single", &S::singleInstance},
      {"Form", "ReadFile", &S::loadFileAtStart},
      {"Form", "ReadFileName", &S::startFileName},
      {"Form", "Debug", &S::debugMode},
      {"Form", "His1", &S::recentInFileMenu, 0, static_cast<int>(kMaxHistory)},
      {"Form", "His2", &S::recentInTrayMenu, 0, static_cast<int>(kMaxHistory)},
      {"Form", "AutoSave", &S::saveBeforePlay},
      {"Form", "TuneTray", &S::alwaysStartInTray},
      {"Form", "Lefthand", &S::leftHanded},
      {"TrayLunch", "OnOff", &S::trayLauncherOn},
      {"TrayLunch", "TrayLaunchPopupHotkey", &S::trayLauncherHotkey},
      {"TrayLunch", "TrayLaunchPopupEnabled", &S::trayLauncherHotkeyOn},
      {"frmCPU", "Left", &S::cpuMonitorLeft},
      {"frmCPU", "Top", &S::cpuMonitorTop},
      {"Koki", "Caption", &S::pointerWindowWait},
      {"Koki", "Auto", &S::pointerWindowAutoInterval},
      {"frmRStop", "speKankaku", &S::recorderFixedSeconds, 0, 9999},
      {"frmRStop", "radAuto", &S::recorderAutoInterval},
      {"frmRStop", "radKotei", &S::recorderFixedInterval},
      {"frmRStop", "radAll", &S::recordAll},
      {"frmRStop", "radMouse", &S::recordMouseOnly},
      {"frmRStop", "radKey", &S::recordKeysOnly},
      {"frmRStop", "PointStrNo", &S::recorderTipNo, 0, 4},
      {"frmRStop", "chkNoShow", &S::recorderSkipDialog},
      {"frmRStop", "chkKakutyo", &S::recorderExtended},
  };
  return keys;
}

ProgramSettings DefaultSettings(const fs::path& base, const fs::path& home) {
  ProgramSettings s;
  s.imageFolder = Folder(base / "Data");
  s.timeoutPictureFolder = Folder(base / "Log");
  s.macroFolder = Folder(home / "kestrix");
  s.resultsFolder = s.macroFolder;
  return s;
}

void ReadSettings(platform::Registry* reg, const fs::path& iniPath, ProgramSettings& s) {
  Reader r(reg);
  const std::string form = Key("Form");
  // The position counts as known only when both Left and Top exist; Left and Top are read outside
  // the table, so WriteSettings writes them separately.
  s.hasPosition = r.Has(form, "Left") && r.Has(form, "Top");
  s.left = r.Int(form, "Left", s.left);
  s.hasSize = r.Has(form, "Width");
  s.top = r.Int(form, "Top", s.top);
  for (const SettingKey& k : SettingKeys()) {
    const std::string key = Key(k.section);
    // The lambda is instantiated for each member-pointer type in the variant, and if constexpr
    // picks the matching Reader call, so a field is always read with the accessor of its own type.
    std::visit(
        [&](auto field) {
          using T = std::remove_reference_t<decltype(s.*field)>;
          if constexpr (std::is_same_v<T, bool>) {
            s.*field = r.Bool(key, k.name, s.*field);
          } else if constexpr (std::is_same_v<T, int>) {
            s.*field = r.Int(key, k.name, s.*field);
            // E.g. His1 = 50 in the registry becomes 32 (kMaxHistory); His1 = -3 becomes 0.
            if (k.max > k.min) s.*field = std::clamp(s.*field, k.min, k.max);
          } else {
            s.*field = r.Str(key, k.name, s.*field);
          }
        },
        k.field);
  }
  const std::string keys = Key("ShortCutKey");
  for (int i = 0; i < kShortcutCount; ++i)
    s.shortcuts[static_cast<size_t>(i)] = r.Str(keys, "mnu[" + std::to_string(i) + "]", "");
  const std::string editor = Key("frmEdit");
  s.editorHasPosition = r.Has(editor, "Left") && r.Has(editor, "Top");
  s.editorLeft = r.Int(editor, "Left", s.editorLeft);
  s.editorTop = r.Int(editor, "Top", s.editorTop);
  const std::string recorder = Key("frmRStop");
  s.recorderHasPosition = r.Has(recorder, "Left") && r.Has(recorder, "Top");
  s.recorderLeft = r.Int(recorder, "Left", s.recorderLeft);
  s.recorderTop = r.Int(recorder, "Top", s.recorderTop);

  if (reg) {
    auto tb = reg->ReadValue(RegRoot::CurrentUser, kToolbarKey, "State");
    // Any non-binary value is ignored, and toolbarState keeps what it had.
    if (tb && tb->type == platform::kRegBinary) s.toolbarState = tb->data;
  }

  s.history.clear();
  // The stored count is clamped to 0..32, so at most H0..H31 are read, whatever the registry
  // holds.
  int count = std::clamp(r.Int(kHistoryKey, "Count", 0), 0, static_cast<int>(kMaxHistory));
  for (int i = 0; i < count; ++i) s.history.push_back(r.Str(kHistoryKey, "H" + std::to_string(i), "BUG"));

  std::error_code ec;
  // Without the INI file the folder fields keep their defaults; the error_code form keeps a
  // failing check from throwing.
  if (!fs::exists(iniPath, ec)) return;
  io::IniFile ini(iniPath);
  s.imageFolder = ini.ReadString("Form", "DirData", s.imageFolder);
  s.macroFolder = ini.ReadString("Kestrix", "DirDiz", s.macroFolder);
  s.resultsFolder = ini.ReadString("Kestrix", "DirKestrix", s.resultsFolder);
  s.resultsFileName = ini.ReadString("Kestrix", "FNameKestrix", s.resultsFileName);
  s.timeoutPictureFolder = ini.ReadString("Kestrix", "DirLogPicture", s.timeoutPictureFolder);
  // A non-numeric TimeoutVal reads as 0.
  s.timeoutAsValue = text::IntOr(ini.ReadString("Kestrix", "TimeoutVal", "0"), 0);
}

void WriteSettings(platform::Registry* reg, const fs::path& iniPath, const ProgramSettings& s,
                   const fs::path& programFolder) {
  Writer w(reg);
  const std::string form = Key("Form");
  // Left and Top are written even when hasPosition was false, so the next start always finds a
  // position.
  w.Int(form, "Left", s.left);
  w.Int(form, "Top", s.top);
  for (const SettingKey& k : SettingKeys()) {
    const std::string key = Key(k.section);
    std::visit(
        [&](auto field) {
          using T = std::remove_cvref_t<decltype(s.*field)>;
          if constexpr (std::is_same_v<T, bool>)
            w.Bool(key, k.name, s.*field);
          else if constexpr (std::is_same_v<T, int>)
            w.Int(key, k.name, s.*field);
          else
            w.Str(key, k.name, s.*field);
        },
        k.field);
  }
  const std::string keys = Key("ShortCutKey");
  for (int i = 0; i < kShortcutCount; ++i)
    w.Str(keys, "mnu[" + std::to_string(i) + "]", s.shortcuts[static_cast<size_t>(i)]);
  // Unknown editor and recorder positions are left unwritten, so the next read still reports them
  // as unknown.
  if (s.editorHasPosition) {
    const std::string editor = Key("frmEdit");
    w.Int(editor, "Left", s.editorLeft);
    w.Int(editor, "Top", s.editorTop);
  }
  if (s.recorderHasPosition) {
    const std::string recorder = Key("frmRStop");
    w.Int(recorder, "Left", s.recorderLeft);
    w.Int(recorder, "Top", s.recorderTop);
  }
  // These three values are mirrored to the registry, but ReadSettings takes them only from the INI
  // file.
  const std::string copies = Key("Kestrix");
  w.Str(copies, "DirDiz", s.macroFolder);
  w.Str(copies, "DirKestrix", s.resultsFolder);
  w.Str(copies, "FNameKestrix", s.resultsFileName);

  // An empty layout is not written, so the stored layout is kept.
  if (reg && !s.toolbarState.empty())
    reg->WriteValue(RegRoot::CurrentUser, kToolbarKey, "State", RegValue::Bytes(s.toolbarState));

  size_t n = std::min(s.history.size(), kMaxHistory);
  w.Int(kHistoryKey, "Count", static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) w.Str(kHistoryKey, "H" + std::to_string(i), s.history[i]);

  io::IniFile ini(iniPath);
  ini.WriteString("Form", "DirData", s.imageFolder);
  ini.WriteString("Form", "DirExe", Folder(programFolder));
  ini.WriteString("Kestrix", "DirDiz", s.macroFolder);
  ini.WriteString("Kestrix", "DirKestrix", s.resultsFolder);
  ini.WriteString("Kestrix", "FNameKestrix", s.resultsFileName);
  ini.WriteString("Kestrix", "DirLogPicture", s.timeoutPictureFolder);
  // Any nonzero timeoutAsValue is written as "1".
  ini.WriteString("Kestrix", "TimeoutVal", s.timeoutAsValue ? "1" : "0");
  ini.UpdateFile();
}

void CreateSettingFolders(const ProgramSettings& s) {
  std::error_code ec;
  // Empty folder texts are skipped. Each path is converted from CP932 to UTF-8 for the file
  // system, and failures are swallowed through `ec`.
  for (const std::string* d : {&s.imageFolder, &s.macroFolder, &s.resultsFolder, &s.timeoutPictureFolder})
    if (!d->empty()) fs::create_directories(fs::path(text::ToUtf8(*d)), ec);
}

// E.g. ["b","a"] plus "a" gives ["a","b"], and adding a new path to a full 32-entry list drops the
// oldest, the last one.
void AddToHistory(std::vector<std::string>& history, const std::string& path) {
  auto it = std::find(history.begin(), history.end(), path);
  if (it != history.end()) history.erase(it);
  history.insert(history.begin(), path);
  if (history.size() > kMaxHistory) history.resize(kMaxHistory);
}

std::string HistoryCaption(int i, int shown, const std::string& path) {
  std::string label = "&" + std::to_string(i) + " ";
  // The width is the digit count of the largest shown index plus 2. E.g. shown = 12: index 11 has
  // 2 digits, so the width is 4, and i = 3 gives " &3 " plus the path. For shown <= 1 the width is
  // 3 and no padding is added.
  size_t width = std::to_string(std::max(0, shown - 1)).size() + 2;
  if (label.size() < width) label.insert(0, width - label.size(), ' ');
  return label + path;
}

}  // namespace kx::document
