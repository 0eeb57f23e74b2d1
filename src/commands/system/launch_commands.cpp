#include "commands/system/launch_commands.h"

#include <algorithm>
#include <filesystem>

#include "document/commands.h"
#include "io/file_match.h"
#include "text/case.h"
#include "text/cp932.h"
#include "windows/string_cipher.h"

namespace kx::system {
namespace {

using platform::kSwMinimize;
using platform::kSwShow;
using platform::kSwShowMaximized;
using platform::kSwShowNormal;

// The launch's window letters, already lower-cased: "x" maximised, "n"
// minimised, anything else a normal window.
int ShowOf(const std::string& letter) {
  if (letter == "x") return kSwShowMaximized;
  if (letter == "n") return kSwMinimize;
  return kSwShowNormal;
}

// Pauses playback with the pause toggle and suspends the start/stop hotkey
// while a launch runs, so that no step and no hotkey comes in between; both
// come back however the launch ends.
class LaunchBracket {
 public:
  explicit LaunchBracket(player::Player& player) : player_(player) {
    player_.HostRef().SetStartStopHotkeyEnabled(false);
    player_.PauseToggle();
  }
  ~LaunchBracket() {
    player_.HostRef().SetStartStopHotkeyEnabled(true);
    player_.PauseToggle();
  }
  LaunchBracket(const LaunchBracket&) = delete;
  LaunchBracket& operator=(const LaunchBracket&) = delete;

 private:
  player::Player& player_;
};

std::string StringValue(platform::Registry& r, const std::string& key, const char* name) {
  const std::optional<platform::RegValue> v = r.ReadValue(platform::RegRoot::LocalMachine, key, name);
  if (!v || (v->type != platform::kRegSz && v->type != platform::kRegExpandSz)) return {};
  return v->data;
}

// A flag stored as a number or as the text of one.
bool FlagValue(platform::Registry& r, const std::string& key, const char* name) {
  const std::optional<platform::RegValue> v = r.ReadValue(platform::RegRoot::LocalMachine, key, name);
  if (!v) return false;
  if (v->type == platform::kRegSz || v->type == platform::kRegExpandSz) {
    long long n = 0;
    return text::ParseInt(text::Trim(v->data), n) && n == 1;
  }
  if ((v->type == platform::kRegDword || v->type == platform::kRegQword) && !v->data.empty()) {
    unsigned long long n = 0;
    for (size_t i = v->data.size(); i-- > 0;) n = (n << 8) | static_cast<unsigned char>(v->data[i]);
    return n == 1;
  }
  return false;
}

std::string SubKey(const std::string& name) {
  return std::string(kUninstallKey) + "\\" + name;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = text::Find(s, from); at != std::string::npos; at = text::Find(s, from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::string FolderPart(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (text::IsLeadByte(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\') last = i;
  }
  if (last == std::string::npos) return {};
  // A root keeps its separator: "/" and "C:\".
  if (last == 0 || (last == 2 && path[1] == ':')) return path.substr(0, last + 1);
  return path.substr(0, last);
}

std::string UninstallEntry::Kind() const {
  if (noModify && !noRemove) return KS("[削除]");
  if (noRemove && !noModify) return KS("[変更]");
  if (!uninstall.empty() && !modify.empty()) return KS("[変更][削除]");
  return KS("[変更と削除]");
}

std::vector<UninstallEntry> ReadUninstallEntries(platform::Registry& registry) {
  std::vector<UninstallEntry> out;
  for (const std::string& sub : registry.SubKeys(platform::RegRoot::LocalMachine, kUninstallKey)) {
    const std::string key = SubKey(sub);
    UninstallEntry e;
    e.key = sub;
    e.name = StringValue(registry, key, "DisplayName");
    e.uninstall = StringValue(registry, key, "UninstallString");
    e.modify = StringValue(registry, key, "ModifyPath");
    if (e.name.empty() || (e.uninstall.empty() && e.modify.empty())) continue;
    e.noModify = FlagValue(registry, key, "NoModify");
    e.noRemove = FlagValue(registry, key, "NoRemove");
    out.push_back(std::move(e));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const UninstallEntry& a, const UninstallEntry& b) { return a.name < b.name; });
  return out;
}

std::string UninstallCommand(platform::Registry& registry, const std::string& name, const std::string& operation) {
  std::string uninstall, modify;
  bool found = false;
  for (const std::string& sub : registry.SubKeys(platform::RegRoot::LocalMachine, kUninstallKey)) {
    const std::string key = SubKey(sub);
    if (StringValue(registry, key, "DisplayName") != name) continue;
    uninstall = StringValue(registry, key, "UninstallString");
    modify = StringValue(registry, key, "ModifyPath");
    found = true;
    break;
  }
  if (!found) return {};
  // An installer package registers one command for both; removing asks the
  // installer for its remove mode.
  static const std::string kInstall = "MsiExec.exe /I{";
  if (operation == KS("削除") && uninstall.find(kInstall) != std::string::npos && uninstall == modify)
    ReplaceAll(uninstall, kInstall, "MsiExec.exe /X{");
  return operation == KS("変更") ? modify : uninstall;
}

LaunchCommands::LaunchCommands(player::Player& player, player::Variables& vars, LaunchPlatform platform)
    : player_(player), vars_(vars), platform_(platform) {}

LaunchCommands::~LaunchCommands() = default;

void LaunchCommands::Attach(player::Player& player) {
  using document::CommandId;
  if (!platform_.process) return;  // the engine says why the steps cannot run
  player.Bind(CommandId::Launch, [this](player::StepContext& c) { RunLaunchStep(c.step.param); });
  player.Bind(CommandId::Open, [this](player::StepContext& c) { RunOpenStep(c.step.param); });
  player.Bind(CommandId::Uninstall, [this](player::StepContext& c) { RunUninstallStep(c.step.param); });
}

bool LaunchCommands::Plain(const std::string& commandLine, int show) {
  const platform::Started s = platform_.process->StartCommandLine(commandLine, show);
  WatchFirstWindow(s, show);
  return s.ok;
}

bool LaunchCommands::Shell(const std::string& file, const std::string& folder, int show) {
  const platform::Started s = platform_.process->ShellStart(file, folder, show);
  WatchFirstWindow(s, show);
  return s.ok;
}

void LaunchCommands::LaunchWhole(const std::string& text) {
  if (!Plain(text, kSwShow)) Shell(text, FolderPart(text), kSwShow);
}

void LaunchCommands::RunAs(const std::string& user, const std::string& cipherPassword, const std::string& domain,
                           const std::string& commandLine, const std::string& folder, int show) {
  platform::RunAsRequest r;
  try {
    r.password = windows::StringCipher::DecryptSecret(cipherPassword);
  } catch (const windows::CipherError&) {
    return;  // a password that cannot be read starts nothing
  }
  r.user = user;
  r.domain = domain;
  r.commandLine = commandLine;
  r.folder = folder;
  r.show = show;
  WatchFirstWindow(platform_.process->RunAs(r), show);
}

void LaunchCommands::RunLaunchStep(const std::string& param) {
  if (param.empty()) return;
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  LaunchBracket bracket(player_);
  if (f.size() == 1) {
    LaunchWhole(vars_.ExpandVariables(param));
    return;
  }
  const std::string& commandLine = f[0];
  const std::string folder = f.size() >= 3 ? f[2] : std::string();
  if (f.size() >= 5 && !f[3].empty() && !f[4].empty()) {
    // Another account: the letter is compared as written.
    const std::string domain =
        f.size() == 6 ? f[5] : (platform_.system ? platform_.system->DomainName() : std::string());
    RunAs(f[3], f[4], domain, commandLine, folder, ShowOf(f[1]));
    return;
  }
  const std::string letter = text::LowerCaseAscii(f[1]);
  if (letter == "e") {
    if (!folder.empty())
      Plain(commandLine, kSwShowNormal);
    else
      Shell(commandLine, FolderPart(commandLine), kSwShowNormal);
    return;
  }
  if (letter != "x" && letter != "n" && letter != "r") {
    LaunchWhole(vars_.ExpandVariables(param));
    return;
  }
  const int show = ShowOf(letter);
  if (!folder.empty()) {
    if (!Shell(commandLine, folder, show)) Plain(commandLine, show);
  } else {
    if (!Plain(commandLine, show)) Shell(commandLine, FolderPart(commandLine), show);
  }
}

void LaunchCommands::RunOpenStep(const std::string& param) {
  if (param.empty()) return;
  static const std::string kErr = "!ERROR_CODE!";
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  const std::string path = platform::IsUrl(f[0]) ? f[0] : io::StepPathText(f[0]);
  const std::string parameters = f.size() >= 2 ? f[1] : std::string();
  const int show = f.size() >= 3 ? ShowOf(text::LowerCaseAscii(f[2])) : kSwShowNormal;
  std::error_code ec;
  const std::string native = text::ToUtf8(path);
  if (path.empty() || (!platform::IsUrl(path) && !std::filesystem::exists(native, ec))) {
    vars_.SetVariable(kErr, "ERROR_HIRAKU_EXISTS");
    return;
  }
  platform::Started s;
  {
    LaunchBracket bracket(player_);
    s = platform_.process->Open(path, parameters, show);
    WatchFirstWindow(s, show);
  }
  vars_.SetVariable(kErr, s.ok ? "SUCCESS_HIRAKU" : "ERROR_HIRAKU_EXECUTE");
}

void LaunchCommands::RunUninstallStep(const std::string& param) {
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  if (f.size() < 2 || !platform_.registry) return;
  const bool otherUser = f.size() == 4;
  platform::SecretText password;
  if (otherUser) {
    try {
      password = windows::StringCipher::DecryptSecret(f[3]);
    } catch (const windows::CipherError&) {
      return;
    }
  }
  const std::string command = UninstallCommand(*platform_.registry, f[0], f[1]);
  if (command.empty()) return;
  if (!otherUser) {
    Plain(command, kSwShow);
    return;
  }
  platform::RunAsRequest r;
  r.user = f[2];
  r.domain = platform_.system ? platform_.system->DomainName() : std::string();
  r.password = std::move(password);
  r.commandLine = command;
  r.show = kSwShowNormal;
  WatchFirstWindow(platform_.process->RunAs(r), r.show);
}

void LaunchCommands::WatchFirstWindow(const platform::Started& started, int show) {
  if (!started.ok || started.pid <= 0 || !platform_.windows) return;
  if (show != kSwShowMaximized && show != kSwMinimize) return;
  platform::Clock& clock = player_.ClockRef();
  watches_.push_back({started.pid, show, clock.NowMs() + kWindowWaitMs});
  if (!watchTimer_) watchTimer_ = clock.CreateTimer([this] { PollWindows(); });
  if (!watchTimer_->Enabled()) {
    watchTimer_->SetInterval(100);
    watchTimer_->SetEnabled(true);
  }
}

void LaunchCommands::PollWindows() {
  platform::Windows& w = *platform_.windows;
  const int64_t now = player_.ClockRef().NowMs();
  const std::vector<platform::WindowHandle> top = w.TopLevelWindows();
  for (size_t i = 0; i < watches_.size();) {
    const Watch watch = watches_[i];
    platform::WindowHandle found = 0;
    for (platform::WindowHandle h : top) {
      if (!w.IsVisible(h)) continue;
      const int pid = w.ProcessId(h);
      if (pid > 0 && platform_.process->InTree(pid, watch.pid)) {
        found = h;
        break;
      }
    }
    if (found) w.Show(found, static_cast<platform::ShowCommand>(watch.show));
    if (found || now >= watch.until)
      watches_.erase(watches_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  if (watches_.empty()) watchTimer_->SetEnabled(false);
}

}  // namespace kx::system
