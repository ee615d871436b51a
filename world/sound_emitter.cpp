/*
 * Keeps one looping source in step with its owner. Update settles the keys once, applies the curve
 * to a playing source, and then stops it, leaves it running or tries to start it, depending on the
 * camera's distance. The setters store their values and pass them on to an existing source; Start
 * hands over the stored ones when it creates the source. Since Update starts a source that is not
 * playing, an owner that wants lasting silence must cease calling Update after Stop.
 */
#include "world/sound_emitter.h"

#include <algorithm>

#include "audio/sound_source.h"
#include "world/effects_manager.h"
#include "world/engine_services.h"

namespace {

// The player's sound volume, in decibels, that every volume of the curve
// carries.
float PlayerSoundVolume()
{
  const engine_services_c* engine = GetEngineServices();
  return engine != nullptr ? engine->GetSoundVolume() : 0.0f;
}

} // namespace

// world_position starts as the offset, which is right for a position of zero, so dirty can begin
// false.
sound_emitter_c::sound_emitter_c(const sound_params_with_file_c& _params, const vector3_c& _offset)
    : offset(_offset), world_position(_offset), params(_params)
{
}

sound_emitter_c::~sound_emitter_c()
{
  Release();
}

void sound_emitter_c::SetPosition(const vector3_c& _position)
{
  position = _position;
  dirty = true;
  if (source != nullptr)
    source->SetPosition(GetWorldPosition());
}

void sound_emitter_c::SetVelocity(const vector3_c& _velocity)
{
  velocity = _velocity;
  if (source != nullptr)
    source->SetVelocity(velocity * params.doppler_coef);
}

const vector3_c& sound_emitter_c::GetWorldPosition()
{
  if (dirty) {
    world_position = position + offset;
    dirty = false;
  }
  return world_position;
}

void sound_emitter_c::AddKey(float _x, float _volume, float _pitch)
{
  // Written as a negation so that a NaN is refused too; it would break the ordering the sort
  // needs.
  if (!(_x >= 0.0f && _x <= 1.0f) || keys_final)
    return;
  keys.push_back({_x, _volume, _pitch});
  std::stable_sort(keys.begin(), keys.end(), [](const key_t& _a, const key_t& _b) { return _a.x < _b.x; });
}

void sound_emitter_c::FinalizeKeys()
{
  if (!keys.empty()) {
    // A single key at 0.4 becomes three, at 0, 0.4 and 1, all with the same volume and pitch.
    if (keys.front().x != 0.0f) {
      key_t first = keys.front();
      first.x = 0.0f;
      keys.insert(keys.begin(), first);
    }
    if (keys.back().x != 1.0f) {
      key_t last = keys.back();
      last.x = 1.0f;
      keys.push_back(last);
    }
  }
  keys_final = true;
}

void sound_emitter_c::EvaluateCurve(float _x, float& _volume, float& _pitch) const
{
  const float x = std::clamp(_x, 0.0f, 1.0f);
  const auto upper = std::upper_bound(keys.begin(), keys.end(), x,
                                      [](float _value, const key_t& _key) { return _value < _key.x; });
  if (upper == keys.end() || upper == keys.begin()) {
    _volume = params.volume;
    _pitch = params.pitch;
    return;
  }
  const key_t& high = *upper;
  const key_t& low = *(upper - 1);
  // low.x <= x < high.x holds here, so the divisor is not zero even when two keys share one x.
  // With volumes -10 at 0 and 0 at 1, a block volume of -3 and x = 0.25, the volume is -10 + 2.5 -
  // 3 = -10.5.
  const float t = (x - low.x) / (high.x - low.x);
  _volume = low.volume + t * (high.volume - low.volume) + params.volume;
  _pitch = (low.pitch + t * (high.pitch - low.pitch)) * params.pitch;
}

bool sound_emitter_c::IsSourcePlaying() const
{
  return source != nullptr && source->IsPlaying();
}

bool sound_emitter_c::IsCameraWithinCut()
{
  const float cut = params.cut_dist;
  // Strictly less: with a cut of 200, a camera at exactly 200 is outside.
  return (GetLevelCameraPosition() - GetWorldPosition()).LengthSquared() < cut * cut;
}

void sound_emitter_c::Update(float _x)
{
  if (!keys_final)
    FinalizeKeys();

  if (source != nullptr) {
    if (source->IsPlaying()) {
      float volume = 0.0f;
      float pitch = 1.0f;
      EvaluateCurve(_x, volume, pitch);
      source->SetVolume(volume + PlayerSoundVolume());
      source->SetPitch(pitch);
    }
    source->Update();
  }

  if (params.symmetrical_cut && IsSourcePlaying()) {
    if (!IsCameraWithinCut())
      source->Stop();
    // Returns even after a stop, so a restart waits for a later Update.
    return;
  }
  if (IsSourcePlaying())
    return;
  engine_services_c* engine = GetEngineServices();
  if (engine != nullptr && engine->GetSoundSystem() != nullptr)
    Start();
}

void sound_emitter_c::Start()
{
  if (IsSourcePlaying())
    return;
  if (!IsCameraWithinCut())
    return;
  if (source == nullptr) {
    // A block without a file is silence, not a file to be looked for on
    // every frame.
    if (params.file.GetLength() == 0)
      return;
    engine_services_c* engine = GetEngineServices();
    if (engine == nullptr)
      return;
    source = engine->CreateSound(params.file.GetData(), params.priority, game_sound_flags, true);
    if (source == nullptr)
      return;
    source->SetNominalDistance(params.nominal_dist);
    source->SetPitch(params.pitch);
    // The curve has no part yet; it is applied once Update finds the source playing.
    source->SetVolume(params.volume + engine->GetSoundVolume());
    source->SetPosition(GetWorldPosition());
    source->SetVelocity(velocity * params.doppler_coef);
    source->SetLoop(true);
  }
  source->Play();
}

void sound_emitter_c::Stop()
{
  if (source != nullptr)
    source->Stop();
}

void sound_emitter_c::Release()
{
  if (source != nullptr) {
    if (source->IsPlaying())
      source->Stop();
    if (engine_services_c* engine = GetEngineServices())
      engine->ReleaseSound(source);
    else
      delete source;
    source = nullptr;
    position = vector3_c();
    offset = vector3_c();
    velocity = vector3_c();
    // world_position still holds the old sum and must be computed anew.
    dirty = true;
  }
}
