/*
 * Loads a cloud's model once and shows it again at each new placement. Initialize reads the
 * distances and the model on its first call, then places and reveals it; Update fades the children
 * and asks for removal when the sighting has been idle too long. Deactivate only hides the model,
 * which stays loaded until the destructor.
 */
#include "actors/cloud.h"

#include <algorithm>

#include "scene/aggregate.h"
#include "world/engine_services.h"
#include "world/level_services.h"
#include "world/parameter_registry.h"

namespace {

constexpr float near_margin = 100.0f;
const class_id_t dissolve_start_param = MakeClassId("dsst");
const class_id_t dissolve_end_param = MakeClassId("dsed");

} // namespace

cloud_c::~cloud_c()
{
  ReleaseActorModel(model);
}

null_object_c* cloud_c::GetModel()
{
  return model;
}

void cloud_c::Initialize(const creation_params_t& _params)
{
  level_services_c* services = GetLevelServices();
  // Later placements keep the model and the distances, so the model joins the scene only once.
  if (model == nullptr) {
    const param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
    near_distance = set.GetFloat(param_id_dist) + near_margin;
    dissolve_start = set.GetFloat(dissolve_start_param);
    dissolve_end = set.GetFloat(dissolve_end_param);
    if (engine_services_c* engine = GetEngineServices())
      model = engine->LoadAggregate(set.GetString(param_id_geom), true);
    if (services != nullptr && model != nullptr)
      services->AddObject(model);
  }
  game_object_c::SetPosition(_params.position);
  game_object_c::SetOrientation(_params.orientation);
  if (model != nullptr) {
    model->position = _params.position;
    model->rotation = _params.orientation;
    model->SetVisibility(true, false);
  }
  // Starts the idle delay afresh, so time before this placement does not count.
  sighting.Reset(services != nullptr ? services->GetLevelTime() : 0.0f);
}

void cloud_c::Update(float _time)
{
  const float distance = GetCameraDistance(model != nullptr ? model->position : position);
  sighting.Record(_time, model, distance, near_distance);
  if (sighting.IsIdle(_time, idle_delay)) {
    Remove();
    return;
  }
  if (model == nullptr)
    return;
  // A share of 0 is raised to 0.0001, and one above 1 is cut to 1.
  const float fade = std::clamp(GetFadeShare(distance, dissolve_start, dissolve_end), min_dissolve, 1.0f);
  for (null_object_c* child : model->GetObjects())
    child->dissolve = fade;
}

void cloud_c::Deactivate()
{
  if (model != nullptr)
    model->SetVisibility(false, false);
}
