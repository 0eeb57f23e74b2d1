// The plugin loader, and the HTTP client of kestrix-http.so against a
// loopback server of the test's own.
#include "platform/plugins.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/http_client.h"

namespace kx::platform {
namespace {

TEST(Plugins, WhatDoesNotLoadIsSaidOnceAndKept) {
  struct Case {
    const char* file;
    const char* entry;
    const char* why;  // in the error of the candidate that exists
  } cases[] = {{"plugins/kestrix-no-such-plugin.so", "kx_entry", "cannot open shared object file"},
               {linux_os::kHttpPluginFile, "kx_no_such_entry", "undefined symbol: kx_no_such_entry"}};
  for (const Case& c : cases) {
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PluginEntry(c.file, c.entry, "nothing works", error), nullptr) << c.file;
    EXPECT_EQ(PluginEntry(c.file, c.entry, "nothing works", error), nullptr) << c.file;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "kestrix: nothing works: " + error + "\n") << "said once";
    EXPECT_EQ(error.rfind(std::string(c.file) + " does not load: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    for (const auto& candidate : PluginCandidates(c.file))
      EXPECT_NE(error.find(candidate.string()), std::string::npos) << candidate;
  }
  std::string error = "untouched";
  EXPECT_NE(PluginEntry(linux_os::kHttpPluginFile, linux_os::kHttpClientEntry, "no browser", error), nullptr) << error;
  EXPECT_EQ(error, "untouched");
}

// The build tree's programs folder is a candidate for the test programs
// that live in the build tree, and never for a program elsewhere (an
// installed one): this test runs again from a copy outside the tree.
TEST(Plugins, TheBuildTreeServesOnlyItsOwnPrograms) {
  namespace fs = std::filesystem;
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const std::vector<fs::path> candidates = PluginCandidates("plugins/x.so");
  if (std::getenv("KX_PLUGINS_TEST_COPY")) {
    EXPECT_EQ(candidates, (std::vector<fs::path>{exe.parent_path() / "plugins/x.so", "/usr/lib/kestrix/plugins/x.so"}));
    return;
  }
  ASSERT_EQ(candidates.size(), 3u);  // here, beside the programs, installed
  EXPECT_EQ(candidates[1].parent_path().parent_path().filename(), "apps");
  const fs::path dir = fs::temp_directory_path() / ("kx-plugins-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(exe, dir / "copy");
  const std::string cmd = "KX_PLUGINS_TEST_COPY=1 " + (dir / "copy").string() +
                          " --gtest_filter=Plugins.TheBuildTreeServesOnlyItsOwnPrograms > " + (dir / "out").string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  fs::remove_all(dir);
}

// Answers one connection with `answer` (nothing when empty, until the
// client goes); `request` gets what the client sent.
class OneShotServer {
 public:
  explicit OneShotServer(std::string answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      for (ssize_t got; (got = ::read(c, buf, sizeof buf)) > 0;) {
        request_.append(buf, static_cast<size_t>(got));
        const size_t head = request_.find("\r\n\r\n");
        if (head == std::string::npos) continue;
        const size_t length = request_.find("Content-Length: ");
        const size_t body = length == std::string::npos ? 0 : std::stoul(request_.substr(length + 16));
        if (request_.size() >= head + 4 + body) break;
      }
      if (!answer_.empty()) (void)!::write(c, answer_.data(), answer_.size());
      while (answer_.empty() && ::read(c, buf, sizeof buf) > 0) {
      }
      ::close(c);
    });
  }
  ~OneShotServer() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  const std::string& Url() const { return url_; }
  // What the client sent; call after its request has ended.
  const std::string& Request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  int fd_ = -1;
  std::string answer_, url_, request_;
  std::thread thread_;
};

TEST(HttpPlugin, PostsJsonReadsTheAnswerAndTellsTimeOuts) {
  std::string error;
  auto entry = reinterpret_cast<linux_os::HttpClientEntry>(
      PluginEntry(linux_os::kHttpPluginFile, linux_os::kHttpClientEntry, "no browser", error));
  ASSERT_NE(entry, nullptr) << error;
  std::unique_ptr<linux_os::HttpClient> http(entry());
  long status = 0;
  std::string out;
  bool timedOut = true;
  {
    OneShotServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"value\":1}");
    ASSERT_FALSE(server.Url().empty());
    EXPECT_TRUE(http->Request("POST", server.Url() + "/session", "{\"a\":\"é\"}", std::chrono::seconds(5), status, out,
                              error, timedOut))
        << error;
    EXPECT_EQ(status, 404);
    EXPECT_EQ(out, "{\"value\":1}");
    EXPECT_FALSE(timedOut);
    const std::string& request = server.Request();
    EXPECT_EQ(request.rfind("POST /session HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.substr(request.size() - 10), "{\"a\":\"é\"}") << request;
  }
  {
    OneShotServer silent("");
    EXPECT_FALSE(http->Request("DELETE", silent.Url() + "/session/1", "", std::chrono::milliseconds(300), status, out,
                               error, timedOut));
    EXPECT_TRUE(timedOut) << error;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(silent.Request().rfind("DELETE /session/1 HTTP/1.1\r\n", 0), 0u) << silent.Request();
  }
  // A reply past 64 MiB is refused, whether its length is announced or not
  // (the server may then write to a closed connection).
  std::signal(SIGPIPE, SIG_IGN);
  for (const std::string head : {"Content-Length: 70000000\r\n", ""}) {
    OneShotServer big("HTTP/1.1 200 OK\r\n" + head + "Connection: close\r\n\r\n" +
                      std::string(head.empty() ? (64 << 20) + 1 : 10, 'x'));
    EXPECT_FALSE(http->Request("GET", big.Url() + "/", "", std::chrono::seconds(20), status, out, error, timedOut))
        << head;
    EXPECT_EQ(error, "the reply is larger than 64 MiB") << head;
    EXPECT_TRUE(out.empty());
  }
  // Only plain HTTP.
  EXPECT_FALSE(http->Request("GET", "file:///etc/hostname", "", std::chrono::seconds(1), status, out, error, timedOut));
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kx::platform
