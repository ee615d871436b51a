/*
 * Holds what the kinds of shot share: their configured effects and sounds, the setup and release
 * of their model, and the searches that find what they hit. SetUpShot loads model and parameters
 * on an object's first use and only places it again on later ones. In flight, FindShotHit looks
 * for a struck object; at the end, DamageArea spreads the blast and PlayShotImpact shows it. Both
 * searches ask the level's octree for candidates in a box and then check each one more exactly.
 * Without level services they find nothing.
 */
#include "actors/weapons/shot_effects.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/script_loader.h"
#include "foundation/usage_record.h"
#include "scene/bounding_box.h"
#include "scene/null_object.h"
#include "world/collision_body.h"
#include "world/engine_services.h"
#include "world/game_object.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/octree.h"
#include "world/parameter_registry.h"
#include "world/sound_emitter.h"

namespace {

constexpr class_id_t param_id_scal = MakeClassId("scal");
constexpr class_id_t param_id_powr = MakeClassId("powr");

// Margin of the octree box around an explosion.
constexpr float blast_margin = 2.0f;

} // namespace

void CountShotEvent(const char* _group, class_id_t _shooter_class, class_id_t _shot_class)
{
  if (!usage_record_c::IsEnabled())
    return;
  // Room for the four characters of a class id and the terminator. The buffer serves both ids,
  // which works because the first text is copied into the string before the second is written.
  char text[5];
  std::string name = _shooter_class != 0 ? ClassIdToText(_shooter_class, text) : "none";
  name += ' ';
  name += ClassIdToText(_shot_class, text);
  usage_record_c::Count(_group, name.c_str());
}

shot_effects_t::shot_effects_t() = default;
shot_effects_t::~shot_effects_t() = default;

bool shot_effects_t::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "add_fly_sound") {
    sound_params_with_file_c params;
    params.Read(_reader);
    // The fly sound needs an emitter of its own because it moves with the shot, while the sounds
    // below are plain parameters for one-time playing. A repeated keyword replaces the emitter.
    fly_sound = std::make_unique<sound_emitter_c>(params, _reader.GetVector("position_offset", vector3_c()));
    return true;
  }
  struct sound_key_t {
    const char* keyword;
    sound_params_with_file_c* sound;
  };
  for (const sound_key_t& key : {sound_key_t{"add_shoot_sound", &shoot_sound},
                                 sound_key_t{"add_explosion_sound", &explosion_sound},
                                 sound_key_t{"add_terrain_explosion_sound", &terrain_explosion_sound},
                                 sound_key_t{"add_water_explosion_sound", &water_explosion_sound}}) {
    if (_keyword == key.keyword) {
      key.sound->Read(_reader);
      return true;
    }
  }
  struct anim_key_t {
    const char* keyword;
    anim_params_c* anim;
  };
  for (const anim_key_t& key :
       {anim_key_t{"add_shoot_effect", &shoot_effect}, anim_key_t{"add_explosion", &explosion},
        anim_key_t{"add_terrain_explosion", &terrain_explosion}, anim_key_t{"add_water_explosion", &water_explosion}}) {
    if (_keyword == key.keyword) {
      key.anim->Read(_reader);
      return true;
    }
  }
  // False tells the caller that the keyword is not an effect, so it can try its own.
  return false;
}

void shot_effects_t::Preload(int _count) const
{
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    return;
  resource_cache_c& cache = engine->GetResourceCache();
  for (const anim_params_c* anim : {&shoot_effect, &explosion, &terrain_explosion}) {
    if (anim->file.GetLength() != 0)
      cache.PreloadObject(anim->file.GetData(), engine->GetRenderer(), _count);
  }
  std::vector<const sound_params_with_file_c*> sounds{&shoot_sound, &explosion_sound, &terrain_explosion_sound};
  // The emitter exists only if the parameters named a fly sound.
  if (fly_sound)
    sounds.push_back(&fly_sound->GetParams());
  for (const sound_params_with_file_c* sound : sounds) {
    if (sound->file.GetLength() != 0)
      cache.PreloadSound(sound->file.GetData(), engine->GetSoundSystem(), _count, game_sound_flags);
  }
}

const anim_params_c& shot_effects_t::GetTerrainAnimation(bool _on) const
{
  // Static because a reference to it is returned. Its file name is empty, which PlayShotImpact
  // takes as nothing to play.
  static const anim_params_c none;
  if (!_on)
    return none;
  // A shot without a terrain explosion of its own uses the general one.
  return terrain_explosion.file.GetLength() != 0 ? terrain_explosion : explosion;
}

const sound_params_with_file_c& shot_effects_t::GetTerrainSound(bool _on) const
{
  static const sound_params_with_file_c none;
  if (!_on)
    return none;
  return terrain_explosion_sound.file.GetLength() != 0 ? terrain_explosion_sound : explosion_sound;
}

void PlayShotImpact(const anim_params_c& _animation, const sound_params_with_file_c& _sound,
                    const vector3_c& _point, const vector3_c& _velocity)
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return;
  if (_animation.file.GetLength() != 0)
    services->PlayEffect(_animation, _point, _velocity);
  if (_sound.file.GetLength() != 0)
    services->PlaySound(_sound, _point, _velocity);
}

null_object_c* LoadShotModel(const param_set_c& _set, const char* _class_name)
{
  engine_services_c* engine = GetEngineServices();
  // A shot cannot work without its model, so this throws instead of returning null; the class name
  // tells which shot failed.
  if (engine == nullptr)
    throw std::runtime_error(std::string(_class_name) + "::Initialize() without engine services");
  null_object_c* model = engine->LoadObject(_set.GetString(param_id_geom), true);
  if (level_services_c* services = GetLevelServices())
    services->AddObject(model);
  return model;
}

bool SetUpShot(game_object_c& _shot, const creation_params_t& _params, const char* _class_name,
               null_object_c*& _model, float& _power, float& _radius)
{
  const param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  // A model that is already there marks a reused object: power, radius and parameters are kept
  // from its first setup, and only position, scale and visibility are renewed.
  if (_model == nullptr) {
    _power = set.GetFloat(param_id_powr);
    _model = LoadShotModel(set, _class_name);
    _shot.SetBoundingBoxFromModel(_model);
    _radius = _shot.GetBoundingRadius();
    _shot.LoadParameters(_params);
  }
  _shot.SetPosition(_params.position);
  _model->position = _params.position;
  // The sign of the scale is dropped for the size but still counts below: -2 doubles the model's
  // size and leaves it unshown.
  _model->scale = set.GetVector(param_id_scal) * std::fabs(_params.scale);
  if (_params.scale <= 0.0f)
    return false;
  _model->SetVisibility(true, false);
  return true;
}

void ReleaseShotModel(null_object_c*& _model)
{
  if (_model == nullptr)
    return;
  // The scene gives up the model before it is released, so that it does not go on holding a freed
  // object.
  if (level_services_c* services = GetLevelServices())
    services->RemoveObject(_model);
  if (engine_services_c* engine = GetEngineServices())
    engine->ReleaseObject(_model);
  else
    delete _model;
  // The caller's pointer is cleared through the reference, which makes a second call do nothing
  // and lets SetUpShot load again.
  _model = nullptr;
}

octree_c* GetLevelOctree()
{
  level_services_c* services = GetLevelServices();
  gom_c* gom = services != nullptr ? services->GetGameObjectManager() : nullptr;
  return gom != nullptr ? gom->GetOctree() : nullptr;
}

game_object_c* FindShotHit(const vector3_c& _from, const vector3_c& _to, float _margin, const collision_ray_t& _ray,
                           const game_object_c* _exclude, const basic_game_object_c& _shot, collision_hit_t& _hit)
{
  // Null for a shot that is not a full game object, such as one built directly on the basic class;
  // the checks below allow for that.
  const auto* shot_object = dynamic_cast<const game_object_c*>(&_shot);
  octree_c* octree = GetLevelOctree();
  if (octree == nullptr)
    return nullptr;
  const vector3_c margin(_margin, _margin, _margin);
  // Sorting each axis makes a valid box for any flight direction: from x 10 to x 4 with a margin
  // of 2, it spans 2 to 12.
  const vector3_c low(std::min(_from.x, _to.x), std::min(_from.y, _to.y), std::min(_from.z, _to.z));
  const vector3_c high(std::max(_from.x, _to.x), std::max(_from.y, _to.y), std::max(_from.z, _to.z));
  std::vector<game_object_c*> found;
  octree->GetGameObjects(bounding_box_c(low - margin, high + margin), found, nullptr);
  for (game_object_c* object : found) {
    // Checked for each candidate, since a shot that has left the world must not hit anything more.
    if (_shot.IsRemoved() || (shot_object != nullptr && shot_object->IsDestroyed()))
      return nullptr;
    if (object == _exclude || object == shot_object)
      continue;
    collision_body_c* body = object->GetCollisionBody();
    // The search ends at the first candidate, in the octree's order, whose body the ray meets. The
    // hit record is meant for use only when an object is returned.
    if (body != nullptr && body->RayCollision(_ray, _hit))
      return object;
  }
  return nullptr;
}

void DamageArea(const vector3_c& _center, float _range, float _power, game_object_c* _source,
                const basic_game_object_c& _shot)
{
  octree_c* octree = GetLevelOctree();
  if (octree == nullptr)
    return;
  // The box only gathers candidates, so it may be larger than the blast; the distance check below
  // decides.
  const float reach = _range + blast_margin;
  const vector3_c margin(reach, reach, reach);
  std::vector<game_object_c*> found;
  octree->GetGameObjects(bounding_box_c(_center - margin, _center + margin), found, nullptr);
  for (game_object_c* object : found) {
    // A hit can have consequences that remove the shot itself, so this is asked again before each
    // object.
    if (_shot.IsRemoved())
      break;
    // The source is spared by its own blast. The cast brings both pointers to the same base type
    // for the comparison.
    if (object == _source || static_cast<const basic_game_object_c*>(object) == &_shot)
      continue;
    const float distance = (object->GetPosition() - _center).Length();
    // Damage falls off linearly with the distance to the object's position: with a range of 30 and
    // a power of 100, an object 15 away takes 50, and one at 30 or more takes none.
    if (distance < _range)
      object->Hit(_center, (1.0f - distance / _range) * _power, _source);
  }
}
