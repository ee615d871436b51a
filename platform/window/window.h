#pragma once

// The window layer: top-level windows, each with a window procedure that
// receives the program's messages, and one message queue per program fed by
// SDL's events. Keys arrive as virtual-key codes with their repeat flags,
// the mouse in client pixels, the wheel in units of 120 per notch, focus as
// activation and the window manager's close request as a close message.
// Messages between 0 and wm_user are the layer's own; from wm_user on they
// belong to the program.
//
// Main thread only, except PostMessage, which any thread may call.

#include "foundation/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

struct window_record_t;
using window_t = window_record_t*;
struct window_cursor_t;
using cursor_t = window_cursor_t*;
using window_result_t = intptr_t;
using window_procedure_t = window_result_t (*)(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam);

enum window_message_e : uint {
  wm_null = 0,
  wm_create,       // lparam: the creation parameter; a result of -1 refuses the window
  wm_destroy,      // the window is going; it still exists while this runs
  wm_close,        // the user or the session asks the window to close
  wm_quit,         // only ever seen by the loop: wparam is the exit code
  wm_paint,        // the window's painter has something to show
  wm_activateapp,  // wparam 1 when the program became active, 0 when not
  wm_keydown,      // wparam virtual key; lparam repeat count (bits 0-15), bit 29 Alt, bit 30 was down
  wm_keyup,
  wm_syskeydown,   // the same while Alt is held, or for F10
  wm_syskeyup,
  wm_mousemove,    // lparam x (bits 0-15) and y (bits 16-31) in client pixels, inside the client area
  wm_lbuttondown,
  wm_lbuttonup,
  wm_rbuttondown,
  wm_rbuttonup,
  wm_mbuttondown,
  wm_mbuttonup,
  wm_mousewheel,   // wparam bits 16-31: signed wheel units, 120 per notch, positive away from the user
  wm_displaychange,  // the display took another mode: wparam bits per pixel; lparam width (bits 0-15), height (bits 16-31)
  wm_user = 0x400,
};

// Bit 30 of a key message's lparam: the key was already down.
inline constexpr intptr_t key_was_down_bit = intptr_t(1) << 30;
inline constexpr intptr_t key_alt_bit = intptr_t(1) << 29;

struct window_message_t {
  window_t window = nullptr;
  uint message = wm_null;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

struct window_class_t {
  const char* name = nullptr;
  window_procedure_t procedure = nullptr;
};

struct window_create_t {
  const char* class_name = nullptr;
  const char* title = nullptr;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool topmost = false;
  // The window can carry an OpenGL device.
  bool opengl = false;
  intptr_t create_parameter = 0;
};

// Starts SDL's video system and loads its OpenGL library for the rest of
// the program: the system quits when the program exits, the library stays
// until the process is gone. SDL unloads the library with the last window
// that used it and quits the system with its last user: without this each
// window (the intro movie's, then the game's) would load the driver anew,
// and what the driver keeps for the process would lose its library's name
// to the leak check. The window classes and the graphics adapter start the
// system so. True while it runs.
bool HoldVideoSystem();

// Starts the video system for the program's windows. False when it cannot
// start, when the class has no name or procedure, or when a class of that
// name (letter case ignored) exists. A headless driver is only taken when
// SDL_VIDEODRIVER names it: when no display answers, this fails (with the
// reason kept) rather than make windows nobody sees.
bool RegisterWindowClass(const window_class_t& _class);
// False for an unknown class or one that still has windows.
bool UnregisterWindowClass(const char* _name);

// Makes a hidden, borderless window and sends it wm_create. Null when the
// class is unknown, the system makes no window or wm_create answers -1.
window_t CreateWindow(const window_create_t& _create);
// A topmost window at (0, 0) as large as the screen, made as above.
window_t CreateScreenWindow(const char* _class_name, const char* _title, bool _opengl);
// Sends wm_destroy, then removes the window; messages still queued for it
// are dropped. False for a window that does not exist.
bool DestroyWindow(window_t _window);
bool IsWindow(window_t _window);

// Calls the window's procedure at once; 0 for a window that does not exist.
window_result_t SendMessage(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam);
// Queues the message; any thread. False for a null window.
bool PostMessage(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam);
// Queues the messages ahead of every message queued now, in their order: a
// loop that took other windows' messages out and set them aside gives them
// back before what came after them.
void PutBackMessages(const std::vector<window_message_t>& _messages);
// Queues wm_quit with the exit code.
void PostQuitMessage(int _exit_code);
// From now on SIGTERM, SIGINT and SIGHUP ask the program to stop: the next look at
// the system's events asks every window to close, as the user would, and
// so does every later look for a window made after the signal. SDL turns
// the signals into one quit event, which reaches only the windows of that
// moment and is lost between two of them (from one movie to the next, or
// to the main window), so the program keeps the request itself.
void CatchStopSignals();
// Whether a stop signal arrived.
bool IsStopRequested();
// What the program does when its connection to the display is lost (the
// display server went, or closed the program's connection): no window can
// be used or closed any more. The action runs once, on the thread that
// found the loss, with a sentence that tells it; then the program ends at
// once with exit status 1, without the exit handlers, which would tear
// down libraries that the program's threads still use. Null: only the end.
// A window that another program destroyed is no such loss: it is asked to
// close, as when the user closes it.
void SetDisplayLostAction(std::function<void(const std::string& _what)> _action);
// Takes the next message, reading the system's events first; false when
// the queue is empty. The loop runs a frame whenever it answers false: a
// button or key released after its press was taken, with no such answer
// in between, stays queued and this answers false once, so that every
// press is seen by a frame before its release.
bool PeekMessage(window_message_t& _message);
// Waits for the next message; 0 when it is wm_quit, else 1.
int GetMessage(window_message_t& _message);
// Waits until a message is queued or _milliseconds have passed; true when
// one is queued. The message stays queued for PeekMessage.
bool WaitMessage(int _milliseconds);
// Hands the message to its window's procedure (nothing for wm_quit or a
// window that no longer exists).
window_result_t DispatchMessage(const window_message_t& _message);
// What a window does with messages it leaves alone: wm_close destroys it,
// wm_paint runs its painter; everything else answers 0.
window_result_t DefWindowProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam);

// Where the video system has no focus of its own (headless), the layer
// keeps it as a display without a window manager does: a window takes the
// focus when it is shown or made the foreground window, and gives it up
// when it is hidden or destroyed; each change reaches the windows as
// wm_activateapp, as the system's focus does.
void ShowWindow(window_t _window, bool _show);
// Restores the window when it is minimised, raises it and gives it the
// input focus, so that it is the active window again without a window
// manager too (one that hands the focus back is not always there).
void SetForegroundWindow(window_t _window);
void SetWindowTopmost(window_t _window, bool _topmost);
void MoveWindow(window_t _window, int _x, int _y, int _width, int _height);
// Covers the whole display (desktop mode) or not. A full-screen window that
// loses the focus to another window is minimised, whatever its mode, and
// comes back full screen at its size.
void SetWindowFullScreen(window_t _window, bool _full_screen);
bool GetClientSize(window_t _window, int& _width, int& _height);
SDL_Window* GetSdlWindow(window_t _window);
// Puts an SDL window at (0, 0) with the size of a display of _width x
// _height (nothing for a null window); the window layer's GetClientSize
// reads the size it then has. SDL's switch to a full-screen mode leaves the sizing to the window
// manager: without one the window keeps its old size while SDL takes it for
// the mode's, so the picture lands partly off the screen and the pointer
// misses what it points at. A window in a full-screen mode keeps its size.
void FitWindowToDisplay(SDL_Window* _window, int _width, int _height);
// Run by DefWindowProc on wm_paint (the movie layer draws its frames so).
void SetWindowPainter(window_t _window, std::function<void()> _painter);

// True when the video system shows nothing (the "offscreen" or "dummy"
// driver, or none started).
bool IsHeadlessVideo();

// The system's arrow cursor; null when the video system is not started.
// Headless drivers draw no pointer, yet still give a cursor to set.
cursor_t LoadArrowCursor();
// Shows the cursor; null hides it.
void SetCursor(cursor_t _cursor);
void FreeCursor(cursor_t _cursor);

// Turns an SDL event into the layer's messages on the queue (the loop does
// this itself; tests push synthetic events through SDL and pump).
void PumpWindowEvents();
// Whether a wm_close waits on the queue: the user, the session or a stop
// signal asked a window to close. Work that keeps the loop from its next
// look for long pumps the events and asks this now and then.
bool IsCloseQueued();
// Whether a message of that kind waits on the queue for the window.
bool IsMessageQueued(window_t _window, uint _message);
