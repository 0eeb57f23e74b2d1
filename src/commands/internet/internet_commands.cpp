#include "commands/internet/internet_commands.h"

#include "document/commands.h"
#include "text/cp932.h"

namespace kx::internet {

using document::CommandId;

std::string SubmitAction() {
  return KS("ｻﾌﾞﾐｯﾄ");
}

InternetCommands::InternetCommands(player::Player& player, player::Variables& vars, platform::Clock& clock,
                                   platform::Browser* browser, platform::Network* network, platform::Windows* windows)
    : player_(player),
      vars_(vars),
      clock_(clock),
      browser_(browser),
      windows_(windows),
      dialup_(
          network, [this] { return Pump(); }, [this] { return clock_.NowMs(); }) {}

void InternetCommands::Attach(player::Player& player) {
  player.Bind(CommandId::Url, [this](player::StepContext& c) { RunUrl(c.step.param); });
  player.Bind(CommandId::Url2, [this](player::StepContext& c) { RunUrl2(c.step.param); });
  player.Bind(CommandId::Form, [this](player::StepContext& c) { RunForm(c.step.param); });
  player.Bind(CommandId::Dial, [this](player::StepContext& c) { RunDial(c.step.param); });
  player.Bind(CommandId::HangUp, [this](player::StepContext&) { RunHangUp(); });
}

bool InternetCommands::Pump() {
  clock_.ProcessPending();
  // A simulated clock moves only when something waits: each poll is a
  // moment of its time.
  if (clock_.IsVirtual()) clock_.Sleep(1);
  // A stop (the hotkey, the run's time limit) ends the wait.
  return player_.KeepGoing();
}

void InternetCommands::Failed(CommandId id, const std::string& reason) {
  // `reason` is CP932, as the browser's errors are.
  player_.WriteLog(KS("機能'") + document::Tag(id) + KS("'は実行できませんでした(") + reason + ")");
}

namespace {

// Playback is held while the browser or the connection works, and resumes
// on every way out.
// A run stopped meanwhile is not resumed, nor one started after it.
struct Hold {
  explicit Hold(player::Player& p) : player(p), run(p.RunNumber()) { player.PauseToggle(); }
  ~Hold() {
    if (player.Playing() && player.RunNumber() == run) player.PauseToggle();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  player::Player& player;
  const uint64_t run;
};

}  // namespace

// ---------------------------------------------------------------------------
// The navigator

void InternetCommands::RunUrl(const std::string& param) {
  if (!browser_ || !browser_->NavigatorPresent()) return;
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  const std::string url = f.empty() ? std::string() : f[0];
  const std::string option = f.size() > 1 ? f[1] : "0";
  if (!browser_->StartNavigator(url, option)) Failed(CommandId::Url, "the navigator could not be started");
}

bool InternetCommands::NavigatorUrl(std::string& url) {
  if (!windows_) return false;
  const platform::WindowHandle w = windows_->Find(std::string(platform::kNavigatorWindowClass), std::nullopt);
  if (!w) return false;
  const std::vector<std::string> parts = text::Split(windows_->Title(w), ',');
  if (parts.size() != 2) return false;
  url = parts[1];
  return true;
}

void InternetCommands::CloseNavigator() {
  if (!windows_) return;
  if (const platform::WindowHandle w = windows_->Find(std::string(platform::kNavigatorWindowClass), std::nullopt))
    windows_->Close(w);
}

// ---------------------------------------------------------------------------
// The remembered browser

bool InternetCommands::WaitReady(CommandId id) {
  const int64_t until = clock_.NowMs() + ReadyLimitMs;
  for (int state; (state = browser_->ReadyState()) <= platform::kReadyLoaded;) {
    if (state < 0) {
      // Closed or gone: no page will come.
      Failed(id, "the browser does not answer");
      return false;
    }
    if (clock_.NowMs() >= until) {
      Failed(id, "the page was not ready after " + std::to_string(ReadyLimitMs / 1000) + " s");
      return false;
    }
    if (!Pump()) return false;
  }
  return true;
}

void InternetCommands::RunUrl2(const std::string& param) {
  if (!browser_) return;
  Hold hold(player_);
  std::string error;
  bool existing = true;
  if (!browser_->Alive()) {
    existing = browser_->FindRunning();
    if (!existing && !browser_->StartNew(error)) {
      Failed(CommandId::Url2, error);
      return;
    }
  }
  if (!browser_->Alive()) return;
  if (!browser_->Navigate(param, error)) {
    Failed(CommandId::Url2, error);
    return;
  }
  if (existing && !browser_->BringToFront(error)) {
    Failed(CommandId::Url2, error);
    return;
  }
  if (!WaitReady(CommandId::Url2)) return;
  if (!browser_->Show(error)) Failed(CommandId::Url2, error);
}

void InternetCommands::RunForm(const std::string& param) {
  if (!browser_ || !browser_->Alive()) return;
  Hold hold(player_);
  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', -1);
  if (f.size() != 4) return;
  clock_.Sleep(500);
  std::string error;
  if (f[1] != SubmitAction()) {
    if (!browser_->SetFieldValue(f[0], f[2], f[3], error)) Failed(CommandId::Form, error);
    return;
  }
  if (!browser_->Submit(f[0], error)) {
    Failed(CommandId::Form, error);
    return;
  }
  clock_.Sleep(100);
  WaitReady(CommandId::Form);
}

bool InternetCommands::BrowserOpen() {
  return browser_ && browser_->Alive();
}

void InternetCommands::QuitBrowser() {
  if (browser_) browser_->Quit();
}

void InternetCommands::ReleaseBrowser() {
  if (browser_) browser_->Release();
}

// ---------------------------------------------------------------------------
// Dial-up

void InternetCommands::RunDial(const std::string& param) {
  const std::vector<std::string> f = text::Split(param, ',');
  if (f.empty() || f[0].empty()) return;
  dialup_.RefreshConnections();
  if (!dialup_.Listed().empty()) return;
  dialup_.EntryName = f[0];
  if (f.size() > 1 && !f[1].empty()) dialup_.RedialAttempts = text::IntOr(f[1], 0);
  if (f.size() > 2 && !f[2].empty()) {
    dialup_.PhoneNumber = f[2];
    if (f.size() > 3 && !f[3].empty()) dialup_.UserName = f[3];
    if (f.size() > 4 && !f[4].empty()) dialup_.Password = f[4];
  }
  // A dial that fails is logged; the step goes on as any failed step does.
  const int r = f.size() > 2 && !f[2].empty() ? dialup_.DialDirect() : dialup_.DialEntry();
  if (r != platform::kDialOk)
    Failed(CommandId::Dial, dialup_.StatusStr.empty() ? "error " + std::to_string(r) : dialup_.StatusStr);
}

void InternetCommands::RunHangUp() {
  Hold hold(player_);
  dialup_.RefreshConnections();
  if (dialup_.Listed().empty()) return;
  dialup_.QueryConnection();
  if (dialup_.ConnectState == platform::kDialDisconnected) return;
  if (dialup_.HangUp() == DialupLayer::kDialTimedOut)
    Failed(CommandId::HangUp,
           "the connection was still up after " + std::to_string(dialup_.HangUpLimitMs / 1000) + " s");
}

void InternetCommands::ForgetDialup() {
  dialup_.RefreshConnections();
  if (!dialup_.Listed().empty()) dialup_.ForgetConnection();
}

// ---------------------------------------------------------------------------
// Conditions

void InternetCommands::Evaluate(player::Conditions& poller, char code, const std::string& param) {
  switch (code) {
    case 'I':
      if (dialup_.Connected()) {
        poller.EndMeasurementSuccess();
        poller.ResolveExecute();
      }
      return;
    case 'J':
    case 'K': {
      const bool up = dialup_.Connected();
      if (up == (code == 'J'))
        poller.ResolveExecute();
      else
        poller.ResolveSkip();
      return;
    }
    case 'S':
    case 'T':
    case 'U': {
      std::string url;
      const bool shown = NavigatorUrl(url) && url == param;
      if (code == 'S') {
        if (shown) poller.ResolveSuccess();
      } else if (shown == (code == 'T')) {
        poller.ResolveExecute();
      } else {
        poller.ResolveSkip();
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace kx::internet
