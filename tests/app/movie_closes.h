#pragma once

// How the tests close a movie's window, and wait for a movie's end, from
// the player's frame hook.

#include "app/movie_player.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace velmora_test {

// Closes a movie's window as the system does: its own close (Alt+F4 under
// a window manager, SDL_WINDOWEVENT), or the session's end (SDL_QUIT),
// which asks every window to close.
inline void PushClose(window_t _movie, Uint32 _type)
{
  SDL_Event event{};
  event.type = _type;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  event.window.windowID = SDL_GetWindowID(GetSdlWindow(_movie));
  SDL_PushEvent(&event);
}

// The ways a movie's window is closed: by the user, as the session ends,
// and by a close message.
struct window_close_t {
  const char* name;
  std::function<void(window_t)> close;
};

inline const window_close_t window_closes[] = {
    {"the window's close", [](window_t _window) { PushClose(_window, SDL_WINDOWEVENT); }},
    {"the session's end", [](window_t _window) { PushClose(_window, SDL_QUIT); }},
    {"a close message", [](window_t _window) { PostMessage(_window, wm_close, 0, 0); }},
};

// Until the movie of the window has ended: its end waits on the queue.
inline void AwaitTheMoviesEnd(window_t _movie)
{
  for (int waited = 0; !IsMessageQueued(_movie, wm_movie_event); ++waited) {
    ASSERT_LT(waited, 60000) << "the movie never ended";
    SDL_Delay(1);
  }
}

} // namespace velmora_test
