/*
 * Treats the whole start as one watched frame, which the constructor begins and the destructor
 * ends.
 */
#include "app/start_watch.h"

#include "foundation/reading_place.h"

#include <cstdio>

// The file is looked up when the watchdog asks for the text, not here at construction.
start_watch_c::start_watch_c()
    : watchdog(frame_watchdog_c::Watch(
          [](bool, double _limit) { return DescribeStuck(_limit, reading_place_c::GetFile()); }))
{
  watchdog->BeginFrame(frame_watch_c::GetLimits().stuck_frame_seconds, true);
}

start_watch_c::~start_watch_c()
{
  watchdog->EndFrame();
}

std::string start_watch_c::DescribeStuck(double _seconds, const std::string& _file)
{
  char text[96];
  std::snprintf(text, sizeof(text), "The game's start has not ended after %.0f s", _seconds);
  return _file.empty() ? std::string(text) : text + (", reading " + _file);
}
