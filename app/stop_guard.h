#pragma once

#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread that ends the program when a stop signal (SIGTERM, SIGINT,
// SIGHUP) is not taken within a few seconds. The main thread takes a stop
// at its next look at the system's events, and the level's start looks
// for one itself; but one long command or frame (a model that takes long
// to build) holds the main thread for as long as it runs. The player who
// asked the game to stop waits no longer than grace_seconds for that.
//
// The game's end is a stop's: status 0 and no error. What a normal stop
// would keep is on the disk already: the settings and the career are
// written as they change (atomically, a file replaced whole), and closing
// the window writes nothing more.
class stop_guard_c {
public:
  // In wall seconds: the player waits in wall time, however busy the
  // machine is.
  static constexpr double grace_seconds = 3.0;

  // For tests; a null clock, check or action: the game's own.
  struct hooks_t {
    clock_c* clock = nullptr;
    std::function<bool()> stop_requested;
    std::function<void()> action;
    std::chrono::milliseconds look_interval{100};
  };

  stop_guard_c();
  explicit stop_guard_c(hooks_t _hooks);
  // Stops the thread and waits for it.
  ~stop_guard_c();
  stop_guard_c(const stop_guard_c&) = delete;
  stop_guard_c& operator=(const stop_guard_c&) = delete;

  // The game's action: what the mission printed is written out, then the
  // process ends with status 0.
  [[noreturn]] static void EndStoppedGame();

  // How often the thread has looked.
  long GetLooks() const { return looks.load(); }

private:
  void Run();

  hooks_t hooks;
  clock_c& clock;
  std::atomic<long> looks{0};
  std::mutex mutex;
  std::condition_variable stop_changed;
  bool stopping = false;
  std::thread thread;
};
