#pragma once

#include <vector>

#include "actors/weapons/shot_effects.h"
#include "foundation/euler.h"
#include "foundation/vector.h"

class anim_params_c;
class game_object_c;
class null_object_c;
class script_loader_c;
class sound_params_with_file_c;
class string_c;
class weapon_c;
struct weapon_slot_t;

// When an actor that lives only while someone looks was last in view and
// last near the camera. An actor counts as seen exactly when its model was
// not culled at the last frame (the model's clip flags are non-zero).
struct sighting_t {
  float last_seen_time = 0.0f;
  float last_near_time = 0.0f;

  void Reset(float _time) { last_seen_time = last_near_time = _time; }
  // Records the frame at level time _time: seen when the model passed the
  // last culling, near when _distance is at most _near_distance.
  void Record(float _time, const null_object_c* _model, float _distance, float _near_distance);
  // Out of view, or far, for longer than the delay.
  bool IsIdle(float _time, float _delay) const
  {
    return last_seen_time + _delay < _time || last_near_time + _delay < _time;
  }
};

// The distance from the game camera's scene camera to the point; 0 while
// the level has no camera.
float GetCameraDistance(const vector3_c& _point);

// Where the distance lies between the start and the end of a distance
// fade: 0 at the start, 1 at the end, beyond them below 0 or above 1. An
// empty range is a step at its end.
float GetFadeShare(float _distance, float _start, float _end);

// Keeps a gun's angles within its limits around the rest angles: the
// heading within ±_max_heading, the pitch at most _max_up below (smaller
// pitch) and _max_down above the rest; the bank becomes 0.
void LimitGunAngles(euler_c& _angles, const euler_c& _rest, float _max_heading, float _max_up, float _max_down);

// A model of an actor back out of the world (ReleaseShotModel) whatever its
// node class; the pointer becomes null.
template <typename model_t> void ReleaseActorModel(model_t*& _model)
{
  null_object_c* model = _model;
  ReleaseShotModel(model);
  _model = nullptr;
}

// The first direct member of the model of that name (case ignored); null
// when there is none or the model is no aggregate.
null_object_c* FindModelChild(const null_object_c* _model, const char* _name);

// Points every slot at its place in _model: the node of the slot's name
// among the model's direct members (case ignored), or the model itself for
// a slot on the whole of a single-geometry model. Where _model (or null)
// has no such place the slot points at nothing; it finds its node again in
// a later model that has it.
void MoveWeaponSlots(std::vector<weapon_slot_t>& _slots, null_object_c* _model);

// Shows _next in the world scene in place of the model _model holds for the
// actor, and releases the held one (_next may be null: no model then).
// Nothing may keep a node of the held model: the actor's slot table
// _slots and the slots of its installed weapons move to _next
// (MoveWeaponSlots), and the effects hanging from its nodes (a muzzle
// flash, a trail of smoke) each move to the node of the same name in
// _next, or, where _next has none, play out in the world where they stood.
// The actor's GetModel() is _model.
void ReplaceActorModel(game_object_c& _actor, null_object_c*& _model, null_object_c* _next,
                       std::vector<weapon_slot_t>& _slots, const std::vector<weapon_c*>& _weapons);

// The explosion keys of the ground and generated actors: "explosion_anim"
// and "explosion_snd" or "explosion_sound", each taken only while its block
// names no file yet. True when the keyword was one of them.
bool ReadExplosionParameter(script_loader_c& _reader, const string_c& _keyword, anim_params_c& _anim,
                            sound_params_with_file_c& _sound);
