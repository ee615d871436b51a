/*
 * Measures a level's frames and its start part by part, and ends a level that runs too slowly with
 * an error telling what it was busy with. Time goes from BeginFrame through the EndPart calls into
 * one sum per part; EndFrame judges the sums and throws for a single long frame or for too many
 * slow seconds in a sliding window. A frame that never reaches EndFrame is left to the watchdog's
 * thread, so what that thread reads of the main thread is atomic or behind a mutex. The place
 * record adds the script command or file at work to the messages.
 */
#include "app/frame_watch.h"

#include "app/entry.h"
#include "foundation/bound_text.h"
#include "foundation/reading_place.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// These settings are shared by the whole program, not kept per watch. A null clock here means the
// real one, which Reset picks.
frame_watch_c::limits_t current_limits;
clock_c* test_clock = nullptr;
run_delay_clock_c* test_run_delay = nullptr;
stood_still_clock_c* test_stood_still = nullptr;
// By default the watchdog looks twice a second: a stuck frame ends the game
// at most that much after its limit.
frame_watch_c::watchdog_hooks_t watchdog_hooks;

// The record of the time the process stood still that a clock of _wall
// (null: the system's) takes off: a test's own, else the process's where
// the wall is the system's; a test's wall stands still only as its test
// tells.
stood_still_clock_c* StoodStillOf(clock_c* _wall, stood_still_clock_c* _test)
{
  if (_test != nullptr)
    return _test;
  return _wall == nullptr ? &stood_still_clock_c::OfThisProcess() : nullptr;
}

// 25000 as "25,000".
std::string GroupThousands(size_t _value)
{
  const std::string digits = std::to_string(_value);
  std::string grouped;
  for (size_t at = 0; at < digits.size(); ++at) {
    // A comma goes before a digit when the digits left are a multiple of three: in 25000 that is
    // at index 2, with three left. The test for index 0 keeps 250 from becoming ",250".
    if (at != 0 && (digits.size() - at) % 3 == 0)
      grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

// What the part does, with how much it works on unless _counted is false.
std::string DescribePart(frame_watch_c::part_e _part, size_t _count, bool _counted)
{
  // The blank belongs to the count, so a text without a count has no double blank.
  const std::string count = _counted ? GroupThousands(_count) + " " : std::string();
  switch (_part) {
  case frame_watch_c::part_mission:
    return "running the mission script and its commands";
  case frame_watch_c::part_objects:
    return "updating " + count + "game objects";
  case frame_watch_c::part_events:
    return _counted ? "delivering scheduled events (" + GroupThousands(_count) + " waiting)"
                    : "delivering scheduled events";
  case frame_watch_c::part_collisions:
    return "testing collisions of " + count + "bodies";
  case frame_watch_c::part_effects:
    return "updating " + count + "effects";
  case frame_watch_c::part_scenes:
    return "animating and drawing " + count + "scene objects";
  case frame_watch_c::part_loading:
    return "loading the level";
  default:
    return "following the camera, the sound and the HUD";
  }
}

// 19.5 MiB, 300 KiB.
std::string DescribeBytes(size_t _bytes)
{
  char text[32];
  // KiB are rounded up, so that a single byte tells 1 KiB and not 0: (1 + 1023) / 1024 = 1.
  if (_bytes >= (size_t(1) << 20))
    std::snprintf(text, sizeof(text), "%.1f MiB", double(_bytes) / double(1 << 20));
  else
    std::snprintf(text, sizeof(text), "%zu KiB", (_bytes + 1023) / 1024);
  return text;
}

} // namespace

// --- Where the main thread is.

void level_place_c::BeginCommand(const char* _command, const char* _where)
{
  std::lock_guard<std::mutex> hold(mutex);
  // Commands nested deeper than the array are only counted, so that each EndCommand still matches
  // its BeginCommand. The file is emptied because the slot may hold an earlier command's.
  if (depth < most_kept_commands) {
    command_t& command = running[depth];
    CopyBoundedText(command.name, _command);
    CopyBoundedText(command.where, _where);
    command.file[0] = '\0';
  }
  ++depth;
}

void level_place_c::NameFile(const char* _file)
{
  std::lock_guard<std::mutex> hold(mutex);
  // The file goes to the innermost command. When that one is too deep to be kept the name is
  // dropped, not given to an outer command.
  if (depth > 0 && depth <= most_kept_commands)
    CopyBoundedText(running[depth - 1].file, _file);
}

void level_place_c::EndCommand()
{
  std::lock_guard<std::mutex> hold(mutex);
  // BeginFrame may have set the depth to 0 while a command was still open; its late end must not
  // take the depth below zero.
  if (depth <= 0)
    return;
  --depth;
  // After the decrement the depth is the index of the command that just ended. With nested
  // commands that both named a file, the outer one ends last and is the one remembered.
  if (depth < most_kept_commands && running[depth].file[0] != '\0') {
    last_with_file = running[depth];
    last_age = 0;
  }
}

void level_place_c::BeginFrame()
{
  std::lock_guard<std::mutex> hold(mutex);
  // A frame begins outside every command, whatever left one unended.
  depth = 0;
  // The age is 0 in the frame where the command ended, 1 in the next and then stays at 2. Describe
  // tells ages up to 1, so a loaded file is blamed for two frames at most.
  if (last_age < 2)
    ++last_age;
}

void level_place_c::Clear()
{
  std::lock_guard<std::mutex> hold(mutex);
  depth = 0;
  // Age 2 means there is nothing to tell; the old command's text stays in place but is not used.
  last_age = 2;
}

// Builds a piece that follows a part's description directly, hence the leading comma: ", in NAME
// of FILE at PLACE", where an empty file or place is left out.
std::string level_place_c::DescribeCommand(const char* _how, const command_t& _command)
{
  std::string text = std::string(", ") + _how + " " + _command.name;
  if (_command.file[0] != '\0')
    text += std::string(" of ") + _command.file;
  if (_command.where[0] != '\0')
    text += std::string(" at ") + _command.where;
  return text;
}

// Called by the main thread for its errors and by the watchdog's thread for a stuck frame, so the
// commands are read under the mutex.
std::string level_place_c::Describe(bool _mission_part) const
{
  const std::string reading = reading_place_c::GetFile();
  const std::string read_text = reading.empty() ? std::string() : ", reading " + reading;
  std::lock_guard<std::mutex> hold(mutex);
  if (_mission_part) {
    if (depth <= 0)
      return read_text;
    // Past the kept depth this is the deepest command that was kept. A file being read that is
    // also the command's own file is named once.
    const command_t& command = running[std::min(depth, most_kept_commands) - 1];
    return DescribeCommand("in", command) + (reading == command.file ? std::string() : read_text);
  }
  // A file read now holds the frame, whatever a command loaded before.
  if (!reading.empty())
    return read_text;
  if (last_age > 1)
    return std::string();
  return DescribeCommand("after", last_with_file);
}

// --- The watch.

frame_watch_c::limits_t frame_watch_c::GetLimits()
{
  return current_limits;
}

void frame_watch_c::SetLimits(const limits_t& _limits)
{
  // The limit for a stuck frame is handed to the watchdog when a frame opens, so a change reaches
  // it with the next frame; the other limits are read when a frame or start is judged.
  current_limits = _limits;
}

void frame_watch_c::SetClock(clock_c* _clock)
{
  // Only the pointer is kept, and a watch takes the new clock at its next Reset. The clock must
  // outlive the watches that use it.
  test_clock = _clock;
}

void frame_watch_c::SetRunDelayClock(run_delay_clock_c* _clock)
{
  test_run_delay = _clock;
}

void frame_watch_c::SetStoodStillClock(stood_still_clock_c* _clock)
{
  test_stood_still = _clock;
}

void frame_watch_c::SetWatchdogHooks(const watchdog_hooks_t& _hooks)
{
  // Read when a watchdog is made; a watch that already has one goes on with the hooks of that
  // time.
  watchdog_hooks = _hooks;
}

// The run delay is that of the constructing thread, so the watch must be made on the thread that
// runs the frames.
frame_watch_c::frame_watch_c() : thread_run_delay(run_delay_clock_c::OfThisThread())
{
  Reset();
}

frame_watch_c::~frame_watch_c() = default;

void frame_watch_c::Reset()
{
  // The watchdog lets go of the frame first, so that it cannot judge one that is being thrown
  // away.
  if (watchdog)
    watchdog->EndFrame();
  clock_c& wall = test_clock != nullptr ? *test_clock : clock_c::System();
  run_delay_clock_c& run_delay = test_run_delay != nullptr ? *test_run_delay : *thread_run_delay;
  stood_still_clock_c* stood_still = StoodStillOf(test_clock, test_stood_still);
  // Never paused: the frames take wall time whatever the game does.
  timer = std::make_unique<timer_c>(false, wall);
  // The game's clock goes on from level to level: the mission's budgets
  // count in it across the level's start.
  if (!game_time || game_time_wall != &wall || game_time_delay != &run_delay ||
      game_time_stood_still != stood_still) {
    game_time = std::make_unique<own_time_clock_c>(wall, run_delay, stood_still);
    game_time_wall = &wall;
    game_time_delay = &run_delay;
    game_time_stood_still = stood_still;
  }
  frame_open = false;
  frame_parts.fill(0.0);
  part_counts.fill(0);
  slow_frames.clear();
}

double frame_watch_c::Now() const
{
  return timer->GetTime();
}

double frame_watch_c::GetGameSeconds() const
{
  return game_time->Read();
}

// Runs from the frame's start to the last EndPart, not to this moment: end the last part before
// asking.
double frame_watch_c::GetJudgedSeconds() const
{
  return mark_game - frame_start_game;
}

// Runs on the watchdog's thread while the main thread is stuck, so it may touch only the atomic
// part and the locked place, not the sums or clocks.
std::string frame_watch_c::DescribeStuck(bool _start, double _limit) const
{
  const auto part = part_e(running_part.load());
  const std::string where = place.Describe(part == part_mission);
  return _start ? DescribeStuckStart(_limit, part, where) : DescribeStuckFrame(_limit, part, where);
}

frame_watch_c::part_e frame_watch_c::FindFramePart() const
{
  return part_e(std::max_element(frame_parts.begin(), frame_parts.end()) - frame_parts.begin());
}

void frame_watch_c::BeginFrame(bool _judged)
{
  OpenFrame(_judged, false);
}

void frame_watch_c::OpenFrame(bool _judged, bool _start)
{
  // Made with the first frame or start: states that never play a level
  // keep no thread.
  if (!watchdog)
    watchdog = frame_watchdog_c::Watch([this](bool _start, double _limit) { return DescribeStuck(_start, _limit); });
  place.BeginFrame();
  frame_start_game = GetGameSeconds();
  // Two times are kept side by side: the timer's places a frame in the sliding window, the game's
  // own time decides how long it took.
  mark = Now();
  mark_game = frame_start_game;
  // Set before the watchdog learns of the frame, so that it cannot describe the new frame with the
  // part the last one ended in.
  running_part.store(part_other);
  watchdog->BeginFrame(current_limits.stuck_frame_seconds, _start);
  frame_open = true;
  frame_judged = _judged;
  frame_is_start = _start;
  frame_parts.fill(0.0);
}

// The start is handled as one long frame that EndFrame would not judge; EndStart judges it
// instead. The Reset also drops the slow frames of the level before.
void frame_watch_c::BeginStart()
{
  Reset();
  place.Clear();
  OpenFrame(false, true);
  running_part.store(part_loading);
}

// Infinite when no start is open, so a caller can compare without asking first. It turns negative
// once the limit is passed: 32 s spent of 30 gives -2.
double frame_watch_c::GetStartSecondsLeft() const
{
  if (!frame_open || !frame_is_start)
    return HUGE_VAL;
  return current_limits.long_frame_seconds - (GetGameSeconds() - frame_start_game);
}

void frame_watch_c::EndStart()
{
  if (!frame_open || !frame_is_start)
    return;
  // Time no other part has claimed goes to loading. The frame is then closed before it is judged,
  // which takes it away from the watchdog.
  EndPart(part_loading);
  AbandonFrame();
  const double seconds = GetJudgedSeconds();
  if (seconds <= current_limits.long_frame_seconds)
    return;
  const part_e part = FindFramePart();
  // The text is made before Reset, which clears the sums it is drawn from.
  const std::string text = DescribeLongStart(seconds, part, place.Describe(part == part_mission));
  Reset();
  throw std::runtime_error(text);
}

// Tells only the watchdog where the thread is; no time is taken here. EndPart charges everything
// since the previous mark, so work between two parts falls to the later one.
void frame_watch_c::BeginPart(part_e _part)
{
  running_part.store(_part);
}

void frame_watch_c::EndPart(part_e _part, size_t _count)
{
  if (!frame_open)
    return;
  const double now_game = GetGameSeconds();
  // Times add up when a part ends several times in a frame, while the count is replaced by the
  // latest.
  frame_parts[size_t(_part)] += now_game - mark_game;
  part_counts[size_t(_part)] = _count;
  mark = Now();
  mark_game = now_game;
}

// Closes the frame without judging it; an EndPart or EndFrame that still follows does nothing.
void frame_watch_c::AbandonFrame()
{
  if (watchdog)
    watchdog->EndFrame();
  frame_open = false;
}

frame_watch_c::part_e frame_watch_c::FindSlowestPart(double _window_start) const
{
  std::array<double, part_count> parts{};
  for (const slow_frame_t& frame : slow_frames) {
    // A frame that began before the window counts for its share inside.
    const double inside = std::min(frame.seconds, frame.end - _window_start);
    // A frame of 2 s that ended 0.5 s into the window weighs 0.5 / 2 = 0.25, so 1.6 s of a part in
    // it count as 0.4 s. The test avoids a division by zero.
    const double weight = frame.seconds > 0.0 ? inside / frame.seconds : 0.0;
    for (size_t part = 0; part < part_count; ++part)
      parts[part] += weight * frame.parts[part];
  }
  return part_e(std::max_element(parts.begin(), parts.end()) - parts.begin());
}

void frame_watch_c::EndFrame(const std::function<std::string()>& _heaviest_scene_object)
{
  if (!frame_open)
    return;
  EndPart(part_other);
  AbandonFrame();
  if (!frame_judged)
    return;
  // What the scenes spent the time on: the model a command just loaded,
  // else the heaviest object drawn.
  const auto describe_place = [&](part_e _part) {
    std::string text = place.Describe(_part == part_mission);
    if (text.empty() && _part == part_scenes && _heaviest_scene_object)
      text = _heaviest_scene_object();
    return text;
  };
  const limits_t limits = current_limits;
  const double seconds = GetJudgedSeconds();
  if (seconds > limits.long_frame_seconds) {
    const part_e part = FindFramePart();
    const std::string text = DescribeLongFrame(seconds, part, part_counts[part], describe_place(part));
    Reset();
    throw std::runtime_error(text);
  }
  if (seconds > limits.slow_frame_seconds)
    slow_frames.push_back({mark, seconds, frame_parts});
  // The window reaches back from this frame's end. Frames are added in time order, so those that
  // have left it are all at the front.
  const double window_start = mark - limits.window_seconds;
  while (!slow_frames.empty() && slow_frames.front().end <= window_start)
    slow_frames.pop_front();
  double slow_seconds = 0.0;
  for (const slow_frame_t& frame : slow_frames)
    slow_seconds += std::min(frame.seconds, frame.end - window_start);
  // With a share of 0.5 and a window of 10 s, up to 5 s of slow frames pass and more ends the
  // level.
  if (slow_seconds <= limits.slow_share * limits.window_seconds)
    return;
  const part_e part = FindSlowestPart(window_start);
  const std::string text = DescribeSlowFrames(slow_seconds, limits.window_seconds, limits.slow_frame_seconds, part,
                                              part_counts[part], describe_place(part));
  Reset();
  throw std::runtime_error(text);
}

std::string frame_watch_c::DescribeSlowFrames(double _slow_seconds, double _window, double _slow_frame,
                                              part_e _part, size_t _count, const std::string& _place)
{
  char text[160];
  std::snprintf(text, sizeof(text),
                "The level spent %.1f s of the last %.0f s in frames slower than %.1f s, mostly ", _slow_seconds,
                _window, _slow_frame);
  return text + DescribePart(_part, _count, true) + _place;
}

std::string frame_watch_c::DescribeLongFrame(double _seconds, part_e _part, size_t _count, const std::string& _place)
{
  char text[96];
  std::snprintf(text, sizeof(text), "A frame of the level took %.1f s, mostly ", _seconds);
  return text + DescribePart(_part, _count, true) + _place;
}

// The seconds are the limit that was passed, not a measured time. A part gives its count only at
// its end, which a stuck one has not reached, so none is told.
std::string frame_watch_c::DescribeStuckFrame(double _seconds, part_e _part, const std::string& _place)
{
  char text[96];
  std::snprintf(text, sizeof(text), "A frame of the level has not ended after %.0f s, ", _seconds);
  return text + DescribePart(_part, 0, false) + _place;
}

std::string frame_watch_c::DescribeLongStart(double _seconds, part_e _part, const std::string& _place)
{
  char text[96];
  std::snprintf(text, sizeof(text), "The level's start took %.1f s without a frame, mostly ", _seconds);
  return text + DescribePart(_part, 0, false) + _place;
}

std::string frame_watch_c::DescribeStuckStart(double _seconds, part_e _part, const std::string& _place)
{
  char text[96];
  std::snprintf(text, sizeof(text), "The level's start has not ended after %.0f s, ", _seconds);
  return text + DescribePart(_part, 0, false) + _place;
}

std::string frame_watch_c::DescribeHeaviest(const char* _name, size_t _bytes)
{
  return std::string(", the heaviest \"") + (_name != nullptr ? _name : "") + "\" of " + DescribeBytes(_bytes);
}

std::string frame_watch_c::DescribeStartOverrun(double _limit)
{
  char text[96];
  std::snprintf(text, sizeof(text), "the level's start took more than %.0f s without a frame", _limit);
  return text;
}

// --- The watchdog.

frame_watchdog_c::frame_watchdog_c(clock_c& _clock, run_delay_clock_c& _run_delay, describe_t _describe,
                                   action_t _action, std::chrono::milliseconds _look_interval,
                                   stood_still_clock_c* _stood_still)
    : game_time(_clock, _run_delay, _stood_still), describe(std::move(_describe)), action(std::move(_action)),
      look_interval(_look_interval)
{
  // Started in the body, when all members are initialised, because Run uses them at once.
  thread = std::thread([this] { Run(); });
}

frame_watchdog_c::~frame_watchdog_c()
{
  {
    std::lock_guard<std::mutex> hold(mutex);
    // Set under the lock, so that Run cannot miss the wake-up between its test and its wait. The
    // join then waits for an action still under way.
    stopping = true;
  }
  stop_changed.notify_all();
  thread.join();
}

std::unique_ptr<frame_watchdog_c> frame_watchdog_c::Watch(describe_t _describe)
{
  const frame_watch_c::watchdog_hooks_t& hooks = watchdog_hooks;
  // The watchdog's thread reads the delay of this (the main) thread.
  std::unique_ptr<run_delay_clock_c> run_delay;
  if (hooks.run_delay == nullptr)
    run_delay = run_delay_clock_c::OfThisThread();
  auto watchdog = std::make_unique<frame_watchdog_c>(
      hooks.clock != nullptr ? *hooks.clock : clock_c::System(),
      hooks.run_delay != nullptr ? *hooks.run_delay : *run_delay, std::move(_describe),
      hooks.action ? hooks.action : EndStuckGame, hooks.look_interval,
      StoodStillOf(hooks.clock, hooks.stood_still));
  // The thread already reads this clock by reference. Moving the pointer leaves the clock where it
  // is, and the destructor joins the thread before the member goes.
  watchdog->own_run_delay = std::move(run_delay);
  return watchdog;
}

void frame_watchdog_c::EndStuckGame(const std::string& _text)
{
  WriteCriticalError(std::runtime_error(_text));
  // _Exit skips the streams' flush at exit: what the mission printed last
  // tells the modder most about where it got stuck.
  std::fflush(stdout);
  // The main thread is stuck in the frame: nothing else can end the game.
  std::_Exit(1);
}

void frame_watchdog_c::BeginFrame(double _stuck_seconds, bool _start)
{
  std::lock_guard<std::mutex> hold(mutex);
  // Numbers start at 1, which leaves 0 to mean that no frame is open, and a changed number shows
  // Run a new frame.
  frame = ++frames_begun;
  stuck_seconds = _stuck_seconds;
  frame_is_start = _start;
}

void frame_watchdog_c::EndFrame()
{
  std::lock_guard<std::mutex> hold(mutex);
  frame = 0;
}

void frame_watchdog_c::Run()
{
  // The frame looked at last, and the one already told about, so that
  // each stuck frame is told once; the game's own time at the first look
  // at the frame.
  long seen = 0;
  long told = 0;
  double frame_start = 0.0;
  std::unique_lock<std::mutex> hold(mutex);
  while (!stopping) {
    // The wait releases the mutex, so the main thread can begin and end frames meanwhile. Waking
    // early only means one look more.
    stop_changed.wait_for(hold, look_interval);
    if (stopping)
      break;
    // Read at every look, so that a delay the system tells late is taken
    // off before a frame is judged on it.
    const double now = game_time.Read();
    if (frame != 0) {
      // A frame's time counts from the look that first sees it; one that begins and ends between
      // two looks goes unnoticed.
      if (frame != seen) {
        seen = frame;
        frame_start = now;
      }
      const double limit = stuck_seconds;
      if (frame != told && now - frame_start > limit) {
        told = frame;
        const bool start = frame_is_start;
        // The mutex is free during the action, or the main thread would block in BeginFrame or
        // EndFrame. The limit and the start flag are copied before, as a new frame may change
        // them.
        hold.unlock();
        action(describe(start, limit));
        hold.lock();
      }
    }
    ++looks;
  }
}
