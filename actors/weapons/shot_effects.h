#pragma once

#include <memory>

#include "foundation/string.h"
#include "foundation/vector.h"
#include "world/anim_params.h"
#include "world/creation_params.h"
#include "world/sound_params.h"

class basic_game_object_c;
class game_object_c;
class null_object_c;
class octree_c;
class param_set_c;
class script_loader_c;
class sound_emitter_c;
struct collision_hit_t;
struct collision_ray_t;

// Tells the usage record (foundation/usage_record.h) what a shot did, under
// "<group> <shooter's class> <shot's class>": "shot" when it left the
// weapon, "hit" when it struck a game object ("hit usrc prbu"). A shooter
// of no class counts as "none".
void CountShotEvent(const char* _group, class_id_t _shooter_class, class_id_t _shot_class);

// The sounds and animations a shot (bullet, rocket, torpedo) reads from its
// parameter file. They are read once per object and survive its stays in
// the pool.
struct shot_effects_t {
  shot_effects_t();
  ~shot_effects_t();
  shot_effects_t(const shot_effects_t&) = delete;
  shot_effects_t& operator=(const shot_effects_t&) = delete;

  // Takes the key when it is one of the blocks below ("add_fly_sound",
  // "add_shoot_sound", "add_shoot_effect", "add_explosion_sound",
  // "add_explosion", "add_terrain_explosion_sound", "add_terrain_explosion",
  // "add_water_explosion_sound", "add_water_explosion"); false otherwise.
  bool ReadParameter(script_loader_c& _reader, const string_c& _keyword);
  // The scenes of the shoot effect, explosion and terrain explosion and the
  // shoot, explosion, terrain explosion and fly sounds, each with a file.
  void Preload(int _count) const;
  // What a ground hit shows and plays: the terrain explosion's block, or the
  // explosion's when it names no file; an empty block where _on is false.
  const anim_params_c& GetTerrainAnimation(bool _on) const;
  const sound_params_with_file_c& GetTerrainSound(bool _on) const;

  std::unique_ptr<sound_emitter_c> fly_sound;
  sound_params_with_file_c shoot_sound;
  sound_params_with_file_c explosion_sound;
  sound_params_with_file_c terrain_explosion_sound;
  sound_params_with_file_c water_explosion_sound;
  anim_params_c shoot_effect;
  anim_params_c explosion;
  anim_params_c terrain_explosion;
  anim_params_c water_explosion;
};

// Starts the animation and plays the sound at the point, each when it
// names a file.
void PlayShotImpact(const anim_params_c& _animation, const sound_params_with_file_c& _sound,
                    const vector3_c& _point, const vector3_c& _velocity);

// The shared part of a guided shot's Initialize, after game_object_c's.
// On the first call (no model yet): the power 'powr', the model 'geom'
// added to the world scene, the object's box and the radius (half its
// world diagonal) from it, and the parameter file 'scr '. Then the place,
// and the model there at the scale 'scal' × |creation scale|, shown (not
// ray-testable) for a positive scale. True for a positive scale.
bool SetUpShot(game_object_c& _shot, const creation_params_t& _params, const char* _class_name,
               null_object_c*& _model, float& _power, float& _radius);
// The model of a shot's parameter set ('geom'), added to the world scene;
// without engine services std::runtime_error names the class.
null_object_c* LoadShotModel(const param_set_c& _set, const char* _class_name);
// Takes the model out of the world scene and releases it; null afterwards.
void ReleaseShotModel(null_object_c*& _model);

// The octree of the running level, or null.
octree_c* GetLevelOctree();

// The first object in the box spanned by the two points and grown by the
// margin, other than _exclude, whose collision body the ray hits (any hit,
// in the octree's order); null when none, or once _shot is removed (or,
// being a game object, destroyed).
game_object_c* FindShotHit(const vector3_c& _from, const vector3_c& _to, float _margin, const collision_ray_t& _ray,
                           const game_object_c* _exclude, const basic_game_object_c& _shot, collision_hit_t& _hit);

// Blast damage around the centre: every object in the box centre ±
// (range + 2) but _source, closer than the range, takes (1 - distance /
// range) × power with _source as the source; stops once _shot is removed.
void DamageArea(const vector3_c& _center, float _range, float _power, game_object_c* _source,
                const basic_game_object_c& _shot);
