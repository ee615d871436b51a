#include "app/application.h"

#include "app/app_state.h"
#include "app/entry.h"
#include "app/input/controllers.h"
#include "app/settings.h"
#include "app/system.h"
#include "app/timer.h"
#include "audio/decibels.h"
#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "audio/waveout/waveout_error.h"
#include "foundation/bound_text.h"
#include "foundation/reading_place.h"
#include "foundation/string.h"
#include "platform/registry_store.h"
#include "scene/lua_limits.h"
#include "scene/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

application_c* application_c::instance = nullptr;

bool LoadDefaultBindings(controllers_c& _controllers, const char* _consequence)
{
  std::string problem;
  if (_controllers.LoadFromFile(bindings_file_name, &problem))
    return true;
  WriteWarning(std::string("the key bindings file \"") + bindings_file_name + "\" " + problem + ": " + _consequence);
  return false;
}

namespace {

// The player's own bindings, else the defaults. Stored bindings that are
// damaged are told and left in the store as they are: nothing writes them
// over until the player binds a key.
void LoadStartBindings(controllers_c& _controllers)
{
  std::string problem;
  if (_controllers.LoadFromRegistry(settings_company, settings_product, bindings_registry_value,
                                    bindings_registry_version, &problem))
    return;
  if (!problem.empty())
    WriteWarning("the key bindings \"" + std::string(bindings_registry_value) + "\" in \"" +
                 TellableText(registry_store_c::CurrentUser().GetFile().string()) + "\" " + problem +
                 ": the defaults of \"" + bindings_file_name + "\" are used, the stored ones stay as they are");
  LoadDefaultBindings(_controllers, "no action has a key, and in flight the plane answers none");
}

} // namespace

application_c::application_c(const application_creation_t& _creation)
{
  instance = this;
  previous_menu_warnings =
      SetMenuWarningHandler([](const char* _text) { WriteWarning(TellableText(_text)); });
  try {
    system = std::make_unique<system_c>(_creation.window,
                                        _creation.backends ? *_creation.backends : engine_backends_t::Standard());
    renderer = system->GetRenderer();
    sound = system->GetSoundSystem();
    controllers = system->GetControllers();
    profiler = system->GetProfiler();
    settings = &system->GetSettings();
    LoadStartBindings(*controllers);
    clock = _creation.clock ? std::make_unique<timer_c>(_creation.initially_paused, *_creation.clock)
                            : std::make_unique<timer_c>(_creation.initially_paused);
    paused = _creation.initially_paused;
    arrow_cursor = LoadArrowCursor();
    if (!arrow_cursor)
      throw std::runtime_error("");
    ::SetCursor(arrow_cursor);
    {
      const reading_place_c::scope_c reading(registry_store_c::CurrentUser().GetFile().c_str());
      progress.Load();
    }
  } catch (...) {
    // A half-made application must not stay reachable.
    FreeCursor(arrow_cursor);
    system.reset();
    instance = nullptr;
    SetMenuWarningHandler(std::move(previous_menu_warnings));
    throw;
  }
}

application_c::~application_c()
{
  // The last chance for what the player won or changed: a win is saved when
  // its level is left, and a write that failed is kept until the game ends.
  // Nothing may escape a destructor: a failure is told by the store.
  try {
    progress.Save();
    registry_store_c::CurrentUser().Flush();
  } catch (...) {
  }
  music.reset();
  system.reset();
  clock.reset();
  FreeCursor(arrow_cursor);
  if (instance == this)
    instance = nullptr;
  SetMenuWarningHandler(std::move(previous_menu_warnings));
  states.clear();
}

bool application_c::Tick()
{
  const float now = float(clock->GetTime());
  frame_delta = now - time;
  time = now;
  if (paused)
    return false;
  const bool ran = status == status_running;
  if (ran) {
    // Every frame of the menus and the level passes here, however many
    // scenes it advances: the models' Lua gets one budget for it.
    model_lua_c::BeginFrame();
    current->Tick(now);
  }
  ClearFrameInput();
  return ran;
}

void application_c::ClearFrameInput()
{
  mouse_changed = false;
  mouse_moved = false;
  button_changed = false;
  left_changed = false;
  right_changed = false;
  middle_changed = false;
  wheel_moved = false;
  wheel = 0.0f;
  key_down_count = 0;
  key_up_count = 0;
}

void application_c::Pause(bool _paused)
{
  if (_paused && !paused)
    ++pause_count;
  paused = _paused;
  clock->Pause(_paused);
}

void application_c::ClearScreen()
{
  renderer->SetRelativeViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  renderer->Clear(vector3_c(0.0f, 0.0f, 0.0f), 0, true, false, false, false);
  renderer->Swap();
}

void application_c::OnKeyDown(int _virtual_key, int _repeat_count, bool _was_down)
{
  if (key_down_count >= key_queue_size)
    return;
  key_downs[key_down_count++] = {_virtual_key, _repeat_count, _was_down};
}

void application_c::OnKeyUp(int _virtual_key)
{
  if (key_up_count >= key_queue_size)
    return;
  key_ups[key_up_count++] = _virtual_key;
}

void application_c::OnMouseMove(float _x, float _y)
{
  mouse_x = _x;
  mouse_y = _y;
  mouse_known = true;
  mouse_changed = true;
  mouse_moved = true;
}

void application_c::OnButton(bool& _changed, bool& _down, bool _pressed)
{
  mouse_changed = true;
  button_changed = true;
  _changed = true;
  _down = _pressed;
}

void application_c::OnLeftButton(bool _down) { OnButton(left_changed, left_down, _down); }
void application_c::OnRightButton(bool _down) { OnButton(right_changed, right_down, _down); }
void application_c::OnMiddleButton(bool _down) { OnButton(middle_changed, middle_down, _down); }

void application_c::OnMouseWheel(float _notches)
{
  if (!wheel_moved) {
    mouse_changed = true;
    wheel_moved = true;
    wheel = _notches;
  } else {
    wheel += _notches;
  }
}

key_down_t application_c::GetKeyDown(int _index) const
{
  if (_index < 0 || _index >= key_down_count)
    return {};
  return key_downs[_index];
}

int application_c::GetKeyUp(int _index) const
{
  if (_index < 0 || _index >= key_up_count)
    return 0;
  return key_ups[_index];
}

bool application_c::IsKeyPressed(int _virtual_key) const
{
  return std::any_of(key_downs, key_downs + key_down_count,
                     [&](const key_down_t& _key) { return _key.virtual_key == _virtual_key; });
}

bool application_c::IsKeyReleased(int _virtual_key) const
{
  return std::find(key_ups, key_ups + key_up_count, _virtual_key) != key_ups + key_up_count;
}

void application_c::AddState(app_state_c* _state)
{
  states.push_back(_state);
}

void application_c::RemoveState(app_state_c* _state)
{
  if (current == _state && status == status_running)
    SwitchState(0, nullptr);
  std::erase(states, _state);
}

bool application_c::HasState(class_id_t _name) const
{
  return std::any_of(states.begin(), states.end(), [&](app_state_c* _state) { return _state->GetName() == _name; });
}

void application_c::SwitchState(class_id_t _name, const char* _argument)
{
  const class_id_t current_name = status == status_running ? current->GetName() : 0;
  if (_name == current_name)
    return;
  app_state_c* leaving = status == status_running ? current : nullptr;
  current = nullptr;
  status = status_no_state;
  if (leaving)
    leaving->Leave();
  if (_name == 0)
    return;
  auto found = std::find_if(states.begin(), states.end(), [&](app_state_c* _state) { return _state->GetName() == _name; });
  if (found == states.end())
    throw std::logic_error("Attempt to switch to not existing application state");
  (*found)->Enter(_argument);
  current = *found;
  status = status_running;
}

void application_c::Quit()
{
  settings->SaveChanges();
  SwitchState(0, nullptr);
  status = status_quit;
}

void application_c::SetCursor(int _mode)
{
  if (_mode == 0)
    ::SetCursor(nullptr);
  else if (_mode >= 1 && _mode <= 4)
    ::SetCursor(arrow_cursor);
}

void application_c::RecreateRenderer()
{
  renderer = nullptr;
  system->RecreateRenderer();
  renderer = system->GetRenderer();
}

void application_c::PlayMusic(const char* _file, float _loop_start, float _volume)
{
  music.reset();
  if (!_file || !*_file || !sound)
    return;
  // The ending picks the decoder: MP3 music through the MPEG audio decoder,
  // anything else as Ogg Vorbis.
  const size_t length = std::strlen(_file);
  const bool mp3 = length >= 4 && string_c(_file + length - 4) == ".mp3";
  try {
    music.reset(mp3 ? sound->CreateMp3Stream(_file, 1.0f, 0x10002) : sound->CreateOggStream(_file, 1.0f, 0x10002));
  } catch (const waveout_error_c&) {
    // Wave-out lends its one device to one stream at a time; while a talk
    // holds it the music waits for the next track.
    refused_stream_notes_c::TellRefused("music", _file);
    return;
  }
  if (_loop_start >= 0.0f)
    music->SetLoop(true);
  music->SetLoopStart(_loop_start);
  // The mission's volume is the track's own; the options' music volume
  // scales it as it scales the menu's music.
  music->SetVolume(_volume + LinearToDecibels(settings->options.music_volume));
  music->Play();
}
