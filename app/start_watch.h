#pragma once

#include "app/frame_watch.h"

#include <memory>
#include <string>

// The game's start before its first state (the main window, the packs, the
// engine's services with the settings store, the key bindings and the
// career): watched as the front end's loading is, by a watchdog
// (frame_watchdog_c) with the level's limit of the game's own time
// (frame_watch_c::limits_t stuck_frame_seconds). A start that has not
// ended by then ends the game with a critical error that names the file
// read (reading_place_c), never a start frozen without a word. The states
// watch themselves from their Enter on. Only the main thread makes one.
class start_watch_c {
public:
  // Watched from here to the end of the scope, however it ends.
  start_watch_c();
  ~start_watch_c();
  start_watch_c(const start_watch_c&) = delete;
  start_watch_c& operator=(const start_watch_c&) = delete;

  // The text of a stuck start; _file is left out where empty.
  static std::string DescribeStuck(double _seconds, const std::string& _file);

private:
  std::unique_ptr<frame_watchdog_c> watchdog;
};
