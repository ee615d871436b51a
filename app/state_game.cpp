#include "app/state_game.h"

#include "app/application.h"
#include "app/hud.h"
#include "app/input/controllers.h"
#include "app/profiler.h"
#include "app/settings.h"
#include "app/system.h"
#include "app/timer.h"
#include "audio/decibels.h"
#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/memory_ceiling.h"
#include "foundation/random.h"
#include "menu/menu_manager.h"
#include "scene/camera.h"
#include "scene/font.h"
#include "scene/light.h"
#include "scene/lua_limits.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "world/collision_manager.h"
#include "world/effects_manager.h"
#include "world/engine_services.h"
#include "world/game_camera.h"
#include "world/game_object.h"
#include "world/parameter_registry.h"

#include <stdexcept>

state_game_c* state_game_c::instance = nullptr;

namespace {

constexpr const char* weapon_params_file = "data\\common\\weapon_params.txt";
constexpr const char* ingame_menus_file = "data\\menu\\all_ingame_menus.txt";
constexpr const char* fade_scene_file = "data\\hud\\fade.lws";

// The fade scene rests at the start of its animation until a fade command
// moves its time offset.
constexpr float fade_rest_offset = 10000000.0f;
constexpr float fade_range_end = 100.0f;

constexpr float generation_distance = 2000.0f;
// Each object keeps a chain or two of time events; a level of this many
// waiting events has gone wrong (each takes under 100 bytes).
constexpr size_t max_scheduled_events = 500000;
constexpr int octree_levels = 6;
constexpr int prewarm_heights = 50;
// Straight down.
constexpr float prewarm_pitch = 1.57075f;

} // namespace

state_game_c::state_game_c(class_id_t _name)
    : app_state_c(_name), gom(std::make_unique<gom_c>()), missions(this), application(GetOwner()),
      system(application->GetSystem()), renderer(application->GetRenderer()),
      sound(application->GetSoundSystem()), controllers(application->GetControllers()),
      profiler(application->GetProfiler()), settings(application->GetSettings())
{
  instance = this;
  if (controllers != nullptr) {
    up_action = controllers->FindAction("up");
    left_action = controllers->FindAction("left");
  }
}

state_game_c::~state_game_c()
{
  // Only an entered level (or one whose Enter failed half-way) holds
  // anything of the renderer's: a state never entered, or left already,
  // has nothing to purge, and the renderer it last knew may be gone.
  if (GetFramesSinceEnter() >= 0)
    Leave();
  missions.Clear();
  gom.reset();
  prewarm.clear();
  ray_tests.clear();
  if (instance == this)
    instance = nullptr;
}

void state_game_c::Enter(const char* _script)
{
  // An earlier Enter that failed left a partial level behind.
  if (world_scene || sky_scene || menus || fade_scene || missions.GetMission())
    Leave();
  // A new display mode since the last level made a new renderer.
  renderer = application->GetRenderer();
  ai_debug_target = nullptr;
  // Nothing is shown until the level's first frame: the start is watched
  // as one frame, and however it ends the watchdog stops watching it.
  frame_watch.BeginStart();
  try {
    app_state_c::Enter(_script);
    menu_locked = false;
    LoadLevel(_script != nullptr ? _script : "");
    LoadInGameMenus();
    LoadFadeScene();
    exit_to_menu = false;
    application->SetCursor(0);
    frame_watch.EndStart();
  } catch (...) {
    frame_watch.AbandonFrame();
    throw;
  }
  frame_watch.Reset();
}

void state_game_c::LoadInGameMenus()
{
  menus = std::make_unique<menu_manager_c>(renderer, sound);
  while (menus->Load(ingame_menus_file, 1) < 1.0f) {
  }
  menus->SetSoundVolume(LinearToDecibels(settings->options.sound_volume));
}

void state_game_c::LoadFadeScene()
{
  fade_scene.reset();
  fade_scene.reset(scene_c::Load(fade_scene_file, renderer));
  fade_scene->SetTimeRange(fade_rest_offset, fade_scene->GetTimeRangeStart(), fade_range_end,
                           (fade_scene->GetFlags() & scene_looping) != 0);
}

void state_game_c::Leave()
{
  fade_scene.reset();
  UnloadLevel();
  if (menus) {
    menus->Clear();
    menus.reset();
  }
  app_state_c::Leave();
  application->SetCursor(0);
  // A new display mode replaces the application's renderer while this
  // state is away; the purge goes to the one that is current.
  renderer = application->GetRenderer();
  if (renderer != nullptr) {
    renderer->PurgeFonts();
    renderer->PurgeGeometries();
    renderer->PurgeTextures();
  }
  // What the level freed goes back to the system: kept by the allocator, it
  // would stay resident and the next mission's ceiling would take it for
  // the driver's.
  memory_ceiling_c::GiveBackFreeMemory();
}

void state_game_c::LoadLevel(const char* _script)
{
  // The game objects reach the level from the first object the mission
  // makes on.
  SetLevelServices(this);
  // The models of this level share new totals for their Lua: what an
  // earlier level spent or stopped is not this one's.
  model_lua_level_c::Begin();

  param_registry_c::GetInstance().Clear();
  param_registry_c::GetInstance().LoadTypes(weapon_params_file);

  params.Read(common_params_file);

  BuildScenes();

  game_camera = std::make_unique<game_camera_c>();
  // Behind the camera target, at the offset the mission gives (free mode
  // is the user cannon's).
  game_camera->mode = game_camera_c::mode_follow;
  game_camera->zoom = 3.2f;
  game_camera->offset = vector3_c(0.0f, 0.0f, 0.0f);
  game_camera->follow_speed = 5.0f;
  game_camera->Create(world_scene.get());

  hud = std::make_unique<hud_c>(renderer, this);

  effects = std::make_unique<effects_manager_c>();
  effects->SetMaxSounds(uint(params.services.max_simultaneous_sounds));

  scheduler = std::make_unique<scheduler_c>();
  scheduler->SetMaxEventsPerTick(3);
  scheduler->SetMaxPendingEvents(max_scheduled_events);

  debug_font = std::make_unique<font_c>(font_def_c("Arial", 10.0f), renderer);
  if (debug_font->GetHandle() == nullptr)
    throw std::runtime_error("Couldn't create Arial font!");

  if (sound != nullptr) {
    sound->SetRolloffFactor(params.services.rolloff_factor);
    sound->SetDopplerFactor(params.services.doppler_factor);
  }
  // The options' sound volume holds for every sound of the level, not for
  // the menu's alone.
  if (system != nullptr && system->GetEngineServices() != nullptr)
    system->GetEngineServices()->SetSoundVolume(LinearToDecibels(settings->options.sound_volume));
  next_listener_refresh = 0.0f;

  if (controllers != nullptr) {
    controllers->SetMouseDivisor((1.0f - settings->options.mouse_speed) * 800.0f + 100.0f);
    // Every level starts with the controls at rest: a throttle lever or a
    // mouse axis holds its value until moved, and the last level's would
    // fly the new plane (full throttle after the first flight outran the
    // dogfight's fighters).
    controllers->ResetValues();
  }

  free_cam = free_cam_t();

  frame_watch.EndPart(frame_watch_c::part_loading);
  frame_watch.BeginPart(frame_watch_c::part_mission);
  missions.Create(_script);
  frame_watch.EndPart(frame_watch_c::part_mission);
  frame_watch.BeginPart(frame_watch_c::part_loading);

  gom->BuildGeneratedObjectTree();
  gom->SetCamera(game_camera->GetCamera());
  gom->SetGenerationDistance(generation_distance);

  FindPlayerShip();
  DisableSteering(steering_disabled);
  Prewarm();

  global_force = params.tuning.global_force_normal;
  if (profiler != nullptr)
    profiler->Reset();
}

void state_game_c::BuildScenes()
{
  sky_scene = std::make_unique<scene_c>(nullptr, renderer);
  sky_scene->SetClipPlanes(1.0f, sky_scene->GetFarClip());
  sky_scene->ClearFlags(scene_depth_test);
  sky_box = new sky_box_c(nullptr, renderer);
  sky_box->scale = vector3_c(100.0f, 100.0f, 100.0f);
  sky_scene->AddObject(sky_box);
  sky_camera = sky_scene->CreateCamera(nullptr);
  sky_camera->zoom = 3.2f;

  world_scene = std::make_unique<scene_c>(nullptr, renderer);
  world_scene->SetClipPlanes(1.0f, world_scene->GetFarClip());
  world_scene->fog.color = vector3_c(0.0f, 0.0f, 0.0f);
  world_scene->fog.start = 3000.0f;
  world_scene->fog.end = 5000.0f;
  world_scene->ClearFlags(scene_fog);
  world_scene->ambient_color = vector3_c(1.0f, 1.0f, 1.0f);
  world_scene->ambient_intensity = 0.25f;
  world_scene->SetFlag(scene_shadows, settings->options.graphic_detail > 0.5f);
  world_scene->SetFlags(scene_glow);
  world_scene->glow_intensity = 1.0f;
  main_light = world_scene->CreateLight(nullptr);
  main_light->SetFlags(light_produce_shadows);
  main_light->SetShadowIntensity(0.5f);
  main_light->SetShadowColor(vector3_c(0.0f, 0.0f, 0.0f));
}

void state_game_c::FindPlayerShip()
{
  std::vector<int> ids;
  const int count = gom->GetGameObjectIds(MakeClassId("usrp"), ids);
  if (count > 1)
    throw std::runtime_error("More then one player ships!");
  player_ship = count == 1 ? dynamic_cast<game_object_c*>(gom->GetGameObject(ids.front())) : nullptr;
}

void state_game_c::Prewarm()
{
  camera_c* camera = game_camera->GetCamera();
  if (camera == nullptr || prewarm.empty()) {
    prewarm.clear();
    return;
  }
  const vector3_c position = camera->position;
  const euler_c rotation = camera->rotation;
  camera->rotation = euler_c(0.0f, prewarm_pitch, 0.0f);
  for (entity_c* entry : prewarm) {
    camera->position.x = entry->position.x;
    camera->position.z = entry->position.z;
    for (int k = 0; k < prewarm_heights; ++k) {
      camera->position.y = RandomFloat(100.0f, 500.0f);
      world_scene->Prepare();
    }
  }
  camera->position = position;
  camera->rotation = rotation;
  prewarm.clear();
}

void state_game_c::GameArea(const vector3_c& _corner_a, const vector3_c& _corner_b)
{
  if (gom->GetOctree() != nullptr)
    throw std::runtime_error("state_game_c::GameArea() called 2nd time");
  SetUserGameArea(_corner_a, _corner_b);
  gom->CreateOctree(_corner_a, _corner_b, octree_levels);
  collision_manager.reset();
  collision_manager = std::make_unique<collision_manager_c>(gom->GetOctree());
  collision_manager->SetTuning(params.tuning.collision);
  const class_id_t ai_plane = MakeClassId("aipl");
  const class_id_t robot = MakeClassId("robo");
  const class_id_t building = MakeClassId("buil");
  const class_id_t user_plane = MakeClassId("usrp");
  collision_manager->SetResponseKind(ai_plane, ai_plane, collision_kind_none);
  collision_manager->SetResponseKind(robot, collision_kind_none);
  collision_manager->SetResponseKind(robot, user_plane, collision_kind_respond);
  collision_manager->SetResponseKind(building, collision_kind_none);
  collision_manager->SetResponseKind(building, user_plane, collision_kind_respond);
}

void state_game_c::UnloadLevel()
{
  if (profiler != nullptr)
    profiler->Reset();
  dynamic_fog = false;
  gom->RemoveAllGameObjects();
  player_ship = nullptr;
  camera_target = nullptr;
  ai_debug_target = nullptr;
  if (talk_sound != nullptr) {
    delete talk_sound;
    talk_sound = nullptr;
  }
  effects.reset();
  scheduler.reset();
  collision_manager.reset();
  game_camera.reset();
  hud.reset();
  world_scene.reset();
  main_light = nullptr;
  second_light = nullptr;
  star_object = nullptr;
  planet = nullptr;
  next_dust_time = 0.0f;
  dust.reset();
  params = level_params_t();
  global_force = 0.5f;
  sky_scene.reset();
  sky_box = nullptr;
  sky_camera = nullptr;
  debug_font.reset();
  application_time = 0.0f;
  level_start = 0.0f;
  level_time = 0.0f;
  level_step = 0.0f;
  clock_frozen = false;
  pause_offset = 0.0f;
  param_registry_c::GetInstance().Clear();
  steering_disabled = 0;
  missions.Clear();
  ray_tests.clear();
  // Points a mission added during play name nodes that went with this
  // level; the next level must not pre-warm over them.
  prewarm.clear();
  if (system != nullptr && system->GetEngineServices() != nullptr)
    system->GetEngineServices()->ClearCache();
  if (GetLevelServices() == this)
    SetLevelServices(nullptr);
}
