#include "actors/plane_user.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "foundation/script_loader.h"
#include "scene/camera.h"
#include "scene/null_object.h"
#include "scene/ray.h"
#include "world/game_camera.h"
#include "world/game_math.h"
#include "world/level_services.h"

namespace {

constexpr float degrees_to_radians = 0.017453292519943295f;
// Frames before this level time, and longer steps than this, are not flown.
constexpr float first_flight_time = 0.1f;
constexpr float max_step = 0.2f;
constexpr float speed_up_rate = 2.0f;
constexpr float debug_fast_speed = 500.0f;
// How far the plane is pushed back from outside the inner game area, per
// unit outside (up to the cap).
constexpr float area_push_cap = 1000.0f;
constexpr float area_push_factor = 0.01f;
constexpr float unit_tolerance = 1.1920929e-7f;
// Steer type 1 keeps the banked up vector until the nose is this close to
// straight up or down (|forward.y| of 0.85, about 32°).
constexpr float steep_limit = 0.15f;
// Steer type 2 levels the camera's bank only in flight that is not this
// steep.
constexpr float level_flight_limit = 0.9f;
// Ground proximity: the ray's reach, the height below which the plane is
// lifted, the lift per unit below it and the pitch the nose is raised to.
constexpr float ground_ray_range = 80.0f;
constexpr float ground_lift_height = 40.0f;
constexpr float ground_lift_rate = 3.3333333f;
constexpr float ground_pitch_floor = 0.2617994f;
constexpr float ground_pitch_rate = 5.0f;
constexpr float ground_pitch_fade = 0.025f;
// The rate (radians a second) at which the lift rolls the wings level. The
// player steers by the chase camera, which turns with the plane: a plane
// that came out of a half loop upside down would stay so, its "up" pulling
// the nose into the ground the lift holds it off, and nothing else rolls it
// back.
constexpr float ground_roll_rate = 4.0f;
// The first target refresh comes this long after the plane is placed.
constexpr float first_refresh_min = 1.0f;
constexpr float first_refresh_max = 3.0f;

vector3_c Row(const matrix33_c& _m, int _row)
{
  return vector3_c(_m.m[_row][0], _m.m[_row][1], _m.m[_row][2]);
}

matrix33_c RotationOf(const euler_c& _angles)
{
  matrix33_c m;
  m.SetRotation(_angles);
  return m;
}

// The unit a × b; a perpendicular of b where a and b are parallel, so the
// frame built from it never loses an axis.
vector3_c UnitCross(const vector3_c& _a, const vector3_c& _b)
{
  vector3_c c = _a.Cross(_b);
  if (c.LengthSquared() <= FLT_EPSILON * FLT_EPSILON * _a.LengthSquared() * _b.LengthSquared())
    c = FindPerpendicular(_b);
  return c.Normalize();
}

vector3_c Clamped(const vector3_c& _v, float _low, float _high)
{
  return vector3_c(std::clamp(_v.x, _low, _high), std::clamp(_v.y, _low, _high), std::clamp(_v.z, _low, _high));
}

} // namespace

game_object_plane_user_c::game_object_plane_user_c()
{
  team = 1;
}

game_object_plane_user_c::~game_object_plane_user_c()
{
  ReleaseShieldLayer();
}

void game_object_plane_user_c::Initialize(const creation_params_t& _params)
{
  game_object_plane_c::Initialize(_params);
  const matrix33_c rotation = RotationOf(_params.orientation);
  side_axis = Row(rotation, 0);
  up_axis = Row(rotation, 1);
  forward_axis = Row(rotation, 2);
  BindActions();
  level_services_c* services = GetLevelServices();
  last_update_time = services != nullptr ? services->GetLevelTime() : 0.0f;
  sight_off_time = 0.0f;
  sight_shown = false;
  change_secondary_held = false;
  if (services != nullptr)
    services->ScheduleEvent(this, RandomFloat(first_refresh_min, first_refresh_max), 1.0f);
  shield_layer_start = 0.0f;
}

void game_object_plane_user_c::SetOrientation(const euler_c& _orientation)
{
  game_object_plane_c::SetOrientation(_orientation);
  const matrix33_c rotation = RotationOf(_orientation);
  side_axis = Row(rotation, 0);
  up_axis = Row(rotation, 1);
  forward_axis = Row(rotation, 2);
}

void game_object_plane_user_c::RegainControl()
{
  flight_speed = speed;
  const matrix33_c rotation = RotationOf(orientation);
  side_axis = Row(rotation, 0);
  up_axis = Row(rotation, 1);
  forward_axis = Row(rotation, 2);
  game_object_c::RegainControl();
}

void game_object_plane_user_c::BindActions()
{
  const struct {
    const char* name;
    int& index;
  } bindings[] = {{"up", action_up},
                  {"left", action_left},
                  {"look", action_look},
                  {"fire", action_fire},
                  {"fire secondary", action_fire_secondary},
                  {"change-secondary", action_change_secondary},
                  {"thrust up", action_thrust_up}};
  for (const auto& binding : bindings)
    binding.index = -1;
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return;
  // The whole list, not the library's lookup: of two actions of one name
  // the later one flies the plane.
  const int count = services->GetInputActionCount();
  for (int i = 0; i < count; ++i) {
    const char* name = services->GetInputActionName(i);
    if (name == nullptr)
      continue;
    const string_c action(name);
    for (const auto& binding : bindings) {
      if (action == binding.name)
        binding.index = i;
    }
  }
}

float game_object_plane_user_c::ReadAction(int _index) const
{
  level_services_c* services = GetLevelServices();
  return _index >= 0 && services != nullptr ? services->GetInputActionValue(_index) : 0.0f;
}

void game_object_plane_user_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  game_object_plane_c::ReadParameter(_reader, _keyword);
  if (_keyword == "auto_targeting")
    auto_targeting = true;
  else if (_keyword == "max_turn_slow_down")
    max_turn_slow_down = _reader.GetFloat(1u);
  else if (_keyword == "steers_sens_x")
    steers_sens_x = _reader.GetFloat(1u);
  else if (_keyword == "steers_sens_y")
    steers_sens_y = _reader.GetFloat(1u);
  else if (_keyword == "steers_point_dist")
    steers_point_dist = _reader.GetFloat(1u);
  else if (_keyword == "steers_follow_speed")
    steers_follow_speed = _reader.GetFloat(1u);
  else if (_keyword == "steers_bank_treshold_x")
    steers_bank_treshold_x = _reader.GetFloat(1u);
  else if (_keyword == "steers_bank_treshold_y")
    steers_bank_treshold_y = _reader.GetFloat(1u);
  else if (_keyword == "steers_bank")
    steers_bank = _reader.GetFloat(1u) * degrees_to_radians;
  else if (_keyword == "steers_bank_back")
    steers_bank_back = _reader.GetFloat(1u) * degrees_to_radians;
  else if (_keyword == "shield_layer")
    LoadShieldLayer(_reader.GetParameter(1u));
  else if (_keyword == "steers_type")
    steers_type = _reader.GetInt(1u);
  // "ground_effect" and "stars_effect" belong to older data and are
  // accepted without effect.
}

void game_object_plane_user_c::Update(float _time)
{
  level_services_c* services = GetLevelServices();
  if (_time < first_flight_time || (services != nullptr && services->IsInGameMenuOpen()))
    return;
  ReadDebugSpeedKeys();
  const float dt = std::min(_time - last_update_time, max_step);
  last_update_time = _time;
  RegenerateShield(dt);
  UpdateControlLoss(_time);

  if (IsOutOfControl())
    Drift(_time, dt);
  else
    Fly(_time, dt);

  UpdateAirscrew(dt, speed);
  UpdateAilerons();
  KeepOffTheGround(dt);
  TestCollisionSegments(3, ~0u);
  // Ended by the ground or what it met there: gone as after a fatal hit,
  // its engine silent.
  if (IsRemoved())
    return;
  FeedHud(_time);
  UpdateSoundLayers(GetSpeedFraction());
}

float game_object_plane_user_c::GetSpeedFraction() const
{
  // Equal limits leave no range to place the speed in.
  const float span = max_speed - min_speed;
  return span != 0.0f ? std::clamp((flight_speed - min_speed) / span, 0.0f, 1.0f) : 0.0f;
}

void game_object_plane_user_c::ReadDebugSpeedKeys()
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return;
  if (services->IsDebugKeyDown('1'))
    debug_speed_mode = 0;
  if (services->IsDebugKeyDown('2'))
    debug_speed_mode = 1;
  if (services->IsDebugKeyDown('3'))
    debug_speed_mode = 2;
}

void game_object_plane_user_c::Drift(float _time, float _dt)
{
  StartShieldLayer(_time);
  DriftOutOfControl(_time, _dt);
}

void game_object_plane_user_c::Fly(float _time, float _dt)
{
  float up = ReadAction(action_up);
  float left = ReadAction(action_left);
  const float throttle = action_thrust_up >= 0
                             ? min_speed + (1.0f - (ReadAction(action_thrust_up) + 1.0f) * 0.5f) * (max_speed - min_speed)
                             : max_speed;
  pitch_input = up;
  roll_input = left;
  const float target_speed =
      throttle * (1.0f - (1.0f - max_turn_slow_down) * std::max(std::fabs(up), std::fabs(left)));

  const steering_t steering = Steer(up, left);
  const vector3_c& n = steering.direction;
  const vector3_c g = UnitCross(steering.up, n);
  const vector3_c q = UnitCross(n, g);

  if (target_speed > flight_speed)
    flight_speed += std::min(speed_up_rate * _dt, 1.0f) * (target_speed - flight_speed);
  else
    flight_speed = target_speed;
  if (debug_speed_mode == 1)
    flight_speed = debug_fast_speed;
  else if (debug_speed_mode == 2)
    flight_speed = 0.0f;
  if (steering_disabled)
    flight_speed = 0.0f;

  const float s = std::min(_dt * steers_follow_speed, 1.0f);
  side_axis = (side_axis + (g - side_axis) * s).Normalize();
  up_axis = (up_axis + (q - up_axis) * s).Normalize();
  forward_axis = (forward_axis + (n - forward_axis) * s).Normalize();
  matrix33_c frame;
  for (int column = 0; column < 3; ++column) {
    frame.m[0][column] = (&side_axis.x)[column];
    frame.m[1][column] = (&up_axis.x)[column];
    frame.m[2][column] = (&forward_axis.x)[column];
  }
  const euler_c turned(frame);
  const vector3_c forward = forward_axis;
  SetPosition(position + forward * (_dt * flight_speed));
  SetOrientation(turned);
  SetVelocity(forward * flight_speed);
  if (!steering_disabled && !IsDestroyed())
    ServeWeapons(_time, aim_point);
}

game_object_plane_user_c::steering_t game_object_plane_user_c::Steer(float& _up, float& _left)
{
  level_services_c* services = GetLevelServices();
  camera_c* camera = services != nullptr ? services->GetCameraObject() : nullptr;
  const game_camera_c* rig = services != nullptr ? services->GetGameCamera() : nullptr;
  // Without a camera the plane steers in its own frame. The game camera's
  // view is taken without its shake: a hit shakes the picture, not the
  // course.
  matrix34_c view;
  if (camera != nullptr && rig != nullptr && rig->GetCamera() == camera)
    view = rig->GetSteadyTransformation();
  else if (camera != nullptr)
    view = camera->GetWorldTransformation();
  else
    GetTransformation(view);
  matrix33_c view_rotation;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      view_rotation.m[row][column] = view.m[row][column];
  }

  const vector3_c k = vector3_c(_left * steers_sens_x, -_up * steers_sens_y, 1.0f).Normalize();
  steering_t steering;
  steering.direction.SetProduct(k, view_rotation);
  steering.direction.Normalize();
  aim_point.SetProduct(k * steers_point_dist, view);
  if (steering_disabled) {
    _up = 0.0f;
    _left = 0.0f;
    steering.direction = vector3_c(euler_c(orientation.heading, 0.0f, 0.0f));
  }
  steering.direction = PushIntoGameArea(steering.direction);

  const vector3_c camera_up = Row(view_rotation, 1);
  steering.up = camera_up;
  if (steers_type == 1) {
    const vector3_c nose = vector3_c(0.0f, 0.0f, 1.0f).Rotate(orientation);
    if (1.0f - std::fabs(nose.y) > steep_limit) {
      const matrix33_c banked = RotationOf(euler_c(0.0f, 0.0f, -_left * steers_bank)) *
                                RotationOf(euler_c(orientation.heading, orientation.pitch, 0.0f));
      steering.up = Row(banked, 1);
    }
  } else if (steers_type == 2) {
    bool banked = false;
    float bank = 0.0f;
    if (std::fabs(_left) >= steers_bank_treshold_x) {
      bank = -_left * steers_bank;
      banked = true;
    } else if (std::fabs(_up) < steers_bank_treshold_y && std::fabs(steering.direction.y) < level_flight_limit) {
      const float camera_bank = euler_c(view_rotation).bank;
      bank = std::clamp(-camera_bank, -steers_bank_back, steers_bank_back);
      banked = true;
    }
    if (banked)
      steering.up = Row(RotationOf(euler_c(0.0f, 0.0f, bank)) * view_rotation, 1);
  }
  return steering;
}

vector3_c game_object_plane_user_c::PushIntoGameArea(const vector3_c& _direction) const
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return _direction;
  vector3_c low, high;
  services->GetInnerGameArea(low, high);
  const vector3_c a = Clamped(low - position, 0.0f, area_push_cap);
  const vector3_c b = Clamped(position - high, 0.0f, area_push_cap);
  vector3_c pushed = _direction + (a - b) * area_push_factor;
  return pushed.Renormalize(unit_tolerance);
}

void game_object_plane_user_c::KeepOffTheGround(float _dt)
{
  level_services_c* services = GetLevelServices();
  if (services == nullptr || model == nullptr)
    return;
  model->SetVisibility(false, false);
  intersection_t hit;
  const null_object_c* below =
      services->FindNearestVisibleObject(hit, ray_t{position, vector3_c(0.0f, -1.0f, 0.0f)}, ground_ray_range);
  model->SetVisibility(true, true);
  if (below == nullptr || !(hit.distance < ground_lift_height))
    return;
  const float depth = ground_lift_height - hit.distance;
  SetPosition(vector3_c(position.x, position.y + _dt * ground_lift_rate * depth, position.z));
  euler_c levelled = orientation;
  if (levelled.pitch > ground_pitch_floor) {
    const float pitch = levelled.pitch - (1.0f - depth * ground_pitch_fade) * _dt * ground_pitch_rate;
    levelled.pitch = std::max(pitch, ground_pitch_floor);
  }
  // A turn the player holds keeps the bank it gives.
  if (std::fabs(roll_input) < steers_bank_treshold_x) {
    const float roll = _dt * ground_roll_rate;
    levelled.bank = levelled.bank > 0.0f ? std::max(levelled.bank - roll, 0.0f) : std::min(levelled.bank + roll, 0.0f);
  }
  if (levelled.pitch != orientation.pitch || levelled.bank != orientation.bank)
    SetOrientation(levelled);
}
