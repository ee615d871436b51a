/*
 * Bends a shot's direction towards what lies under the player's sight. The constructor looks up
 * two input actions once, and Follow reads their values, casts a pick ray from the camera and
 * turns the distance it hits into a world point. The new direction runs from the muzzle, not the
 * camera, to that point. Where a step finds nothing to aim at, the caller's direction comes back
 * unchanged.
 */
#include "actors/weapons/sight.h"

#include <cmath>

#include "scene/camera.h"
#include "scene/null_object.h"
#include "scene/ray.h"
#include "scene/terrain.h"
#include "scene/water.h"
#include "world/game_math.h"
#include "world/game_object.h"
#include "world/level_services.h"

namespace {

// Whether the node is the model or lies inside it.
bool IsPartOf(const entity_c* _node, const null_object_c* _model)
{
  for (const entity_c* node = _node; node != nullptr; node = node->parent) {
    if (node == _model)
      return true;
  }
  return false;
}

} // namespace

player_sight_c::player_sight_c()
{
  if (level_services_c* services = GetLevelServices()) {
    up_action = services->FindInputAction("up");
    left_action = services->FindInputAction("left");
  }
}

vector3_c player_sight_c::Follow(const vector3_c& _muzzle, const vector3_c& _direction, bool _surfaces_count) const
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return _direction;
  camera_c* camera = services->GetCameraObject();
  if (camera == nullptr)
    return _direction;
  float left = services->GetInputActionValue(left_action);
  float up = services->GetInputActionValue(up_action);
  // A user cannon in control aims through the screen centre.
  if (services->GetCannonFlag())
    left = up = 0.0f;
  // Maps an input of -1 to 1 onto 0.025 to 0.975 of the screen, so full deflection stays just
  // inside the edge and 0 gives the centre, 0.5.
  const ray_t ray = camera->GetPickRay((left * 0.95f + 1.0f) * 0.5f, (up * 0.95f + 1.0f) * 0.5f);
  intersection_t hit;
  null_object_c* object = services->FindNearestVisibleObject(hit, ray, sight_range);
  if (object == nullptr)
    return _direction;
  if (!_surfaces_count && (dynamic_cast<water_c*>(object) != nullptr || dynamic_cast<terrain_c*>(object) != nullptr))
    return _direction;
  game_object_c* player = services->GetPlayerPlane();
  null_object_c* player_model = player != nullptr ? player->GetModel() : nullptr;
  if (player_model != nullptr && IsPartOf(object, player_model))
    return _direction;

  const vector3_c sighted = ray.origin + ray.direction * hit.distance;
  const vector3_c towards = GetNormalized(sighted - _muzzle);
  if (player == nullptr)
    return towards;
  const vector3_c nose = GetNormalized(player->GetDirection());
  const float cosine = std::fabs(nose.Dot(towards));
  if (cosine >= 0.75f)
    return towards;
  // The pull starts from nothing at a cosine of 0.75 (1 - 0.25 / 0.25 = 0), so there is no jump
  // there, and reaches three quarters at a cosine of 0. The blend is not normalized again.
  return towards + (nose - towards) * (1.0f - 0.25f / (1.0f - cosine));
}
