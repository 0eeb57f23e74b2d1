#include "player/log.h"

#include <cstdio>
#include <fstream>

namespace kx::player {

std::string FormatLogTime(const platform::WallTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

Logger::Logger(platform::Clock& clock, std::filesystem::path folder) : clock_(clock) {
  platform::WallTime t = clock_.LocalNow();
  char name[32];
  std::snprintf(name, sizeof name, "Kestrix_%04d%02d%02d.log", t.year, t.month, t.day);
  file_ = std::move(folder) / name;
}

void Logger::Write(const std::string& macroName, int phase, int line, const std::string& text) {
  std::string out = FormatLogTime(clock_.LocalNow());
  out += ' ';
  out += macroName;
  out += " [" + std::to_string(phase) + "," + std::to_string(line) + "] ";
  out += text;
  {
    std::ofstream f(file_, std::ios::binary | std::ios::app);
    if (f) {
      f << out << "\r\n";
    }
  }
  if (observer) observer(out);
}

}  // namespace kx::player
