// The capabilities the platform gives the engine. A platform set says for
// each which implementation serves it or why it is unavailable; a command
// names the capability it needs (document/command_list.h).
#pragma once

#include <cstdint>

namespace kx::platform {

enum class Capability : uint8_t {
  None,  // a command that needs nothing of the platform
  Clock,
  Input,
  Windows,
  Controls,
  Screen,
  Clipboard,
  Hotkeys,
  Hooks,
  Registry,
  System,
  Process,
  Power,
  Audio,
  Speech,
  Display,
  Browser,
  Network,
  Dialogs,
  Workbook,
  Cpu,
};

inline constexpr Capability kAllCapabilities[] = {
    Capability::Clock,     Capability::Input,   Capability::Windows, Capability::Controls, Capability::Screen,
    Capability::Clipboard, Capability::Hotkeys, Capability::Hooks,   Capability::Registry, Capability::System,
    Capability::Process,   Capability::Power,   Capability::Audio,   Capability::Speech,   Capability::Display,
    Capability::Browser,   Capability::Network, Capability::Dialogs, Capability::Workbook, Capability::Cpu,
};

inline const char* CapabilityName(Capability c) {
  switch (c) {
    case Capability::None:
      return "none";
    case Capability::Clock:
      return "clock";
    case Capability::Input:
      return "input";
    case Capability::Windows:
      return "windows";
    case Capability::Controls:
      return "controls";
    case Capability::Screen:
      return "screen";
    case Capability::Clipboard:
      return "clipboard";
    case Capability::Hotkeys:
      return "hotkeys";
    case Capability::Hooks:
      return "hooks";
    case Capability::Registry:
      return "registry";
    case Capability::System:
      return "system";
    case Capability::Process:
      return "process";
    case Capability::Power:
      return "power";
    case Capability::Audio:
      return "audio";
    case Capability::Speech:
      return "speech";
    case Capability::Display:
      return "display";
    case Capability::Browser:
      return "browser";
    case Capability::Network:
      return "network";
    case Capability::Dialogs:
      return "dialogs";
    case Capability::Workbook:
      return "workbook";
    case Capability::Cpu:
      return "cpu";
  }
  return "?";
}

}  // namespace kx::platform
