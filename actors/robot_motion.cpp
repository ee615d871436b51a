// robot_c as a steered ground vehicle: its box body, the ground under it,
// the steering behaviours, the smoothed integration of the force and the
// frame that follows the averaged direction of motion.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "actors/robot.h"
#include "foundation/random.h"
#include "scene/ray.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/collision_manager.h"
#include "world/game_math.h"
#include "world/level_services.h"
#include "world/pathway.h"

namespace {

constexpr float probe_height = 50.0f;
constexpr float probe_range = 100.0f;
constexpr float min_speed = 0.0001f;
// A behaviour is skipped now and then, so that no two robots lock each
// other in the same dodge.
constexpr float skip_chance = 0.01f;
constexpr float avoid_time = 2.5f;
constexpr float path_prediction_time = 4.0f;
constexpr float slope_brake_limit = -0.25f;
constexpr float slope_brake_speed_share = 0.15f;
constexpr float slope_brake_rate = 0.75f;
constexpr float low_speed_share = 0.2f;
constexpr float close_separation_share = 0.1f;
constexpr float quarter_pi_cosine = 0.70710678f;
const class_id_t robot_class = MakeClassId("robo");

bool IsZero(const vector3_c& _v)
{
  return _v.x == 0.0f && _v.y == 0.0f && _v.z == 0.0f;
}

bool IsOtherRobot(const game_object_c* _object, const game_object_c* _self)
{
  return _object != _self && _object->GetClassId() == robot_class && !_object->IsDestroyed();
}

} // namespace

// Drops the current body first, so an invalid box or a missing collision manager leaves the robot
// without one. Just the vertical centre is taken out of the box; height_offset keeps it, so that
// ApplySteeringForce can hold the object that far above the ground.
void robot_c::BuildCollisionBox(const void* _key)
{
  SetCollisionBody(nullptr);
  SetBoundingBoxFromModel(model);
  const vector3_c centre = bounding_box.IsValid() ? bounding_box.GetCentre() : vector3_c();
  height_offset = centre.y;
  if (bounding_box.IsValid())
    bounding_box = bounding_box_c(bounding_box.min - vector3_c(0.0f, centre.y, 0.0f),
                                  bounding_box.max - vector3_c(0.0f, centre.y, 0.0f));
  level_services_c* services = GetLevelServices();
  collision_manager_c* collisions = services != nullptr ? services->GetCollisionManager() : nullptr;
  if (collisions == nullptr || !bounding_box.IsValid())
    return;
  auto body = std::make_unique<collision_body_c>(this);
  // A null key falls back to the robot's own address and so to a shape of its own. Under a shared
  // key the first robot builds the shape and later ones reuse it, so their boxes must be equal.
  collision_model_c* shape = collisions->GetContext()->GetModel(_key != nullptr ? _key : this);
  if (!shape->IsBuilt()) {
    shape->Prepare(8, 12);
    for (int i = 0; i < 8; ++i)
      shape->AddVertex(bounding_box.GetCorner(i));
    // Corner i has max x with bit 0, max y with bit 1, max z with bit 2.
    static const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                     {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& face : faces)
      shape->AddTriangle(face[0], face[1], face[2]);
    shape->Finalize();
  }
  body->SetModel(shape);
  SetCollisionBody(body.release());
}

// A miss keeps the last ground height and normal. On a hit the height comes from the distance: at
// y 12 the ray starts at 62, and a distance of 52 puts the ground at 10.
void robot_c::ProbeGround()
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return;
  ray_t ray;
  ray.origin = position + vector3_c(0.0f, probe_height, 0.0f);
  ray.direction = vector3_c(0.0f, -1.0f, 0.0f);
  intersection_t hit;
  if (services->FindNearestIntersection(hit, ray, probe_range, false) != 1)
    return;
  ground_height = ray.origin.y - hit.distance;
  ground_normal = hit.normal;
}

// Tries obstacles first, then other robots, then the target or the path, and moves on while the
// result is zero. While attacking, attack_target must not be null.
void robot_c::Steer(bool _attacking, float _dt)
{
  vector3_c steer;
  // An entry of 1 means that a path check needed no correction. One correction makes a patrolling
  // robot look for obstacles until three path checks in a row need none; a dodge leaves the
  // history as it is.
  const bool on_path = std::all_of(path_history.begin(), path_history.end(), [](int _entry) { return _entry == 1; });
  if ((_attacking || !on_path) && RandomFloat() > skip_chance)
    steer = SteerToAvoidObstacles(avoid_time) * acceleration;
  if (IsZero(steer) && RandomFloat() > skip_chance)
    steer = SteerToAvoidNeighbors(avoid_time, scan_result) * acceleration;

  vector3_c force;
  if (_attacking) {
    force = IsZero(steer) ? SteerForSeek(attack_target->GetPosition()) : steer;
  } else {
    if (IsZero(steer)) {
      steer = SteerToStayOnPath(path_prediction_time, walk_path.get());
      std::rotate(path_history.begin(), path_history.begin() + 1, path_history.end());
      path_history.back() = IsZero(steer) ? 1 : 0;
    }
    force = frame.forward + steer;
  }

  // On a climb the ground normal leans back against the forward axis; with a level axis, -0.25 is
  // a slope of about 14.5 degrees. Braking ends at 15% of max_speed, 3 for a max_speed of 20, so a
  // hill does not stop the robot.
  if (frame.WorldToLocalDirection(ground_normal).z < slope_brake_limit && max_speed * slope_brake_speed_share < speed)
    Brake(slope_brake_rate, _dt);
  force.y = 0.0f;
  if (!disable_rotation)
    ApplySteeringForce(force, _dt);
}

// Narrows the allowed cone as the robot slows, so that it cannot slide sideways from rest. With
// max_speed 20 the limit works up to speed 4: there the cosine is -1 and every direction passes,
// at 2 it is about 0.996, a cone of 5 degrees, and at 0 it is 1, straight ahead.
vector3_c robot_c::AdjustRawSteeringForce(const vector3_c& _force) const
{
  const float low_speed = low_speed_share * max_speed;
  if (speed > low_speed || IsZero(_force))
    return _force;
  const float cosine = 1.0f - 2.0f * std::pow(speed / low_speed, 9.0f);
  return LimitMaxDeviation(_force, cosine, frame.forward);
}

void robot_c::ApplySteeringForce(const vector3_c& _force, float _dt)
{
  const vector3_c clipped = TruncateLength(AdjustRawSteeringForce(_force), acceleration);
  BlendIntoAccumulator(clipped, smoothed_acceleration, std::clamp(9.0f * _dt, 0.15f, 0.4f));
  const vector3_c new_velocity = TruncateLength(velocity + smoothed_acceleration * _dt, max_speed);
  SetVelocity(new_velocity);
  vector3_c new_position = position + new_velocity * _dt + smoothed_acceleration * (0.5f * _dt * _dt);
  // Replaces the integrated y, so the robot sticks to the ground that ProbeGround last found,
  // whatever its vertical velocity.
  new_position.y = ground_height + height_offset;
  SetPosition(new_position);
  UpdateLocalSpace(new_velocity, _dt);
}

void robot_c::UpdateLocalSpace(const vector3_c& _velocity, float _dt)
{
  vector3_c up = frame.up;
  BlendIntoAccumulator(ground_normal, up, 3.0f * _dt);
  frame.up = GetNormalized(up);
  // RegenerateLocalSpace divides by speed, so a robot almost at rest keeps its old forward axis.
  if (speed > min_speed)
    RegenerateLocalSpace(_velocity);
}

// The frame takes the new direction at once, for the steering, while the object's orientation
// follows the average of it and up to ten earlier ones, which smooths the visible turn. Zero
// entries are slots not filled yet.
void robot_c::RegenerateLocalSpace(const vector3_c& _velocity)
{
  const vector3_c forward = _velocity / speed;
  frame.SetForward(forward);
  vector3_c average = forward;
  int count = 0;
  for (const vector3_c& direction : direction_history) {
    if (!IsZero(direction)) {
      average += direction;
      ++count;
    }
  }
  if (count > 0)
    average /= static_cast<float>(count + 1);
  average = GetNormalized(average);

  float bank = 0.0f;
  if (use_banking) {
    orientation_frame_c level_frame;
    level_frame.Set(vector3_c(0.0f, 1.0f, 0.0f), average, vector3_c());
    const vector3_c local_up = level_frame.WorldToLocalDirection(frame.up);
    if (local_up.y != 0.0f)
      bank = -std::atan2(local_up.x, local_up.y);
  }
  // Calls the base method by name because the robot's own SetOrientation does nothing.
  game_object_c::SetOrientation(euler_c(average, bank));
  std::rotate(direction_history.rbegin(), direction_history.rbegin() + 1, direction_history.rend());
  direction_history.front() = forward;
}

vector3_c robot_c::SteerToAvoidObstacles(float _min_time) const
{
  const float own_radius = GetBoundingRadius();
  float nearest = std::numeric_limits<float>::infinity();
  const obstacle_t* threat = nullptr;
  for (const obstacle_t& obstacle : obstacles) {
    float distance;
    if ((position - obstacle.centre).Length() < obstacle.radius) {
      distance = 0.0f;
    } else {
      // The forward axis against the sphere grown by the robot's radius.
      const vector3_c local = frame.WorldToLocalPoint(obstacle.centre);
      const float radius = obstacle.radius + own_radius;
      // Solves for the distances along local z at which the axis meets the sphere. An obstacle of
      // radius 5 lying 30 ahead and an own radius of 3 give b = -60, c = 836 and root 16, so hits
      // at 22 and 38.
      const float b = -2.0f * local.z;
      const float c = local.LengthSquared() - radius * radius;
      const float discriminant = b * b - 4.0f * c;
      if (discriminant < 0.0f)
        continue;
      const float root = std::sqrt(discriminant);
      const float near_hit = (-b - root) * 0.5f;
      const float far_hit = (-b + root) * 0.5f;
      if (near_hit > 0.0f && far_hit > 0.0f)
        distance = near_hit;
      else if (far_hit > 0.0f)
        distance = far_hit;
      else
        continue;
    }
    if (distance < nearest) {
      nearest = distance;
      threat = &obstacle;
    }
  }
  // The reach grows with speed: 10 for 2.5 seconds covers 25, so a hit at 22 counts. At speed 0
  // nothing does.
  if (threat == nullptr || !(nearest < speed * _min_time))
    return vector3_c();
  vector3_c offset = position - threat->centre;
  offset.y = 0.0f;
  return GetNormalized(PerpendicularComponent(offset, frame.forward)) * acceleration;
}

// Answers for the first robot in list order that is too close, not the nearest. Radii of 5 and 4
// with a separation of 0.5 make that anything under 9.5.
vector3_c robot_c::SteerToAvoidCloseNeighbors(float _min_separation, const std::vector<game_object_c*>& _objects) const
{
  const float own_radius = GetBoundingRadius();
  for (const game_object_c* object : _objects) {
    if (!IsOtherRobot(object, this))
      continue;
    const vector3_c offset = object->GetPosition() - position;
    if (offset.Length() < own_radius + object->GetBoundingRadius() + _min_separation)
      return PerpendicularComponent(-offset, frame.forward);
  }
  return vector3_c();
}

vector3_c robot_c::SteerToAvoidNeighbors(float _min_time, const std::vector<game_object_c*>& _objects) const
{
  const float own_radius = GetBoundingRadius();
  const vector3_c close = SteerToAvoidCloseNeighbors(close_separation_share * own_radius, _objects);
  if (!IsZero(close))
    return close;

  float best_time = _min_time;
  const game_object_c* threat = nullptr;
  for (const game_object_c* object : _objects) {
    if (!IsOtherRobot(object, this))
      continue;
    const float time = TimeOfClosestApproach(position, object->GetPosition(), velocity, object->GetVelocity());
    if (time < 0.0f || time >= best_time)
      continue;
    vector3_c own_at;
    vector3_c other_at;
    const float distance =
        DistanceAtTime(position, object->GetPosition(), velocity, object->GetVelocity(), time, own_at, other_at);
    if (distance < own_radius + object->GetBoundingRadius()) {
      threat = object;
      best_time = time;
    }
  }
  if (threat == nullptr)
    return vector3_c();

  // Courses within 45 degrees of opposite are judged by where the other robot will be at the
  // closest approach, those within 45 degrees of parallel by where it is now. When paths cross,
  // the faster or equally fast robot yields against the other's sideways motion and so passes
  // behind it; the slower one gets zero and holds its course.
  const float parallelness = frame.forward.Dot(threat->GetDirection());
  float side = 0.0f;
  if (parallelness < -quarter_pi_cosine) {
    const vector3_c offset = threat->GetPosition() + threat->GetVelocity() * best_time - position;
    side = offset.Dot(frame.side) > 0.0f ? -1.0f : 1.0f;
  } else if (parallelness > quarter_pi_cosine) {
    const vector3_c offset = threat->GetPosition() - position;
    side = offset.Dot(frame.side) > 0.0f ? -1.0f : 1.0f;
  } else if (speed >= threat->GetSpeed()) {
    side = frame.side.Dot(threat->GetVelocity()) > 0.0f ? -1.0f : 1.0f;
  }
  return frame.side * (side * acceleration);
}

vector3_c robot_c::SteerToStayOnPath(float _prediction_time, const pathway_c* _path) const
{
  if (_path == nullptr)
    return vector3_c();
  vector3_c tangent;
  bool inside = false;
  // Tests the predicted position, not the present one, so the correction starts before the robot
  // has left the path.
  const vector3_c nearest = _path->GetNearestPoint(GetPredictedPosition(_prediction_time), tangent, inside);
  return inside ? vector3_c() : SteerForSeek(nearest);
}

// The force is the wanted velocity minus the current one: a point 100 ahead, base_max_speed 20 and
// speed 15 give 5. Nearer than 20 the wanted speed equals the distance, so the robot slows as it
// arrives.
vector3_c robot_c::SteerForSeek(const vector3_c& _point) const
{
  return TruncateLength(_point - position, base_max_speed) - velocity;
}

// The loss per second is capped by acceleration: rate 0.75 at speed 20 asks for 15, but an
// acceleration of 5 allows 5, so 0.1 seconds leaves 19.5. Sideways motion is lost, as the new
// velocity lies along the forward axis.
void robot_c::Brake(float _rate, float _dt)
{
  const float decrease = std::min(_rate * speed, acceleration);
  SetVelocity(frame.forward * (speed - decrease * _dt));
}
