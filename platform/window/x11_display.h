#pragma once

// The window layer under SDL's X11 driver. Xlib answers an error that no
// handler takes, and a lost connection, by ending the program with exit(1),
// which runs the exit handlers while the program's threads still play sound
// through libraries those handlers tear down. Here a window of the program
// that another program destroyed is asked to close, as when the user closes
// it, and a lost connection ends the program through the display-lost action
// (window.h).
//
// Main thread only, as every use of the windows' display connection is.
// SDL's second connection, which wakes a waiting loop from any thread, has
// its errors judged on its own.

#include "platform/window/window.h"

#include <vector>

struct SDL_SysWMmsg;

// Puts the layer's handlers in place, once, before SDL's video system first
// starts: SDL keeps the handler it finds as the one its own passes errors
// on to and puts back when it closes its connections at the program's end,
// which is when the last errors about a window gone may come. The errors
// that are not about the program's windows go on to Xlib's own handler.
// Xlib is used only by SDL's x11 driver, which other drivers leave alone.
void InstallX11Handlers();
// When SDL's driver is x11 (nothing for other drivers): puts a handler of
// the layer's in front of SDL's, has the server tell of the windows it
// destroys, and, with a window, notes its display (the one synced) and its
// GLX error codes. SDL switches the displays back to their desktop modes on
// the first error its handler gets: the errors the layer takes never reach
// it, so that a window found gone leaves the game's display mode alone; the
// others go on through it as before.
void WatchX11Display(SDL_Window* _window = nullptr);
// The id of the SDL window's X window; 0 when it has none (another driver).
unsigned long GetX11WindowId(SDL_Window* _window);
// Whether the SDL window's X window is gone: known so, or found so now by
// asking the server (false for other drivers).
bool IsX11WindowGone(SDL_Window* _window);
// Before SDL hides or destroys the window: SDL hides a window it takes for
// shown, and waits for the server's news that it is unmapped, which a
// window that another program destroyed never gets: the program would hang
// in its close. A window gone gets that news from here.
void PrepareX11WindowEnd(SDL_Window* _window);
// Asks the window manager to minimise the SDL window, as its own button
// does; false for other drivers.
bool MinimiseX11Window(SDL_Window* _window);
// After SDL has minimised a full-screen window (a window manager took it
// off the screen): asks the window manager to take the window out of its
// full-screen state too, while it is minimised (nothing for other drivers).
// SDL gives the desktop its mode back then and leaves the state by writing
// the window's state list itself, which a window manager reads only from a
// window it has not taken yet: it keeps the window full screen, maps it
// full screen at the desktop's size when it is brought back, before SDL
// switches the mode again, and SDL's own request for the state then
// changes nothing. Out of the state, the window comes back at the size it
// had, and SDL's request lays it over the screen in the mode.
void LeaveX11FullScreenWhileMinimised(SDL_Window* _window);
// Has the server's answers read now, so that the errors it reported are
// judged while the layer knows the windows they name: a window destroyed
// after another program destroyed it is reported so, and SDL gives Xlib its
// own handler back before it closes the display at the program's end.
void SyncX11Display();

// Whether an X error is about a window of the program that is gone: an error
// of any kind that names a window found gone before, a window error
// (BadWindow, BadDrawable, BadGC, GLX's about drawables) naming a window of
// the program, which is then found gone, or a system window that one had
// before (SDL replaced it, or the program destroyed it). An error about
// anything else is not, whether or not a window is found gone meanwhile.
// The first time a window is found gone, a wm_close for it is queued. The
// layer's error handlers ask this; a window error they do not take is taken
// all the same while a window found gone is still open (SDL's questions
// about it name windows that never were), and waits for ReviewX11Errors
// otherwise; the others go on to the handler before them.
bool TakeX11Error(int _error_code, unsigned long _resource);
// At each look at the system's events: notes the ids of the windows' system
// windows, and when window errors wait, asks the server about each window
// of the program, so that one that is gone is found so and the errors are
// taken; those that name no system window the program ever had go on to
// the handler before the layer's otherwise, as Xlib would have had them.
void ReviewX11Errors();
// A window of the program that another program destroyed (an X
// DestroyNotify) is found gone, as above, its close appended. Nothing for
// other events.
void TranslateSystemEvent(const SDL_SysWMmsg& _message, std::vector<window_message_t>& _messages);

// The connection to the display _name is lost: runs the display-lost action
// with a sentence that tells it, then ends the program with status 1 without
// the exit handlers. A second loss found meanwhile ends at once.
[[noreturn]] void EndForLostDisplay(const char* _name);
