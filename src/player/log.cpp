/*
 * Formats timestamped lines and appends them to a per-day log file whose name is fixed at
 * construction from the clock's local date. Write builds each line in a reused buffer. On a real
 * clock it opens the file, appends the line and closes it again through a short-lived stream. On a
 * virtual clock it collects lines in pending_, and Flush writes them through a descriptor that
 * stays open until destruction. The observer, when set, receives every line in both modes.
 */
#include "player/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace kx::player {

std::string FormatLogTime(const platform::WallTime& t) {
  // A year outside 0..9999 doesn't fit the four fixed digits below, so the slower snprintf path
  // prints it at its full width.
  if (t.year < 0 || t.year > 9999) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
  }
  // The usual case, written digit by digit (this runs for every step).
  char buf[19];
  // Writes the last two decimal digits of v at buf[at]; the "% 10" after "/ 10" keeps a value
  // above 99 to two characters. For example, year 2024 is written as two(0, 20) followed by two(2,
  // 24).
  auto two = [&buf](int at, int v) {
    buf[at] = static_cast<char>('0' + v / 10 % 10);
    buf[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, t.year / 100);
  two(2, t.year % 100);
  buf[4] = '/';
  two(5, t.month);
  buf[7] = '/';
  two(8, t.day);
  buf[10] = ' ';
  two(11, t.hour);
  buf[13] = ':';
  two(14, t.minute);
  buf[16] = ':';
  two(17, t.second);
  // buf has no terminator, so the length of 19 is passed explicitly.
  return std::string(buf, sizeof buf);
}

Logger::Logger(platform::Clock& clock, std::filesystem::path folder) : clock_(clock), gather_(clock.IsVirtual()) {
  platform::WallTime t = clock_.LocalNow();
  char name[32];
  std::snprintf(name, sizeof name, "Kestrix_%04d%02d%02d.log", t.year, t.month, t.day);
  file_ = std::move(folder) / name;
}

Logger::~Logger() {
  Flush();
  if (fd_ >= 0) ::close(fd_);
}

void Logger::Write(const std::string& macroName, int phase, int line, const std::string& text) {
  line_ = FormatLogTime(clock_.LocalNow());
  line_ += ' ';
  line_ += macroName;
  line_ += " [";
  line_ += std::to_string(phase);
  line_ += ',';
  line_ += std::to_string(line);
  line_ += "] ";
  line_ += text;
  if (gather_) {
    pending_ += line_;
    pending_ += "\r\n";
    // A block that reaches 64 KiB is written at once, which keeps pending_ bounded during fast
    // playback.
    if (pending_.size() >= 64 * 1024) Flush();
  } else {
    std::ofstream f(file_, std::ios::binary | std::ios::app);
    if (f) f << line_ << "\r\n";
  }
  if (observer) observer(line_);
}

void Logger::Flush() {
  if (pending_.empty()) return;
  // The descriptor is opened on the first flush and kept open until the destructor closes it.
  if (fd_ < 0) fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    const char* p = pending_.data();
    size_t left = pending_.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      // A write interrupted by a signal is retried; any other error, or a zero-byte write, drops
      // the rest of the block.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // errors are ignored, as for a single line
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // The block is cleared even when opening or writing failed, so those lines are lost rather than
  // left to grow pending_.
  pending_.clear();
}

}  // namespace kx::player
