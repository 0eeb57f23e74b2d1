// The web: the navigator companion that "ＵＲＬ" starts, and the remembered
// browser that "URL2  " shows pages in and "FORM  " fills forms of, a real
// browser driven by automation.
//
// Texts cross this interface as CP932 bytes, like all engine text (URLs,
// form and field names, values); an implementation converts them. No call
// throws, and none waits for a page: a navigation returns once it is
// requested, and the caller polls ReadyState while it keeps its own loop
// running.
#pragma once

#include <string>

namespace kx::platform {

// The window class of the navigator's window; its caption is the page's
// title, ",", and the URL shown.
inline constexpr char kNavigatorWindowClass[] = "TfrmVeZev";

// A page's ready state: up to kReadyLoaded the page is still on its way.
enum PageReadyState : int {
  kReadyUninitialized = 0,
  kReadyLoading = 1,
  kReadyLoaded = 2,
  kReadyInteractive = 3,
  kReadyComplete = 4,
};

class Browser {
 public:
  virtual ~Browser() = default;

  // --- the navigator -------------------------------------------------------
  // True when the navigator program is in the program folder.
  virtual bool NavigatorPresent() = 0;
  // Starts the navigator on `url` with `option` ("0", or "new" for a new
  // window) and does not wait for it. False when it could not be started.
  virtual bool StartNavigator(const std::string& url, const std::string& option) = 0;

  // --- the remembered browser ----------------------------------------------
  // True when a browser is remembered and its window still exists.
  virtual bool Alive() = 0;
  // Takes, as the remembered browser, a running browser that this program
  // started earlier (in this run or an earlier one) and can still reach.
  // False when there is none.
  virtual bool FindRunning() = 0;
  // Starts a new browser with a profile of its own and remembers it.
  virtual bool StartNew(std::string& error) = 0;
  // Navigates the remembered browser to `url` without adding to its history
  // and without its cache. Returns once the navigation is requested.
  virtual bool Navigate(const std::string& url, std::string& error) = 0;
  // The ready state of the page (PageReadyState); -1 when it cannot be read.
  virtual int ReadyState() = 0;
  // Raises the browser's window above the others and gives it the focus.
  virtual bool BringToFront(std::string& error) = 0;
  // Shows the browser's window (restored when minimised).
  virtual bool Show(std::string& error) = 0;
  // Sets the live value of the element named `element` of the form named
  // `form`; the page gets the input and change events a user's typing would
  // give. False with `error` when the page has no such form or element.
  virtual bool SetFieldValue(const std::string& form, const std::string& element, const std::string& value,
                             std::string& error) = 0;
  // Submits the form named `form` as its submit button would.
  virtual bool Submit(const std::string& form, std::string& error) = 0;
  // Quits the remembered browser and forgets it.
  virtual void Quit() = 0;
  // Forgets the remembered browser and leaves it running.
  virtual void Release() = 0;
};

}  // namespace kx::platform
