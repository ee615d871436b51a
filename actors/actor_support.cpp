#include "actors/actor_support.h"

#include "scene/camera.h"
#include "scene/null_object.h"
#include "world/engine_services.h"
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

void DropModel(null_object_c*& _model)
{
  if (_model == nullptr)
    return;
  if (level_services_c* services = GetLevelServices())
    services->RemoveObject(_model);
  if (engine_services_c* engine = GetEngineServices())
    engine->ReleaseObject(_model);
  else
    delete _model;
  _model = nullptr;
}
