// The web and dial-up steps: "ＵＲＬ" starts the navigator on a URL (the
// URL conditions S, T and U watch its window), "URL2  " shows a page in
// the remembered browser, "FORM  " fills in or submits a form of that
// page, "Ｄ接続" dials a connection entry unless a dial-up connection is up,
// "Ｄ切断" hangs the connection up. Also the dial-up conditions I, J, K and
// the URL conditions, and what the main window's close asks of them.
//
// None of the steps reports to the user: a failing browser or connection
// call is written to the log (the browser) or kept in the dial-up layer
// (LastError, StatusStr), and playback goes on.
#pragma once

#include <memory>
#include <string>

#include "commands/internet/dialup_layer.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "platform/windows.h"
#include "player/conditions.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::internet {

// The action of "FORM  " that submits the form (CP932 "ｻﾌﾞﾐｯﾄ").
std::string SubmitAction();

class InternetCommands : public player::ConditionEvaluator {
 public:
  // `browser`, `network` and `windows` may be null (unavailable here).
  InternetCommands(player::Player& player, player::Variables& vars, platform::Clock& clock, platform::Browser* browser,
                   platform::Network* network, platform::Windows* windows);

  void Attach(player::Player& player);
  void AttachConditions(player::Conditions& poller) { poller.RegisterEvaluator("IJKSTU", this); }

  void RunUrl(const std::string& param);
  void RunUrl2(const std::string& param);
  void RunForm(const std::string& param);
  void RunDial(const std::string& param);
  void RunHangUp();

  // player::ConditionEvaluator: I, J, K, S, T, U.
  void Evaluate(player::Conditions& poller, char code, const std::string& param) override;
  // The URL the navigator's window shows; false when there is no navigator
  // window or its caption does not hold exactly a title and a URL.
  bool NavigatorUrl(std::string& url);

  // --- the main window's close -----------------------------------------------
  // Sends the navigator's window the close request, if there is one.
  void CloseNavigator();
  // True while the remembered browser's window is open.
  bool BrowserOpen();
  // Quits the remembered browser (the close query's Yes), or lets it run
  // and forgets it.
  void QuitBrowser();
  void ReleaseBrowser();
  // At the end: a dial-up connection that is up stays up.
  void ForgetDialup();

  DialupLayer& Dialup() { return dialup_; }
  // The longest wait for a page to get ready.
  int ReadyLimitMs = 120000;

 private:
  // Waits while the page's ready state is at most "loaded"; false (logged)
  // when the wait ran out.
  bool WaitReady(document::CommandId id);
  // One round of a wait: due work runs; false once playback stopped.
  bool Pump();
  void Failed(document::CommandId id, const std::string& reason);
  player::Player& player_;
  player::Variables& vars_;
  platform::Clock& clock_;
  platform::Browser* browser_;
  platform::Windows* windows_;
  DialupLayer dialup_;
};

}  // namespace kx::internet
