#pragma once

// An unattended run of the whole program (the end-to-end tests), started
// only when the environment names an input script (see
// platform/input/input_script.h). After every frame it writes what changed
// to the standard output, one "script: <event>" line each, and hands the
// same events to the script's waits:
//   movie <path>      an intro movie showed its first frame (the path as
//                     the program asks for it, "movies\intro1.avi"); the
//                     script's steps run on the movie's frames too, so a
//                     key or click can end it
//   state <name>      the application entered the state ("menu", "level",
//                     "none" when it has none)
//   page <name>       the menu state's page: start, main, career, new-game,
//                     options, controls, credits, exit
//   mission <n>       the level started the career's mission n (from 0)
//   message <text>    the level's HUD shows a new message
//   result <n>        the mission ended with the result
//   player destroyed  the level's player ship was destroyed or went
//   progress <n>      the career progress (stored at once by the game)
//   captured <file>   a capture step saved the last shown frame (PNG, or BMP
//                     for a name ending in ".bmp")
// then plays the frame's script steps. With a frame time in the script the
// application clock advances exactly that much a frame, so the run goes the
// same however fast the machine draws.
//
// The game still judges the run's frames on its own time, not the stepped
// clock's (the frame watch and its watchdog, app/frame_watch.h), and gives
// each run of the mission script a budget of it (app/mission.h). A script's "time-limits"
// factor multiplies all of those times for the run, so that runs that test
// something else end the same on a machine many times slower; runs that
// test the game's speed keep the game's own limits.

#include "app/entry.h"
#include "app/frame_watch.h"
#include "app/mission.h"
#include "platform/clock.h"
#include "platform/input/input_script.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

class state_game_c;

class scripted_run_c {
public:
  // Null when the variable is not set; a script that cannot be read throws
  // input_script_error_c.
  static std::unique_ptr<scripted_run_c> FromEnvironment();

  // The log goes to the stream.
  scripted_run_c(input_script_t _script, std::FILE* _log);
  // Gives back the time limits Install found.
  ~scripted_run_c();
  scripted_run_c(const scripted_run_c&) = delete;
  scripted_run_c& operator=(const scripted_run_c&) = delete;

  // Sets the frame hook, with a frame time the clock, and with a time-limits
  // factor the game's time limits.
  void Install(program_hooks_t& _hooks);
  void AfterFrame(window_t _window);
  // A frame of an intro movie: the steps run into the movie's window; the
  // game's clock does not move.
  void AfterMovieFrame(window_t _window, const char* _path, bool _first);

  const input_script_player_c& GetPlayer() const { return player; }

private:
  // A clock that moves only when told to.
  class stepped_clock_c : public clock_c {
  public:
    int64 GetCounterFrequency() override { return counts_per_second; }
    int64 ReadCounter() override { return count; }
    uint32 ReadMilliseconds() override { return uint32(count / (counts_per_second / 1000)); }
    void Advance(double _seconds) { count += int64(_seconds * double(counts_per_second) + 0.5); }

  private:
    static constexpr int64 counts_per_second = 1000000000;
    int64 count = 0;
  };

  void Observe();
  void ObserveLevel(state_game_c& _level);
  void Report(const std::string& _event);
  void Capture(const std::string& _file);

  std::FILE* log;
  double frame_time;
  double time_limits;
  // The game's limits before Install relaxed them.
  std::optional<std::pair<frame_watch_c::limits_t, mission_c::run_limits_t>> own_limits;
  stepped_clock_c clock;
  input_script_player_c player;

  // What the log said last; empty or -1 before the first look.
  std::string state;
  std::string page;
  int progress = -1;
  int result = -1;
  bool player_seen = false;
  bool player_lost = false;
  std::set<std::pair<float, std::string>> messages;
};
