#include "app/movie_player.h"

#include "foundation/bound_text.h"
#include "foundation/memory_ceiling.h"
#include "foundation/usage_record.h"
#include "platform/input/keyboard_keys.h"
#include "platform/movie/movie.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The one movie playing, null while none does, and its path.
std::unique_ptr<movie_c> movie;
std::string movie_path;
movie_frame_hook_t frame_hook;
// The playing movie's window was asked to close.
bool window_closed = false;

// A movie that cannot be played, or stops for its memory, is named on the
// terminal; the game goes on as after a movie that played.
void TellRefusal(const std::string& _path, const char* _what, const std::string& _reason)
{
  std::fprintf(stderr, "Velmora: movie \"%s\" %s: %s\n", TellableText(_path).c_str(), _what,
               TellableText(_reason).c_str());
}

void StopAndRelease()
{
  if (movie) {
    movie->Stop();
    if (movie->GetShownFrames() > 0)
      usage_record_c::Count("movie", "played");
    // A movie that ended before its first picture was not played at all.
    if (const std::string refusal = movie->GetRefusal(); !refusal.empty())
      TellRefusal(movie_path, movie->GetShownFrames() > 0 ? "is cut short" : "is not played", refusal);
  }
  movie.reset();
}

void EndMovie(window_t _window)
{
  SendMessage(_window, wm_stop_movie, 0, 0);
  DestroyWindow(_window);
}

// The player cut the movie short.
void SkipMovie(window_t _window)
{
  if (movie && !movie->HasEnded())
    usage_record_c::Count("movie", "skipped");
  EndMovie(_window);
}

} // namespace

void SetMovieFrameHook(movie_frame_hook_t _hook)
{
  frame_hook = std::move(_hook);
}

movie_end_e PlayMovie(const char* _title, const char* _path)
{
  if (!RegisterWindowClass({movie_window_class, VideoWindowProc}))
    return movie_end_e::no_window;
  window_closed = false;
  // The intro plays before any mission, the outro after one: what a movie
  // takes is held under the game's ceiling all the same.
  const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::GetGameLimits());
  // The picture goes through OpenGL wherever a display shows it: a window
  // made without it would be replaced under the movie by one made with it,
  // and a program that destroys the first in that moment would leave the
  // movie drawing into a window that is gone.
  if (window_t window = CreateScreenWindow(movie_window_class, _title, !IsHeadlessVideo())) {
    SendMessage(window, wm_start_movie, 0, reinterpret_cast<intptr_t>(_path));
    window_message_t message;
    int shown = 0;
    // The messages of the program's other windows (the game's, under the
    // outro) wait until the movie is over: the game's close, dispatched from
    // here, would tear the game down under the menu that plays the movie.
    std::vector<window_message_t> held;
    while (GetMessage(message) != 0) {
      if (message.window != window) {
        held.push_back(message);
        continue;
      }
      DispatchMessage(message);
      // Once per frame the movie showed, while its window is there.
      if (frame_hook && movie && IsWindow(window) && movie->GetShownFrames() > shown) {
        const bool first = shown == 0;
        shown = movie->GetShownFrames();
        frame_hook(window, _path, first);
      }
    }
    // Ahead of what came after them: the game's window hears of its focus
    // lost as the movie began before it hears of the focus given back.
    PutBackMessages(held);
  }
  UnregisterWindowClass(movie_window_class);
  return window_closed ? movie_end_e::closed : movie_end_e::over;
}

bool StartMovie(window_t _window, const char* _path)
{
  if (!_path || std::strlen(_path) >= size_t(movie_path_limit))
    return false;
  movie_options_t options;
  // The decoding thread asks too, for the pictures FFmpeg makes: against
  // the ceiling this thread is held under.
  const memory_ceiling_c::limits_t limits =
    memory_ceiling_c::IsSet() ? memory_ceiling_c::GetLimits() : memory_ceiling_c::GetGameLimits();
  options.admit = [limits](size_t _bytes) { return memory_ceiling_c::FitsUnder(limits, _bytes); };
  // And for every block FFmpeg takes of the C allocator, where it asks
  // nothing else: what its reader copies and converts of the file.
  options.admit_block = [limits](int64 _grown, size_t _bytes) {
    return memory_ceiling_c::FitsBlockUnder(limits, _grown, _bytes);
  };
  std::string refusal;
  movie = movie_c::Open(movie_folder_name, _path, options, &refusal);
  movie_path = _path;
  if (!movie) {
    if (!refusal.empty())
      TellRefusal(_path, "is not played", refusal);
    return false;
  }
  return movie->Run(_window, wm_movie_event);
}

window_result_t VideoWindowProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  switch (_message) {
  case wm_start_movie:
    if (!StartMovie(_window, reinterpret_cast<const char*>(_lparam)))
      EndMovie(_window);
    return 0;
  case wm_stop_movie:
    StopAndRelease();
    return 0;
  case wm_movie_event:
    if (movie && movie->HasEnded())
      EndMovie(_window);
    return 0;
  case wm_keydown:
  case wm_syskeydown:
    if (_wparam == vk_escape || _wparam == vk_space || _wparam == vk_return)
      SkipMovie(_window);
    return 0;
  case wm_keyup:
  case wm_syskeyup:
    return 0;
  case wm_lbuttondown:
  case wm_rbuttondown:
  case wm_mbuttondown:
    SkipMovie(_window);
    return 0;
  case wm_lbuttonup:
  case wm_rbuttonup:
  case wm_mbuttonup:
    return 0;
  case wm_close:
    window_closed = true;
    return DefWindowProc(_window, _message, _wparam, _lparam);
  case wm_destroy:
    // A window destroyed while its movie still plays releases it too.
    StopAndRelease();
    // However the movie ended (played out, skipped, refused), a close that
    // reached its window meanwhile, and still waits on the queue or among
    // the system's events, was the player's: it is told as a close, not
    // dropped with the window while the next one plays.
    PumpWindowEvents();
    if (IsMessageQueued(_window, wm_close))
      window_closed = true;
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProc(_window, _message, _wparam, _lparam);
  }
}
