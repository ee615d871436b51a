/*
 * Turns SDL events into messages appended to a vector that the caller owns. TranslateSdlEvent
 * picks a helper by event type; the helper looks up the window from the SDL id, drops the event if
 * there is none, and packs the rest into the two message parameters. Pointer positions go through
 * MakePointParameter, so moves and buttons share one layout. TranslateDisplayMode stands apart
 * from the events: it compares the mode it is given with the record its caller keeps between
 * calls.
 */
#include "platform/window/window_events.h"

#include "platform/input/keyboard_keys.h"
#include "platform/window/x11_display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace {

// Packs x into the low 16 bits and y into the high 16. In a 640 by 480 client area, (-5, 500)
// becomes (0, 479), which gives 0x01DF0000.
intptr_t MakePointParameter(window_t _window, int _x, int _y)
{
  // SDL keeps reporting the pointer outside the window while a button is
  // held; the program reads positions as unsigned client coordinates, so
  // they are kept inside the client area.
  int width = 0, height = 0;
  GetClientSize(_window, width, height);
  // The inner clamp keeps the upper bound from falling below 0, which std::clamp does not allow:
  // with a width of 0 the bound is 0, not -1, and x becomes 0.
  const int x = std::clamp(_x, 0, std::clamp(width - 1, 0, 0xFFFF));
  const int y = std::clamp(_y, 0, std::clamp(height - 1, 0, 0xFFFF));
  return intptr_t(uint32(x) | uint32(y) << 16);
}

void TranslateKey(const SDL_KeyboardEvent& _key, std::vector<window_message_t>& _messages)
{
  window_t window = FindWindowOfSdlId(_key.windowID);
  if (!window)
    return;
  const uint virtual_key = GetVirtualKeyOfScancode(int(_key.keysym.scancode));
  if (virtual_key == 0)
    return;
  const bool down = _key.type == SDL_KEYDOWN;
  const bool alt = (_key.keysym.mod & KMOD_ALT) != 0;
  // F10 counts as a system key even without Alt, but the Alt bit below is set only when Alt is
  // held.
  const bool system_key = alt || virtual_key == vk_f1 + 9;
  intptr_t lparam = 1;
  if (alt)
    lparam |= key_alt_bit;
  // A first press leaves this bit clear; a repeat sets it, and a release sets it together with bit
  // 31.
  if (!down || _key.repeat)
    lparam |= key_was_down_bit;
  // Widened before the shift: as a plain int, bit 31 would be the sign and would spread through
  // the upper half of a 64-bit parameter.
  if (!down)
    lparam |= intptr_t(1) << 31;
  uint message = down ? (system_key ? wm_syskeydown : wm_keydown) : (system_key ? wm_syskeyup : wm_keyup);
  _messages.push_back({window, message, uintptr_t(virtual_key), lparam});
}

void TranslateButton(const SDL_MouseButtonEvent& _button, std::vector<window_message_t>& _messages)
{
  window_t window = FindWindowOfSdlId(_button.windowID);
  if (!window)
    return;
  const bool down = _button.type == SDL_MOUSEBUTTONDOWN;
  uint message;
  switch (_button.button) {
  case SDL_BUTTON_LEFT: message = down ? wm_lbuttondown : wm_lbuttonup; break;
  case SDL_BUTTON_RIGHT: message = down ? wm_rbuttondown : wm_rbuttonup; break;
  case SDL_BUTTON_MIDDLE: message = down ? wm_mbuttondown : wm_mbuttonup; break;
  default: return;
  }
  _messages.push_back({window, message, 0, MakePointParameter(window, _button.x, _button.y)});
}

void TranslateWheel(const SDL_MouseWheelEvent& _wheel, std::vector<window_message_t>& _messages)
{
  window_t window = FindWindowOfSdlId(_wheel.windowID);
  if (!window)
    return;
  float notches = _wheel.preciseY;
  if (_wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
    notches = -notches;
  // One notch is 120 units, so half a notch gives 60. The clamp keeps the value within the signed
  // 16 bits it is packed into, and a turn that rounds to 0 sends nothing.
  const long units = std::clamp(std::lround(double(notches) * 120.0), -32768L, 32767L);
  if (units == 0)
    return;
  // Going through uint16 stops a negative turn from filling the higher bits: -1 notch is -120,
  // packed as 0xFF880000.
  const uintptr_t wparam = uintptr_t(uint16(int16(units))) << 16;
  _messages.push_back({window, wm_mousewheel, wparam, 0});
}

void TranslateWindowEvent(const SDL_WindowEvent& _event, std::vector<window_message_t>& _messages)
{
  window_t window = FindWindowOfSdlId(_event.windowID);
  if (!window)
    return;
  switch (_event.event) {
  case SDL_WINDOWEVENT_FOCUS_GAINED: {
    // Queued ahead of the pointer's move, so the program hears that it is active first.
    _messages.push_back({window, wm_activateapp, 1, 0});
    // A headless driver tracks no pointer: the place it would report is
    // made up.
    if (IsHeadlessVideo())
      break;
    int pointer_x = 0, pointer_y = 0, window_x = 0, window_y = 0;
    SDL_GetGlobalMouseState(&pointer_x, &pointer_y);
    SDL_GetWindowPosition(GetSdlWindow(window), &window_x, &window_y);
    TranslatePointerOnFocus(window, pointer_x, pointer_y, window_x, window_y, _messages);
    break;
  }
  case SDL_WINDOWEVENT_FOCUS_LOST: _messages.push_back({window, wm_activateapp, 0, 0}); break;
  case SDL_WINDOWEVENT_CLOSE: _messages.push_back({window, wm_close, 0, 0}); break;
  default: break;
  }
}

} // namespace

void TranslatePointerOnFocus(window_t _window, int _pointer_x, int _pointer_y, int _window_x, int _window_y,
                             std::vector<window_message_t>& _messages)
{
  int width = 0, height = 0;
  if (!GetClientSize(_window, width, height))
    return;
  const int x = _pointer_x - _window_x;
  const int y = _pointer_y - _window_y;
  // Tested before packing, because MakePointParameter would pull an outside pointer to the nearest
  // edge and report a move there. The far edges are exclusive: at width 640, x = 640 is outside.
  if (x < 0 || y < 0 || x >= width || y >= height)
    return;
  _messages.push_back({_window, wm_mousemove, 0, MakePointParameter(_window, x, y)});
}

void TranslateSdlEvent(const SDL_Event& _event, std::vector<window_message_t>& _messages)
{
  switch (_event.type) {
  case SDL_KEYDOWN:
  case SDL_KEYUP:
    TranslateKey(_event.key, _messages);
    break;
  case SDL_MOUSEMOTION: {
    if (window_t window = FindWindowOfSdlId(_event.motion.windowID))
      _messages.push_back({window, wm_mousemove, 0, MakePointParameter(window, _event.motion.x, _event.motion.y)});
    break;
  }
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
    TranslateButton(_event.button, _messages);
    break;
  case SDL_MOUSEWHEEL:
    TranslateWheel(_event.wheel, _messages);
    break;
  case SDL_WINDOWEVENT:
    TranslateWindowEvent(_event.window, _messages);
    break;
  case SDL_SYSWMEVENT:
    if (_event.syswm.msg)
      TranslateSystemEvent(*_event.syswm.msg, _messages);
    break;
  case SDL_QUIT:
    // The session ends (or the process was asked to stop): every window is
    // asked to close, as when the user closes it.
    ForEachWindow([&](window_t _window) { _messages.push_back({_window, wm_close, 0, 0}); });
    break;
  default:
    break;
  }
}

void TranslateDisplayMode(int _width, int _height, int _bits, display_mode_seen_t& _seen,
                          std::vector<window_message_t>& _messages)
{
  const bool first_look = _seen.width == 0 && _seen.height == 0 && _seen.bits == 0;
  const bool changed = _width != _seen.width || _height != _seen.height || _bits != _seen.bits;
  // Stored before the early return, so the first look sets the baseline and each change is
  // reported once.
  _seen = {_width, _height, _bits};
  if (first_look || !changed)
    return;
  // Width is in the low half and height in the high: 800 by 600 gives 0x02580320.
  const intptr_t size = intptr_t(uint32(std::clamp(_width, 0, 0xFFFF)) | uint32(std::clamp(_height, 0, 0xFFFF)) << 16);
  ForEachWindow([&](window_t _window) { _messages.push_back({_window, wm_displaychange, uintptr_t(_bits), size}); });
}
