// kestrix-http.so: the one place that links libcurl. The WebDriver browser
// loads it on its first request (webdriver_browser.cpp).

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "platform/linux/http_client.h"

namespace kx::platform::linux_os {
namespace {

class CurlClient : public HttpClient {
 public:
  CurlClient() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
  }
  ~CurlClient() override {
    if (curl_) curl_easy_cleanup(curl_);
  }
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  bool Request(const char* method, const std::string& url, const std::string& body, std::chrono::milliseconds timeout,
               long& status, std::string& out, std::string& error, bool& timedOut) override {
    status = 0;
    timedOut = false;
    out.clear();
    if (!curl_) {
      error = "libcurl could not be initialised";
      return false;
    }
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<int64_t>(timeout.count(), 2000)));
    // A reply larger than any answer of a chromedriver is refused, announced
    // or not.
    curl_easy_setopt(curl_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReply));
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlClient::Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out);
    curl_slist* headers = nullptr;
    if (std::strcmp(method, "POST") == 0) {
      headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
      curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    } else if (std::strcmp(method, "GET") == 0) {
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
    }
    const CURLcode rc = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) {
      error = rc == CURLE_FILESIZE_EXCEEDED || rc == CURLE_WRITE_ERROR ? "the reply is larger than 64 MiB"
                                                                       : curl_easy_strerror(rc);
      out.clear();
      timedOut = rc == CURLE_OPERATION_TIMEDOUT;
      return false;
    }
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return true;
  }

 private:
  static constexpr size_t kMaxReply = size_t{64} << 20;

  static size_t Collect(char* data, size_t size, size_t n, void* user) {
    auto& out = *static_cast<std::string*>(user);
    // Taking less than given ends the transfer with an error.
    if (size * n > kMaxReply - out.size()) return 0;
    out.append(data, size * n);
    return size * n;
  }
  CURL* curl_ = nullptr;
};

}  // namespace
}  // namespace kx::platform::linux_os

extern "C" __attribute__((visibility("default"))) kx::platform::linux_os::HttpClient* kx_new_http_client() {
  return new kx::platform::linux_os::CurlClient();
}

static_assert(std::is_same_v<decltype(&kx_new_http_client), kx::platform::linux_os::HttpClientEntry>);
