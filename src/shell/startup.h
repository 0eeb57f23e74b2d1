// The command line of the main program and the job file it may name.
//
//   kestrix [$name$ value]... [-e|-s|-t|-rN|-vFILE] [FILE]
//   kestrix [$name$ value]... -mJOB.ini
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kx::shell {

struct StartupOptions {
  enum class Mode { None, Open, Edit, Start, AutoRun, Repeat, VarsFile, Job };
  Mode mode = Mode::None;
  std::filesystem::path file;      // the macro to load (native path)
  int repeat = 0;                  // -rN or the job's count; used when >= 1
  std::filesystem::path varsFile;  // -vFILE
  std::filesystem::path jobFile;   // -mINI
  bool autoPlay = false;           // forces start-on-launch
  bool autoExit = false;           // forces close-at-end
  bool startRequested = false;     // -s
  bool editMode = false;           // -e
  // "$name$ value" pairs and the job's variables, CP932.
  std::vector<std::pair<std::string, std::string>> vars;
};

// Reads the arguments (without the program name; UTF-8 as the OS gives them).
// Arguments enclosed in "$" that have a following argument define variables
// and are taken out; the first remaining argument selects the mode.
StartupOptions ParseCommandLine(const std::vector<std::string>& args);

// Reads the job file named by -m into `o`: "File" "name", "Repeat" "value",
// "Internal" "AutoPlay"/"AutoExit" (both true when absent) and the "Var"
// pairs "name1"/"value1", ... up to the first empty name. A relative macro
// name is taken from the job file's folder. False when the job file does
// not exist.
bool ReadJobFile(const std::filesystem::path& ini, StartupOptions& o);

// The full form of a path given on the command line: absolute, without "."
// and ".." elements (Linux has no short names to expand).
std::filesystem::path LongPathForm(const std::filesystem::path& p);

}  // namespace kx::shell
