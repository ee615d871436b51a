/*
 * Starts sounds and effects when cheap checks on file, count and distance pass, then keeps each in
 * a list that owns it. Every tick serves both lists, sounds first, and drops whatever has ended,
 * so a pointer handed to a caller is good only until the update that finds its sound stopped or
 * its effect's time over. Starting is ordered so that an exception at any step gives back what was
 * already obtained.
 */
#include "world/effects_manager.h"

#include <memory>

#include "audio/sound_source.h"
#include "scene/camera.h"
#include "scene/node_bytes.h"
#include "scene/null_object.h"
#include "world/anim_params.h"
#include "world/effect.h"
#include "world/engine_services.h"
#include "world/footprint.h"
#include "world/level_services.h"
#include "world/sound_params.h"

namespace {

// Effects farther from the camera than this (squared: 400 units) start only
// with high priority.
constexpr float far_effect_distance_squared = 160000.0f;

void ReleaseSource(sound_source_c* _source)
{
  if (engine_services_c* engine = GetEngineServices())
    engine->ReleaseSound(_source);
  else
    delete _source;
}

} // namespace

vector3_c GetLevelCameraPosition()
{
  level_services_c* services = GetLevelServices();
  camera_c* camera = services != nullptr ? services->GetCameraObject() : nullptr;
  return camera != nullptr ? camera->GetWorldTransformation().GetTranslation() : vector3_c();
}

effects_manager_c::~effects_manager_c()
{
  for (sound_source_c* source : sounds)
    ReleaseSource(source);
  sounds.clear();
  for (effect_c* effect : effects) {
    // Remove must come before delete, since the effect's destructor neither releases the scene
    // object nor makes a parent forget the effect.
    effect->Remove();
    delete effect;
  }
  effects.clear();
}

sound_source_c* effects_manager_c::PlaySound(const sound_params_with_file_c& _params,
                                             const vector3_c& _position, const vector3_c& _velocity)
{
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr || engine->GetSoundSystem() == nullptr || _params.file.GetLength() == 0)
    return nullptr;
  if (sounds.size() > sound_limit)
    return nullptr;
  const float cut = _params.cut_dist;
  // Written as a negated less-than so that a distance that is not a number also refuses the sound;
  // a cut distance of 0 refuses every sound.
  if (!((GetLevelCameraPosition() - _position).LengthSquared() < cut * cut))
    return nullptr;

  sound_source_c* source = engine->CreateSound(_params.file.GetData(), _params.priority, game_sound_flags, true);
  if (source == nullptr)
    return nullptr;
  source->SetNominalDistance(_params.nominal_dist);
  source->SetPitch(_params.pitch);
  source->SetVolume(_params.volume + engine->GetSoundVolume());
  source->SetPosition(_position);
  source->SetVelocity(_velocity * _params.doppler_coef);
  // Until the list holds the source nothing else would release it, so a failed push_back has to.
  try {
    sounds.push_back(source);
  } catch (...) {
    ReleaseSource(source);
    throw;
  }
  source->Play();
  return source;
}

effect_c* effects_manager_c::PlayEffect(const anim_params_c& _params, const vector3_c& _position,
                                        const vector3_c& _velocity, std::shared_ptr<footprint_c> _footprint)
{
  if (_params.file.GetLength() == 0 || effects.size() >= most_effects)
    return nullptr;
  const float distance_squared = (GetLevelCameraPosition() - _position).LengthSquared();
  // At exactly 400 units an effect still starts; at 401 the square is 160801 and only high
  // priority passes.
  if (distance_squared > far_effect_distance_squared && !_params.high_priority)
    return nullptr;
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    return nullptr;

  null_object_c* object = engine->LoadObject(_params.file.GetData(), true);
  std::unique_ptr<effect_c> effect;
  try {
    const size_t bytes = _footprint ? EstimateNodeBytes(object) : 0;
    footprint_charge_c charge(std::move(_footprint), bytes);
    // Room is made before the effect enters the world scene, so the push_back after Init cannot
    // throw and lose an effect that was never removed.
    effects.reserve(effects.size() + 1);
    effect = std::make_unique<effect_c>();
    effect->TakeCharge(std::move(charge));
  } catch (...) {
    engine->ReleaseObject(object);
    throw;
  }
  try {
    effect->Init(object, _position, _velocity, _params);
  } catch (...) {
    // The effect holds the object from the start of Init and gives it back.
    effect->Remove();
    throw;
  }
  effects.push_back(effect.get());
  return effect.release();
}

void effects_manager_c::Tick(float _time)
{
  UpdateSounds();
  UpdateEffects(_time);
}

void effects_manager_c::UpdateSounds()
{
  // After an erase the next element slides into this index, so the index advances only past sounds
  // that stay.
  for (size_t index = 0; index < sounds.size();) {
    sound_source_c* source = sounds[index];
    source->Update();
    if (source->IsPlaying()) {
      ++index;
      continue;
    }
    ReleaseSource(source);
    sounds.erase(sounds.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

void effects_manager_c::UpdateEffects(float _time)
{
  for (size_t index = 0; index < effects.size();) {
    effect_c* effect = effects[index];
    // The end time is fixed by the first step: a lifetime of 2 first stepped at 10 ends at 12, and
    // a lifetime of 0 ends on that first step.
    if (!effect->Step(_time)) {
      ++index;
      continue;
    }
    effect->Remove();
    delete effect;
    effects.erase(effects.begin() + static_cast<std::ptrdiff_t>(index));
  }
}
