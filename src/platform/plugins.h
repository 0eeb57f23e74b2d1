// Plugins: shared objects in plugins/ that hold the code linking large
// libraries (OpenCV's codecs, libcurl, GStreamer, PulseAudio,
// libspeechd), so that the programs do not link them: a library linked in
// costs start-up time and memory in every run, also the runs that never use
// it. A plugin is loaded on first use and stays loaded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kx::platform {

// Where plugins/<file> (`file` is "plugins/NAME.so") is looked for, in this
// order: in the running program's folder (the build and the package put the
// plugins there), in the build tree's src/apps/plugins (for test programs
// run from the build tree), in the package's /usr/lib/kestrix/plugins.
std::vector<std::filesystem::path> PluginCandidates(const std::string& file);

// The symbol `entry` of the first candidate of `file` that loads and has
// it. Null when none does: then `error` says why (one line; untouched
// otherwise) and the reason
// is printed to stderr, with `consequence` ("no picture file can be read"),
// on the first failed attempt only. The result is kept: later calls for the
// same file and entry give it again without trying anew. Thread-safe.
void* PluginEntry(const std::string& file, const char* entry, const char* consequence, std::string& error);

}  // namespace kx::platform
