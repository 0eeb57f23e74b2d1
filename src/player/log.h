// The daily log: one line per event, appended to
// <log folder>/Kestrix_yyyymmdd.log (the date taken once, at construction).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/clock.h"

namespace kx::player {

class Logger {
 public:
  Logger(platform::Clock& clock, std::filesystem::path folder);

  // Appends "yyyy/mm/dd hh:nn:ss <name> [<phase>,<line>] <text>" + CR LF.
  // Errors are ignored.
  void Write(const std::string& macroName, int phase, int line, const std::string& text);

  const std::filesystem::path& FilePath() const { return file_; }
  // Called with each line (CP932, without CR LF) after it is written.
  std::function<void(const std::string&)> observer;

 private:
  platform::Clock& clock_;
  std::filesystem::path file_;
};

// "yyyy/mm/dd hh:nn:ss"
std::string FormatLogTime(const platform::WallTime& t);

}  // namespace kx::player
