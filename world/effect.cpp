#include "world/effect.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "foundation/matrix.h"
#include "scene/aggregate.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "world/anim_params.h"
#include "world/engine_services.h"
#include "world/game_camera.h"
#include "world/game_object.h"
#include "world/level_services.h"

namespace {

// The longest stretch of time one step moves an effect, so that a pause
// does not throw it far along its velocity.
constexpr float max_step = 0.2f;

} // namespace

void effect_c::Init(null_object_c* _object, const vector3_c& _position, const vector3_c& _velocity,
                    const anim_params_c& _params)
{
  parent = nullptr;
  parent_model = nullptr;
  last_time = 0.0f;
  end_time = -1.0f;
  object = _object;
  position = _position;
  velocity = _velocity;
  orientation = euler_c();
  camera_shock_duration = _params.camera_shock_duration;

  if (const auto* scene = dynamic_cast<const scene_c*>(object))
    lifetime = scene->GetTimeRangeEnd() - scene->GetTimeRangeStart();
  else
    lifetime = _params.time;

  level_services_c* services = GetLevelServices();
  if (object != nullptr) {
    PlaceObject();
    object->SetVisibility(true, false);
    if (services != nullptr)
      services->AddObject(object);
  }
  if (camera_shock_duration > 0.0f && services != nullptr) {
    if (game_camera_c* camera = services->GetGameCamera())
      camera->Shake(camera_shock_duration, 1.0f);
  }
}

bool effect_c::Step(float _time)
{
  if (end_time < 0.0f) {
    last_time = _time;
    end_time = _time + lifetime;
  }
  const float dt = std::min(_time - last_time, max_step);
  last_time = _time;
  const bool finished = _time >= end_time;

  // The parent is gone but still shows the model: the effect stays where
  // the model holds it.
  if (parent != nullptr && parent->IsRemoved() && IsInParentModel())
    return finished;

  position += velocity * dt;
  PlaceObject();
  return finished;
}

void effect_c::AttachTo(game_object_c* _parent, null_object_c* _node)
{
  if (_parent == nullptr || _node == nullptr) {
    LeaveParent();
    return;
  }

  auto* model = dynamic_cast<aggregate_c*>(_parent->GetModel());
  if (model == nullptr) {
    LeaveParent();
    return;
  }
  // The effect's own object is no place to hang itself from.
  if (_node == object || model->GetItemId(_node) == aggregate_no_item)
    throw std::runtime_error("Parent not found in aggregate!");

  // Out of wherever the object is now: a previous parent's aggregate (which
  // would otherwise keep it and delete it with itself) or the world scene.
  if (IsInParentModel()) {
    LeaveParent();
  } else {
    if (parent != nullptr)
      parent->DetachEffect(this);
    parent = nullptr;
    parent_model = nullptr;
    if (object != nullptr) {
      if (level_services_c* services = GetLevelServices())
        services->RemoveObject(object);
    }
  }

  if (object != nullptr) {
    model->AddObject(object);
    model->SetParent(object, _node);
  }
  _parent->AttachEffect(this);
  velocity = vector3_c();
  position = vector3_c();
  orientation = euler_c();
  PlaceObject();
  parent_model = model;
  parent = _parent;
}

void effect_c::LeaveParentInPlace()
{
  if (!IsInParentModel() || object == nullptr) {
    LeaveParent();
    return;
  }
  // The chain from the model down to the object, placed as the model stands
  // now: the matrices of the last frame may be older than the last move.
  std::vector<entity_c*> chain;
  for (entity_c* link = object; link != nullptr && link != parent_model; link = link->parent)
    chain.push_back(link);
  parent_model->CalculateWorldTransformation(nullptr);
  for (auto link = chain.rbegin(); link != chain.rend(); ++link)
    (*link)->CalculateWorldTransformation(parent_model);
  const matrix34_c world = object->GetWorldTransformation();

  LeaveParent();
  position = world.GetTranslation();
  orientation = euler_c(world);
  velocity = vector3_c();
  PlaceObject();
  if (level_services_c* services = GetLevelServices())
    services->AddObject(object);
}

void effect_c::Remove()
{
  if (IsInParentModel()) {
    LeaveParent();
  } else if (object != nullptr) {
    if (level_services_c* services = GetLevelServices())
      services->RemoveObject(object);
  }
  parent = nullptr;
  parent_model = nullptr;

  if (object != nullptr) {
    if (engine_services_c* engine = GetEngineServices())
      engine->ReleaseObject(object);
    else
      delete object;
    object = nullptr;
  }
}

bool effect_c::IsInParentModel() const
{
  return parent != nullptr && parent_model != nullptr && parent->GetModel() == parent_model;
}

void effect_c::LeaveParent()
{
  if (IsInParentModel() && object != nullptr)
    parent_model->RemoveObject(object);
  // The parent would otherwise keep a pointer to an effect that is deleted
  // when its time has passed.
  if (parent != nullptr)
    parent->DetachEffect(this);
  parent = nullptr;
  parent_model = nullptr;
}

void effect_c::PlaceObject()
{
  if (object == nullptr)
    return;
  object->position = position;
  object->rotation = orientation;
}
