#pragma once

#include "app/timer.h"
#include "platform/clock.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class frame_watchdog_c;

// Where the level's main thread is, as the mission tells it: the command
// that runs, where the script called it and the file it names, and the
// last command that named a file until a frame has passed after it; with
// the file the main thread reads now (reading_place_c). The main thread
// tells, the watchdog's thread reads, both under the lock. Texts are kept
// in bounded buffers of their own: telling allocates nothing, and a name
// of megabytes shows its start.
class level_place_c {
public:
  // A command begins (they nest when a command calls back into the
  // script); _where is the script's place ("data\x.lua:12"). The
  // innermost commands are kept, as deep as the buffers go.
  void BeginCommand(const char* _command, const char* _where);
  // The running command names the file.
  void NameFile(const char* _file);
  void EndCommand();
  // A frame begins: a file named before the last frame is no longer news.
  void BeginFrame();
  // Forgets everything (a new level).
  void Clear();
  // The words that say where the time goes, after what the part does:
  // in the mission's part the running command (", in CreateVisual of
  // data\x.lwo at data\mission.lua:12"), and the file read in it when it
  // is another (", reading data\x.png"); in another part the file read
  // now (", reading data\menu\ingame.txt"), else the command that named
  // a file in this frame or the one before (", after CreateVisual of
  // ..."), whose model the frame may be the first to draw; else nothing.
  std::string Describe(bool _mission_part) const;

private:
  struct command_t {
    char name[48] = {};
    char where[128] = {};
    char file[256] = {};
  };
  static constexpr int most_kept_commands = 4;

  static std::string DescribeCommand(const char* _how, const command_t& _command);

  mutable std::mutex mutex;
  command_t running[most_kept_commands];
  // Commands running, the ones deeper than the buffers included.
  int depth = 0;
  command_t last_with_file;
  // Frames begun since it ran; past 1 it is not told.
  int last_age = 2;
};

class frame_watch_c {
public:
  // The parts of a level frame, each with what it works on.
  enum part_e {
    part_mission,    // the script, its timers and the commands they call
    part_objects,    // the game objects' updates and the generated groups
    part_events,     // the scheduled events delivered
    part_collisions, // the collision bodies
    part_effects,    // the effects and sounds
    part_scenes,     // animating, preparing and drawing the scenes
    part_other,      // camera, listener, HUD markers, menus
    part_loading,    // the level's start, apart from the mission's run
    part_count
  };

  // In seconds. A frame that took longer than slow_frame_seconds of the
  // game's own time is slow (under two frames a second in the optimised
  // game); once slow frames fill more than slow_share of the last
  // window_seconds of wall time, the level ends, and so it does at once
  // after one frame longer than long_frame_seconds. A frame that has not
  // ended after stuck_frame_seconds of the game's own time ends the game.
  // The frame times are multiplied for the slow builds, so that correct
  // missions under the sanitizers never meet them; in the optimised game
  // no level stays below two frames a second for much more than ten
  // seconds, and no frame holds the player for more than thirty.
  struct limits_t {
    double window_seconds = 30.0;
    double slow_frame_seconds = 0.5 * build_slowdown;
    double slow_share = 1.0 / 3.0;
    double long_frame_seconds = 10.0 * build_slowdown;
    double stuck_frame_seconds = 30.0 * build_slowdown;
  };
  static limits_t GetLimits();
  // For harnesses and tests that play slow levels on purpose.
  static void SetLimits(const limits_t& _limits);
  // For tests: the wall clock the watch of each level entered from now on
  // reads, and the game's clock with it; null: the system's monotonic
  // clock.
  static void SetClock(clock_c* _clock);
  // For tests: the main thread's run-queue delay the game's clock of each
  // level entered from now on takes off the wall; null: the delay of the
  // thread that made the watch (the game's main thread).
  static void SetRunDelayClock(run_delay_clock_c* _clock);
  // For tests: the record of the time the process stood still that the
  // game's clock of each level entered from now on takes off the wall;
  // null: the process's where the wall is the system's, none where it is
  // a test's.
  static void SetStoodStillClock(stood_still_clock_c* _clock);
  // For tests: what the watchdog of each state made from now on reads
  // (the level's and the front end's), does and how often it looks; a
  // null clock or action: the game's own. Its thread reads the clocks.
  struct watchdog_hooks_t {
    clock_c* clock = nullptr;
    std::function<void(const std::string&)> action;
    std::chrono::milliseconds look_interval{500};
    run_delay_clock_c* run_delay = nullptr;
    // Null: as SetStoodStillClock's, of the watchdog's clock.
    stood_still_clock_c* stood_still = nullptr;
  };
  static void SetWatchdogHooks(const watchdog_hooks_t& _hooks);

  frame_watch_c();
  ~frame_watch_c();
  frame_watch_c(const frame_watch_c&) = delete;
  frame_watch_c& operator=(const frame_watch_c&) = delete;

  // The wall clock the watch reads.
  clock_c& GetClock() const { return timer->GetCounters(); }
  // The game's own time as a clock, read from the main thread: the wall
  // clock less the time the main thread sat runnable but not run and the
  // time the whole process stood still (own_time_clock_c). Other programs
  // that keep the machine busy slow it down, and a stopped game's time is
  // not the game's; the game's work and its waits (for the graphics
  // driver, for the renderer's threads) are the game's. The mission's
  // budgets count in it, as the frames do.
  clock_c& GetGameClock() { return game_clock; }
  // The game's own seconds now.
  double GetGameSeconds() const;
  // Null until the first frame.
  const frame_watchdog_c* GetWatchdog() const { return watchdog.get(); }
  // Where the main thread is, for the texts of the watch and the watchdog.
  level_place_c& GetPlace() { return place; }

  // Forgets every frame: a new level starts its own window.
  void Reset();
  // _judged: the level has started (its clock runs). The frames before
  // (the first ones after loading) are only watched for never ending.
  void BeginFrame(bool _judged);
  // The part that runs now, for the watchdog's text.
  void BeginPart(part_e _part);
  // The time since the frame began or the last part ended goes to the
  // part; _count is how much it works on now.
  void EndPart(part_e _part, size_t _count = 0);
  // Ends the frame (what is left of it goes to part_other) and judges it
  // and the window behind it: too slow throws std::runtime_error. Where
  // the scenes took the time, the text names what _heaviest_scene_object
  // tells (", the heaviest ...").
  void EndFrame(const std::function<std::string()>& _heaviest_scene_object = nullptr);
  // A frame left without EndFrame (an error ended it): nothing is judged,
  // and the watchdog stops watching it.
  void AbandonFrame();

  // The level's start, from the moment the level begins to load, as one
  // frame (of part_loading until a part begins). An error ends it with
  // AbandonFrame.
  void BeginStart();
  // The seconds of the game's own time the open start may still take
  // before it is too long; without one open, more than any run takes.
  double GetStartSecondsLeft() const;
  // Ends the start: one that took longer than long_frame_seconds throws
  // std::runtime_error.
  void EndStart();

  // A level frame for its scope: begun at construction, abandoned at the
  // end of the scope unless EndFrame ended it.
  class frame_scope_c {
  public:
    frame_scope_c(frame_watch_c& _watch, bool _judged) : watch(_watch) { watch.BeginFrame(_judged); }
    ~frame_scope_c() { watch.AbandonFrame(); }
    frame_scope_c(const frame_scope_c&) = delete;
    frame_scope_c& operator=(const frame_scope_c&) = delete;

  private:
    frame_watch_c& watch;
  };

  // The texts of the errors; _place follows what the part does (a place's
  // Describe, a heaviest scene object).
  static std::string DescribeSlowFrames(double _slow_seconds, double _window, double _slow_frame, part_e _part,
                                        size_t _count, const std::string& _place = std::string());
  static std::string DescribeLongFrame(double _seconds, part_e _part, size_t _count,
                                       const std::string& _place = std::string());
  static std::string DescribeStuckFrame(double _seconds, part_e _part, const std::string& _place = std::string());
  static std::string DescribeLongStart(double _seconds, part_e _part, const std::string& _place = std::string());
  static std::string DescribeStuckStart(double _seconds, part_e _part, const std::string& _place = std::string());
  // ", the heaviest \"<name>\" of 19.5 MiB": a scene object and what its
  // meshes and nodes weigh.
  static std::string DescribeHeaviest(const char* _name, size_t _bytes);
  // The end of a run that the start's limit stopped (the place and the
  // command come before it).
  static std::string DescribeStartOverrun(double _limit);

private:
  // A slow frame: when it ended (wall time), the seconds it is judged on
  // and its parts (the game's own time).
  struct slow_frame_t {
    double end = 0.0;
    double seconds = 0.0;
    std::array<double, part_count> parts{};
  };

  // The game's own time as a clock (in nanoseconds), whichever clocks the
  // watch reads now.
  class game_clock_c : public clock_c {
  public:
    explicit game_clock_c(const frame_watch_c& _watch) : watch(_watch) {}
    int64 GetCounterFrequency() override { return 1000000000; }
    int64 ReadCounter() override { return int64(watch.GetGameSeconds() * 1e9); }
    uint32 ReadMilliseconds() override { return uint32(int64(watch.GetGameSeconds() * 1e3)); }

  private:
    const frame_watch_c& watch;
  };

  double Now() const;
  // The seconds of the game's own time since the open frame began, which
  // it is judged on.
  double GetJudgedSeconds() const;
  // The text of a frame or start the watchdog found stuck.
  std::string DescribeStuck(bool _start, double _limit) const;
  // The part that took most of the open frame's time.
  part_e FindFramePart() const;
  void OpenFrame(bool _judged, bool _start);
  // The part that took most of the slow frames' time inside the window.
  part_e FindSlowestPart(double _window_start) const;

  std::unique_ptr<timer_c> timer;
  // The run-queue delay of the thread that made the watch, and the game's
  // own time: of that delay, or of a test's, and the wall the timer reads.
  std::unique_ptr<run_delay_clock_c> thread_run_delay;
  std::unique_ptr<own_time_clock_c> game_time;
  clock_c* game_time_wall = nullptr;
  run_delay_clock_c* game_time_delay = nullptr;
  stood_still_clock_c* game_time_stood_still = nullptr;
  game_clock_c game_clock{*this};
  level_place_c place;
  // The part that runs now, for the watchdog's text.
  std::atomic<int> running_part{part_other};
  std::unique_ptr<frame_watchdog_c> watchdog;
  bool frame_open = false;
  bool frame_judged = false;
  bool frame_is_start = false;
  // Where the open frame began, in the game's own time, and where its last
  // part ended: in wall time and in the game's own.
  double mark = 0.0;
  double frame_start_game = 0.0;
  double mark_game = 0.0;
  std::array<double, part_count> frame_parts{};
  std::array<size_t, part_count> part_counts{};
  // The slow frames that ended within the window, oldest first.
  std::deque<slow_frame_t> slow_frames;
};

// A thread that ends the game when a frame (of the level or the front end)
// or a start does not end: a frame stuck in a loop never reaches the
// watch's judgement. It looks at the open frame now and then; once the
// frame has taken more than its limit of the game's own time (the wall
// clock less the main thread's run-queue delay and the time the process
// stood still, as the watch counts it),
// it hands the text that says what the frame was running, and where, to
// its action, once per frame. A main thread blocked for good (in the
// graphics driver, on a lock) is caught so; a machine kept busy by other
// programs slows the game's own time down with the frame and never ends
// the game. The game's action writes the critical error's line (terminal
// and debug file) and ends the process, whose main thread is stuck.
class frame_watchdog_c {
public:
  using action_t = std::function<void(const std::string&)>;
  // The text of the open frame found stuck (_start: a start) after _limit
  // seconds; asked on the watchdog's thread.
  using describe_t = std::function<std::string(bool _start, double _limit)>;

  // _run_delay is the main thread's and is read by this thread alone;
  // _stood_still, null: none. _look_interval: how often the thread looks
  // (tests make it short).
  frame_watchdog_c(clock_c& _clock, run_delay_clock_c& _run_delay, describe_t _describe, action_t _action,
                   std::chrono::milliseconds _look_interval, stood_still_clock_c* _stood_still = nullptr);
  // Stops the thread and waits for it.
  ~frame_watchdog_c();
  frame_watchdog_c(const frame_watchdog_c&) = delete;
  frame_watchdog_c& operator=(const frame_watchdog_c&) = delete;

  // A watchdog of the calling thread (the game's main thread) as the
  // hooks of the tests have it (frame_watch_c::SetWatchdogHooks), else
  // the game's own.
  static std::unique_ptr<frame_watchdog_c> Watch(describe_t _describe);

  // The game's action: the critical error's line, then the process ends.
  static void EndStuckGame(const std::string& _text);

  // _start: the frame is a start. Its time counts from the thread's first
  // look at it (half a second at most later).
  void BeginFrame(double _stuck_seconds, bool _start);
  void EndFrame();

  // How often the thread has looked at the frame.
  long GetLooks() const { return looks.load(); }

private:
  void Run();

  own_time_clock_c game_time;
  // The main thread's delay, where the watchdog made it.
  std::unique_ptr<run_delay_clock_c> own_run_delay;
  const describe_t describe;
  const action_t action;
  const std::chrono::milliseconds look_interval;
  std::atomic<long> looks{0};
  std::mutex mutex;
  std::condition_variable stop_changed;
  bool stopping = false;
  // The open frame, under the lock: its number (0: none open), its limit
  // and whether it is a start.
  long frame = 0;
  long frames_begun = 0;
  double stuck_seconds = 0.0;
  bool frame_is_start = false;
  std::thread thread;
};
