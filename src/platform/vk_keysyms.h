// Virtual keys (Win32 VK codes) and the keysyms that name them, and the
// scan codes of keycodes. Keysyms are the numbers X and xkbcommon share;
// keycodes are X/xkb keycodes (the Linux input code + 8).
#pragma once

#include <cstdint>

namespace kx::platform {

// The keysym a virtual key names (0 for none). `extended`: the right-hand
// modifier or the keypad's Enter for the keys that have both.
uint32_t KeysymOfVk(int vk, bool extended = false);
// The virtual key a keysym names (0 for none). `leftRight`: the modifiers
// answer their left/right keys (0xA0..0xA5) instead of 0x10..0x12.
int VkOfKeysym(uint32_t sym, bool leftRight);

// The set-1 scan code (without the E0 prefix) of a keycode; 0 for none.
unsigned ScanOfKeycode(int keycode);
// The keycode of a scan code; 0 for none. `extended`: the key of the E0
// prefix (the arrows and the block above them, the right Control and Alt,
// the keypad's Enter and /, Print, Pause) where it differs.
int KeycodeOfScan(unsigned scan, bool extended = false);

// The Japanese 106/109 layout: VkKeyScanA and MapVirtualKeyA answers
// (docs/simulated-keyboard.md). Map types: 0 virtual key -> scan code, 1
// scan code -> virtual key, 2 virtual key -> unshifted character, 3 scan
// code -> virtual key with left/right modifiers.
int16_t Jp106VkKeyScan(unsigned char ch);
unsigned Jp106MapVirtualKey(unsigned code, unsigned mapType);

}  // namespace kx::platform
