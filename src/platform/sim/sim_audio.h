// The simulated sound output: nothing is played and no volume changes;
// each request is written to the trace.
//
// Trace ops:
//   "sound":  {"path": "...", "played": bool}  a sound file was asked for;
//             "played" is false when no such file exists (files are real)
//   "volume": {"level": 0..65535}  every channel of the default output set
#pragma once

#include "platform/audio.h"

namespace kx::sim {

class Trace;

class SimAudio : public platform::Audio {
 public:
  explicit SimAudio(Trace& trace) : trace_(trace) {}
  bool PlayFile(const std::string& path, std::string& error) override;
  bool SetMasterVolume(uint16_t level, std::string& error) override;

 private:
  Trace& trace_;
};

}  // namespace kx::sim
