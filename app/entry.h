#pragma once

// The program's entry: command line, intro movies, main window, pack
// archives and the message loop that turns every empty queue into a frame.
// An error that escapes everything else ends the program with one line in
// the debug file.

#include "app/engine_backends.h"

#include <exception>
#include <functional>
#include <string>

class clock_c;

// The debug file in the working directory; deleted at every start.
inline constexpr const char* debug_file_name = "quorvin.dbg";

struct program_hooks_t {
  // Null: the program's own renderer, sound and input.
  const engine_backends_t* backends = nullptr;
  // Null: the application clock reads the system's clock.
  clock_c* clock = nullptr;
  // Runs after every frame with the main window and the frame's number
  // from 1 (tests end the run or inject events through it).
  std::function<void(window_t, int)> after_frame;
  // Runs after every frame an intro movie shows, with the movie's window
  // and path, and whether it is the movie's first.
  std::function<void(window_t, const char*, bool)> movie_frame;
};

// Thrown out of work that kept the loop from the system's events for long
// (the level's start) and found the program asked to stop meanwhile (a
// stop signal, the window closed): the program ends as at a close, with
// no error. No std::exception, so that nothing takes it for an error.
class stop_asked_c {};

// 0, or 1 when an error ended the program.
int WinMain(const char* _command_line, const program_hooks_t& _hooks = {});

// Appends the critical-error line of the exception to the debug file:
// "Velmora critical error: <text>", for a file error followed by
// ", file path: \"<path>\"", and a line feed. The same line goes to the
// standard error stream, followed by the reason a system library gave for
// the failure when one was kept.
void WriteCriticalError(const std::exception& _error);

// A fault the game goes on with but the player must hear of: "Velmora
// warning: <text>" on the standard error stream and as a line of the debug
// file.
void WriteWarning(const std::string& _text);

// The new-handler: every failed allocation throws std::bad_alloc with the
// text "bad allocation".
[[noreturn]] void ThrowBadAlloc();
