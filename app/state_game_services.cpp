/*
 * Carries out the calls that game objects and missions make on the running level, passing them to
 * the scene, effects, collision, scheduler, HUD, sound and input objects it holds. Many calls
 * first test whether that object exists and otherwise do nothing or return null, zero or -1, so
 * callers need not know how much of the level is built. Some calls work in pairs through shared
 * state. SetPlanet keeps ray_tests in step with the planet and both FindNearestIntersection
 * overloads walk that list, SetUserGameArea stores a widened box that GetInnerGameArea narrows
 * again, and SetDynamicFog stores the two ends that GetDynamicFog blends.
 */
#include "app/state_game.h"

#include "app/application.h"
#include "app/hud.h"
#include "app/planet.h"
#include "app/input/controllers.h"
#include "app/settings.h"
#include "app/shared_flags.h"
#include "actors/plane.h"
#include "app/system.h"
#include "audio/sound_flags.h"
#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "audio/waveout/waveout_error.h"
#include "foundation/random.h"
#include "foundation/usage_record.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "world/collision_body.h"
#include "world/collision_manager.h"
#include "world/effect.h"
#include "world/effects_manager.h"
#include "world/engine_services.h"
#include "world/game_camera.h"
#include "world/game_object.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace {

// The game area reaches this far beyond the corners the mission gives.
constexpr float game_area_margin = 100.0f;
// A planet model is cut into this many tiles on each side, each seen this
// far.
constexpr int planet_tiles = 5;
constexpr float planet_visibility_range = 3000.0f;

} // namespace

// --- The game world's level services.

light_c* state_game_c::CreateLight(const char* _name)
{
  return world_scene ? world_scene->CreateLight(_name) : nullptr;
}

void state_game_c::RemoveLight(light_c* _light)
{
  if (world_scene && _light != nullptr)
    world_scene->RemoveLight(_light);
}

void state_game_c::AddObject(null_object_c* _object)
{
  if (world_scene && _object != nullptr)
    world_scene->AddObject(_object);
}

void state_game_c::RemoveObject(null_object_c* _object)
{
  if (world_scene && _object != nullptr)
    world_scene->RemoveObject(_object);
}

// Neither pointer is tested here, unlike in AddObject and RemoveObject: a null child or parent
// reaches the scene as given.
void state_game_c::SetObjectParent(null_object_c* _child, null_object_c* _parent)
{
  if (world_scene)
    world_scene->SetParent(_child, _parent);
}

void state_game_c::GetViewport(int& _width, int& _height, float& _aspect) const
{
  _width = renderer->GetViewportWidth();
  _height = renderer->GetViewportHeight();
  // As the scene passes take it: the viewport's own factor times the
  // display's, so the game camera's projection here is the one drawn.
  _aspect = renderer->GetViewportAspect() * renderer->GetDisplayAspect();
}

camera_c* state_game_c::GetCameraObject() const
{
  return game_camera ? game_camera->GetCamera() : nullptr;
}

void state_game_c::PlaySound(const sound_params_with_file_c& _params, const vector3_c& _position,
                             const vector3_c& _velocity)
{
  if (effects)
    effects->PlaySound(_params, _position, _velocity);
}

effect_c* state_game_c::PlayEffect(const anim_params_c& _params, const vector3_c& _position,
                                   const vector3_c& _velocity)
{
  return effects ? effects->PlayEffect(_params, _position, _velocity) : nullptr;
}

// Attaching to nothing is what detaches. The effect is not deleted here, so it can go on without
// the object it followed.
void state_game_c::DetachEffect(effect_c* _effect)
{
  if (_effect != nullptr)
    _effect->AttachTo(nullptr, nullptr);
}

collision_body_c* state_game_c::CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry, const void* _key)
{
  return collision_manager ? collision_manager->CreateCollisionBody(_owner, _geometry, _key) : nullptr;
}

// Without a manager the body is deleted directly, so an owner that lets go of its body after the
// manager is gone still frees it.
void state_game_c::DeleteCollisionBody(collision_body_c* _body)
{
  if (collision_manager)
    collision_manager->DeleteCollisionBody(_body);
  else
    delete _body;
}

// What this returns goes back through ReleaseObject, not through delete. The stars of
// SetStarsEffect are loaded with false instead and are deleted by this class.
null_object_c* state_game_c::LoadObject(const char* _file)
{
  return system->GetEngineServices()->LoadObject(_file, true);
}

void state_game_c::ReleaseObject(null_object_c* _object)
{
  system->GetEngineServices()->ReleaseObject(_object);
}

// Returns the kind of the nearest entry hit, or 0 for a miss, which leaves _hit untouched. Entries
// of kind 2 are water and are skipped unless asked for. With a kind 1 entry hit at 40 and a kind 2
// entry at 25, the result is 2 with water and 1 without.
int state_game_c::FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, float _range, bool _include_water)
{
  int kind = 0;
  intersection_t nearest;
  for (const ray_test_entry_t& entry : ray_tests) {
    if (entry.kind == 2 && !_include_water)
      continue;
    intersection_t hit;
    // The first hit is compared with a default intersection_t, so that default must lie farther
    // away than a real hit. The comparison is strict: of two hits at the same distance the earlier
    // entry wins.
    if (entry.node->FindNearestIntersection(hit, _ray, false, true, _range) && hit.distance < nearest.distance) {
      nearest = hit;
      kind = entry.kind;
    }
  }
  if (kind != 0)
    _hit = nearest;
  return kind;
}

null_object_c* state_game_c::FindNearestVisibleObject(intersection_t& _hit, const ray_t& _ray, float _max_distance)
{
  return world_scene ? world_scene->FindNearestVisibleObject(_hit, _ray, false, true, _max_distance) : nullptr;
}

// Without a scheduler the event is dropped, not kept for later.
void state_game_c::ScheduleEvent(game_object_c* _object, float _delay, float _value)
{
  if (!scheduler)
    return;
  game_event_t event;
  event.code = scheduler_c::time_event_code;
  event.value = _value;
  // The objects' time events each schedule the next one, and a mission
  // may send the same event ("SendEvent") or re-place an object as often as
  // it likes: one chain per object and value runs, however often it is
  // renewed from outside.
  scheduler->ScheduleUnlessPending(_object, _delay, event);
}

void state_game_c::RemoveEvents(game_object_c* _object)
{
  if (scheduler)
    scheduler->RemoveEvents(_object);
}

void state_game_c::ShowTargetMarkers(const std::vector<game_object_c*>& _objects, float _time)
{
  if (hud)
    hud->ShowTargetMarkers(_objects, _time);
}

hud_feed_c* state_game_c::GetHudFeed() const
{
  return hud.get();
}

// The flag is kept even when there is no HUD to show the sight.
void state_game_c::SetCannonFlag(bool _set)
{
  cannon_flag = _set;
  if (hud)
    hud->SetCentreSight(_set);
}

// Keys read through here count only in debug mode; otherwise they are reported as up even while
// held.
bool state_game_c::IsDebugKeyDown(int _key) const
{
  return shared_flags[shared_flag_debug_mode] && application != nullptr && application->IsKeyPressed(_key);
}

int state_game_c::FindInputAction(const char* _name) const
{
  return controllers != nullptr ? controllers->FindAction(_name) : -1;
}

// An index out of range reads as 0, and that includes the -1 FindInputAction gives for want of
// controllers. A caller can therefore keep the index it got and read it without a test of its own.
float state_game_c::GetInputActionValue(int _index) const
{
  if (controllers == nullptr || _index < 0 || _index >= controllers->GetActionCount())
    return 0.0f;
  return controllers->GetAction(_index).value;
}

int state_game_c::GetInputActionCount() const
{
  return controllers != nullptr ? controllers->GetActionCount() : 0;
}

const char* state_game_c::GetInputActionName(int _index) const
{
  if (controllers == nullptr || _index < 0 || _index >= controllers->GetActionCount())
    return nullptr;
  return controllers->GetAction(_index).name.GetData();
}

bool state_game_c::IsInvertY() const
{
  return settings->options.invert_y != 0;
}

float state_game_c::GetGraphicDetail() const
{
  return settings->options.graphic_detail;
}

// --- What the missions set up.

void state_game_c::AddSkyObject(null_object_c* _object)
{
  if (sky_scene && _object != nullptr)
    sky_scene->AddObject(_object);
}

void state_game_c::SetSkyboxMap(int _face, const char* _path)
{
  // A negative face is refused before the cast, which would turn -1 into the largest uint32.
  if (sky_box != nullptr && _face >= 0)
    sky_box->SetColorMap(uint32(_face), _path);
}

void state_game_c::SetSkyZoom(float _zoom)
{
  if (sky_camera != nullptr)
    sky_camera->zoom = _zoom;
}

void state_game_c::SetSkyboxPosition(const vector3_c& _position)
{
  // Missions give the position in units of 100: (1, 2, 3) puts the box at (100, 200, 300).
  if (sky_box != nullptr)
    sky_box->position = _position * 100.0f;
}

void state_game_c::SetSkyboxRotation(const vector3_c& _rotation)
{
  if (sky_box != nullptr)
    sky_box->rotation = euler_c(_rotation.x, _rotation.y, _rotation.z);
}

// The colour and distances are stored even when _on is false; only the flag decides whether the
// scene has fog.
void state_game_c::SetFog(bool _on, const vector3_c& _color, float _start, float _end)
{
  if (!world_scene)
    return;
  world_scene->fog.color = _color;
  world_scene->fog.start = _start;
  world_scene->fog.end = _end;
  world_scene->SetFlag(scene_fog, _on);
}

// Stores the two ends of the blend without switching dynamic fog on. In each range x is the start
// distance and y the end distance.
void state_game_c::SetDynamicFog(const vector3_c& _color_a, const vector3_c& _color_b, const vector2_c& _range_a,
                                 const vector2_c& _range_b)
{
  fog_color_a = _color_a;
  fog_color_b = _color_b;
  fog_range_a = _range_a;
  fog_range_b = _range_b;
}

// Blends linearly from a at factor 0 to b at factor 1. With ranges (100, 500) and (300, 900) and a
// factor of 0.25, the start is 150 and the end 600. When it returns false the outputs are left as
// the caller had them.
bool state_game_c::GetDynamicFog(vector3_c& _color, float& _start, float& _end) const
{
  if (!dynamic_fog)
    return false;
  const float f = dynamic_fog_factor;
  _color = fog_color_a + (fog_color_b - fog_color_a) * f;
  _start = fog_range_a.x + (fog_range_b.x - fog_range_a.x) * f;
  _end = fog_range_a.y + (fog_range_b.y - fog_range_a.y) * f;
  return true;
}

void state_game_c::SetLight(const vector3_c& _color, float _intensity, const vector3_c& _rotation)
{
  if (main_light == nullptr)
    return;
  main_light->SetColor(_color);
  main_light->SetIntensity(_intensity);
  main_light->rotation = euler_c(_rotation.x, _rotation.y, _rotation.z);
}

void state_game_c::SetLight2(const vector3_c& _color, float _intensity, const vector3_c& _rotation)
{
  if (!world_scene)
    return;
  // The second light is made on the first call and reused afterwards, so repeated calls change one
  // light instead of adding more. It casts no shadows.
  if (second_light == nullptr) {
    second_light = world_scene->CreateLight(nullptr);
    second_light->ClearFlags(light_produce_shadows);
  }
  second_light->SetColor(_color);
  second_light->SetIntensity(_intensity);
  second_light->rotation = euler_c(_rotation.x, _rotation.y, _rotation.z);
}

void state_game_c::SetAmbient(const vector3_c& _color, float _intensity)
{
  if (!world_scene)
    return;
  world_scene->ambient_color = _color;
  world_scene->ambient_intensity = _intensity;
}

// The corners may come in any order, as each axis is sorted by itself. Corners (500, 0, -200) and
// (-300, 80, 400) give low (-300, 0, -200) and high (500, 80, 400), stored with the margin as
// (-400, -100, -300) and (600, 180, 500). The half size, (400, 40, 300), leaves the margin out.
void state_game_c::SetUserGameArea(const vector3_c& _corner_a, const vector3_c& _corner_b)
{
  const vector3_c margin(game_area_margin, game_area_margin, game_area_margin);
  const vector3_c low(std::min(_corner_a.x, _corner_b.x), std::min(_corner_a.y, _corner_b.y),
                      std::min(_corner_a.z, _corner_b.z));
  const vector3_c high(std::max(_corner_a.x, _corner_b.x), std::max(_corner_a.y, _corner_b.y),
                       std::max(_corner_a.z, _corner_b.z));
  game_area_min = low - margin;
  game_area_max = high + margin;
  game_area_half_size = (high - low) * 0.5f;
}

void state_game_c::SetStarsEffect(const char* _file, float _distance)
{
  // The old stars leave the scene before they are deleted, so that the scene does not keep a
  // pointer to freed memory.
  if (star_object != nullptr) {
    RemoveObject(star_object);
    delete star_object;
    star_object = nullptr;
  }
  star_distance = _distance;
  null_object_c* stars = system->GetEngineServices()->LoadObject(_file, false);
  if (world_scene)
    world_scene->AddObject(stars);
  star_object = stars;
}

void state_game_c::SetDustEffect(const char* _texture, float _max_height, float _distance, float _interval,
                                 float _value)
{
  // The effect is created once, and a later call only overwrites the values it is given. The two
  // settings made here therefore hold for the whole life of the effect.
  if (!dust) {
    dust = std::make_unique<dust_effect_t>();
    dust->params.camera_shock_duration = -1.0f;
    dust->params.high_priority = true;
  }
  dust->params.file = _texture != nullptr ? _texture : "";
  dust->max_height = _max_height;
  dust->distance = _distance;
  dust->interval = _interval;
  dust->params.time = _value;
}

// One talk sounds at a time: a new line cuts off the one before it, even if its own sound then
// fails to open.
void state_game_c::Talk(int _face, const char* _file, float _value)
{
  delete talk_sound;
  // Cleared before the new stream is opened, because CreateOggStream may throw and would otherwise
  // leave a pointer to the deleted sound.
  talk_sound = nullptr;
  if (sound != nullptr) {
    // Volume control, so that the talk follows the level's sound volume
    // like every other sound of it.
    try {
      talk_sound = sound->CreateOggStream(_file, 1.0f, volume_control);
    } catch (const waveout_error_c&) {
      // Wave-out lends its one device to one stream at a time, and the
      // mission's music holds it: the line is shown without its sound.
      refused_stream_notes_c::TellRefused("talk", _file);
    }
    if (talk_sound != nullptr) {
      // The volume is set before Play, so the line does not start at the wrong loudness.
      if (system != nullptr && system->GetEngineServices() != nullptr)
        talk_sound->SetVolume(system->GetEngineServices()->GetSoundVolume());
      if (talk_sound->Play())
        usage_record_c::Count("talk", "sound played");
    }
  }
  // Faces count from 1 in the missions and from 0 in the HUD: face 3 shows head 2, and 0 or less
  // shows none. The head appears whether or not the sound could be played.
  if (_face > 0 && hud)
    hud->ShowTalkingHead(_face - 1, _value);
}

void state_game_c::LoadHud(const char* _file)
{
  // A HUD loads once; later calls are ignored, whatever file they name.
  if (!hud || hud->IsLoaded())
    return;
  hud->Load(_file);
  hud->SetSightLayer(0);
}

void state_game_c::SetCameraParams(int _mode, float _near_clip)
{
  if (game_camera)
    game_camera->mode = _mode;
  // The near plane is kept above zero, since a perspective projection breaks down at 0. The far
  // plane stays as it was.
  if (world_scene)
    world_scene->SetClipPlanes(std::max(_near_clip, FLT_EPSILON), world_scene->GetFarClip());
}

void state_game_c::SetFreeCam(bool _on, float _horizontal, float _vertical, float _base_height)
{
  free_cam.on = _on;
  free_cam.horizontal = _horizontal;
  free_cam.vertical = _vertical;
  free_cam.base_height = _base_height;
}

void state_game_c::SetCameraTarget(game_object_c* _target)
{
  RetargetCamera(_target);
}

// Passes the state to the player's plane and to the planes of class "aipl" that exist at the time
// of the call. The number itself is kept in steering_disabled, while the planes learn only whether
// it is non-zero.
void state_game_c::DisableSteering(int _disabled)
{
  steering_disabled = _disabled;
  // The cast gives null both for no ship and for a ship that is not a plane, so one test covers
  // both.
  if (auto* player = dynamic_cast<game_object_plane_c*>(player_ship))
    player->SetSteeringDisabled(_disabled != 0);
  std::vector<game_object_c*> planes;
  gom->GetGameObjectsOfClass(MakeClassId("aipl"), planes);
  for (game_object_c* object : planes) {
    if (auto* plane = dynamic_cast<game_object_plane_c*>(object))
      plane->SetSteeringDisabled(_disabled != 0);
  }
}

// Takes off the margin that SetUserGameArea added, giving back the mission's own corners: a stored
// minimum of -400 becomes -300.
void state_game_c::GetInnerGameArea(vector3_c& _low, vector3_c& _high) const
{
  const vector3_c margin(game_area_margin, game_area_margin, game_area_margin);
  _low = game_area_min + margin;
  _high = game_area_max - margin;
}

// The error is nil up to unfailing_distance and grows linearly to its full size at
// failing_distance. With 200 and 1000, a distance of 600 gives a share of 0.5, so a random draw of
// 4 becomes 2 times global_force. The draw is made even when the share is 0, so each call advances
// the random sequence.
float state_game_c::GetDispersion(float _distance) const
{
  const level_tuning_t& t = params.tuning;
  const float span = t.failing_distance - t.unfailing_distance;
  // Equal distances make the error a step at that distance.
  const float share = span > 0.0f ? std::clamp((_distance - t.unfailing_distance) / span, 0.0f, 1.0f)
                                   : (_distance >= t.failing_distance ? 1.0f : 0.0f);
  return share * RandomFloat(t.min_dispersion, t.max_dispersion) * global_force;
}

// Replaces the planet; a null file only removes the present one.
void state_game_c::SetPlanet(const char* _file)
{
  if (planet != nullptr) {
    RemoveObject(planet);
    // The planet's ray test entry must go before the planet is deleted, or later ray tests would
    // follow a dangling pointer. The match is by pointer, so this also has to come before planet
    // is set to null.
    std::erase_if(ray_tests, [this](const ray_test_entry_t& _entry) { return _entry.node == planet; });
    delete planet;
    planet = nullptr;
  }
  if (_file == nullptr)
    return;
  std::unique_ptr<null_object_c> loaded(LoadModelFile(_file, renderer));
  // A model that is a single geometry is cut into tiles. The tiles are built before reset frees
  // the geometry they are cut from.
  if (auto* geometry = dynamic_cast<geom_object_c*>(loaded.get()))
    loaded.reset(SplitIntoTiles(*geometry, planet_tiles, planet_visibility_range, renderer));
  auto* group = dynamic_cast<aggregate_c*>(loaded.get());
  // The planet is held as an aggregate: a model that already is one is used directly, and anything
  // else is wrapped in a new group. Both branches release the unique_ptr, since from here on the
  // planet is freed by the delete above.
  if (group == nullptr) {
    group = new aggregate_c(nullptr, renderer);
    group->AddObject(loaded.release());
  } else {
    loaded.release();
  }
  planet = group;
  world_scene->AddObject(planet);
  // The world transformation is brought up to date before the ray tests are prepared, so rays cast
  // before the next frame do not meet a stale one.
  planet->CalculateWorldTransformation(nullptr);
  PrepareGroundRayTests(*planet);
  // Kind 1 is what the first FindNearestIntersection returns when the planet is the nearest hit.
  ray_tests.push_back({1, planet});
}

// Same search as the overload above, but it returns the entry's node and lets the caller choose
// the translucent and precise settings that the other fixes at false and true. The node is the one
// registered in ray_tests, so a hit on a planet tile returns the whole planet. On a miss it
// returns null and leaves _hit alone.
null_object_c* state_game_c::FindNearestIntersection(const ray_t& _ray, intersection_t& _hit,
                                                     bool _include_translucent, bool _precise, float _max_distance,
                                                     bool _include_other)
{
  intersection_t nearest;
  null_object_c* found = nullptr;
  for (const ray_test_entry_t& entry : ray_tests) {
    if (entry.kind == 2 && !_include_other)
      continue;
    intersection_t hit;
    if (entry.node->FindNearestIntersection(hit, _ray, _include_translucent, _precise, _max_distance) &&
        hit.distance < nearest.distance) {
      nearest = hit;
      found = entry.node;
    }
  }
  if (found != nullptr)
    _hit = nearest;
  return found;
}
