// The daily log: one line per event, appended to
// <log folder>/Kestrix_yyyymmdd.log (the date taken once, at construction).
//
// On a real clock every line is in the file when Write returns (the file is
// opened, appended to and closed each time, so a log a user moves or
// deletes meanwhile is simply started again). On a virtual clock, where
// steps follow each other as fast as the machine goes, lines are gathered
// and written in blocks of up to 64 KiB: at Flush (the player flushes when
// playback ends or stops), when the block is full, and at destruction.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/clock.h"

namespace kx::player {

class Logger {
 public:
  Logger(platform::Clock& clock, std::filesystem::path folder);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Appends "yyyy/mm/dd hh:nn:ss <name> [<phase>,<line>] <text>" + CR LF.
  // Errors are ignored.
  void Write(const std::string& macroName, int phase, int line, const std::string& text);
  // Writes the lines gathered so far.
  void Flush();

  const std::filesystem::path& FilePath() const { return file_; }
  // Called with each line (CP932, without CR LF) after it is written.
  std::function<void(const std::string&)> observer;

 private:
  platform::Clock& clock_;
  std::filesystem::path file_;
  bool gather_;          // a virtual clock: lines are written in blocks
  std::string pending_;  // gathered lines, CR LF ended
  std::string line_;     // the line being written (kept for its capacity)
  int fd_ = -1;          // the file, open while gathering
};

// "yyyy/mm/dd hh:nn:ss"
std::string FormatLogTime(const platform::WallTime& t);

}  // namespace kx::player
