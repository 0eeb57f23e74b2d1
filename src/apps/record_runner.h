// kestrix-record: automatic recording without the main window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kx::apps {

// Runs kestrix-record with `args` (without the program name). Returns the
// exit code: 0 recorded and saved, 1 the macro file could not be read or
// saved, 2 usage error or no desktop to record from.
int RunRecord(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Ends a recording in progress at the next turn of its loop. Safe to call
// from a signal handler.
void RequestRecordStop();

}  // namespace kx::apps
