/*
 * Ties together the ways a key is named: SDL's scancode, the PC scan code, the virtual key and a
 * display name. One constant table holds a row for each key, and the lookups walk it from the top,
 * so a new key needs only a new row. Scancodes and scan codes are unique in the table, but virtual
 * keys are not: Enter and Num Enter share vk_return, and both Shift keys share vk_shift. A virtual
 * key alone therefore cannot tell which key was meant.
 */
#include "platform/input/keyboard_keys.h"

#include <SDL2/SDL_scancode.h>

namespace {

// Scan codes of the PC keyboard (set 1; extended keys have 0x80 added).
const keyboard_key_t keys[] = {
  {SDL_SCANCODE_ESCAPE, 0x01, vk_escape, "Esc"},
  {SDL_SCANCODE_1, 0x02, vk_0 + 1, "1"},
  {SDL_SCANCODE_2, 0x03, vk_0 + 2, "2"},
  {SDL_SCANCODE_3, 0x04, vk_0 + 3, "3"},
  {SDL_SCANCODE_4, 0x05, vk_0 + 4, "4"},
  {SDL_SCANCODE_5, 0x06, vk_0 + 5, "5"},
  {SDL_SCANCODE_6, 0x07, vk_0 + 6, "6"},
  {SDL_SCANCODE_7, 0x08, vk_0 + 7, "7"},
  {SDL_SCANCODE_8, 0x09, vk_0 + 8, "8"},
  {SDL_SCANCODE_9, 0x0A, vk_0 + 9, "9"},
  {SDL_SCANCODE_0, 0x0B, vk_0, "0"},
  {SDL_SCANCODE_MINUS, 0x0C, vk_oem_minus, "-"},
  {SDL_SCANCODE_EQUALS, 0x0D, vk_oem_plus, "="},
  {SDL_SCANCODE_BACKSPACE, 0x0E, vk_back, "Backspace"},
  {SDL_SCANCODE_TAB, 0x0F, vk_tab, "Tab"},
  {SDL_SCANCODE_Q, 0x10, vk_a + 16, "Q"},
  {SDL_SCANCODE_W, 0x11, vk_a + 22, "W"},
  {SDL_SCANCODE_E, 0x12, vk_a + 4, "E"},
  {SDL_SCANCODE_R, 0x13, vk_a + 17, "R"},
  {SDL_SCANCODE_T, 0x14, vk_a + 19, "T"},
  {SDL_SCANCODE_Y, 0x15, vk_a + 24, "Y"},
  {SDL_SCANCODE_U, 0x16, vk_a + 20, "U"},
  {SDL_SCANCODE_I, 0x17, vk_a + 8, "I"},
  {SDL_SCANCODE_O, 0x18, vk_a + 14, "O"},
  {SDL_SCANCODE_P, 0x19, vk_a + 15, "P"},
  {SDL_SCANCODE_LEFTBRACKET, 0x1A, vk_oem_4, "["},
  {SDL_SCANCODE_RIGHTBRACKET, 0x1B, vk_oem_6, "]"},
  {SDL_SCANCODE_RETURN, 0x1C, vk_return, "Enter"},
  {SDL_SCANCODE_LCTRL, 0x1D, vk_control, "Ctrl"},
  {SDL_SCANCODE_A, 0x1E, vk_a + 0, "A"},
  {SDL_SCANCODE_S, 0x1F, vk_a + 18, "S"},
  {SDL_SCANCODE_D, 0x20, vk_a + 3, "D"},
  {SDL_SCANCODE_F, 0x21, vk_a + 5, "F"},
  {SDL_SCANCODE_G, 0x22, vk_a + 6, "G"},
  {SDL_SCANCODE_H, 0x23, vk_a + 7, "H"},
  {SDL_SCANCODE_J, 0x24, vk_a + 9, "J"},
  {SDL_SCANCODE_K, 0x25, vk_a + 10, "K"},
  {SDL_SCANCODE_L, 0x26, vk_a + 11, "L"},
  {SDL_SCANCODE_SEMICOLON, 0x27, vk_oem_1, ";"},
  {SDL_SCANCODE_APOSTROPHE, 0x28, vk_oem_7, "'"},
  {SDL_SCANCODE_GRAVE, 0x29, vk_oem_3, "`"},
  {SDL_SCANCODE_LSHIFT, 0x2A, vk_shift, "Shift"},
  {SDL_SCANCODE_BACKSLASH, 0x2B, vk_oem_5, "\\"},
  {SDL_SCANCODE_Z, 0x2C, vk_a + 25, "Z"},
  {SDL_SCANCODE_X, 0x2D, vk_a + 23, "X"},
  {SDL_SCANCODE_C, 0x2E, vk_a + 2, "C"},
  {SDL_SCANCODE_V, 0x2F, vk_a + 21, "V"},
  {SDL_SCANCODE_B, 0x30, vk_a + 1, "B"},
  {SDL_SCANCODE_N, 0x31, vk_a + 13, "N"},
  {SDL_SCANCODE_M, 0x32, vk_a + 12, "M"},
  {SDL_SCANCODE_COMMA, 0x33, vk_oem_comma, ","},
  {SDL_SCANCODE_PERIOD, 0x34, vk_oem_period, "."},
  {SDL_SCANCODE_SLASH, 0x35, vk_oem_2, "/"},
  {SDL_SCANCODE_RSHIFT, 0x36, vk_shift, "Right Shift"},
  {SDL_SCANCODE_KP_MULTIPLY, 0x37, vk_multiply, "Num *"},
  {SDL_SCANCODE_LALT, 0x38, vk_menu, "Alt"},
  {SDL_SCANCODE_SPACE, 0x39, vk_space, "Space"},
  {SDL_SCANCODE_CAPSLOCK, 0x3A, vk_capital, "Caps Lock"},
  {SDL_SCANCODE_F1, 0x3B, vk_f1 + 0, "F1"},
  {SDL_SCANCODE_F2, 0x3C, vk_f1 + 1, "F2"},
  {SDL_SCANCODE_F3, 0x3D, vk_f1 + 2, "F3"},
  {SDL_SCANCODE_F4, 0x3E, vk_f1 + 3, "F4"},
  {SDL_SCANCODE_F5, 0x3F, vk_f1 + 4, "F5"},
  {SDL_SCANCODE_F6, 0x40, vk_f1 + 5, "F6"},
  {SDL_SCANCODE_F7, 0x41, vk_f1 + 6, "F7"},
  {SDL_SCANCODE_F8, 0x42, vk_f1 + 7, "F8"},
  {SDL_SCANCODE_F9, 0x43, vk_f1 + 8, "F9"},
  {SDL_SCANCODE_F10, 0x44, vk_f1 + 9, "F10"},
  {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, vk_numlock, "Num Lock"},
  {SDL_SCANCODE_SCROLLLOCK, 0x46, vk_scroll, "Scroll Lock"},
  {SDL_SCANCODE_KP_7, 0x47, vk_numpad0 + 7, "Num 7"},
  {SDL_SCANCODE_KP_8, 0x48, vk_numpad0 + 8, "Num 8"},
  {SDL_SCANCODE_KP_9, 0x49, vk_numpad0 + 9, "Num 9"},
  {SDL_SCANCODE_KP_MINUS, 0x4A, vk_subtract, "Num -"},
  {SDL_SCANCODE_KP_4, 0x4B, vk_numpad0 + 4, "Num 4"},
  {SDL_SCANCODE_KP_5, 0x4C, vk_numpad0 + 5, "Num 5"},
  {SDL_SCANCODE_KP_6, 0x4D, vk_numpad0 + 6, "Num 6"},
  {SDL_SCANCODE_KP_PLUS, 0x4E, vk_add, "Num +"},
  {SDL_SCANCODE_KP_1, 0x4F, vk_numpad0 + 1, "Num 1"},
  {SDL_SCANCODE_KP_2, 0x50, vk_numpad0 + 2, "Num 2"},
  {SDL_SCANCODE_KP_3, 0x51, vk_numpad0 + 3, "Num 3"},
  {SDL_SCANCODE_KP_0, 0x52, vk_numpad0 + 0, "Num 0"},
  {SDL_SCANCODE_KP_PERIOD, 0x53, vk_decimal, "Num Del"},
  {SDL_SCANCODE_NONUSBACKSLASH, 0x56, vk_oem_102, "<"},
  {SDL_SCANCODE_F11, 0x57, vk_f1 + 10, "F11"},
  {SDL_SCANCODE_F12, 0x58, vk_f1 + 11, "F12"},
  {SDL_SCANCODE_KP_ENTER, 0x9C, vk_return, "Num Enter"},
  {SDL_SCANCODE_RCTRL, 0x9D, vk_control, "Right Ctrl"},
  {SDL_SCANCODE_KP_DIVIDE, 0xB5, vk_divide, "Num /"},
  {SDL_SCANCODE_PRINTSCREEN, 0xB7, vk_snapshot, "Prnt Scrn"},
  {SDL_SCANCODE_RALT, 0xB8, vk_menu, "Right Alt"},
  {SDL_SCANCODE_PAUSE, 0xC5, vk_pause, "Pause"},
  {SDL_SCANCODE_HOME, 0xC7, vk_home, "Home"},
  {SDL_SCANCODE_UP, 0xC8, vk_up, "Up"},
  {SDL_SCANCODE_PAGEUP, 0xC9, vk_prior, "Page Up"},
  {SDL_SCANCODE_LEFT, 0xCB, vk_left, "Left"},
  {SDL_SCANCODE_RIGHT, 0xCD, vk_right, "Right"},
  {SDL_SCANCODE_END, 0xCF, vk_end, "End"},
  {SDL_SCANCODE_DOWN, 0xD0, vk_down, "Down"},
  {SDL_SCANCODE_PAGEDOWN, 0xD1, vk_next, "Page Down"},
  {SDL_SCANCODE_INSERT, 0xD2, vk_insert, "Insert"},
  {SDL_SCANCODE_DELETE, 0xD3, vk_delete, "Delete"},
  {SDL_SCANCODE_LGUI, 0xDB, vk_lwin, "Left Windows"},
  {SDL_SCANCODE_RGUI, 0xDC, vk_rwin, "Right Windows"},
  {SDL_SCANCODE_APPLICATION, 0xDD, vk_apps, "Application"},
};

} // namespace

// The span views the static table itself, so it stays valid for the whole run and copies nothing.
// Rows come in ascending order of PC scan code, not of SDL scancode or name.
std::span<const keyboard_key_t> GetKeyboardKeys() { return keys; }

// Takes SDL's scancode, not the PC scan code; both are plain integers, so the compiler does not
// catch a mix-up. SDL's number for A is 4, while scan code 0x04 in the table is the key "3".
uint GetVirtualKeyOfScancode(int _scancode)
{
  for (const keyboard_key_t& key : keys)
    if (key.scancode == _scancode)
      return key.virtual_key;
  // Keys without a row, such as F13, end here, so callers must take 0 as no virtual key.
  return 0;
}

// Decides by the virtual key, so the left and right keys of a pair get the same answer without
// being listed twice: Ctrl and Right Ctrl both carry vk_control. The Windows keys have a code for
// each side and need two cases.
bool IsModifierKey(const keyboard_key_t& _key)
{
  switch (_key.virtual_key) {
  case vk_shift:
  case vk_control:
  case vk_menu:
  case vk_lwin:
  case vk_rwin: return true;
  // Caps Lock, Num Lock and Scroll Lock count as ordinary keys.
  default: return false;
  }
}

// Looks a key up by its PC scan code with the 0x80 of extended keys included. The bit matters:
// 0x48 finds "Num 8", while 0xC8 (0x48 + 0x80) finds "Up".
const keyboard_key_t* FindKeyboardKeyByScanCode(uint _scan_code)
{
  // The loop variable has to stay a reference, because its address is returned; the address of a
  // copy would dangle once the loop ends.
  for (const keyboard_key_t& key : keys)
    if (key.scan_code == _scan_code)
      return &key;
  // Codes in the gaps of the table, such as 0x54, give null, so callers must check before they
  // read the row.
  return nullptr;
}
