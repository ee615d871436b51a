#pragma once

#include "app/frame_watch.h"

#include <memory>
#include <mutex>
#include <string>

// The front end's watch: its frames and its loads (the menus as the front
// end is entered, a page's texts and maps as it is shown) are watched as a
// level's frames are, by a watchdog (frame_watchdog_c) with the level's
// limit of the game's own time (frame_watch_c::limits_t
// stuck_frame_seconds). One that has not ended by then ends the game with
// a critical error that names the page and the file read (reading_place_c),
// never a window that stays frozen. Only the main thread calls it; the
// watchdog's thread reads the page under the lock.
class menu_watch_c {
public:
  menu_watch_c();
  ~menu_watch_c();
  menu_watch_c(const menu_watch_c&) = delete;
  menu_watch_c& operator=(const menu_watch_c&) = delete;

  enum watched_e { load, frame };
  // The menus load, or a frame of the front end runs, until End.
  void Begin(watched_e _watched);
  // The page (a menu's name) the front end shows, or loads now.
  void SetPage(const char* _page);
  // Ends the load or the frame open; none open, nothing happens.
  void End();
  // Null until the first load or frame.
  const frame_watchdog_c* GetWatchdog() const { return watchdog.get(); }

  // A load or a frame for its scope: begun at construction, ended at the
  // end of the scope, however it ends (a load or a leave inside a frame
  // ended it first).
  class scope_c {
  public:
    scope_c(menu_watch_c& _watch, watched_e _watched) : watch(_watch) { watch.Begin(_watched); }
    ~scope_c() { watch.End(); }
    scope_c(const scope_c&) = delete;
    scope_c& operator=(const scope_c&) = delete;

  private:
    menu_watch_c& watch;
  };

  // The texts of a stuck frame and a stuck load; _page and _file are left
  // out where empty.
  static std::string DescribeStuckFrame(double _seconds, const std::string& _page, const std::string& _file);
  static std::string DescribeStuckLoad(double _seconds, const std::string& _page, const std::string& _file);

private:
  std::string DescribeStuck(bool _load, double _limit) const;

  mutable std::mutex mutex;
  char page[64] = {};
  std::unique_ptr<frame_watchdog_c> watchdog;
};
