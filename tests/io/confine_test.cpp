// A confined child reads files and answers through its pipe; everything a
// hijacked parser would want to do instead fails.
#include "io/confine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace kx::io {
namespace {

namespace fs = std::filesystem;

TEST(ConfineToReading, TheChildReadsAndAnswersButCannotWriteStartOrConnect) {
  // The process id keeps this folder apart from other runs of the test.
  const fs::path dir = fs::temp_directory_path() / ("kx_confine_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "data") << "keep";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    // Exit code 1 makes the parent's status check fail when confinement cannot be set up.
    if (!ConfineToReading(fds[1])) ::_exit(1);
    // One letter per attempt: "y" when it did what it should.
    std::string r;
    // An attempt counts as refused only if it fails with EPERM; a failure for any other reason
    // shows as "n".
    auto refused = [&r](bool failed) { r += failed && errno == EPERM ? 'y' : 'n'; };
    const std::string data = (dir / "data").string(), other = (dir / "other").string();
    const int in = ::open(data.c_str(), O_RDONLY);
    char buf[8] = {};
    r += in >= 0 && ::read(in, buf, sizeof buf) == 4 ? 'y' : 'n';  // reading
    ::close(in);
    refused(::open(data.c_str(), O_WRONLY) < 0);
    refused(::open(data.c_str(), O_RDWR) < 0);
    refused(::open(other.c_str(), O_RDONLY | O_CREAT, 0600) < 0);
    // O_TRUNC asks to empty the file, so this open must be refused even though it is read-only.
    refused(::openat(AT_FDCWD, data.c_str(), O_RDONLY | O_TRUNC) < 0);
    refused(::unlink(data.c_str()) != 0);
    refused(::rename(data.c_str(), other.c_str()) != 0);
    refused(::socket(AF_UNIX, SOCK_STREAM, 0) < 0);
    refused(::fork() < 0);
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    refused(::execv("/bin/true", argv) < 0);
    // Signal 0 only probes whether the parent could be signalled.
    refused(::kill(::getppid(), 0) != 0);
    // Descriptor 4 must be closed; the answer goes to descriptor 3.
    r += ::fcntl(4, F_GETFD) < 0 ? 'y' : 'n';  // only the pipe is left open
    ::write(3, r.data(), r.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[64];
  // Reads until end of file, which comes once the child exits and its write end closes.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Twelve letters: the read, ten refusals and the descriptor check.
  EXPECT_EQ(answer, "yyyyyyyyyyyy");
  std::ifstream in(dir / "data");
  // The unchanged bytes and the absent "other" show the refused calls left nothing behind.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_FALSE(fs::exists(dir / "other"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx::io
