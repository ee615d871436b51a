#pragma once

// The intro and outro movies: each plays full screen in a window of its own
// with its own message loop, and the call returns when the movie has ended,
// the player skipped it (Escape, Space, Enter or a mouse button) or its
// window was closed. The movies lie in the folder "movies" and are read as
// the movie layer reads a file inside its folder, under the game's memory
// ceiling, its first picture shown within a few seconds of the open or not
// at all. A missing movie (nothing at its name) is skipped silently; one
// that cannot be played (a file that is not an AVI, one too slow to show
// its first picture), a link or a FIFO in its place too, with a line on
// the terminal that names it.

#include "platform/window/window.h"

#include <functional>

// Private messages of the movie window.
enum movie_window_message_e : uint {
  wm_start_movie = wm_user + 1,   // lparam: the file path
  wm_stop_movie = wm_user + 2,
  wm_movie_event = wm_user + 3,
};

inline constexpr const char* movie_window_class = "Video Window";
// The folder the movies' paths start with ("movies\intro1.avi").
inline constexpr const char* movie_folder_name = "movies";
// Paths that do not fit this many characters with their terminating zero
// are not played.
inline constexpr int movie_path_limit = 260;

// Runs on the playing thread after each frame a movie showed, with the
// movie's window and path and whether the frame is the movie's first
// (unattended runs press keys into it).
using movie_frame_hook_t = std::function<void(window_t, const char*, bool)>;
// Null: nothing runs.
void SetMovieFrameHook(movie_frame_hook_t _hook);

// How a movie's turn ended.
enum class movie_end_e {
  no_window, // the window class cannot be registered
  over,      // the movie ended, was skipped or could not be started
  // Its window was closed (by the user, the session or a stop signal): a
  // close ends the program at any moment, so the caller passes it on
  // rather than go on as after a skip. A close that reached the window
  // before it went counts, however the movie ended: none is left over
  // for the next window.
  closed,
};

movie_end_e PlayMovie(const char* _title, const char* _path);
// Opens and runs the movie into the window.
bool StartMovie(window_t _window, const char* _path);
window_result_t VideoWindowProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam);
