/*
 * Support for actors with a model, a gun or an explosion: camera distance and fading, gun limits,
 * a model swap and two script keys. The swap is the one job with a strict order: slots, weapons
 * and effects must let go of the held model before it is released, and effects are hung on the new
 * one once it is in the scene. Both slots and effects find their new place through FindModelChild,
 * by node name.
 */
#include "actors/actor_support.h"

#include <vector>

#include "actors/weapons/weapon.h"
#include "foundation/script_loader.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/null_object.h"
#include "world/effect.h"
#include "world/game_object.h"
#include "world/anim_params.h"
#include "world/game_math.h"
#include "world/sound_params.h"
#include "world/level_services.h"

void sighting_t::Record(float _time, const null_object_c* _model, float _distance, float _near_distance)
{
  if (_model != nullptr && _model->GetClipFlags() != 0)
    last_seen_time = _time;
  if (_distance <= _near_distance)
    last_near_time = _time;
}

float GetCameraDistance(const vector3_c& _point)
{
  level_services_c* services = GetLevelServices();
  const camera_c* camera = services != nullptr ? services->GetCameraObject() : nullptr;
  if (camera == nullptr)
    return 0.0f;
  return (_point - camera->GetWorldTransformation().GetTranslation()).Length();
}

float GetFadeShare(float _distance, float _start, float _end)
{
  // With a start of 100 and an end of 300 a distance of 250 gives 150 / 200 = 0.75. The test also
  // keeps an empty or reversed range away from the division.
  if (_end > _start)
    return (_distance - _start) / (_end - _start);
  return _distance >= _end ? 1.0f : 0.0f;
}

void LimitGunAngles(euler_c& _angles, const euler_c& _rest, float _max_heading, float _max_up, float _max_down)
{
  if (AngleDistance(_angles.heading, _rest.heading) > _max_heading)
    _angles.heading = _angles.heading < _rest.heading ? _rest.heading - _max_heading : _rest.heading + _max_heading;
  // Smaller pitch is up: with a rest pitch of 0 and a _max_up of 0.5, a pitch of -0.8 becomes
  // -0.5.
  const float pitch_distance = AngleDistance(_angles.pitch, _rest.pitch);
  if (pitch_distance > _max_up && _angles.pitch < _rest.pitch)
    _angles.pitch = _rest.pitch - _max_up;
  else if (pitch_distance > _max_down && _angles.pitch > _rest.pitch)
    _angles.pitch = _rest.pitch + _max_down;
  _angles.bank = 0.0f;
}

null_object_c* FindModelChild(const null_object_c* _model, const char* _name)
{
  // The cast of a null pointer gives null, so a null model ends here too.
  const auto* aggregate = dynamic_cast<const aggregate_c*>(_model);
  if (aggregate == nullptr)
    return nullptr;
  for (null_object_c* child : aggregate->GetObjects()) {
    if (child != nullptr && child->name == _name)
      return child;
  }
  return nullptr;
}

void MoveWeaponSlots(std::vector<weapon_slot_t>& _slots, null_object_c* _model)
{
  for (weapon_slot_t& slot : _slots)
    slot.node = slot.whole_model ? _model : FindModelChild(_model, slot.name.GetData());
}

void ReplaceActorModel(game_object_c& _actor, null_object_c*& _model, null_object_c* _next,
                       std::vector<weapon_slot_t>& _slots, const std::vector<weapon_c*>& _weapons)
{
  MoveWeaponSlots(_slots, _next);
  for (weapon_c* weapon : _weapons)
    weapon->MoveSlotsTo(_next);
  struct rehung_t {
    effect_c* effect;
    null_object_c* node;
  };
  std::vector<rehung_t> rehung;
  // Leaving the model makes an effect drop out of the list being walked.
  const std::vector<effect_c*> attached = _actor.GetAttachedEffects();
  for (effect_c* effect : attached) {
    const null_object_c* object = effect->GetObject();
    null_object_c* node = nullptr;
    // The node name is read from the held model, so this lookup must come before the release
    // below.
    if (_model != nullptr && effect->GetParentModel() == _model && object != nullptr && object->parent != nullptr)
      node = FindModelChild(_next, object->parent->name.GetData());
    if (node != nullptr) {
      // Detached now, hung up again only at the end: in between, the effect holds neither the held
      // model nor a node that is not yet in the scene.
      effect->AttachTo(nullptr, nullptr);
      rehung.push_back({effect, node});
    } else {
      effect->LeaveParentInPlace();
    }
  }
  ReleaseShotModel(_model);
  _model = _next;
  // With a null _next nothing is added, and rehung is empty because no node could be found in it.
  if (_model != nullptr) {
    if (level_services_c* services = GetLevelServices())
      services->AddObject(_model);
  }
  for (const rehung_t& entry : rehung)
    entry.effect->AttachTo(&_actor, entry.node);
}

bool ReadExplosionParameter(script_loader_c& _reader, const string_c& _keyword, anim_params_c& _anim,
                            sound_params_with_file_c& _sound)
{
  if (_keyword == "explosion_anim") {
    // The first block that names a file wins; a later one is not read here, yet the keyword still
    // counts as handled.
    if (_anim.file.GetLength() == 0)
      _anim.Read(_reader);
    return true;
  }
  if (_keyword == "explosion_snd" || _keyword == "explosion_sound") {
    if (_sound.file.GetLength() == 0)
      _sound.Read(_reader);
    return true;
  }
  return false;
}
