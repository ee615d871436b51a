#pragma once

#include "app/app_state.h"
#include "app/frame_memory.h"
#include "app/frame_watch.h"
#include "app/level_params.h"
#include "app/mission.h"
#include "app/scheduler.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "menu/menu_input.h"
#include "world/anim_params.h"
#include "world/game_event.h"
#include "world/gom.h"
#include "world/level_services.h"

#include <memory>
#include <vector>

class aggregate_c;
class application_c;
class camera_c;
class collision_manager_c;
class controllers_c;
class effects_manager_c;
class entity_c;
class font_c;
class game_camera_c;
class game_object_c;
class geom_object_c;
class hud_c;
class light_c;
class menu_manager_c;
class null_object_c;
class profiler_c;
class renderer_c;
class scene_c;
class settings_c;
class sky_box_c;
class sound_source_c;
class sound_system_c;
class weapon_c;
class system_c;
struct intersection_t;
struct ray_t;

using scheduler_c = basic_scheduler_c<game_object_c, game_event_t>;

// The application state "level": it plays one mission. Made once at
// start-up, it keeps the game-object manager and the mission holder for the
// whole run; everything else of a level (scenes, lights, game camera, HUD,
// effects, scheduler, collision manager, debug font, in-game menus, fade
// scene) is made when the level is entered and deleted when it is left.
// While a level is entered it is the game world's level services.
//
// Files: state_game.cpp (entering, loading, leaving), state_game_frame.cpp
// (the frame), state_game_services.cpp (what missions and actors call).
class state_game_c : public app_state_c, public level_services_c {
public:
  // Where the debug key D saves the world scene, in the working folder.
  static constexpr const char* world_save_path = "teren.k7s";

  // One entry of the ray-test list.
  struct ray_test_entry_t {
    int kind; // 1 planet, 2 other
    null_object_c* node;
  };

  // The level's dust effect.
  struct dust_effect_t {
    anim_params_c params;
    float max_height = 0.0f;
    float distance = 0.0f;
    float interval = 0.0f;
  };

  explicit state_game_c(class_id_t _name);
  // Leaves a level still entered.
  ~state_game_c() override;

  // The level state while it exists, or null.
  static state_game_c* GetInstance() { return instance; }

  // --- Application state.
  // Loads the level of the mission script, then the in-game menus and the
  // fade scene. A failure leaves a partly built level that Leave (or the
  // next Enter) tears down.
  void Enter(const char* _script) override;
  void Leave() override;
  void Tick(float _time) override;

  void LoadLevel(const char* _script);
  // Safe over a level that was never or only partly built.
  void UnloadLevel();
  // The mission's game area: the octree over it and a new collision
  // manager. A second call in one level throws std::runtime_error.
  void GameArea(const vector3_c& _corner_a, const vector3_c& _corner_b);

  // --- Frame (state_game_frame.cpp).
  bool ProcessMenus(float _time);
  void ProcessInGameMenuInput();
  bool ProcessInGameMenu(float _time);
  void ShowInGameMenu(bool _show);
  void ReturnToMenu();
  void ExitGame();
  void FreezeLevelClock(bool _frozen);

  // --- Level services (state_game_services.cpp).
  light_c* CreateLight(const char* _name) override;
  void RemoveLight(light_c* _light) override;
  void AddObject(null_object_c* _object) override;
  void RemoveObject(null_object_c* _object) override;
  void SetObjectParent(null_object_c* _child, null_object_c* _parent) override;
  void GetViewport(int& _width, int& _height, float& _aspect) const override;
  float GetLevelTime() const override { return level_time; }
  camera_c* GetCameraObject() const override;
  game_camera_c* GetGameCamera() const override { return game_camera.get(); }
  void PlaySound(const sound_params_with_file_c& _params, const vector3_c& _position,
                 const vector3_c& _velocity) override;
  effect_c* PlayEffect(const anim_params_c& _params, const vector3_c& _position,
                       const vector3_c& _velocity) override;
  void DetachEffect(effect_c* _effect) override;
  collision_body_c* CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry, const void* _key) override;
  void DeleteCollisionBody(collision_body_c* _body) override;
  bool IsDebugCubesVisible() const override { return debug_cubes_visible; }
  null_object_c* LoadObject(const char* _file) override;
  void ReleaseObject(null_object_c* _object) override;
  gom_c* GetGameObjectManager() const override { return gom.get(); }
  collision_manager_c* GetCollisionManager() const override { return collision_manager.get(); }
  // Ground is the planet's entries of the ray-test list, water the others.
  int FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, float _range, bool _include_water) override;
  bool HasPlanet() const override { return planet != nullptr; }
  null_object_c* FindNearestVisibleObject(intersection_t& _hit, const ray_t& _ray, float _max_distance) override;
  void ScheduleEvent(game_object_c* _object, float _delay, float _value) override;
  void RemoveEvents(game_object_c* _object) override;
  void ShowTargetMarkers(const std::vector<game_object_c*>& _objects, float _time) override;
  // The HUD keeps its sight in the centre while the flag is set.
  void SetCannonFlag(bool _set) override;
  bool GetCannonFlag() const override { return cannon_flag; }
  void SetLoadingProgressWeapon(weapon_c* _weapon) override { loading_weapon = _weapon; }
  weapon_c* GetLoadingProgressWeapon() const override { return loading_weapon; }
  hud_feed_c* GetHudFeed() const override;
  int FindInputAction(const char* _name) const override;
  float GetInputActionValue(int _index) const override;
  int GetInputActionCount() const override;
  const char* GetInputActionName(int _index) const override;
  bool IsInvertY() const override;
  float GetGraphicDetail() const override;
  bool IsInGameMenuOpen() const override { return menu_open; }
  game_object_c* GetPlayerPlane() const override { return player_ship; }
  bool IsDebugKeyDown(int _key) const override;

  void AddSkyObject(null_object_c* _object);
  // A null or empty path removes the face's map.
  void SetSkyboxMap(int _face, const char* _path);
  void SetSkyZoom(float _zoom);
  // The box sits at 100 times the position.
  void SetSkyboxPosition(const vector3_c& _position);
  // Heading, pitch and bank.
  void SetSkyboxRotation(const vector3_c& _rotation);
  void SetFog(bool _on, const vector3_c& _color, float _start, float _end);
  void SetDynamicFog(const vector3_c& _color_a, const vector3_c& _color_b, const vector2_c& _range_a,
                     const vector2_c& _range_b);
  void EnableDynamicFog(bool _on) { dynamic_fog = _on; }
  void SetDynamicFogFactor(float _factor) { dynamic_fog_factor = _factor; }
  // The fog the dynamic fog gives for its factor; false while it is off.
  bool GetDynamicFog(vector3_c& _color, float& _start, float& _end) const;
  void SetLight(const vector3_c& _color, float _intensity, const vector3_c& _rotation);
  // Made in the world scene on first use, without shadows.
  void SetLight2(const vector3_c& _color, float _intensity, const vector3_c& _rotation);
  void SetAmbient(const vector3_c& _color, float _intensity);
  // The game area of the two corners, in whichever order they come: each
  // axis from the smaller corner − 100 to the larger + 100, and half the
  // corners' extent.
  void SetUserGameArea(const vector3_c& _corner_a, const vector3_c& _corner_b);
  void SetStarsEffect(const char* _file, float _distance);
  void SetDustEffect(const char* _texture, float _max_height, float _distance, float _interval, float _value);
  // Replaces the talk sound; a face above 0 shows talking head face − 1
  // for _value seconds.
  void Talk(int _face, const char* _file, float _value);
  // Reads the HUD definition file and shows sight 0, unless a file has
  // already been read into this level's HUD.
  void LoadHud(const char* _file);
  // Near clip at least FLT_EPSILON.
  void SetCameraParams(int _mode, float _near_clip);
  void SetFreeCam(bool _on, float _horizontal, float _vertical, float _base_height);
  void SetCameraTarget(game_object_c* _target);
  void DisableSteering(int _disabled);
  // The aiming error at the distance, scaled by the global force.
  float GetDispersion(float _distance) const override;
  // Null removes the planet.
  void SetPlanet(const char* _file);
  // The nearest hit of the ray-test list (kind 2 entries only when asked),
  // filled into _hit; null when nothing is hit.
  null_object_c* FindNearestIntersection(const ray_t& _ray, intersection_t& _hit, bool _include_translucent,
                                         bool _precise, float _max_distance, bool _include_other);
  void AddRayTestObject(null_object_c* _node) { ray_tests.push_back({2, _node}); }
  void AddPrewarmPoint(entity_c* _node) { prewarm.push_back(_node); }
  bool IsAiDebugVisible() const override { return ai_debug_visible; }
  // The game area less its margin: the mission's own corners.
  void GetInnerGameArea(vector3_c& _low, vector3_c& _high) const override;

  // --- Queries.
  // The world scene's object whose meshes and nodes weigh most, for the
  // watch's text (frame_watch_c::DescribeHeaviest); empty without one.
  std::string DescribeHeaviestSceneObject() const;
  mission_manager_c& GetMissionManager() { return missions; }
  const frame_watch_c& GetFrameWatch() const { return frame_watch; }
  frame_watch_c& GetFrameWatch() { return frame_watch; }
  scene_c* GetWorldScene() const { return world_scene.get(); }
  scene_c* GetSkyScene() const { return sky_scene.get(); }
  sky_box_c* GetSkyBox() const { return sky_box; }
  camera_c* GetSkyCamera() const { return sky_camera; }
  light_c* GetMainLight() const { return main_light; }
  light_c* GetSecondLight() const { return second_light; }
  scene_c* GetFadeScene() const { return fade_scene.get(); }
  hud_c* GetHud() const { return hud.get(); }
  effects_manager_c* GetEffectsManager() const { return effects.get(); }
  scheduler_c* GetScheduler() const { return scheduler.get(); }
  menu_manager_c* GetInGameMenus() const { return menus.get(); }
  font_c* GetDebugFont() const { return debug_font.get(); }
  sound_source_c* GetTalkSound() const { return talk_sound; }
  null_object_c* GetStarObject() const { return star_object; }
  aggregate_c* GetPlanet() const { return planet; }
  const dust_effect_t* GetDustEffect() const { return dust.get(); }
  const std::vector<ray_test_entry_t>& GetRayTests() const { return ray_tests; }

  game_object_c* GetPlayerShip() const { return player_ship; }
  game_object_c* GetCameraTarget() const { return camera_target; }
  int GetSteeringDisabled() const { return steering_disabled; }
  const level_tuning_t& GetTuning() const { return params.tuning; }
  const level_service_tuning_t& GetServiceTuning() const { return params.services; }
  float GetGlobalForce() const { return global_force; }
  const vector3_c& GetGameAreaMin() const { return game_area_min; }
  const vector3_c& GetGameAreaMax() const { return game_area_max; }
  const vector3_c& GetGameAreaHalfSize() const { return game_area_half_size; }

  // The application time of the frame running now.
  float GetApplicationTime() const { return application_time; }
  float GetLevelStart() const { return level_start; }
  float GetLevelStep() const { return level_step; }
  float GetPauseOffset() const { return pause_offset; }
  bool IsClockFrozen() const { return clock_frozen; }
  void LockInGameMenu(bool _locked) { menu_locked = _locked; }
  void RequestExitToMenu() { exit_to_menu = true; }
  bool IsGenerationPaused() const { return generation_paused; }
  int GetDebugOverlayLevel() const { return debug_overlay; }
  bool IsFreeCamOn() const { return free_cam.on; }

private:
  struct free_cam_t {
    bool on = false;
    float horizontal = 7.0f;
    float vertical = 12.0f;
    float base_height = 6.0f;
  };

  void BuildScenes();
  void LoadInGameMenus();
  void LoadFadeScene();
  void FindPlayerShip();
  void Prewarm();
  // The frame's parts (state_game_frame.cpp).
  // Ends a part of the frame for the watch of time and that of memory.
  void EndFramePart(frame_watch_c::part_e _part, size_t _count = 0);
  void AdvanceClock(float _time);
  void UpdateCamera();
  void RefreshListener(float _time);
  void PlaceStars();
  void SpawnDust(float _time);
  static float PlaneAltitude(const game_object_c* _object);
  void ApplyDynamicFog();
  void DrawFrame(float _time);
  void DrawDebugOverlay();
  void ProcessDebugKeys();
  void SaveWorldScene();
  void CycleCameraTarget(class_id_t _class, int& _index, bool _back_to_player);
  void RetargetCamera(game_object_c* _target);

  static state_game_c* instance;

  // For the whole run.
  std::unique_ptr<gom_c> gom;
  mission_manager_c missions;
  std::vector<entity_c*> prewarm;
  std::vector<ray_test_entry_t> ray_tests;

  application_c* application;
  system_c* system;
  renderer_c* renderer;
  sound_system_c* sound;
  controllers_c* controllers;
  profiler_c* profiler;
  settings_c* settings;
  int up_action = -1;
  int left_action = -1;

  // For one level.
  std::unique_ptr<scene_c> fade_scene;
  std::unique_ptr<scene_c> sky_scene;
  sky_box_c* sky_box = nullptr;
  camera_c* sky_camera = nullptr;
  std::unique_ptr<scene_c> world_scene;
  light_c* main_light = nullptr;
  light_c* second_light = nullptr;
  std::unique_ptr<game_camera_c> game_camera;
  std::unique_ptr<hud_c> hud;
  std::unique_ptr<effects_manager_c> effects;
  std::unique_ptr<scheduler_c> scheduler;
  std::unique_ptr<collision_manager_c> collision_manager;
  std::unique_ptr<font_c> debug_font;
  std::unique_ptr<menu_manager_c> menus;
  sound_source_c* talk_sound = nullptr;
  null_object_c* star_object = nullptr;
  float star_distance = 0.0f;
  std::unique_ptr<dust_effect_t> dust;
  float next_dust_time = 0.0f;
  aggregate_c* planet = nullptr;

  // Level clock.
  // The application time of the frame running now.
  float application_time = 0.0f;
  float level_start = 0.0f;
  float level_time = 0.0f;
  float level_step = 0.0f;
  bool clock_frozen = false;
  float pause_offset = 0.0f;
  float next_listener_refresh = 0.0f;
  // How long the level's frames take, and on what.
  frame_watch_c frame_watch;
  frame_memory_c frame_memory;

  level_params_t params;
  float global_force = 0.5f;
  vector3_c game_area_min;
  vector3_c game_area_max;
  vector3_c game_area_half_size;

  bool dynamic_fog = false;
  vector3_c fog_color_a;
  vector3_c fog_color_b;
  vector2_c fog_range_a;
  vector2_c fog_range_b;
  float dynamic_fog_factor = 0.0f;
  free_cam_t free_cam;

  game_object_c* player_ship = nullptr;
  game_object_c* camera_target = nullptr;
  int steering_disabled = 0;
  bool generation_paused = false;
  int debug_overlay = 0;
  bool menu_open = false;
  bool menu_locked = false;
  bool exit_to_menu = false;
  int menu_input_suspended = 0;
  // The mouse as the in-game menu takes it, in step with its Process.
  menu_clicks_c menu_clicks;
  bool debug_cubes_visible = false;
  bool ai_debug_visible = false;
  game_object_c* ai_debug_target = nullptr;
  bool cannon_flag = false;
  weapon_c* loading_weapon = nullptr;
};
