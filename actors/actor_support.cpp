#include "actors/actor_support.h"

#include "foundation/script_loader.h"
#include "scene/camera.h"
#include "scene/null_object.h"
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
  if (_end > _start)
    return (_distance - _start) / (_end - _start);
  return _distance >= _end ? 1.0f : 0.0f;
}

void LimitGunAngles(euler_c& _angles, const euler_c& _rest, float _max_heading, float _max_up, float _max_down)
{
  if (AngleDistance(_angles.heading, _rest.heading) > _max_heading)
    _angles.heading = _angles.heading < _rest.heading ? _rest.heading - _max_heading : _rest.heading + _max_heading;
  const float pitch_distance = AngleDistance(_angles.pitch, _rest.pitch);
  if (pitch_distance > _max_up && _angles.pitch < _rest.pitch)
    _angles.pitch = _rest.pitch - _max_up;
  else if (pitch_distance > _max_down && _angles.pitch > _rest.pitch)
    _angles.pitch = _rest.pitch + _max_down;
  _angles.bank = 0.0f;
}

bool ReadExplosionParameter(script_loader_c& _reader, const string_c& _keyword, anim_params_c& _anim,
                            sound_params_with_file_c& _sound)
{
  if (_keyword == "explosion_anim") {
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
