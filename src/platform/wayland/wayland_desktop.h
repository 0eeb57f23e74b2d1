// The real desktop on a wlroots Wayland compositor (sway, Hyprland, river,
// labwc, ...): the loop, input, clipboard, windows and screen of one Wayland
// connection (docs/wayland-desktop.md). The only header of the Wayland
// backend that code outside platform/wayland includes; it names no Wayland
// types.
//
// Input needs the virtual keyboard and virtual pointer protocols; without
// them the desktop does not open (GNOME and KDE Plasma offer neither). The
// windows, the screen and the clipboard each need their own protocol and
// are absent, with the reason, where the compositor lacks it. Global
// hotkeys and recording other programs' input are not open to a Wayland
// client at all.
#pragma once

#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/windows.h"

namespace kx::wayland {

// Why a Wayland client cannot have these, for the capabilities' reasons.
inline constexpr char kNoGlobalHotkeys[] =
    "Wayland gives no program keys of the whole desktop (bind them in the compositor's configuration)";
inline constexpr char kNoInputRecording[] = "Wayland lets no program read the input meant for other programs";

class WaylandDesktop {
 public:
  // Connects to `display` (empty: $WAYLAND_DISPLAY). Null with a message
  // when there is no compositor or it lacks the input protocols.
  static std::unique_ptr<WaylandDesktop> Open(const std::string& display, std::string& error);
  // Whether Open would succeed, without making any device: false with the
  // reason Open would give.
  static bool Probe(const std::string& display, std::string& error);
  ~WaylandDesktop();

  // The display's name as the environment gave it.
  const std::string& DisplayName() const;
  // The compositor's name where it tells ("sway" when its IPC answers),
  // else "a wlroots compositor".
  const std::string& CompositorName() const;

  // The loop of a program without a host loop (kestrix-play).
  platform::Clock& Clock();
  // Services the connection: a host loop (Qt) calls it often.
  void Pump();
  // Sends the input events still held for the next batch (before a wait
  // that blocks the loop).
  void Flush();

  platform::Input& Input();
  // Null when the compositor lacks the protocol; the reason then names it.
  platform::Windows* Windows();
  platform::Screen* Screen();
  platform::Clipboard* Clipboard();
  const std::string& WindowsMissing() const;
  const std::string& ScreenMissing() const;
  const std::string& ClipboardMissing() const;
  // Places, sizes, process ids and moves of windows are known (sway's IPC).
  bool HasWindowGeometry() const;

  struct Impl;

 private:
  explicit WaylandDesktop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::wayland
