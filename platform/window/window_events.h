#pragma once

// The turning of SDL events into the window layer's messages.

#include "platform/window/window.h"

#include <functional>
#include <vector>

union SDL_Event;

// The window that carries the SDL window id; null for none of ours.
window_t FindWindowOfSdlId(uint32 _id);
// The window over the system's window of that id (an X window's); null
// for none of ours and for 0.
window_t FindWindowOfSystemId(unsigned long _id);
// Where the ids of the windows' system windows come from: null (the
// default) for SDL's X11 windows; tests give headless windows ids so.
void SetSystemIdReader(std::function<unsigned long(SDL_Window*)> _reader);
// Runs the action on each window existing now.
void ForEachWindow(const std::function<void(window_t)>& _action);

// The display mode the loop saw last; zeros before the first look.
struct display_mode_seen_t {
  int width = 0;
  int height = 0;
  int bits = 0;
};

// When the display's mode differs from the one seen last (not at the first
// look), appends a wm_displaychange for every window; the mode becomes the
// one seen.
void TranslateDisplayMode(int _width, int _height, int _bits, display_mode_seen_t& _seen,
                          std::vector<window_message_t>& _messages);

// A window that gains focus under a pointer that does not move hears of
// no move from SDL, while the program reads the pointer only from moves:
// with the pointer at (_pointer_x, _pointer_y) on the desktop and the
// window's client area at (_window_x, _window_y), appends a wm_mousemove at
// the pointer's place when it lies inside the client area, nothing else.
void TranslatePointerOnFocus(window_t _window, int _pointer_x, int _pointer_y, int _window_x, int _window_y,
                             std::vector<window_message_t>& _messages);

// Appends the messages that the event means (none for events of no
// interest or of windows that are not ours).
void TranslateSdlEvent(const SDL_Event& _event, std::vector<window_message_t>& _messages);
