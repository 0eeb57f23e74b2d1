// HTTP requests of the WebDriver browser (webdriver_browser.h), made by
// libcurl in the plugin kestrix-http.so: the only binary that links libcurl
// and the libraries it brings (TLS, Kerberos, LDAP, SSH, ...), which the
// programs need only when they drive the browser (platform/plugins.h).
#pragma once

#include <chrono>
#include <string>

namespace kx::platform::linux_os {

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // `method` ("GET", "POST" with `body` as JSON, "DELETE", ...) on `url`,
  // plain HTTP only, no proxy, within `timeout`. False when no answer came:
  // `error` says why, `timedOut` whether the time-out passed. Else
  // `status` is the HTTP status and `out` the body of the answer.
  virtual bool Request(const char* method, const std::string& url, const std::string& body,
                       std::chrono::milliseconds timeout, long& status, std::string& out, std::string& error,
                       bool& timedOut) = 0;
};

// The plugin's one entry point, looked up by name: a new client, which the
// caller deletes.
using HttpClientEntry = HttpClient* (*)();
inline constexpr char kHttpClientEntry[] = "kx_new_http_client";
inline constexpr char kHttpPluginFile[] = "plugins/kestrix-http.so";

}  // namespace kx::platform::linux_os
