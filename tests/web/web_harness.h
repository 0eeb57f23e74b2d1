// Helpers of the browser tests: the loopback form server
// (tests/web/form_server.py) as a child process, a temporary folder, and
// waits with a time limit. The tests run inside scripts/xvfb-session.sh.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kx::webtest {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Polls `done` every 20 ms for at most `ms`.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

inline bool ProcessGone(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return true;
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A folder of its own under the temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "kx-web-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The form server on 127.0.0.1, its submissions in record.json and its
// requests in requests.log of `folder`.
class FormServer {
 public:
  explicit FormServer(const fs::path& folder)
      : portFile_(folder / "port"), record_(folder / "record.json"), log_(folder / "requests.log") {
    const std::string script = std::string(KX_WEB_DIR) + "/form_server.py";
    std::vector<std::string> args = {"/usr/bin/python3", script,           "--port-file", portFile_.string(),
                                     "--record",         record_.string(), "--log",       log_.string()};
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    WaitFor([&] { return fs::exists(portFile_); }, 10000);
    port_ = std::atoi(ReadText(portFile_).c_str());
  }
  ~FormServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The last submission's fields; null before the first.
  Json Last() const {
    const std::string text = ReadText(record_);
    return text.empty() ? Json() : Json::parse(text, nullptr, false);
  }
  // The submissions so far.
  int Count() const {
    Json j = Last();
    return j.is_object() ? j.value("count", 0) : 0;
  }
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    std::istringstream in(ReadText(log_));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  fs::path portFile_, record_, log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kx::webtest
