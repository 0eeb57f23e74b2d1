// Speech through libspeechd against a stand-in speech-dispatcher: a socket
// of its own (SPEECHD_ADDRESS) that answers the protocol's commands, lists
// two voices and no Japanese one, and records what it is asked.
#include "platform/linux/speech_dispatcher.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/poll_clock.h"

namespace kx::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// The stand-in server. Texts end at once when `endTexts`; otherwise they
// are spoken until Vanish, which drops every connection as a server that
// ends does.
class StandInServer {
 public:
  explicit StandInServer(const fs::path& socketPath) {
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    socketPath.string().copy(a.sun_path, sizeof a.sun_path - 1);
    bound_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 8) == 0;
    thread_ = std::thread([this] { Run(); });
  }
  ~StandInServer() {
    stop_ = true;
    thread_.join();
    for (const Client& c : clients_) ::close(c.fd);  // the thread has ended
    ::close(listen_);
  }
  bool Bound() const { return bound_; }
  void SetEndTexts(bool on) { endTexts_ = on; }
  void Vanish() {
    std::lock_guard lock(mutex_);
    for (const Client& c : clients_) ::shutdown(c.fd, SHUT_RDWR);
  }
  // The commands received so far, in capitals.
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  int Connections() const { return connections_; }

 private:
  struct Client {
    int fd;
    int id;
    std::string in;
    bool data = false;  // between SPEAK and "."
  };

  void Run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      {
        std::lock_guard lock(mutex_);
        for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::lock_guard lock(mutex_);
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients_.push_back({fd, ++connections_, {}});
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        Client& c = clients_[i - 1];
        char buf[4096];
        const ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n <= 0) {
          ::close(c.fd);
          c.fd = -1;
          continue;
        }
        c.in.append(buf, static_cast<size_t>(n));
        for (size_t end; (end = c.in.find("\r\n")) != std::string::npos;) {
          const std::string line = c.in.substr(0, end);
          c.in.erase(0, end + 2);
          Answer(c, line);
        }
      }
      std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
    }
  }

  void Answer(Client& c, const std::string& line) {
    std::string reply;
    if (c.data) {
      if (line != ".") return;  // the text itself
      c.data = false;
      const int id = ++texts_;
      reply = "225-" + std::to_string(id) + "\r\n225 OK MESSAGE QUEUED\r\n";
      if (endTexts_) reply += "702-" + std::to_string(id) + "\r\n702-" + std::to_string(c.id) + "\r\n702 END\r\n";
    } else {
      std::string command = line;
      std::transform(command.begin(), command.end(), command.begin(),
                     [](unsigned char ch) { return std::toupper(ch); });
      commands_.push_back(command);
      if (command == "HISTORY GET CLIENT_ID") {
        reply = "240-" + std::to_string(c.id) + "\r\n240 OK CLIENT ID SENT\r\n";
      } else if (command == "LIST SYNTHESIS_VOICES") {
        reply = "249-Alice\ten\tnone\r\n249-Bob\tde\tnone\r\n249 OK VOICE LIST SENT\r\n";
      } else if (command == "GET VOICE_TYPE") {
        reply = "251-FEMALE2\r\n251 OK GET RETURNED\r\n";
      } else if (command == "SPEAK") {
        c.data = true;
        reply = "230 OK RECEIVING DATA\r\n";
      } else {
        reply = "200 OK\r\n";
      }
    }
    if (::write(c.fd, reply.data(), reply.size()) < 0) return;
  }

  int listen_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false}, endTexts_{false};
  std::atomic<int> connections_{0};
  int texts_ = 0;
  std::mutex mutex_;  // guards the clients and the commands
  std::vector<Client> clients_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("kx-speech-" + std::to_string(::getpid()));
  std::optional<std::string> savedAddress;
  std::unique_ptr<StandInServer> server;
  PollClock clock;
  std::unique_ptr<SpeechDispatcher> speech;

  Fixture() {
    fs::create_directories(dir);
    server = std::make_unique<StandInServer>(dir / "speechd.sock");
    if (const char* a = std::getenv("SPEECHD_ADDRESS")) savedAddress = a;
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir / "speechd.sock").string()).c_str(), 1);
    speech = std::make_unique<SpeechDispatcher>(clock);
  }
  ~Fixture() {
    speech.reset();
    server.reset();
    savedAddress ? setenv("SPEECHD_ADDRESS", savedAddress->c_str(), 1) : unsetenv("SPEECHD_ADDRESS");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Says `text` with `voice` and runs the loop until its end notice (true)
  // or for 5 s (false). `started` runs at the start notice.
  bool SayToTheEnd(const std::string& text, const std::string& voice, std::function<void()> started = nullptr) {
    bool ended = false;
    std::string error;
    auto end = [&] { ended = true; };
    if (!speech->Speak(text, voice, std::move(started), end, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    auto check = clock.CreateTimer([&] {
      if (ended) clock.Quit();
    });
    auto guard = clock.CreateTimer([&] { clock.Quit(); });
    check->SetInterval(10);
    check->SetEnabled(true);
    guard->SetInterval(5000);
    guard->SetEnabled(true);
    clock.Run();
    return ended;
  }
};

// speech-dispatcher ends while a text is spoken: the text has ended with it
// (playback waits no longer), and the next text is said on a new connection.
TEST(SpeechDispatcher, AServerThatGoesAwayEndsItsTexts) {
  Fixture f;
  ASSERT_TRUE(f.server->Bound());
  const int64_t start = f.clock.NowMs();
  bool started = false;
  EXPECT_TRUE(f.SayToTheEnd("one", "Alice", [&] {
    started = true;
    f.server->Vanish();
  }));
  EXPECT_TRUE(started);
  EXPECT_LT(f.clock.NowMs() - start, 2000);
  f.server->SetEndTexts(true);
  EXPECT_TRUE(f.SayToTheEnd("two", "Alice"));
  EXPECT_EQ(f.server->Connections(), 2);
}

// A voice the engine lacks, with no Japanese voice to fall back on, selects
// the server's default voice, not the voice the last text was said with.
TEST(SpeechDispatcher, AnUnknownVoiceSelectsTheDefaultAgain) {
  Fixture f;
  ASSERT_TRUE(f.server->Bound());
  f.server->SetEndTexts(true);
  std::string error;
  EXPECT_EQ(f.speech->Voices(error), (std::vector<std::string>{"Alice", "Bob"})) << error;
  for (const char* voice : {"Bob", "Nobody", "Alice", "Alice"}) EXPECT_TRUE(f.SayToTheEnd("text", voice)) << voice;
  // The voice commands before each text.
  std::vector<std::vector<std::string>> voices(1);
  for (const std::string& c : f.server->Commands()) {
    if (c == "SPEAK") voices.emplace_back();
    if (c.find("VOICE") != std::string::npos && c != "LIST SYNTHESIS_VOICES" && c != "GET VOICE_TYPE")
      voices.back().push_back(c);
  }
  using Commands = std::vector<std::string>;
  EXPECT_EQ(voices, (std::vector<Commands>{{"SET SELF SYNTHESIS_VOICE BOB"},
                                           {"SET SELF VOICE_TYPE FEMALE2"},
                                           {"SET SELF SYNTHESIS_VOICE ALICE"},
                                           {"SET SELF SYNTHESIS_VOICE ALICE"},
                                           {}}));
}

}  // namespace
}  // namespace kx::platform::linux_os
