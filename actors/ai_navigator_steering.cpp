/*
 * Turns the current order of an AI plane into one steering force a frame and hands it to
 * ApplySteering. Each step first asks Mix for an avoidance force, and only when that is zero uses
 * the manoeuvre of the order itself. Chases keep their phase in the order's param and point, so a
 * turn back lasts over many frames. The chase offset and the wander values also persist between
 * frames, while debug_text, which Think empties first, collects what was used.
 */
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "actors/ai_navigator.h"
#include "actors/plane_ai.h"
#include "foundation/random.h"
#include "scene/bounding_box.h"
#include "scene/null_object.h"
#include "scene/ray.h"
#include "world/collision_body.h"
#include "world/collision_model.h"
#include "world/game_math.h"
#include "world/level_services.h"

namespace {

constexpr class_id_t ai_plane_class = MakeClassId("aipl");
constexpr class_id_t user_plane_class = MakeClassId("usrp");
// Each avoidance sits out this share of the frames in which it would act,
// so that two planes avoiding each other do not lock into one pattern.
constexpr float avoidance_skip = 0.02f;

bool ActsThisFrame(const vector3_c& _force)
{
  // The random number is drawn only for a force that is not zero. A skipped avoidance does not end
  // Mix: the next behaviour gets its chance in the same frame.
  return !IsZeroVector(_force) && RandomFloat() >= avoidance_skip;
}

bool IsPlane(const game_object_c* _object)
{
  const class_id_t id = _object->GetClassId();
  return id == ai_plane_class || id == user_plane_class;
}

void AppendFormat(string_c& _text, const char* _format, float _a, float _b, float _c, float _d, float _e, float _f,
                  float _g, float _h, float _i)
{
  // snprintf cuts a longer text to the buffer and still ends it with a zero.
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), _format, _a, _b, _c, _d, _e, _f, _g, _h, _i);
  _text += buffer;
}

// The point component by component pulled back along the unit direction by
// the offset: behind (and, for ground runs, above) the target.
vector3_c OffsetBack(const vector3_c& _point, const vector3_c& _offset, const vector3_c& _unit)
{
  // With a z offset of 60 and a unit of (0, 0, 1) the result lies 60 before the point on z; with
  // (0, 0, -1) it lies 60 beyond it on z, which again is the near side for the plane coming in.
  return _point - vector3_c(_offset.x * _unit.x, _offset.y * _unit.y, _offset.z * _unit.z);
}

// An upper bound of game_object_c::GetBoundingRadius without its rotation:
// the turned box's half extents are at most √3 times as long as the box's
// own. The exact radius, which turns the box, is needed only when the bound
// cannot decide.
float BoundingRadiusBound(const game_object_c* _object)
{
  const bounding_box_c& box = _object->GetBoundingBox();
  // A box radius of 10 gives about 17.32. The factor 1.0001 keeps rounding from pushing the bound
  // below the true radius.
  return box.IsValid() ? 1.7320509f * box.GetRadius() * 1.0001f : 0.0f;
}

} // namespace

bool IsAirTarget(const game_object_c* _object)
{
  return _object != nullptr && IsPlane(_object);
}

// The behaviours are tried in order of urgency and the first that acts wins; forces are not added
// up. A zero result tells the caller that its own manoeuvre may fly the plane. Altitude keeping is
// not subject to the random skip.
vector3_c ai_navigator_c::Mix()
{
  const std::vector<game_object_c*>& candidates = owner->GetCandidates();
  vector3_c f = TerrainAvoidance(2.0f);
  if (ActsThisFrame(f)) {
    debug_text += "avoid terrain";
    return f;
  }
  f = ObstacleAvoidance(2.0f, candidates);
  if (ActsThisFrame(f)) {
    debug_text += "avoid obst";
    return f;
  }
  f = NeighbourAvoidance(4.0f, candidates);
  if (ActsThisFrame(f)) {
    debug_text += "avoid neigh";
    return f;
  }
  f = KeepAltitude(min_altitude, max_altitude);
  if (!IsZeroVector(f))
    debug_text += "keep alt";
  return f;
}

vector3_c ai_navigator_c::TerrainAvoidance(float _lookahead)
{
  level_services_c* services = GetLevelServices();
  // The probes reach as far as the plane flies in the lookahead: at a speed of 80 and 2 s that is
  // 160. A plane standing still has nothing to probe.
  const float range = owner->GetSpeed() * _lookahead;
  if (services == nullptr || !(range > 0.0f))
    return {};
  const orientation_frame_c& frame = owner->GetFrame();
  // Scales the downward part of the probes so that they dip towards the ground in any roll: 1 when
  // upright, -1 when upside down, where the plane's own up points at the ground, and 0 when banked
  // by 90 degrees.
  const float u = frame.up.y;
  // Ahead, then ahead and below, then below to either side.
  const vector3_c local[] = {{0.0f, 0.0f, 1.0f}, {0.0f, -0.5f * u, 1.0f}, {-0.75f, -0.25f * u, 1.0f},
                             {0.75f, -0.25f * u, 1.0f}};
  for (const vector3_c& probe : local) {
    const vector3_c direction = GetNormalized(frame.LocalToWorldDirection(probe));
    intersection_t hit;
    // The first probe that hits decides, even if a later one would hit nearer, so the order of the
    // table is a priority. The push is along the surface normal at full acceleration.
    if (services->FindNearestIntersection(hit, ray_t{owner->GetPosition(), direction}, range, true) != 0)
      return hit.normal * owner->GetMaxAcceleration();
  }
  return {};
}

vector3_c ai_navigator_c::ObstacleAvoidance(float _lookahead, const std::vector<game_object_c*>& _candidates)
{
  const float range = owner->GetSpeed() * _lookahead;
  const orientation_frame_c& frame = owner->GetFrame();
  const vector3_c& position = owner->GetPosition();
  const float own_radius = owner->GetBoundingRadius();
  level_services_c* services = GetLevelServices();
  const bool show_markers = services != nullptr && services->IsAiDebugVisible();
  static const vector3_c probes[] = {{0.0f, 0.0f, 1.0f},   {-0.5f, 0.0f, 0.0f},   {0.5f, 0.0f, 0.0f},
                                     {-0.5f, 0.5f, 1.0f},  {0.5f, 0.5f, 1.0f},    {-0.5f, -0.5f, 1.0f},
                                     {0.5f, -0.5f, 1.0f}};
  // Starts at the range, so a hit counts only when it is nearer than that, and then shrinks to the
  // nearest hit found over all candidates and probes.
  float best = range;
  game_object_c* obstacle = nullptr;
  vector3_c away;
  for (game_object_c* s : _candidates) {
    // Other planes are left to NeighbourAvoidance, and an object without a collision body has
    // nothing for the rays to hit.
    if (s == owner || IsPlane(s) || s->GetCollisionBody() == nullptr)
      continue;
    // Comes before the range test so that the markers also show while the plane has no speed. A
    // marker taken here stays in use until Think resets them all in a later frame.
    if (show_markers) {
      if (null_object_c* marker = GetDebugMarker()) {
        const float r = s->GetBoundingRadius();
        marker->position = s->GetPosition();
        marker->scale = vector3_c(r, r, r);
        marker->SetVisibility(true, false);
      }
    }
    if (!(range > 0.0f))
      continue;
    for (const vector3_c& probe : probes) {
      collision_ray_t ray;
      ray.origin = position;
      ray.direction = GetNormalized(frame.LocalToWorldDirection(probe));
      ray.max_distance = range;
      collision_hit_t hit;
      if (!s->GetCollisionBody()->RayCollision(ray, hit))
        continue;
      const vector3_c to_hit = hit.point - position;
      const float e = to_hit.Length();
      // Beyond the plane's own size only what lies ahead matters.
      if (e >= own_radius && !(GetNormalized(to_hit).Dot(frame.forward) > 0.25f))
        continue;
      if (e < best) {
        best = e;
        obstacle = s;
        away = position - s->GetPosition();
      }
    }
  }
  if (obstacle == nullptr)
    return {};
  // Points away from the obstacle's centre, not from the hit, and only across the flight
  // direction, so it turns the plane without braking it.
  return GetNormalized(PerpendicularComponent(away, frame.forward)) * owner->GetMaxAcceleration();
}

vector3_c ai_navigator_c::NeighbourAvoidance(float _min_time, const std::vector<game_object_c*>& _candidates)
{
  const orientation_frame_c& frame = owner->GetFrame();
  const vector3_c& position = owner->GetPosition();
  const float own_radius = owner->GetBoundingRadius();
  const float max_acceleration = owner->GetMaxAcceleration();
  // First pass: planes that are already too close. With an own radius of 5 and a neighbour's of 6
  // that means nearer than 16. The first such neighbour decides, before any prediction is made.
  // The offset keeps its length here, and ApplySteering cuts the force down to the maximum
  // acceleration.
  for (game_object_c* n : _candidates) {
    if (n == owner || !IsPlane(n))
      continue;
    const vector3_c offset = position - n->GetPosition();
    const float distance = offset.Length();
    if (distance >= 2.0f * own_radius + BoundingRadiusBound(n))
      continue;
    if (distance < 2.0f * own_radius + n->GetBoundingRadius())
      return PerpendicularComponent(offset, frame.forward) * max_acceleration;
  }

  game_object_c* threat = nullptr;
  // Second pass: planes that will come too close. The limit shrinks with each threat found, so the
  // soonest one remains. Written as a negated range test, the check below also drops a time that
  // is not a number.
  float t_min = _min_time;
  vector3_c q;
  for (game_object_c* n : _candidates) {
    if (n == owner || !IsPlane(n))
      continue;
    const float t = TimeOfClosestApproach(position, n->GetPosition(), owner->GetVelocity(), n->GetVelocity());
    if (!(t >= 0.0f && t < t_min))
      continue;
    vector3_c own_at;
    vector3_c other_at;
    const float distance =
        DistanceAtTime(position, n->GetPosition(), owner->GetVelocity(), n->GetVelocity(), t, own_at, other_at);
    if (distance >= own_radius + BoundingRadiusBound(n))
      continue;
    if (distance < own_radius + n->GetBoundingRadius()) {
      threat = n;
      t_min = t;
      // Where the threat will be at that moment; the head-on case below steers by it.
      q = other_at;
    }
  }
  if (threat == nullptr)
    return {};

  vector3_c heading = threat->GetVelocity();
  heading.Normalize();
  // The cosine between both headings: -1 is head on, 1 is the same way. The limits of 0.707 lie at
  // 45 degrees, which splits the cases into head on, alongside and crossing.
  const float parallelness = frame.forward.Dot(heading);
  char text[48];
  std::snprintf(text, sizeof(text), " parallelness: %.3f", parallelness);
  debug_text += text;
  float side;
  if (parallelness < -0.707f) {
    // Head on: away from where it will be.
    side = (q - position).Dot(frame.side) > 0.0f ? -1.0f : 1.0f;
  } else if (parallelness > 0.707f) {
    // Alongside: away from where it is.
    side = (threat->GetPosition() - position).Dot(frame.side) > 0.0f ? -1.0f : 1.0f;
  } else if (threat->GetSpeed() <= owner->GetSpeed() || threat->GetClassId() == user_plane_class) {
    // Crossing: the faster AI plane is expected to pass first.
    side = frame.side.Dot(heading) > 0.0f ? -1.0f : 1.0f;
  } else {
    // A zero side makes a zero force, so Mix goes on to KeepAltitude and the plane otherwise holds
    // its manoeuvre.
    side = 0.0f;
  }
  return frame.side * (side * max_acceleration);
}

vector3_c ai_navigator_c::KeepAltitude(float _min_altitude, float _max_altitude) const
{
  // The floor is tested against GetAltitude() and the ceiling against the world y. The floor comes
  // first, so a plane outside both limits climbs.
  vector3_c v;
  if (owner->GetAltitude() < _min_altitude)
    v = vector3_c(0.0f, 1.0f, 0.0f);
  else if (owner->GetPosition().y > _max_altitude)
    v = vector3_c(0.0f, -1.0f, 0.0f);
  else
    return {};
  // Only the part across the flight direction is kept: full strength in level flight, nothing when
  // flying straight up or down.
  return PerpendicularComponent(v, owner->GetFrame().forward) * owner->GetMaxAcceleration();
}

vector3_c ai_navigator_c::Seek(const vector3_c& _point) const
{
  // The wanted velocity minus the present one. With a top speed of 100, a point 1000 ahead and a
  // speed of 60 the force is 40 forward. At 30 from the point the wanted speed is only 30, so the
  // force is 30 backward.
  return TruncateLength(_point - owner->GetPosition(), owner->GetMaxSpeed()) - owner->GetVelocity();
}

vector3_c ai_navigator_c::OffsetPursuit(game_object_c* _target)
{
  // An almost motionless plane just gets a push forward to start moving.
  if (owner->GetSpeed() < 0.001f)
    return owner->GetFrame().forward;
  const vector3_c& position = owner->GetPosition();
  const vector3_c& target_position = _target->GetPosition();
  // Lead the target by the time a shot needs to reach it, 350 a second, at
  // most 0.75 s.
  const float t = std::min((target_position - position).Length() * (1.0f / 350.0f), 0.75f);
  // A target 140 away is led by 0.4 s; from 262.5 on the lead stays at 0.75 s.
  const vector3_c p = _target->GetPredictedPosition(t);
  const vector3_c seek_point = OffsetBack(p, chase_offset, GetNormalized(p - position));
  AppendFormat(debug_text, "Lofs: %.3f, %.3f, %.3f, tgt pos: %.3f, %.3f, %.3f, seekpos: %.3f, %.3f, %.3f",
               chase_offset.x, chase_offset.y, chase_offset.z, target_position.x, target_position.y,
               target_position.z, seek_point.x, seek_point.y, seek_point.z);
  return Seek(seek_point);
}

vector3_c ai_navigator_c::Wander(float _dt)
{
  // Each draw starts from the value of the last frame, so the course drifts instead of jittering.
  // The upward part is held to a twentieth of the sideways one, which keeps the wandering nearly
  // level.
  wander_side = RandomFloatClamped(wander_side, 12.0f * _dt, -1.0f, 1.0f);
  wander_up = RandomFloatClamped(wander_up, 12.0f * _dt, -0.05f, 0.05f);
  const orientation_frame_c& frame = owner->GetFrame();
  return frame.side * wander_side + frame.up * wander_up;
}

vector3_c ai_navigator_c::Arrival(const vector3_c& _point, float _radius) const
{
  // With a radius of 500 there is no pull within 400 of the centre, which leaves the plane free to
  // wander there.
  if ((_point - owner->GetPosition()).Length() < 0.8f * _radius)
    return {};
  return PerpendicularComponent(Seek(_point), owner->GetFrame().forward);
}

vector3_c ai_navigator_c::LevelOut() const
{
  const vector3_c& forward = owner->GetFrame().forward;
  // Only y is left of the difference: a forward of (0.8, 0.6, 0) gives (0, -0.6, 0), normalised to
  // one unit straight down. The strength therefore does not depend on how steep the flight is.
  return GetNormalized(vector3_c(forward.x, 0.0f, forward.z) - forward);
}

vector3_c ai_navigator_c::SpeedMatch(float _target_speed) const
{
  const float limit = owner->GetMaxAcceleration();
  // The speed difference itself serves as the force: a target speed of 100 at a speed of 70 asks
  // for 30, or for 20 if that is the limit. A plane that is too fast gets a backward force.
  return owner->GetFrame().forward * std::clamp(_target_speed - owner->GetSpeed(), -limit, limit);
}

void ai_navigator_c::GoToStep(float _dt)
{
  vector3_c f = Mix();
  if (IsZeroVector(f))
    f = Seek(CurrentOrder().point);
  ApplySteering(f, _dt);
}

void ai_navigator_c::PatrolStep(float _dt)
{
  const navigator_order_t& order = CurrentOrder();
  CircleStep(order.point, order.param, _dt);
}

void ai_navigator_c::GuardStep(float _dt)
{
  const navigator_order_t& order = CurrentOrder();
  // A guard order whose object is missing finishes in this frame.
  if (order.target == nullptr)
    return;
  CircleStep(order.target->GetPosition(), order.param, _dt);
}

void ai_navigator_c::CircleStep(const vector3_c& _centre, float _radius, float _dt)
{
  vector3_c f = Mix();
  // The parts are simply added. Inside the circle Arrival drops out, and wandering, levelling and
  // the pull to full speed remain.
  if (IsZeroVector(f))
    f = Wander(_dt) + Arrival(_centre, _radius) + LevelOut() + SpeedMatch(owner->GetMaxSpeed());
  ApplySteering(f, _dt);
}

void ai_navigator_c::TraceStep(float _dt)
{
  // Taken by reference because the chase steps write the turn-back point and phase into the order,
  // where the next frame finds them.
  navigator_order_t& order = CurrentOrder();
  // A chase whose target is missing finishes in this frame.
  if (order.target == nullptr)
    return;
  if (IsAirTarget(order.target))
    AirChaseStep(order, _dt);
  else
    GroundAttackStep(order, _dt);
}

// Two phases, told apart by the order's param: 0 while chasing, 1 while flying to the turn-back
// point. The phase is settled before Mix is asked, so an avoidance in between delays the manoeuvre
// without losing the phase.
void ai_navigator_c::AirChaseStep(navigator_order_t& _order, float _dt)
{
  constexpr float turn_back_reached = 30.0f;
  const orientation_frame_c& frame = owner->GetFrame();
  const vector3_c& position = owner->GetPosition();
  game_object_c* target = _order.target;
  bool turning_back = _order.param != 0.0f;
  if (turning_back) {
    // Within 30 of the point the chase resumes at once. The head-on test sits in the other branch,
    // so it waits until the next frame.
    if ((position - _order.point).LengthSquared() <= turn_back_reached * turn_back_reached) {
      turning_back = false;
      _order.param = 0.0f;
    }
  } else {
    const vector3_c to_target = target->GetPosition() - position;
    // Below -0.4 the target's direction is more than about 114 degrees off the plane's own, so the
    // two roughly face each other.
    const bool coming_at_us = vector3_c(target->GetOrientation()).Dot(frame.forward) < -0.4f;
    // Near means within three seconds of the plane's own flight: 300 at a speed of 100.
    if (coming_at_us && to_target.Length() < owner->GetSpeed() * 3.0f) {
      // Break to the side the target is on, slightly up, for a new pass.
      const vector3_c w = to_target.Dot(frame.side) > 0.0f ? frame.side * 2.5f : frame.side * -2.5f;
      StartTurnBack(_order, GetNormalized(frame.forward * 0.5f + w + vector3_c(0.0f, 0.45f, 0.0f)), true);
      turning_back = true;
    }
  }
  vector3_c f = Mix();
  if (IsZeroVector(f)) {
    if (turning_back) {
      f = Seek(_order.point);
      debug_text += "TURNING BACK";
    } else {
      f = OffsetPursuit(target);
      debug_text += "CHASING";
    }
  }
  ApplySteering(f, _dt);
}

void ai_navigator_c::StartTurnBack(navigator_order_t& _order, const vector3_c& _direction, bool _below_ceiling)
{
  _order.point = owner->GetPosition() + _direction * turn_back_distance;
  if (_below_ceiling)
    _order.point.y = std::min(_order.point.y, max_altitude - 50.0f);
  // Comes after the ceiling cap, so over high ground the clearance wins and the point may end
  // above the cap. At a minimum altitude of 150 the clearance is 225.
  RaiseAboveGround(_order.point, min_altitude * 1.5f);
  // Switches the order to its turning phase; the steps read any value other than 0 as turning
  // back.
  _order.param = 1.0f;
}

// Attacks in runs: fly at a point offset from the target, break off within run_reach of it, fly to
// the turn-back point, then start again. The same reach of 250 ends both legs.
void ai_navigator_c::GroundAttackStep(navigator_order_t& _order, float _dt)
{
  constexpr float run_reach = 250.0f;
  const vector3_c& position = owner->GetPosition();
  game_object_c* target = _order.target;
  bool turning_back = _order.param != 0.0f;
  bool pulled_away = false;
  if (turning_back && (position - _order.point).LengthSquared() <= run_reach * run_reach) {
    turning_back = false;
    _order.param = 0.0f;
    pulled_away = true;
  }
  vector3_c approach;
  if (!turning_back) {
    // Worked out anew each frame, as the target and the direction to it change. It is filled only
    // outside the turning phase, and the seek below reads it only then.
    approach = OffsetBack(target->GetPosition(), chase_offset, GetNormalized(target->GetPosition() - position));
    RaiseAboveGround(approach, min_altitude);
    // A run that has just ended does not turn back again in the same frame.
    if (!pulled_away && (position - approach).LengthSquared() <= run_reach * run_reach) {
      const vector3_c& forward = owner->GetFrame().forward;
      // The nose's own climb or dive is dropped for a slight climb, so that a diving run ends in a
      // pull-up. The point is not capped at the ceiling here.
      StartTurnBack(_order, GetNormalized(vector3_c(forward.x, 0.05f, forward.z)), false);
      turning_back = true;
    }
  }
  vector3_c f = Mix();
  if (IsZeroVector(f)) {
    if (turning_back) {
      f = Seek(_order.point);
      debug_text += " TURNING BACK [ground] ";
    } else {
      f = Seek(approach);
      debug_text += " CHASING [ground] ";
    }
  }
  ApplySteering(f, _dt);
}
