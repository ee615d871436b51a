#include "app/state_menu.h"

#include "app/application.h"
#include "app/movie_player.h"
#include "app/settings.h"
#include "app/shared_flags.h"
#include "app/system.h"
#include "app/timer.h"
#include "audio/decibels.h"
#include "audio/sound_system.h"
#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ifs_text_stream.h"
#include "menu/any_menu.h"
#include "menu/menu_file_error.h"
#include "menu/menu_input.h"
#include "menu/menu_manager.h"
#include "menu/menu_rect.h"
#include "menu/music_player.h"
#include "menu/text_window_control.h"
#include "platform/input/keyboard_keys.h"
#include "scene/lua_limits.h"
#include "scene/map.h"
#include "scene/renderer.h"
#include "scene/scene.h"

#include <string>

namespace {

// Lines of the action-names file longer than this are cut.
constexpr size_t action_name_limit = 255;
constexpr float menu_fade = 0.5f;
constexpr float music_fade = 2.5f;
// The cursor mode of the menus: the arrow.
constexpr int menu_cursor = 3;

void BeginMenuFrame(renderer_c& _renderer)
{
  _renderer.SetRelativeViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  _renderer.Clear(vector3_c(0.0f, 0.0f, 0.0f), 0, true, true, true, false);
  _renderer.BeginFrame();
}

// The picture as a map, or null when the data tree (or pack) lacks it: the
// game then quits without its closing dissolve.
std::unique_ptr<map_c> LoadOptionalMap(const char* _path, renderer_c* _renderer)
{
  try {
    ifs_file_c probe(_path);
  } catch (const file_error_c&) {
    return nullptr;
  }
  auto map = std::make_unique<still_map_c>(texture_def_c(_path, false, false), _renderer);
  map->wrap = false;
  return map;
}

void EndMenuFrame(renderer_c& _renderer)
{
  _renderer.EndFrame();
  _renderer.Swap();
}

// The menu the front end shows: the dialog over the pages, else the page
// coming in, else the one shown; null for none.
const any_menu_c* FindShownMenu(const menu_manager_c* _manager)
{
  if (_manager == nullptr)
    return nullptr;
  const any_menu_c* menu = _manager->GetDialog();
  if (menu == nullptr)
    menu = _manager->GetNextMenu();
  if (menu == nullptr)
    menu = _manager->GetCurrentMenu();
  return menu;
}

// Its name, "" for none.
const char* ShownMenu(const menu_manager_c* _manager)
{
  const any_menu_c* menu = FindShownMenu(_manager);
  return menu != nullptr ? menu->GetName().GetData() : "";
}

} // namespace

state_menu_c::state_menu_c(class_id_t _name) : app_state_c(_name) {}

state_menu_c::~state_menu_c()
{
  // A state that was never entered has nothing for the renderer to purge.
  if (GetFramesSinceEnter() >= 0)
    Leave();
}

void state_menu_c::Enter(const char* _argument)
{
  application_c* application = GetOwner();
  if (shared_flags[shared_flag_play_outro]) {
    shared_flags[shared_flag_play_outro] = false;
    const bool closed = PlayMovie("Velmora intro", outro_movie_path) == movie_end_e::closed;
    if (system_c* system = application->GetSystem()) {
      // The movie's window took the focus: the game's takes it back, or the
      // application stays paused and the menus on their loading screen.
      ShowWindow(system->GetWindow(), true);
      SetForegroundWindow(system->GetWindow());
      // The close of the movie's window was meant for the game.
      if (closed)
        PostMessage(system->GetWindow(), wm_close, 0, 0);
    }
  }
  menu_watch_c::scope_c loading(watch, menu_watch_c::load);
  app_state_c::Enter(_argument);
  // The front end's pages and frames are held under the game's ceiling as
  // a mission is, the counted part making room for what the driver and the
  // libraries hold, so that the counted check, which names the file, trips
  // before the resident one.
  ceiling.emplace(memory_ceiling_c::GetGameLimits(), "in the menus");
  memory_ceiling_c::HoldUnderUncounted();
  const size_t refusals = memory_ceiling_c::GetRefusals();
  settings = application->GetSettings();
  LoadMenus();
  // The driver took its share of the pages' pictures and the rasteriser
  // its share of their fonts as they loaded.
  memory_ceiling_c::HoldUnderUncounted();
  // The pointer rests where an earlier state saw it.
  clicks.Open(*manager, application->HasMousePosition(), application->GetMouseX(), application->GetMouseY(),
              application->IsLeftDown());
  LoadMissionList(mission_list_path);
  page = page_start;
  ReadActionNames();
  music = std::make_unique<music_player_c>(application->GetSoundSystem());
  music->AddTrack("main", main_music_path);
  music->AddTrack("credits", credits_music_path);
  // The music starts at the options' volume, not at full volume until the
  // first frame sets it.
  music->SetVolume(settings->options.music_volume);
  music->Play("main");
  application->SetCursor(menu_cursor);
  CheckFrameMemory(refusals);
}

void state_menu_c::LoadMenus()
{
  renderer_c* renderer = GetOwner()->GetRenderer();
  std::unique_ptr<scene_c> loading(scene_c::Load(loading_scene_path, renderer));
  // A screen made for 4:3, stretched over the display as the menus are.
  loading->SetAspect(loading->GetAspect() * GetScreenStretch(renderer));
  manager = std::make_unique<menu_manager_c>(renderer, GetOwner()->GetSoundSystem());
  // The loading scene's animation runs once through its range as the menus
  // load. A list command takes far less than a present, which waits for the
  // display: drawing after every command made the player wait for the
  // pictures rather than for the loading, so the commands between two
  // pictures run undrawn. The running clock is read even while the
  // application is paused, since the wait is the player's.
  timer_c pacing(false, GetOwner()->GetClock()->GetCounters());
  double drawn_at = 0.0;
  bool drawn = false;
  float progress = 0.0f;
  while (progress < 1.0f) {
    progress = manager->Load(menu_list_path, 1);
    const double now = pacing.GetTime();
    if (drawn && progress < 1.0f && now - drawn_at < loading_frame_interval)
      continue;
    drawn = true;
    drawn_at = now;
    // A picture of the loading is a frame of its own, inside one of the
    // application's.
    model_lua_c::BeginFrame();
    BeginMenuFrame(*renderer);
    loading->Clear();
    loading->Advance((loading->GetTimeRangeEnd() - loading->GetTimeRangeStart()) * progress, true);
    loading->Prepare();
    loading->Render();
    EndMenuFrame(*renderer);
  }
}

void state_menu_c::ReadActionNames()
{
  action_names.clear();
  ReadHoldingFile(action_names_path, [this] {
    ifs_text_stream_c text(action_names_path);
    std::string line;
    for (int number = 1; std::getline(text, line); ++number) {
      memory_ceiling_c::CheckBuilding();
      if (line.empty())
        continue;
      if (action_names.size() >= most_action_names)
        RefuseMenuLine(action_names_path, number, "more than " + std::to_string(most_action_names) + " action names");
      if (line.size() > action_name_limit)
        line.resize(action_name_limit);
      action_names.emplace_back(line);
    }
  });
}

void state_menu_c::CheckFrameMemory(size_t _refusals) const
{
  const any_menu_c* shown = FindShownMenu(manager.get());
  ReadNamingFile(shown != nullptr ? shown->GetPath().GetData() : nullptr, [_refusals] {
    memory_ceiling_c::Check(_refusals);
    memory_ceiling_c::CheckResident(memory_ceiling_c::ReadResident(), nullptr);
  });
}

void state_menu_c::Leave()
{
  // What runs after (a level's start) is watched by its own.
  watch.End();
  quit_time = 0.0f;
  quit_dissolve.reset();
  if (manager) {
    manager->Clear();
    manager.reset();
  }
  missions.clear();
  app_state_c::Leave();
  action_names.clear();
  music.reset();
  if (renderer_c* renderer = GetOwner()->GetRenderer()) {
    renderer->PurgeFonts();
    renderer->PurgeGeometries();
    renderer->PurgeTextures();
  }
  ceiling.reset();
}

void state_menu_c::Tick(float _time)
{
  menu_watch_c::scope_c frame(watch, menu_watch_c::frame);
  watch.SetPage(ShownMenu(manager.get()));
  current_time = _time;
  const size_t refusals = memory_ceiling_c::GetRefusals();
  app_state_c::Tick(_time);
  ProcessInput();
  ProcessPages(_time);
  Render();
  // A page that started a mission left this state for the level's.
  if (GetFramesSinceEnter() >= 0)
    CheckFrameMemory(refusals);
}

void state_menu_c::ProcessInput()
{
  if (!manager)
    return;
  const application_c& input = *GetOwner();
  if (input.IsKeyPressed(vk_escape))
    escape_pressed = true;
  menu_pointer_t pointer;
  if (input.IsMouseChanged()) {
    pointer.moved = input.IsMouseMoved();
    pointer.x = input.GetMouseX();
    pointer.y = input.GetMouseY();
    pointer.left_changed = input.IsLeftChanged();
    pointer.right_changed = input.IsRightChanged();
  }
  pointer.left_down = input.IsLeftDown();
  // A release near its press is a click.
  clicks.Take(*manager, pointer, [this](const menu_button_edge_t& _edge) {
    if (_edge.down) {
      press_x = _edge.x;
      press_y = _edge.y;
      manager->OnMouseDown();
      return;
    }
    manager->OnMouseUp();
    if (_edge.x > press_x - click_distance && _edge.x < press_x + click_distance &&
        _edge.y > press_y - click_distance && _edge.y < press_y + click_distance)
      manager->OnClick();
  });
  for (int i = 0; i < input.GetKeyDownCount(); ++i) {
    const int key = input.GetKeyDown(i).virtual_key;
    manager->OnKeyDown(key);
    manager->OnChar(key);
  }
  for (int i = 0; i < input.GetKeyUpCount(); ++i)
    manager->OnKeyUp(input.GetKeyUp(i));
}

void state_menu_c::ProcessPages(float _time)
{
  if (!manager)
    return;
  music->SetVolume(settings->options.music_volume);
  manager->SetSoundVolume(LinearToDecibels(settings->options.sound_volume));

  switch (page) {
  case page_start:
    // The manager runs first so that the transition starts now.
    if (return_page == "career") {
      ShowMissionDescription(GetOwner()->GetProgress().progress);
      manager->Process(_time);
      manager->ShowMenu("Career", menu_fade);
      page = page_career;
      return_page.Clear();
    } else {
      manager->Process(_time);
      manager->ShowMenu("main", menu_fade);
      page = page_main;
    }
    break;
  case page_main: ProcessMainMenu("main", _time); break;
  case page_career: ProcessCareerMenu(_time); break;
  case page_new_game: ProcessNewGameDialog(_time); break;
  case page_options: ProcessOptionsMenu(_time); break;
  case page_controls: ProcessControlsDialog(_time); break;
  case page_credits: ProcessMainMenu("Credits", _time); break;
  case page_exit: ProcessYesNoDialog(_time); break;
  default: break;
  }

  // Starting a mission or a new display mode leaves this state (or enters
  // it anew) inside the page handler.
  if (GetFramesSinceEnter() < 0 || !manager)
    return;
  if (quit_time != 0.0f && _time > quit_time + quit_delay) {
    GetOwner()->Quit();
    return;
  }
  music->Update(_time);
  manager->Process(_time);
  if (sound_system_c* sound = GetOwner()->GetSoundSystem())
    sound->CommitSettings();
}

void state_menu_c::Render()
{
  if (!manager)
    return;
  renderer_c& renderer = *GetOwner()->GetRenderer();
  BeginMenuFrame(renderer);
  manager->Render(true);
  // Quitting, the whole screen dissolves to black in the time the menus
  // take to fade out.
  if (quit_time != 0.0f && quit_dissolve)
    renderer.BlendMap(*quit_dissolve, vector3_c(0.0f, 0.0f, 0.0f), (current_time - quit_time) / quit_delay, false,
                      false);
  EndMenuFrame(renderer);
}

any_menu_c* state_menu_c::FindMenu(const char* _name) const
{
  return manager ? manager->GetMenu(_name) : nullptr;
}

bool state_menu_c::IsClicked(const char* _menu, const char* _button) const
{
  any_menu_c* menu = FindMenu(_menu);
  return menu && menu->ControlGetInt(_button) == 2;
}

void state_menu_c::LoadDialogText(const char* _menu, const char* _path)
{
  watch.SetPage(_menu);
  any_menu_c* menu = FindMenu(_menu);
  if (!menu)
    return;
  if (auto* text = dynamic_cast<text_window_control_c*>(menu->GetControl("Text")))
    text->LoadTextFile(_path);
}

void state_menu_c::ProcessMainMenu(const char* _menu, float _time)
{
  if (IsClicked(_menu, "Career")) {
    if (page == page_credits)
      music->SwitchTo("main", _time, music_fade);
    ShowMissionDescription(GetOwner()->GetProgress().progress);
    manager->CrossFadeMenu("Career", menu_fade);
    page = page_career;
  }
  if (IsClicked(_menu, "Options")) {
    if (page == page_credits)
      music->SwitchTo("main", _time, music_fade);
    FillControlsList();
    ShowOptions();
    manager->CrossFadeMenu("Options", menu_fade);
    page = page_options;
  }
  if (IsClicked(_menu, "Credits")) {
    if (page != page_credits)
      music->SwitchTo("credits", _time, music_fade);
    manager->CrossFadeMenu("Credits", menu_fade);
    page = page_credits;
  }
  if (IsClicked(_menu, "Exit")) {
    previous_page = page;
    LoadDialogText("Dialog_Yes_No", "data\\menu\\text_files\\exit.txt");
    manager->ShowDialog("Dialog_Yes_No", menu_fade);
    page = page_exit;
  }
}

void state_menu_c::ProcessYesNoDialog(float _time)
{
  if (IsClicked("Dialog_Yes_No", "No")) {
    manager->ShowDialog(nullptr, menu_fade);
    page = previous_page;
  }
  if (IsClicked("Dialog_Yes_No", "Yes")) {
    quit_time = _time;
    quit_dissolve = LoadOptionalMap(quit_dissolve_path, GetOwner()->GetRenderer());
    manager->ShowDialog(nullptr, menu_fade);
    manager->ShowMenu(nullptr, menu_fade);
  }
}
