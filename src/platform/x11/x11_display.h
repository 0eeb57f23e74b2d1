// The display's modes on X: the screen sizes and refresh rates RandR offers
// for the root window, at the bits per pixel of the default depth (X does
// not change depth while running). A change takes effect at once; nothing
// on X needs a restart for it.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

typedef struct _XDisplay Display;

namespace kx::x11 {

class X11Display : public platform::Display {
 public:
  // Opens a connection of its own to `display` (empty: $DISPLAY). Null with
  // `error` when the display or its RandR extension is missing.
  static std::unique_ptr<X11Display> Open(const std::string& display, std::string& error);
  ~X11Display() override;
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  std::vector<platform::DisplayMode> Modes(std::string& error) override;
  platform::DisplayMode Current() override;
  platform::ModeChange SetMode(const platform::DisplayMode& mode, std::string& error) override;

 private:
  explicit X11Display(::Display* dpy);
  int BitsPerPixel() const;
  ::Display* dpy_;
};

}  // namespace kx::x11
