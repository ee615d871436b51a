#pragma once

// The keys of the system keyboard: each physical key (as SDL numbers it)
// with its PC scan code (the key's identity as a keyboard object, which
// stored bindings name), the virtual-key code the window messages deliver
// for it, and its name.

#include "foundation/types.h"

#include <span>

// Virtual-key codes as key messages carry them.
enum : uint {
  vk_lbutton = 0x01, vk_rbutton = 0x02, vk_mbutton = 0x04,
  vk_back = 0x08, vk_tab = 0x09, vk_return = 0x0D,
  vk_shift = 0x10, vk_control = 0x11, vk_menu = 0x12, vk_pause = 0x13, vk_capital = 0x14,
  vk_escape = 0x1B, vk_space = 0x20,
  vk_prior = 0x21, vk_next = 0x22, vk_end = 0x23, vk_home = 0x24,
  vk_left = 0x25, vk_up = 0x26, vk_right = 0x27, vk_down = 0x28,
  vk_snapshot = 0x2C, vk_insert = 0x2D, vk_delete = 0x2E,
  vk_0 = 0x30,  // to vk_0 + 9
  vk_a = 0x41,  // to vk_a + 25
  vk_lwin = 0x5B, vk_rwin = 0x5C, vk_apps = 0x5D,
  vk_numpad0 = 0x60,  // to vk_numpad0 + 9
  vk_multiply = 0x6A, vk_add = 0x6B, vk_subtract = 0x6D, vk_decimal = 0x6E, vk_divide = 0x6F,
  vk_f1 = 0x70,  // to vk_f1 + 11
  vk_numlock = 0x90, vk_scroll = 0x91,
  vk_oem_1 = 0xBA,       // ;
  vk_oem_plus = 0xBB,    // =
  vk_oem_comma = 0xBC,
  vk_oem_minus = 0xBD,
  vk_oem_period = 0xBE,
  vk_oem_2 = 0xBF,       // /
  vk_oem_3 = 0xC0,       // `
  vk_oem_4 = 0xDB,       // [
  vk_oem_5 = 0xDC,       // backslash
  vk_oem_6 = 0xDD,       // ]
  vk_oem_7 = 0xDE,       // '
  vk_oem_102 = 0xE2,     // the extra key beside the left shift
};

struct keyboard_key_t {
  int scancode;       // SDL's number of the physical key
  uint8 scan_code;    // PC scan code, 0x80 added for extended keys
  uint8 virtual_key;  // as key messages deliver it (both shifts are vk_shift)
  const char* name;
};

// Every key, in ascending scan-code order.
std::span<const keyboard_key_t> GetKeyboardKeys();

// 0 for a key the table does not hold.
uint GetVirtualKeyOfScancode(int _scancode);
// Shift, Ctrl, Alt and the Windows keys, left and right: the keys held for
// a chord with another.
bool IsModifierKey(const keyboard_key_t& _key);
const keyboard_key_t* FindKeyboardKeyByScanCode(uint _scan_code);
