/*
 * Puts the menus' loads and frames under a watchdog and words the message for one that overruns.
 * Begin opens a watch, SetPage names the page within it, and End closes it. If the limit passes
 * first, the callback given to the watchdog combines the page with the file being read.
 */
#include "app/menu_watch.h"

#include "foundation/bound_text.h"
#include "foundation/reading_place.h"

#include <cstdio>

namespace {

// ", on the page \"Career\", reading data\\menu\\career.txt"
std::string DescribePlace(const std::string& _page, const std::string& _file)
{
  // An empty part is left out with its comma; with both empty the sentence simply ends after the
  // seconds.
  std::string text;
  if (!_page.empty())
    text += ", on the page \"" + _page + "\"";
  if (!_file.empty())
    text += ", reading " + _file;
  return text;
}

} // namespace

menu_watch_c::menu_watch_c() = default;

// The watchdog is declared last and so destroyed first, while the mutex and page its callback
// reads still exist.
menu_watch_c::~menu_watch_c() = default;

void menu_watch_c::Begin(watched_e _watched)
{
  // Made with the first load or frame: a front end never entered keeps no
  // thread.
  if (!watchdog)
    watchdog = frame_watchdog_c::Watch([this](bool _start, double _limit) { return DescribeStuck(_start, _limit); });
  // Drops the page of the watch before, so callers name theirs after Begin, not ahead of it.
  SetPage("");
  watchdog->BeginFrame(frame_watch_c::GetLimits().stuck_frame_seconds, _watched == load);
}

void menu_watch_c::SetPage(const char* _page)
{
  std::lock_guard<std::mutex> hold(mutex);
  CopyBoundedText(page, _page);
}

void menu_watch_c::End()
{
  if (watchdog)
    watchdog->EndFrame();
}

std::string menu_watch_c::DescribeStuck(bool _load, double _limit) const
{
  // Copied out so that the lock is not held while the text is built.
  std::string shown;
  {
    std::lock_guard<std::mutex> hold(mutex);
    shown = page;
  }
  const std::string file = reading_place_c::GetFile();
  return _load ? DescribeStuckLoad(_limit, shown, file) : DescribeStuckFrame(_limit, shown, file);
}

std::string menu_watch_c::DescribeStuckFrame(double _seconds, const std::string& _page, const std::string& _file)
{
  char text[96];
  std::snprintf(text, sizeof(text), "A frame of the menus has not ended after %.0f s", _seconds);
  return text + DescribePlace(_page, _file);
}

std::string menu_watch_c::DescribeStuckLoad(double _seconds, const std::string& _page, const std::string& _file)
{
  char text[96];
  std::snprintf(text, sizeof(text), "The menus' loading has not ended after %.0f s", _seconds);
  return text + DescribePlace(_page, _file);
}
