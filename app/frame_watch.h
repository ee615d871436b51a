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

// Watches how long the level's frames take, in wall time, and on what. The
// mission's own budget sees only the script; what the script made (objects,
// events, collision bodies, effects, scene objects) costs the level its
// frames afterwards. A level whose slow frames take a large part of the
// last stretch of wall time, or one of whose frames takes very long, ends
// with an error naming the part of the frame that took the time and how much
// it was working on. A frame that never ends is the watchdog's.
//
// The level's start (its loading, with the mission's first run) shows no
// frame at all: it is watched as one frame, judged only for taking long.
//
// The watch reads the system's monotonic clock whatever clock the level
// runs on: a scripted run steps the game's clock by a fixed time a frame,
// and a paused clock stands still, but the player waits in wall time.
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

  // In wall seconds. A frame longer than slow_frame_seconds is slow (under
  // two frames a second in the optimised game); once slow frames fill more
  // than slow_share of the last window_seconds, the level ends, and so it
  // does at once after one frame longer than long_frame_seconds. A frame
  // that has not ended after stuck_frame_seconds ends the game. The frame
  // times are multiplied for the slow builds, so that correct missions on
  // a loaded machine under the sanitizers never meet them; in the
  // optimised game no level stays below two frames a second for much more
  // than ten seconds, and no frame holds the player for more than thirty.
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
  // For tests: the clock the watch of each level entered from now on reads;
  // null: the system's monotonic clock.
  static void SetClock(clock_c* _clock);
  // For tests: what the watchdog of each state made from now on reads,
  // does and how often it looks; a null clock or action: the game's own.
  struct watchdog_hooks_t {
    clock_c* clock = nullptr;
    std::function<void(const std::string&)> action;
    std::chrono::milliseconds look_interval{500};
  };
  static void SetWatchdogHooks(const watchdog_hooks_t& _hooks);

  frame_watch_c();
  ~frame_watch_c();
  frame_watch_c(const frame_watch_c&) = delete;
  frame_watch_c& operator=(const frame_watch_c&) = delete;

  // The clock the watch reads.
  clock_c& GetClock() const { return timer->GetCounters(); }
  // Null until the first frame.
  const frame_watchdog_c* GetWatchdog() const { return watchdog.get(); }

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
  // and the window behind it: too slow throws std::runtime_error.
  void EndFrame();
  // A frame left without EndFrame (an error ended it): nothing is judged,
  // and the watchdog stops watching it.
  void AbandonFrame();

  // The level's start, from the moment the level begins to load, as one
  // frame (of part_loading until a part begins). An error ends it with
  // AbandonFrame.
  void BeginStart();
  // The wall seconds the open start may still take before it is too long;
  // without one open, more than any run takes.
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

  // The texts of the errors.
  static std::string DescribeSlowFrames(double _slow_seconds, double _window, double _slow_frame, part_e _part,
                                        size_t _count);
  static std::string DescribeLongFrame(double _seconds, part_e _part, size_t _count);
  static std::string DescribeStuckFrame(double _seconds, part_e _part);
  static std::string DescribeLongStart(double _seconds, part_e _part);
  static std::string DescribeStuckStart(double _seconds, part_e _part);
  // The end of a run that the start's limit stopped (the place and the
  // command come before it).
  static std::string DescribeStartOverrun(double _limit);

private:
  struct slow_frame_t {
    double end = 0.0;
    double seconds = 0.0;
    std::array<double, part_count> parts{};
  };

  double Now() const;
  void OpenFrame(bool _judged, bool _start);
  // The part that took most of the slow frames' time inside the window.
  part_e FindSlowestPart(double _window_start) const;

  std::unique_ptr<timer_c> timer;
  std::unique_ptr<frame_watchdog_c> watchdog;
  bool frame_open = false;
  bool frame_judged = false;
  bool frame_is_start = false;
  double frame_start = 0.0;
  double mark = 0.0;
  std::array<double, part_count> frame_parts{};
  std::array<size_t, part_count> part_counts{};
  // The slow frames that ended within the window, oldest first.
  std::deque<slow_frame_t> slow_frames;
};

// A thread that ends the game when a level frame (or the level's start)
// does not end: a frame stuck in a loop never reaches the watch's
// judgement. It looks at the open frame now and then; past the limit it
// hands the text that says what the frame was running to its action, once
// per frame. The game's action
// writes the critical error's line (terminal and debug file) and ends the
// process, whose main thread is stuck.
class frame_watchdog_c {
public:
  using action_t = std::function<void(const std::string&)>;

  // _look_interval: how often the thread looks (tests make it short).
  frame_watchdog_c(clock_c& _clock, action_t _action, std::chrono::milliseconds _look_interval);
  // Stops the thread and waits for it.
  ~frame_watchdog_c();
  frame_watchdog_c(const frame_watchdog_c&) = delete;
  frame_watchdog_c& operator=(const frame_watchdog_c&) = delete;

  // The game's action: the critical error's line, then the process ends.
  static void EndStuckGame(const std::string& _text);

  // _start: the frame is the level's start.
  void BeginFrame(double _stuck_seconds, bool _start = false);
  void SetPart(frame_watch_c::part_e _part);
  void EndFrame();

  // How often the thread has looked at the frame.
  long GetLooks() const { return looks.load(); }

private:
  double Now();
  void Run();

  clock_c& clock;
  const action_t action;
  const std::chrono::milliseconds look_interval;
  // When the open frame began, in the clock's seconds; negative: none open.
  std::atomic<double> frame_start{-1.0};
  std::atomic<double> stuck_seconds{0.0};
  std::atomic<bool> frame_is_start{false};
  std::atomic<int> part{frame_watch_c::part_other};
  std::atomic<long> looks{0};
  std::mutex mutex;
  std::condition_variable stop_changed;
  bool stopping = false;
  std::thread thread;
};
