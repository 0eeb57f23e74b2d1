// Sound: a sound file played without waiting for it, and the volume of the
// default output.
#pragma once

#include <cstdint>
#include <string>

namespace kx::platform {

class Audio {
 public:
  virtual ~Audio() = default;
  // Stops and closes the file played before, then opens `path` (CP932) and
  // starts playing it. Returns at once; false, with `error`, when the file
  // cannot be opened or played.
  virtual bool PlayFile(const std::string& path, std::string& error) = 0;
  // Sets every channel of the default output to `level`, from 0 (silent) to
  // 65535 (the output's normal, full volume).
  virtual bool SetMasterVolume(uint16_t level, std::string& error) = 0;
};

}  // namespace kx::platform
