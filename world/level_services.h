#pragma once

#include "foundation/vector.h"

#include <vector>

class anim_params_c;
class camera_c;
class collision_body_c;
class collision_manager_c;
class effect_c;
class game_camera_c;
class game_object_c;
class geom_object_c;
class gom_c;
class hud_feed_c;
class light_c;
class null_object_c;
class sound_params_with_file_c;
class weapon_c;
struct intersection_t;
struct ray_t;

// What the game objects need of the running level: its world scene, its
// effects manager and its collision context. The level state implements it
// and installs itself with SetLevelServices for as long as a level runs; it
// removes every game object (gom_c::RemoveAllGameObjects) before it takes
// the services away or destroys the world scene.
class level_services_c {
public:
  virtual ~level_services_c() = default;

  // World scene. CreateLight makes a light of that name in the scene;
  // RemoveLight takes it out again without deleting it.
  virtual light_c* CreateLight(const char* _name) = 0;
  virtual void RemoveLight(light_c* _light) = 0;
  virtual void AddObject(null_object_c* _object) = 0;
  virtual void RemoveObject(null_object_c* _object) = 0;
  // Makes one node of the world scene follow another (null: none).
  virtual void SetObjectParent(null_object_c* _child, null_object_c* _parent) = 0;
  // The renderer's current viewport in pixels and the aspect factor handed
  // to camera_c::CalculateProjection: the viewport's times the display's,
  // as the scene passes hand it.
  virtual void GetViewport(int& _width, int& _height, float& _aspect) const = 0;

  // The absolute level time of the current frame in seconds.
  virtual float GetLevelTime() const = 0;
  // The game camera's scene camera, whose world position is the camera
  // position of sound and effect distances; null before there is one.
  virtual camera_c* GetCameraObject() const = 0;
  virtual game_camera_c* GetGameCamera() const = 0;

  // Effects manager: one-shot sounds and animation effects at a place.
  virtual void PlaySound(const sound_params_with_file_c& _params, const vector3_c& _position,
                         const vector3_c& _velocity) = 0;
  // The started effect, still the effects manager's (callers may turn or
  // attach it), or null when none started.
  virtual effect_c* PlayEffect(const anim_params_c& _params, const vector3_c& _position,
                               const vector3_c& _velocity) = 0;
  // Tells the effect to attach to nothing (effect_c::AttachTo with two
  // nulls), which also takes it off the object's list.
  virtual void DetachEffect(effect_c* _effect) = 0;

  // Collision context: a new body of the owner built for the geometry's
  // model (shared under the key), and the deletion of a body made here.
  virtual collision_body_c* CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry,
                                                const void* _key) = 0;
  virtual void DeleteCollisionBody(collision_body_c* _body) = 0;

  // The level's game-object manager (with the octree, once the game area
  // exists) and its collision manager (null before the game area).
  virtual gom_c* GetGameObjectManager() const = 0;
  virtual collision_manager_c* GetCollisionManager() const = 0;

  // The nearest hit of the ray within the range on the level's ground
  // surfaces and, when asked, its water surfaces, kept in _hit with its
  // distance and normal: 1 ground, 2 water, 0 nothing.
  virtual int FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, float _range,
                                      bool _include_water) = 0;
  // Whether the mission has set the level's planet (its ground) yet.
  virtual bool HasPlanet() const = 0;
  // The nearest visible object of the world scene along the ray within the
  // distance (the objects drawn in the last frame), or null.
  virtual null_object_c* FindNearestVisibleObject(intersection_t& _hit, const ray_t& _ray,
                                                  float _max_distance) = 0;

  // Scheduler: a TIME event with the value reaches the object's OnEvent
  // after the delay; RemoveEvents drops every pending event of the object.
  virtual void ScheduleEvent(game_object_c* _object, float _delay, float _value) = 0;
  virtual void RemoveEvents(game_object_c* _object) = 0;

  // HUD: markers for the objects; the cannon flag (a user cannon is in
  // control, so sights use the screen centre).
  virtual void ShowTargetMarkers(const std::vector<game_object_c*>& _objects, float _time) = 0;
  virtual void SetCannonFlag(bool _set) = 0;
  virtual bool GetCannonFlag() const = 0;
  // The weapon whose reload progress drives the HUD's loading layer, or
  // null.
  virtual void SetLoadingProgressWeapon(weapon_c* _weapon) = 0;
  virtual weapon_c* GetLoadingProgressWeapon() const = 0;
  // The level's HUD, which the player's plane feeds every frame; null
  // while the level has none.
  virtual hud_feed_c* GetHudFeed() const { return nullptr; }

  // Input: the index of the action of that name (case ignored) in the
  // input library's list, −1 when absent; the current value of an action
  // (axes −1 … 1, buttons 1.0 while pressed), 0 for an unknown index.
  virtual int FindInputAction(const char* _name) const = 0;
  virtual float GetInputActionValue(int _index) const = 0;
  // The input library's action list: its length and the name of an action
  // (null for an unknown index).
  virtual int GetInputActionCount() const = 0;
  virtual const char* GetInputActionName(int _index) const = 0;
  // The settings' vertical-axis inversion and graphic detail (0 … 1).
  virtual bool IsInvertY() const = 0;
  virtual float GetGraphicDetail() const = 0;
  // True while the in-game menu is open.
  virtual bool IsInGameMenuOpen() const = 0;
  // The level's player plane, or null.
  virtual game_object_c* GetPlayerPlane() const = 0;

  // AI: the aiming error of a shot over the distance (random, scaled by the
  // level's global force); the level's debug view of the AI (its markers);
  // the inner game area, the mission's own corners, whose top is the
  // ceiling the AI planes keep below.
  virtual float GetDispersion(float _distance) const = 0;
  virtual bool IsAiDebugVisible() const = 0;
  virtual void GetInnerGameArea(vector3_c& _low, vector3_c& _high) const = 0;

  // Debug display of the collision bodies' swept boxes: whether the level
  // shows them now (a debug key toggles it), and a scene object loaded
  // through the resource cache, which the caller gives back with
  // ReleaseObject. A level without the display keeps these defaults.
  virtual bool IsDebugCubesVisible() const { return false; }
  virtual null_object_c* LoadObject(const char*) { return nullptr; }
  virtual void ReleaseObject(null_object_c*) {}

  // In debug mode only: whether the key (a character code such as '1') is
  // in the frame's key-down queue; never outside debug mode.
  virtual bool IsDebugKeyDown(int) const { return false; }
};

// The services of the running level, or null between levels.
level_services_c* GetLevelServices();
void SetLevelServices(level_services_c* _services);
