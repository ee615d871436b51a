#include "app/entry.h"

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/movie_player.h"
#include "app/start_watch.h"
#include "foundation/bad_allocation.h"
#include "foundation/bound_text.h"
#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "foundation/zrp_access.h"
#include "platform/disk.h"
#include "platform/failure_reason.h"
#include "platform/sound_outputs.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

window_t main_window = nullptr;
// How long a frame that showed nothing waits for a message.
constexpr int idle_frame_wait_ms = 10;

// Whether the terminal heard this run that the debug file cannot be
// written; the watchdog's thread may tell too.
std::atomic<bool> debug_file_refusal_told{false};

// Once a run, on the terminal: without it the player would take an old
// file's lines, or none, for this run's.
void TellDebugFileRefused(int _result, const char* _consequence)
{
  if (debug_file_refusal_told.exchange(true))
    return;
  const char* reason = _result == -disk_not_regular ? "not a regular file" : std::strerror(-_result);
  std::fprintf(stderr, "%s: the debug file \"%s\" cannot be written (%s): %s\n", main_window_name, debug_file_name,
               reason, _consequence);
}

// Through the disk layer: the line goes into a regular file of that name
// or nowhere, never through a link to another file, and never waits for a
// FIFO's reader.
void AppendDebugLine(const std::string& _line)
{
  const int handle = DiskOpenForAppending(debug_file_name);
  int64 written = handle;
  if (handle >= 0) {
    written = DiskWrite(handle, _line.data(), uint(_line.size()));
    DiskClose(handle);
  }
  if (written < 0)
    TellDebugFileRefused(int(written), "its lines go to the terminal only");
}

// An earlier run's lines go at the start: the file is deleted, or emptied
// where the folder keeps its entries (read-only) but the file may be
// written. One that stays as it was is told.
void ClearDebugFile()
{
  debug_file_refusal_told = false;
  if (std::remove(debug_file_name) == 0 || errno == ENOENT)
    return;
  const int handle = DiskOpenForWriting(debug_file_name);
  if (handle >= 0) {
    DiskClose(handle);
    return;
  }
  TellDebugFileRefused(handle, "what it holds is from an earlier run");
}

} // namespace

void ThrowBadAlloc()
{
  throw bad_allocation_c();
}

void WriteCriticalError(const std::exception& _error)
{
  // The error's text and the path may come from the data or a script: the
  // line tells the start of each, so one name of megabytes cannot flood the
  // debug file and the terminal, and tells their bytes printable, so no name
  // can steer the terminal or break the line.
  std::string line = std::string(main_window_name) + " critical error: " + TellableText(_error.what());
  if (const file_error_c* file_error = dynamic_cast<const file_error_c*>(&_error))
    line += ", file path: \"" + TellableText(file_error->path.GetData()) + "\"";
  AppendDebugLine(line + "\n");
  // The player who started the game from a terminal sees it too, with what
  // the system library said when the error came from one.
  const std::string reason = TellableText(TakeFailureReason());
  std::fprintf(stderr, "%s\n", line.c_str());
  if (!reason.empty())
    std::fprintf(stderr, "%s: %s\n", main_window_name, reason.c_str());
}

void WriteWarning(const std::string& _text)
{
  const std::string line = std::string(main_window_name) + " warning: " + _text;
  AppendDebugLine(line + "\n");
  std::fprintf(stderr, "%s\n", line.c_str());
}

int WinMain(const char* _command_line, const program_hooks_t& _hooks)
{
  int exit_code = 0;
  const std::new_handler previous_handler = std::set_new_handler(ThrowBadAlloc);
  ClearDebugFile();
  debug_mode = false;
  script_buffer[0] = '\0';
  ParseCommandLine(_command_line);
  // The player's own script opens where the player said, for as long as the
  // game runs; every name the scripts and the data give stays inside the
  // game's tree.
  std::optional<game_own_file_c> command_line_script;
  if (script_buffer[0] != '\0')
    command_line_script.emplace(script_buffer);
  SetMainWindowBackends(_hooks.backends);
  SetMainWindowClock(_hooks.clock);
  // With the display gone the game cannot close as usual: its sound is
  // closed and the player told before it ends.
  SetDisplayLostAction([](const std::string& _what) {
    CloseEverySoundOutput();
    WriteCriticalError(std::runtime_error(_what));
  });

  std::unique_ptr<zrp_access_c> pack_reader;
  try {
    SetMovieFrameHook(_hooks.movie_frame);
    // A stop asked for or a window closed during the first movie skips the
    // rest of the start.
    bool closed = PlayMovie("Velmora intro 1", "movies\\intro1.avi") == movie_end_e::closed;
    if (!closed && !IsStopRequested())
      closed = PlayMovie("Velmora intro 2", "movies\\intro2.avi") == movie_end_e::closed;
    SetMovieFrameHook(nullptr);
    std::string packs_told;
    {
      const start_watch_c start_watch;
      main_window = CreateMainWindow();
      // Without the archives the game reads loose files from the disk; a
      // pack that is there but does not open is told, or the first file
      // missing from the loose tree would be all the player heard of it.
      pack_reader = OpenGamePacks("data.zrp", "data2.zrp", packs_told);
    }
    if (!packs_told.empty())
      std::fprintf(stderr, "%s: %s\n", main_window_name, TellableText(packs_told).c_str());
    // The close of a movie's window was meant for the game: its window,
    // never shown, takes the close over.
    if (closed) {
      PostMessage(main_window, wm_close, 0, 0);
    } else {
      ShowWindow(main_window, true);
      SetForegroundWindow(main_window);
    }
    // Stopped before, the window only closes (at the loop's first look).
    if (!closed && !IsStopRequested())
      SendMessage(main_window, wm_build_game, 0, reinterpret_cast<intptr_t>(script_buffer));
    window_message_t message;
    int frame = 0;
    for (;;) {
      if (PeekMessage(message)) {
        if (message.message == wm_quit)
          break;
        DispatchMessage(message);
      } else {
        const bool presented = SendMessage(main_window, wm_run_frame, 0, 0) != 0;
        if (_hooks.after_frame && IsWindow(main_window))
          _hooks.after_frame(main_window, ++frame);
        // A frame that showed nothing (the game is in the background) waits
        // for the system instead of turning the loop at full speed.
        if (!presented)
          WaitMessage(idle_frame_wait_ms);
      }
    }
    main_window = nullptr;
    pack_reader.reset();
  } catch (const stop_asked_c&) {
    // As a close ends the game, with no error.
    DestroyWindow(main_window);
    main_window = nullptr;
    pack_reader.reset();
  } catch (const std::exception& error) {
    WriteCriticalError(error);
    exit_code = 1;
    DestroyWindow(main_window);
    main_window = nullptr;
    pack_reader.reset();
  }

  // Whatever the teardown left queued (its quit message) belongs to this run.
  window_message_t left_over;
  while (PeekMessage(left_over)) {
  }
  UnregisterWindowClass(main_window_name);
  SetMainWindowBackends(nullptr);
  SetMainWindowClock(nullptr);
  SetDisplayLostAction(nullptr);
  command_line_script.reset();
  std::set_new_handler(previous_handler);
  return exit_code;
}
