// The display's modes: the sizes, colour depths and refresh rates the
// screen offers, the one in use, and a change to another.
#pragma once

#include <string>
#include <vector>

namespace kx::platform {

struct DisplayMode {
  int width = 0, height = 0;
  int depth = 0;    // bits per pixel
  int refresh = 0;  // Hz, rounded; 0 when the display does not say
  bool operator==(const DisplayMode&) const = default;
};

enum class ModeChange {
  Changed,  // the screen shows the mode now
  Restart,  // taken, but it shows only after the machine restarts
  Failed,
};

class Display {
 public:
  virtual ~Display() = default;
  // Every mode in the display's order (at most 101 are asked for); empty
  // with `error` when the display cannot be asked.
  virtual std::vector<DisplayMode> Modes(std::string& error) = 0;
  virtual DisplayMode Current() = 0;
  // Switches to `mode` (one of Modes()); Failed with `error` when refused.
  virtual ModeChange SetMode(const DisplayMode& mode, std::string& error) = 0;
};

}  // namespace kx::platform
