/*
 * Runs the computer-controlled plane from two sides. Update, once a frame, either lets a plane out
 * of control drift, or has the navigator think, tests the ground, fires, and turns on the worst
 * attacker. OnEvent handles the scans, each of which books the next, and passes on requests for
 * orders and sightings of enemies. An order is held both in the navigator and in the state and
 * fields here. LoadType creates the navigator, so methods that may run earlier test for it.
 */
#include "actors/plane_ai.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/command.h"
#include "foundation/matrix.h"
#include "foundation/random.h"
#include "foundation/script_loader.h"
#include "world/game_math.h"
#include "world/level_services.h"

namespace {

// The length of the history of forward directions whose average banks the
// plane.
constexpr size_t recent_forward_count = 8;

} // namespace

// The history starts as zero vectors, which UpdateOrientation skips, so a new plane is banked only
// by directions it has really taken.
game_object_plane_ai2_c::game_object_plane_ai2_c() : recent_forwards(recent_forward_count, vector3_c())
{
  team = 1;
}

game_object_plane_ai2_c::~game_object_plane_ai2_c() = default;

void game_object_plane_ai2_c::LoadType(const creation_params_t& _params)
{
  // The navigator takes the keys of the type's text, so it comes first.
  navigator = std::make_unique<ai_navigator_c>(this);
  game_object_plane_c::LoadType(_params);
  // Only sets room aside; the list may still grow beyond it.
  candidates.reserve(128);
}

void game_object_plane_ai2_c::Initialize(const creation_params_t& _params)
{
  // On first use this calls the LoadType above, so the navigator exists by the time its orders are
  // cleared.
  game_object_plane_c::Initialize(_params);
  // An object re-used from the pool starts without the orders and the
  // memory of its earlier life, whose objects may be gone or re-used too.
  if (navigator)
    navigator->ClearOrders();
  state = ai2_start;
  threats.clear();
  best_enemy = nullptr;
  guarded_object = nullptr;
  candidates.clear();
  contacts.clear();
  if (level_services_c* services = GetLevelServices()) {
    services->ScheduleEvent(this, RandomFloat(0.0f, 1.0f), 0.0f);
    // Otherwise the first step would count the time spent in the pool.
    last_update_time = services->GetLevelTime();
  }
  // A top speed of 70 gives a start at 17.5.
  SetVelocity(GetDirection() * (max_speed * 0.25f));
}

void game_object_plane_ai2_c::Deactivate()
{
  game_object_plane_c::Deactivate();
  // A scan still pending would otherwise reach the plane out of the world, or run beside the new
  // chain of scans once it is re-used.
  if (level_services_c* services = GetLevelServices())
    services->RemoveEvents(this);
}

void game_object_plane_ai2_c::SetPosition(const vector3_c& _position)
{
  // Drift and RestorePosition come through here too, so the frame keeps up with each move.
  frame.position = _position;
  game_object_plane_c::SetPosition(_position);
}

vector3_c game_object_plane_ai2_c::GetPredictedPosition(float _dt) const
{
  return navigator ? navigator->PredictFuturePosition(_dt) : game_object_plane_c::GetPredictedPosition(_dt);
}

void game_object_plane_ai2_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  game_object_plane_c::ReadParameter(_reader, _keyword);
  if (_keyword == "max_speed") {
    max_speed = _reader.GetFloat(1u);
  } else if (_keyword == "max_acceleration") {
    max_acceleration = _reader.GetFloat(1u);
  } else if (_keyword == "scanning_radius") {
    scanning_radius = _reader.GetFloat(1u);
  } else if (_keyword == "min_altitude") {
    // The navigator is used untested in these branches because LoadType makes it before the text
    // is read.
    navigator->SetMinAltitude(_reader.GetFloat(1u));
  } else if (_keyword == "maneuverability") {
    navigator->SetManeuverability(_reader.GetFloat(1u), _reader.GetFloat(2u));
  } else if (_keyword == "turn_back_distance") {
    navigator->SetTurnBackDistance(_reader.GetFloat(1u));
  }
}

void game_object_plane_ai2_c::Update(float _time)
{
  // Capped, so a pause of 1 s moves the plane by a step of 0.2 s only.
  const float dt = std::min(_time - last_update_time, 0.2f);
  last_update_time = _time;
  RegenerateShield(dt);
  UpdateControlLoss(_time);
  // The test covers the move made so far; the drift step after it is covered by the next update's
  // test. The return keeps the navigator, the weapons and the threats out of a tumble.
  if (IsOutOfControl()) {
    if (!IsDestroyed() && !IsCrashed())
      TestCollisionSegments(1, ~0u);
    DriftOutOfControl(_time, dt);
    return;
  }
  // A wreck neither flies on its own nor fights.
  const bool intact = !IsDestroyed();
  if (intact && steering_enabled && navigator)
    navigator->Think(_time);
  if (!IsDestroyed() && !IsCrashed())
    TestCollisionSegments(1, ~0u);
  // Asked again instead of using intact, since the segment test above may just have crashed the
  // plane.
  if (!IsDestroyed())
    FireWeapons();
  // Held at 0 from below but open above: 35 of 70 gives 0.5, 84 gives 1.2.
  UpdateSoundLayers(std::max(0.0f, speed / max_speed));
  UpdateAirscrew(dt, speed);

  // Comes first, so that the search below cannot choose a fallen attacker. Among equal damages the
  // earliest entry stays.
  ForgetFallenThreats();
  const threat_t* worst = nullptr;
  for (const threat_t& threat : threats) {
    if (worst == nullptr || threat.damage > worst->damage)
      worst = &threat;
  }
  // A plane already attacking is left alone; otherwise each frame would put another chase on top
  // of the orders.
  if (worst != nullptr && (state == ai2_start || state == ai2_patrol || state == ai2_guard) && navigator) {
    state = ai2_attack;
    navigator->Trace(worst->attacker, ai_navigator_c::add_on_top);
  }
}

void game_object_plane_ai2_c::OnEvent(const game_event_t* _event)
{
  if (_event == nullptr)
    return;
  switch (_event->code) {
  case TIME:
    // The scans of a wreck end with it.
    if (_event->value == 0.0f && !IsDestroyed()) {
      ScanForEnemies();
      // Up to 0.1 s later, so the chain begun in Initialize keeps itself going.
      if (level_services_c* services = GetLevelServices())
        services->ScheduleEvent(this, RandomFloat(0.0f, 0.1f), 0.0f);
    }
    break;
  case NEED_SOME_ORDERS:
    ReissueOrder();
    break;
  case ENEMY_DETECTED:
    Engage(_event->sender);
    break;
  default:
    break;
  }
}

void game_object_plane_ai2_c::Patrol(const vector3_c& _point, float _radius)
{
  // State, point and radius are recorded even without a navigator to fly them.
  state = ai2_patrol;
  patrol_point = _point;
  patrol_radius = _radius;
  if (!navigator)
    return;
  navigator->ClearOrders();
  navigator->Patrol(_point, ai_navigator_c::add_on_top, _radius);
}

void game_object_plane_ai2_c::Attack(game_object_c* _target)
{
  // A plane whose type was never loaded has no means to attack.
  if (!navigator)
    return;
  state = ai2_attack;
  // Nothing is cleared, so the earlier orders stay beneath the chase.
  navigator->Trace(_target, ai_navigator_c::add_on_top);
}

void game_object_plane_ai2_c::Guard(game_object_c* _object, float _distance)
{
  state = ai2_guard;
  guarded_object = _object;
  guard_distance = _distance;
  if (!navigator)
    return;
  navigator->ClearOrders();
  navigator->Guard(_object, ai_navigator_c::add_on_top, _distance);
}

void game_object_plane_ai2_c::GetDebugText(string_c& _out) const
{
  char text[320];
  // Longer text is cut at the buffer's size. Shield and energy are shown as what is left: a loss
  // of 0.25 prints 0.750.
  std::snprintf(text, sizeof(text),
                "Pos: %.3f, %.3f, %.3f, vel: %.3f, %.3f, %.3f, speed: %.3f, alt: %.3f\nShield: %.3f, energy: %.3f\n",
                position.x, position.y, position.z, velocity.x, velocity.y, velocity.z, speed, GetAltitude(),
                1.0f - shield_loss, 1.0f - destruction);
  _out = text;
  if (navigator) {
    string_c orders;
    navigator->GetDebugText(orders);
    _out += orders;
  }
}

void game_object_plane_ai2_c::UpdateOrientation(const vector3_c& _new_forward)
{
  frame.SetForward(_new_forward);
  // The sum is never divided by a count, because normalizing it gives the direction anyway.
  vector3_c average = _new_forward;
  for (const vector3_c& forward : recent_forwards) {
    if (!IsZeroVector(forward))
      average += forward;
  }
  average.Normalize();

  // The bank is the tilt of the frame's up axis, turned to the averaged
  // direction, against a level frame along that direction.
  orientation_frame_c turned = frame;
  turned.SetForward(average);
  orientation_frame_c level;
  level.Set(vector3_c(0.0f, 1.0f, 0.0f), average, vector3_c());
  const vector3_c b = level.WorldToLocalDirection(turned.up);
  // An up axis at (0.5, 0.866) in the level frame gives a bank of about -0.52, or -30 degrees.
  // With b.y exactly 0 the bank is 0.
  const float bank = b.y != 0.0f ? -std::atan2(b.x, b.y) : 0.0f;
  // Heading and pitch follow the average as well, so the plane shown lags a little behind
  // frame.forward.
  SetOrientation(euler_c(average, bank));

  if (!recent_forwards.empty())
    recent_forwards.pop_back();
  recent_forwards.push_front(_new_forward);
}

void game_object_plane_ai2_c::RegainControl()
{
  // The drift turned only the Euler angles, so the frame is rebuilt from them: rows 0, 1 and 2 are
  // side, up and forward.
  matrix33_c rotation;
  rotation.SetRotation(orientation);
  frame.side = vector3_c(rotation.m[0][0], rotation.m[0][1], rotation.m[0][2]);
  frame.up = vector3_c(rotation.m[1][0], rotation.m[1][1], rotation.m[1][2]);
  frame.forward = vector3_c(rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]);
  // Directions from before the tumble would otherwise still pull on the average.
  recent_forwards.clear();
  UpdateOrientation(frame.forward);
  game_object_c::RegainControl();
}
