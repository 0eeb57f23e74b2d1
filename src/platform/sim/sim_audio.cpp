/*
 * Sound output that plays nothing: a file request succeeds only when the path, converted to UTF-8,
 * names an existing regular file; each request is traced.
 */
#include "platform/sim/sim_audio.h"

#include <filesystem>

#include "platform/sim/trace.h"
#include "text/cp932.h"

namespace kx::sim {

bool SimAudio::PlayFile(const std::string& path, std::string& error) {
  const std::string native = text::ToUtf8(path);
  std::error_code ec;
  const bool played = !native.empty() && std::filesystem::is_regular_file(native, ec);
  trace_.Emit("sound", {{"path", native}, {"played", played}});
  if (!played) error = "no such file: " + native;
  return played;
}

bool SimAudio::SetMasterVolume(uint16_t level, std::string&) {
  trace_.Emit("volume", {{"level", level}});
  return true;
}

}  // namespace kx::sim
