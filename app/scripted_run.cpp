/*
 * Drives the program from an input script and logs what happens as lines of text. Once the hooks
 * are installed, each frame compares the program's state with what was last seen and reports the
 * changes, then lets the script player act, then advances the scripted clock. A report goes both
 * to the log and to the player. The hooks and the player's callbacks hold a pointer to this
 * object, so it must stay in place for as long as they can be called.
 */
#include "app/scripted_run.h"

#include "app/application.h"
#include "app/hud.h"
#include "app/state_game.h"
#include "app/state_menu.h"
#include "image/image.h"
#include "scene/renderer.h"
#include "world/game_object.h"
#include "world/gom.h"

#include <cstdlib>
#include <exception>

namespace {

const char* PageName(int _page)
{
  static const char* const names[] = {"start", "main", "career", "new-game", "options", "controls", "credits", "exit"};
  return _page >= 0 && _page < int(std::size(names)) ? names[_page] : "unknown";
}

// States are known by four-character ids; the program's own go by their
// whole names.
std::string StateName(const application_c& _application)
{
  const app_state_c* current = _application.GetCurrentState();
  if (current == nullptr)
    return "none";
  for (const char* name : {"menu", "level", "hidden"})
    if (current->GetName() == MakeClassId(name))
      return name;
  char text[5];
  std::string name = ClassIdToText(current->GetName(), text);
  // Trailing spaces are trimmed; for a name of spaces only, the search gives npos, and adding 1
  // wraps to 0, which erases it all.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

bool EndsWith(const std::string& _text, const char* _end)
{
  const std::string end(_end);
  // The size test keeps the subtraction from wrapping on a short text. Case matters here.
  return _text.size() >= end.size() && _text.compare(_text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::unique_ptr<scripted_run_c> scripted_run_c::FromEnvironment()
{
  // An unset variable and an empty one both mean no scripted run, and the result is null.
  const char* path = std::getenv(input_script_variable);
  if (path == nullptr || *path == '\0')
    return nullptr;
  return std::make_unique<scripted_run_c>(LoadInputScript(path), stdout);
}

// The times are read from _script before it is moved into the player. Members are initialised in
// the order the class declares them, so player has to be declared after both.
scripted_run_c::scripted_run_c(input_script_t _script, std::FILE* _log)
    : log(_log), frame_time(_script.frame_time), time_limits(_script.time_limits),
      player(std::move(_script), {[this](const std::string& _file) { Capture(_file); },
                                  [this](const std::string& _line) { Report(_line); }})
{
}

scripted_run_c::~scripted_run_c()
{
  // Set only when Install raised the limits; they are shared by the whole program and must not
  // outlast the run.
  if (!own_limits)
    return;
  frame_watch_c::SetLimits(own_limits->first);
  mission_c::SetRunLimits(own_limits->second);
}

void scripted_run_c::Install(program_hooks_t& _hooks)
{
  // Without a positive frame time the clock hook is left as it was.
  if (frame_time > 0.0)
    _hooks.clock = &clock;
  // The saved limits also mark the work as done: a second call neither multiplies again nor saves
  // raised limits as the original ones. With time_limits 3, a limit of 2 seconds becomes 6.
  if (time_limits != 1.0 && !own_limits) {
    own_limits.emplace(frame_watch_c::GetLimits(), mission_c::GetRunLimits());
    // Every time grows alike; the shares stay the game's.
    frame_watch_c::limits_t watch = own_limits->first;
    watch.window_seconds *= time_limits;
    watch.slow_frame_seconds *= time_limits;
    watch.long_frame_seconds *= time_limits;
    watch.stuck_frame_seconds *= time_limits;
    frame_watch_c::SetLimits(watch);
    mission_c::run_limits_t runs = own_limits->second;
    runs.setup_seconds *= time_limits;
    runs.frame_seconds *= time_limits;
    runs.play_margin_seconds *= time_limits;
    mission_c::SetRunLimits(runs);
  }
  _hooks.after_frame = [this](window_t _window, int) { AfterFrame(_window); };
  _hooks.movie_frame = [this](window_t _window, const char* _path, bool _first) {
    AfterMovieFrame(_window, _path, _first);
  };
}

void scripted_run_c::AfterMovieFrame(window_t _window, const char* _path, bool _first)
{
  // The movie is named once, on its first frame. The player runs on every movie frame, but nothing
  // is observed and the scripted clock stands still.
  if (_first)
    Report(std::string("movie ") + (_path ? _path : ""));
  player.RunFrame(_window);
}

void scripted_run_c::AfterFrame(window_t _window)
{
  // Observing first lets the player hear of this frame's events before it acts on the frame.
  Observe();
  player.RunFrame(_window);
  clock.Advance(frame_time);
}

void scripted_run_c::Report(const std::string& _event)
{
  std::fprintf(log, "script: %s\n", _event.c_str());
  // Flushed line by line, so the log is complete up to the last event even if the program ends
  // abruptly.
  std::fflush(log);
  player.Notify(_event);
}

void scripted_run_c::Observe()
{
  application_c* application = application_c::GetInstance();
  if (application == nullptr)
    return;
  const std::string now_state = StateName(*application);
  if (now_state != state) {
    state = now_state;
    // What was seen in the old state is forgotten before the new one is reported, so its page,
    // messages and result are reported afresh.
    page.clear();
    messages.clear();
    result = -1;
    player_seen = false;
    player_lost = false;
    Report("state " + state);
    if (dynamic_cast<state_game_c*>(application->GetCurrentState()) != nullptr)
      Report("mission " + std::to_string(application->GetProgress().mission));
  }
  if (const auto* menu = dynamic_cast<const state_menu_c*>(application->GetCurrentState())) {
    const std::string now_page = PageName(menu->GetPage());
    if (now_page != page) {
      page = now_page;
      Report("page " + page);
    }
  }
  if (auto* level = dynamic_cast<state_game_c*>(application->GetCurrentState()))
    ObserveLevel(*level);
  if (application->GetProgress().progress != progress) {
    progress = application->GetProgress().progress;
    Report("progress " + std::to_string(progress));
  }
}

void scripted_run_c::ObserveLevel(state_game_c& _level)
{
  // The start time is part of the key: a message that stays on screen is reported once, while the
  // same text shown again later is reported again.
  if (const hud_c* hud = _level.GetHud())
    for (const hud_message_t& message : hud->GetMessages())
      if (messages.emplace(message.start_time, message.text.GetData()).second)
        Report(std::string("message ") + message.text.GetData());
  const int now_result = _level.GetMissionManager().GetResult();
  // -1 stands for no result yet and is not reported.
  if (now_result != -1 && now_result != result) {
    result = now_result;
    Report("result " + std::to_string(result));
  }
  // Looked up every frame: a ship that is gone may no longer be reachable
  // through what the level found at its start.
  std::vector<int> ids;
  const game_object_c* ship = nullptr;
  // Only a single match counts as the ship; none or several leave it null, which reads as gone.
  if (_level.GetGameObjectManager()->GetGameObjectIds(MakeClassId("usrp"), ids) == 1)
    ship = dynamic_cast<const game_object_c*>(_level.GetGameObjectManager()->GetGameObject(ids.front()));
  if (ship != nullptr && !ship->IsDestroyed()) {
    player_seen = true;
  } else if (player_seen && !player_lost) {
    // Reported only after a ship has been seen, so a level still without one stays silent, and
    // only once until the state changes.
    player_lost = true;
    Report("player destroyed");
  }
}

void scripted_run_c::Capture(const std::string& _file)
{
  application_c* application = application_c::GetInstance();
  renderer_c* renderer = application ? application->GetRenderer() : nullptr;
  image_c frame;
  if (renderer != nullptr)
    renderer->CaptureFrame(frame);
  // A missing renderer or a failed save becomes a report instead of an exception, so the script
  // runs on.
  if (!frame.IsValid()) {
    Report("capture failed " + _file);
    return;
  }
  try {
    // Only a lower-case ".bmp" selects that format; other names, "shot.BMP" among them, are saved
    // as PNG.
    frame.Save(_file.c_str(), EndsWith(_file, ".bmp") ? image_c::type_e::bmp : image_c::type_e::png);
  } catch (const std::exception& error) {
    Report("capture failed " + _file + ": " + error.what());
    return;
  }
  Report("captured " + _file);
}
