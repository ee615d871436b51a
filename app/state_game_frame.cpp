#include "app/state_game.h"

#include "actors/plane_ai.h"
#include "app/application.h"
#include "app/entry.h"
#include "app/hud.h"
#include "app/input/controllers.h"
#include "app/shared_flags.h"
#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/bound_text.h"
#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "foundation/string.h"
#include "menu/any_menu.h"
#include "menu/menu_input.h"
#include "menu/menu_manager.h"
#include "menu/menu_ret.h"
#include "renderer/d3d_renderer.h"
#include "scene/camera.h"
#include "scene/font.h"
#include "scene/node_bytes.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "world/collision_context.h"
#include "world/collision_manager.h"
#include "world/effects_manager.h"
#include "world/game_camera.h"
#include "world/game_object.h"
#include "actors/plane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// No level step is longer; the rest of a long frame counts as pause.
constexpr float max_level_step = 0.2f;
// The first frames of a level restart its clock and drop steering input
// gathered while it loaded.
constexpr int settling_frames = 5;

constexpr int key_escape = 27;
constexpr uint32 overlay_color = 0xFFFFFF;
constexpr float bytes_per_megabyte = 1048576.0f;

// The debug keys' positions in their cycles, kept across frames and levels.
int ai_plane_cycle = 0;
int robot_cycle = 0;

// The forward direction of a heading and pitch.
vector3_c GetForward(const euler_c& _angles)
{
  const float cp = std::cos(_angles.pitch);
  return vector3_c(cp * std::sin(_angles.heading), -std::sin(_angles.pitch), cp * std::cos(_angles.heading));
}

bool IsClicked(any_menu_c* _menu, const char* _control)
{
  menu_ret_c state;
  _menu->ControlGetState(_control, state);
  return state.index == 2;
}

} // namespace

void state_game_c::Tick(float _time)
{
  app_state_c::Tick(_time);
  application_time = _time;
  if (GetFramesSinceEnter() <= settling_frames) {
    level_start = _time;
    if (controllers != nullptr) {
      if (up_action >= 0)
        controllers->GetAction(up_action).value = 0.0f;
      if (left_action >= 0)
        controllers->GetAction(left_action).value = 0.0f;
    }
  }
  AdvanceClock(_time);
  if (controllers != nullptr)
    controllers->Update(level_step);

  if (!ProcessMenus(_time))
    return;
  if (exit_to_menu) {
    exit_to_menu = false;
    ReturnToMenu();
    return;
  }

  // The frames from the level's start on are judged; the first ones,
  // which may still finish what loading left, are only watched for never
  // ending. However the frame ends (a mission error), the watchdog stops
  // watching it.
  frame_watch_c::frame_scope_c frame(frame_watch, GetFramesSinceEnter() > settling_frames);
  frame_memory.BeginFrame();
  frame_watch.BeginPart(frame_watch_c::part_mission);
  hud->BeginFrame();
  missions.Tick(level_time);
  EndFramePart(frame_watch_c::part_mission);
  frame_watch.BeginPart(frame_watch_c::part_objects);
  gom->Process(level_time);
  EndFramePart(frame_watch_c::part_objects,
               size_t(gom->GetLiveCount()) + size_t(gom->GetGeneratedGroup().GetLiveCount()));
  frame_watch.BeginPart(frame_watch_c::part_other);
  hud->ShowTargetMarkers(missions.GetSpecialTargets(), level_time);
  if (talk_sound != nullptr) {
    talk_sound->Update();
    if (!talk_sound->IsPlaying()) {
      delete talk_sound;
      talk_sound = nullptr;
    }
  }
  EndFramePart(frame_watch_c::part_other);
  frame_watch.BeginPart(frame_watch_c::part_events);
  scheduler->Tick(level_time);
  EndFramePart(frame_watch_c::part_events, scheduler->GetPendingCount());
  // A mission that never declared its game area has no collision system.
  if (collision_manager) {
    frame_watch.BeginPart(frame_watch_c::part_collisions);
    collision_manager->Tick(level_time);
    EndFramePart(frame_watch_c::part_collisions, collision_manager->GetContext()->GetBodyCount());
  }
  frame_watch.BeginPart(frame_watch_c::part_other);
  UpdateCamera();
  RefreshListener(_time);
  PlaceStars();
  EndFramePart(frame_watch_c::part_other);
  frame_watch.BeginPart(frame_watch_c::part_effects);
  SpawnDust(_time);
  effects->Tick(level_time);
  EndFramePart(frame_watch_c::part_effects, effects->GetEffects().size());
  frame_watch.BeginPart(frame_watch_c::part_scenes);
  ApplyDynamicFog();
  DrawFrame(_time);
  EndFramePart(frame_watch_c::part_scenes, world_scene->GetObjects().size());
  // The first frames draw what the mission's first run loaded: the driver's
  // share of it shows only then, and the counted ceiling makes room for it,
  // so that the counted check after a command, which names the command,
  // still trips before the resident one after a frame.
  if (GetFramesSinceEnter() <= settling_frames)
    memory_ceiling_c::HoldUnderUncounted();
  // The debug keys' work (the world's save among it) is the frame's, and
  // watched with it.
  if (shared_flags[shared_flag_debug_mode]) {
    frame_watch.BeginPart(frame_watch_c::part_other);
    ProcessDebugKeys();
    EndFramePart(frame_watch_c::part_other);
  }
  // A level slowed down for long by what its mission made ends like a
  // mission that fails.
  frame_watch.EndFrame([this] { return DescribeHeaviestSceneObject(); });
  // What the frame made counts against the game's memory ceiling while a
  // mission runs.
  frame_memory.EndFrame();

  if (application->IsKeyPressed(key_escape) && !menu_locked)
    ShowInGameMenu(!menu_open);
  if (missions.GetResult() != -1)
    application->SwitchState(MakeClassId("menu"), nullptr);
}

std::string state_game_c::DescribeHeaviestSceneObject() const
{
  if (!world_scene)
    return std::string();
  const null_object_c* heaviest = nullptr;
  size_t most = 0;
  for (const null_object_c* object : world_scene->GetObjects()) {
    const size_t bytes = EstimateNodeBytes(object);
    if (object != nullptr && bytes > most) {
      heaviest = object;
      most = bytes;
    }
  }
  return heaviest != nullptr ? frame_watch_c::DescribeHeaviest(heaviest->name.GetData(), most) : std::string();
}

void state_game_c::EndFramePart(frame_watch_c::part_e _part, size_t _count)
{
  frame_watch.EndPart(_part, _count);
  frame_memory.EndPart(_part);
}

void state_game_c::AdvanceClock(float _time)
{
  if (clock_frozen) {
    level_step = 0.0f;
    return;
  }
  float clock = _time - level_start - pause_offset;
  if (clock - level_time > max_level_step) {
    pause_offset += clock - (level_time + max_level_step);
    clock = level_time + max_level_step;
  }
  level_step = clock - level_time;
  level_time = clock;
}

void state_game_c::FreezeLevelClock(bool _frozen)
{
  if (_frozen == clock_frozen)
    return;
  if (!_frozen)
    pause_offset = application_time - level_start - level_time;
  clock_frozen = _frozen;
}

void state_game_c::UpdateCamera()
{
  if (camera_target != nullptr) {
    game_camera->position = camera_target->GetPosition();
    game_camera->angles = camera_target->GetOrientation();
    // Whatever held the camera before (the user cannon) may have left the
    // offset scaled down.
    game_camera->offset_scale = 1.0f;
  }
  if (free_cam.on && steering_disabled == 0 && up_action >= 0 && left_action >= 0) {
    const float weight = std::min(2.0f * level_step, 1.0f);
    const float left = controllers->GetAction(left_action).value;
    float up = controllers->GetAction(up_action).value;
    if (up > 0.0f)
      up *= free_cam.vertical;
    game_camera->offset.x += weight * (left * free_cam.horizontal - game_camera->offset.x);
    game_camera->offset.y += weight * (free_cam.base_height - up - game_camera->offset.y);
  }
  game_camera->Update(application->GetFrameDelta());
  if (camera_c* camera = game_camera->GetCamera())
    sky_camera->rotation = camera->rotation;
}

void state_game_c::RefreshListener(float _time)
{
  camera_c* camera = game_camera->GetCamera();
  if (sound == nullptr || camera == nullptr || _time < next_listener_refresh)
    return;
  next_listener_refresh = _time + params.services.sound_system_refresh_dt;
  sound->SetListenerPosition(camera->position);
  sound->SetListenerOrientation(camera->GetWorldRotation());
  sound->SetListenerVelocity(game_camera->GetVelocity() * params.services.camera_doppler_factor);
  sound->CommitSettings();
}

void state_game_c::PlaceStars()
{
  if (star_object == nullptr || camera_target == nullptr)
    return;
  star_object->SetFlag(object_visible, steering_disabled == 0);
  const euler_c& angles = camera_target->GetOrientation();
  star_object->position = camera_target->GetPosition() + GetForward(angles) * star_distance;
  star_object->rotation = angles;
}

// The height above the ground that planes keep; 0 for anything else.
float state_game_c::PlaneAltitude(const game_object_c* _object)
{
  const class_id_t kind = _object != nullptr ? _object->GetClassId() : 0;
  if (kind != MakeClassId("usrp") && kind != MakeClassId("aipl"))
    return 0.0f;
  const auto* plane = dynamic_cast<const game_object_plane_c*>(_object);
  return plane != nullptr ? plane->GetAltitude() : 0.0f;
}

void state_game_c::SpawnDust(float _time)
{
  if (!dust || camera_target == nullptr || !(next_dust_time < _time))
    return;
  const float height = PlaneAltitude(camera_target);
  if (height >= dust->max_height)
    return;
  next_dust_time = _time + dust->interval;
  vector3_c position = camera_target->GetPosition() + GetForward(camera_target->GetOrientation()) * dust->distance;
  position.y = camera_target->GetPosition().y - height;
  effects->PlayEffect(dust->params, position, vector3_c(0.0f, 0.0f, 0.0f));
}

void state_game_c::ApplyDynamicFog()
{
  vector3_c color;
  float start = 0.0f, end = 0.0f;
  if (GetDynamicFog(color, start, end))
    SetFog(true, color, start, end);
}

void state_game_c::DrawFrame(float _time)
{
  hud->Tick(level_time);
  sky_scene->Advance(level_time, true);
  sky_scene->Prepare();
  world_scene->Advance(level_time, true);
  world_scene->SetCurrentCamera(game_camera->GetCamera());
  world_scene->Clear();
  world_scene->Prepare();

  renderer->BeginFrame();
  // The sky behind the world, drawn where the world leaves it showing.
  world_scene->RenderOverBackdrop(*sky_scene);
  if (menu_open && menus)
    menus->Render(true);
  hud->Render();
  if (debug_overlay > 0)
    DrawDebugOverlay();
  if (fade_scene) {
    fade_scene->Advance(_time, true);
    fade_scene->Prepare();
    fade_scene->Render();
  }
  // The level opens out of black while its clock settles: the first frame
  // is black, each of the others clearer, and the clock starts on a clear
  // view.
  const int frames = GetFramesSinceEnter();
  if (frames >= 1 && frames <= settling_frames)
    renderer->Blend(vector3_c(0.0f, 0.0f, 0.0f), float(frames - 1) / float(settling_frames), false, false);
  renderer->EndFrame();
  renderer->Swap();
}

void state_game_c::DrawDebugOverlay()
{
  char text[256];
  const float delta = application->GetFrameDelta();
  std::snprintf(text, sizeof(text), "%f", delta > 0.0f ? 1.0f / delta : 0.0f);
  debug_font->Print(0.0f, 0.0f, text, overlay_color, 0.0f, 0);
  if (const auto* d3d = dynamic_cast<const d3d_renderer_c*>(renderer)) {
    const float textures = float(d3d->GetTextureMemory()) / bytes_per_megabyte;
    const float geometry = float(d3d->GetGeometryMemory()) / bytes_per_megabyte;
    const float fonts = float(d3d->GetFontMemory()) / bytes_per_megabyte;
    std::snprintf(text, sizeof(text), "Video: %.02f MB (Textures: %.02f MB, Geometry: %.02f MB, Fonts: %.02f MB)",
                  textures + geometry + fonts, textures, geometry, fonts);
    debug_font->Print(0.0f, 0.02f, text, overlay_color, 0.0f, 0);
  }
  if (player_ship != nullptr) {
    std::snprintf(text, sizeof(text), "plane speed: %f", player_ship->GetSpeed());
    debug_font->Print(0.0f, 0.04f, text, overlay_color, 0.0f, 0);
  }
  std::snprintf(text, sizeof(text), "plane over terrain height: %f", PlaneAltitude(player_ship));
  debug_font->Print(0.0f, 0.06f, text, overlay_color, 0.0f, 0);
  if (const auto* ai_plane = dynamic_cast<const game_object_plane_ai2_c*>(ai_debug_target)) {
    string_c ai_text;
    ai_plane->GetDebugText(ai_text);
    debug_font->Print(0.0f, 0.6f, ai_text.GetData(), overlay_color, 0.0f, 0);
  }
  if (debug_overlay == 3 && collision_manager) {
    const collision_context_c* context = collision_manager->GetContext();
    for (int k = 0; k < collision_context_c::statistic_count; ++k) {
      std::snprintf(text, sizeof(text), "%s: %f", context->GetStatisticName(k), context->GetStatisticValue(unsigned(k)));
      debug_font->Print(0.0f, 0.08f + 0.02f * float(k), text, overlay_color, 0.0f, 0);
    }
  }
}

void state_game_c::RetargetCamera(game_object_c* _target)
{
  camera_target = _target;
  if (game_camera)
    game_camera->snap = true;
}

void state_game_c::CycleCameraTarget(class_id_t _class, int& _index, bool _back_to_player)
{
  std::vector<int> ids;
  const int count = gom->GetGameObjectIds(_class, ids);
  if (_back_to_player) {
    if (_index < count) {
      RetargetCamera(dynamic_cast<game_object_c*>(gom->GetGameObject(ids[size_t(_index)])));
      ++_index;
    } else {
      RetargetCamera(player_ship);
      _index = 0;
    }
    return;
  }
  if (count == 0)
    return;
  if (_index >= count)
    _index = 0;
  RetargetCamera(dynamic_cast<game_object_c*>(gom->GetGameObject(ids[size_t(_index)])));
  ++_index;
}

void state_game_c::ProcessDebugKeys()
{
  if (application->IsKeyPressed('G')) {
    generation_paused = !generation_paused;
    gom->SetGenerationEnabled(!generation_paused);
  }
  if (application->IsKeyPressed('F'))
    debug_overlay = (debug_overlay + 1) % 4;
  if (application->IsKeyPressed('A')) {
    CycleCameraTarget(MakeClassId("aipl"), ai_plane_cycle, true);
    ai_debug_target = camera_target != player_ship ? camera_target : nullptr;
  }
  if (application->IsKeyPressed('B'))
    RetargetCamera(player_ship);
  if (application->IsKeyPressed('V'))
    CycleCameraTarget(MakeClassId("robo"), robot_cycle, false);
  if (application->IsKeyPressed('Z')) {
    const class_id_t rocket = MakeClassId("rckt");
    if (camera_target != nullptr && camera_target->GetClassId() == rocket) {
      RetargetCamera(player_ship);
    } else {
      std::vector<int> ids;
      if (gom->GetGameObjectIds(rocket, ids) > 0)
        RetargetCamera(dynamic_cast<game_object_c*>(gom->GetGameObject(ids.front())));
    }
  }
  if (application->IsKeyPressed('D'))
    SaveWorldScene();
  if (application->IsKeyPressed('W'))
    world_scene->SetFlag(scene_wireframe, (world_scene->GetFlags() & scene_wireframe) == 0);
  if (application->IsKeyPressed('Q'))
    debug_cubes_visible = !debug_cubes_visible;
  if (application->IsKeyPressed('O'))
    ai_debug_visible = !ai_debug_visible;
}

void state_game_c::SaveWorldScene()
{
  // The file is written through the disk layer, which writes no link, FIFO
  // or device in its place: a save refused so, or one the disk refuses,
  // leaves the level running and is told.
  try {
    world_scene->Save(world_save_path);
  } catch (const file_error_c& error) {
    WriteWarning(std::string("the world scene is not saved to \"") + world_save_path + "\": " +
                 TellableText(error.what()));
  }
}

bool state_game_c::ProcessMenus(float _time)
{
  if (!menus || !menu_open) {
    menu_clicks.Reset(application->IsLeftDown());
    return true;
  }
  ProcessInGameMenuInput();
  if (menu_input_suspended == 0 && !ProcessInGameMenu(_time))
    return false;
  menus->Process(_time);
  return true;
}

void state_game_c::ProcessInGameMenuInput()
{
  menu_pointer_t pointer;
  if (application->IsMouseChanged()) {
    pointer.moved = application->IsMouseMoved();
    pointer.x = application->GetMouseX();
    pointer.y = application->GetMouseY();
    pointer.left_changed = application->IsLeftChanged();
  }
  pointer.left_down = application->IsLeftDown();
  // A press is a whole click at once; the release does nothing.
  menu_clicks.Take(*menus, pointer, [this](const menu_button_edge_t& _edge) {
    if (!_edge.down)
      return;
    menus->OnMouseDown();
    menus->OnMouseUp();
    menus->OnClick();
  });
}

bool state_game_c::ProcessInGameMenu(float)
{
  any_menu_c* menu = menus->GetMenu("Ingame_Main");
  if (menu == nullptr)
    return true;
  if (IsClicked(menu, "Exit")) {
    ShowInGameMenu(!menu_open);
    ExitGame();
    return false;
  }
  if (IsClicked(menu, "BackToGame"))
    ShowInGameMenu(false);
  if (IsClicked(menu, "BackToMenu")) {
    ShowInGameMenu(false);
    ReturnToMenu();
    return false;
  }
  return true;
}

void state_game_c::ShowInGameMenu(bool _show)
{
  if (!menus)
    return;
  if (_show) {
    FreezeLevelClock(true);
    menu_open = true;
    application->SetCursor(3);
    // The menu opens under the pointer where it rests, as the front end's
    // pages do.
    menu_clicks.Open(*menus, application->HasMousePosition(), application->GetMouseX(), application->GetMouseY(),
                     application->IsLeftDown());
    menus->ShowMenu("Ingame_Main", 0.5f);
    menu_input_suspended = 0;
  } else {
    application->SetCursor(0);
    if (clock_frozen)
      FreezeLevelClock(false);
    menu_open = false;
    menus->ShowMenu(nullptr, 0.5f);
  }
}

void state_game_c::ReturnToMenu()
{
  application->PlayMusic("", 0.0f, 0.0f);
  application->GetProgress().Save();
  application->SwitchState(MakeClassId("menu"), nullptr);
}

void state_game_c::ExitGame()
{
  application->PlayMusic("", 0.0f, 0.0f);
  application->GetProgress().Save();
  application->Quit();
}
