#pragma once

#include "foundation/vector.h"

class anim_params_c;
class collision_body_c;
class effect_c;
class game_object_c;
class geom_object_c;
class light_c;
class null_object_c;
class sound_params_with_file_c;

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
  // The renderer's current viewport in pixels and the aspect factor handed
  // to camera_c::CalculateProjection.
  virtual void GetViewport(int& _width, int& _height, float& _aspect) const = 0;

  // Effects manager: one-shot sounds and animation effects at a place.
  virtual void PlaySound(const sound_params_with_file_c& _params, const vector3_c& _position,
                         const vector3_c& _velocity) = 0;
  virtual void PlayEffect(const anim_params_c& _params, const vector3_c& _position,
                          const vector3_c& _velocity) = 0;
  // Tells the effect to attach to nothing.
  virtual void DetachEffect(effect_c* _effect) = 0;

  // Collision context: a new body of the owner built for the geometry's
  // model (shared under the key), and the deletion of a body made here.
  virtual collision_body_c* CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry,
                                                const void* _key) = 0;
  virtual void DeleteCollisionBody(collision_body_c* _body) = 0;

  // Debug display of the collision bodies' swept boxes: whether the level
  // shows them now (a debug key toggles it), and a scene object loaded
  // through the resource cache, which the caller gives back with
  // ReleaseObject. A level without the display keeps these defaults.
  virtual bool IsDebugCubesVisible() const { return false; }
  virtual null_object_c* LoadObject(const char*) { return nullptr; }
  virtual void ReleaseObject(null_object_c*) {}
};

// The services of the running level, or null between levels.
level_services_c* GetLevelServices();
void SetLevelServices(level_services_c* _services);
