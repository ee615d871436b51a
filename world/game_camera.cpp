/*
 * Drives a scene camera from the rig's mode, angles, position and zoom. In follow mode Update
 * advances the timed rotation and move, blends the axes from last frame's orientation toward the
 * target's, squares them up, turns them into angles, places the camera by the offset and lays the
 * shake on last. The result before the shake is saved, both for GetSteadyTransformation and as the
 * start of the next blend. Create must come before Update has any effect.
 */
#include "world/game_camera.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "world/game_math.h"
#include "world/level_services.h"

namespace {

// Extra rotations smaller than this on every angle are taken as none.
constexpr float rotation_threshold = 1.1920929e-7f;
constexpr float shake_amplitude = 0.55f;
constexpr float shake_zoom_share = 0.25f;
constexpr float shake_move_scale = 3.0f;

float LevelTime()
{
  level_services_c* services = GetLevelServices();
  return services != nullptr ? services->GetLevelTime() : 0.0f;
}

vector3_c Row(const matrix33_c& _m, int _row)
{
  return {_m.m[_row][0], _m.m[_row][1], _m.m[_row][2]};
}

euler_c Interpolate(const euler_c& _from, const euler_c& _to, float _t)
{
  return {_from.heading + (_to.heading - _from.heading) * _t, _from.pitch + (_to.pitch - _from.pitch) * _t,
          _from.bank + (_to.bank - _from.bank) * _t};
}

} // namespace

game_camera_c::~game_camera_c()
{
  DropCamera();
}

void game_camera_c::DropCamera()
{
  if (camera == nullptr)
    return;
  // The camera belongs to the scene once it has been added there, and to the rig when there is no
  // scene, so the deletion follows the same split.
  if (scene != nullptr)
    scene->DeleteCamera(camera);
  else
    delete camera;
  camera = nullptr;
}

void game_camera_c::Create(scene_c* _scene)
{
  // A second Create gives the rig a new camera; the old one goes first.
  DropCamera();
  scene = _scene;
  // The unique_ptr holds the camera until AddCamera has returned, so an exception there does not
  // leak it.
  auto created = std::make_unique<camera_c>("game_camera");
  created->zoom = zoom;
  if (scene != nullptr)
    scene->AddCamera(created.get());
  camera = created.release();
  snap = true;
}

void game_camera_c::Rotate(const euler_c& _from, const euler_c& _to, float _time)
{
  // The negated test also sends a NaN time down this branch. A rotation_time of 0 means that
  // nothing is running, so setting a value at once also ends a rotation in progress.
  if (!(_time > 0.0f)) {
    rotation_time = 0.0f;
    rotation = _to;
    return;
  }
  rotation_from = _from;
  rotation_to = _to;
  rotation_time = _time;
  rotation_elapsed = 0.0f;
}

void game_camera_c::Move(const vector3_c& _from, const vector3_c& _to, float _time)
{
  if (!(_time > 0.0f)) {
    move_time = 0.0f;
    offset = _to;
    return;
  }
  move_from = _from;
  move_to = _to;
  move_time = _time;
  move_elapsed = 0.0f;
}

bool game_camera_c::IsShaking(float _now) const
{
  // Both ends count as shaking. The initial duration of -1 puts the end before the start, so no
  // time passes the test until the first Shake.
  return shake_start <= _now && _now <= shake_start + shake_duration;
}

void game_camera_c::Shake(float _duration, float _strength)
{
  const float now = LevelTime();
  if (IsShaking(now) && _strength < shake_strength)
    return;
  shake_start = now;
  shake_duration = _duration;
  shake_strength = _strength;
}

void game_camera_c::Update(float _dt)
{
  if (camera == nullptr)
    return;
  // Outside follow mode nothing is shaken, and GetSteadyTransformation must then read the scene
  // camera itself instead of the angles saved by an earlier shake.
  if (mode != mode_follow)
    shaken = false;
  if (mode == mode_free) {
    camera->rotation = angles;
    camera->position = position;
    camera->zoom = zoom;
  } else if (mode == mode_follow) {
    UpdateFollow(_dt);
  }
  camera->CalculateWorldTransformation(nullptr);
  // A snap request is used up by one update in whatever mode, so one made during free mode does
  // not wait for follow mode.
  snap = false;
}

matrix34_c game_camera_c::GetSteadyTransformation() const
{
  if (camera == nullptr)
    return matrix34_c();
  if (!shaken)
    return camera->GetWorldTransformation();
  // The scene camera's own matrix contains the shake, so the view is rebuilt from the angles and
  // position saved before it.
  matrix34_c steady;
  steady.SetRotation(steady_angles);
  matrix34_c step;
  steady *= step.SetTranslation(steady_position);
  return steady;
}

bool game_camera_c::AdvanceRotation(float _dt)
{
  if (!(rotation_time > 0.0f))
    return false;
  // The value is taken before the clock moves, so the first call gives exactly the start value and
  // the end value gets a call of its own. With a time of 1 and steps of 0.4, t runs 0, 0.4, 0.8,
  // 1, and the call at 1 ends the rotation.
  const float t = rotation_elapsed / rotation_time;
  rotation = Interpolate(rotation_from, rotation_to, t);
  // The min sets the elapsed time to rotation_time itself at the end, which is why an exact float
  // comparison works here.
  if (rotation_elapsed != rotation_time)
    rotation_elapsed = std::min(rotation_elapsed + _dt, rotation_time);
  else
    rotation_time = 0.0f;
  return t == 0.0f;
}

void game_camera_c::AdvanceMove(float _dt)
{
  if (!(move_time > 0.0f))
    return;
  // Steps as AdvanceRotation does, but reports no start: a new move shifts the offset without
  // making the camera snap.
  offset = move_from + (move_to - move_from) * (move_elapsed / move_time);
  if (move_elapsed != move_time)
    move_elapsed = std::min(move_elapsed + _dt, move_time);
  else
    move_time = 0.0f;
}

void game_camera_c::UpdateFollow(float _dt)
{
  matrix33_c target;
  target.SetRotation(angles);
  // Must be read before the new position is stored below; the velocity comes from the difference.
  const vector3_c previous = camera->position;
  // The turn goes on from where the camera stood before the last shake.
  const euler_c following = shaken ? steady_angles : camera->rotation;
  // Cleared only after the line above has used it; the shake block sets it again if the shake
  // still runs.
  shaken = false;

  bool snapping = snap;
  if (AdvanceRotation(_dt))
    snapping = true;
  AdvanceMove(_dt);

  if (std::fabs(rotation.heading) > rotation_threshold || std::fabs(rotation.pitch) > rotation_threshold ||
      std::fabs(rotation.bank) > rotation_threshold) {
    matrix33_c extra;
    extra.SetRotation(rotation);
    target = extra * target;
  }

  vector3_c x = Row(target, 0);
  vector3_c y = Row(target, 1);
  vector3_c z = Row(target, 2);
  if (!snapping) {
    matrix33_c current;
    current.SetRotation(following);
    // The share of the remaining turn made this frame: 0.02 s at a speed of 1 closes 2% of it. The
    // cap at 1 makes a very long frame land on the target orientation instead of swinging past it.
    const float k = std::min(_dt * follow_speed, 1.0f);
    x = Row(current, 0) + (x - Row(current, 0)) * k;
    y = Row(current, 1) + (y - Row(current, 1)) * k;
    z = Row(current, 2) + (z - Row(current, 2)) * k;
  }

  // Blending rows leaves them skewed and shortened.
  y = z.Cross(x);
  // z keeps its blended direction, so the line of sight is not disturbed; y was made square to z
  // and x, and x is now rebuilt square to both.
  x = y.Cross(z);
  x.Normalize();
  y.Normalize();
  z.Normalize();

  // Bank is the turn of the camera's up axis out of the roll-free frame
  // around the same forward axis.
  const vector3_c level_right = GetNormalized(vector3_c(0.0f, 1.0f, 0.0f).Cross(z));
  const vector3_c level_up = GetNormalized(z.Cross(level_right));
  euler_c camera_angles(z);
  // With y along level_up this gives atan2(0, 1) = 0; with y tipped over onto level_right it gives
  // atan2(-1, 0), a bank of -π/2.
  camera_angles.bank = std::atan2(-y.Dot(level_right), y.Dot(level_up));

  // The offset is laid along the blended axes, not the target's, so the camera swings round behind
  // a turning target with the same lag as its view. For level axes, the default offset (0, 1, -10)
  // at scale 1 puts it 1 above and 10 behind.
  vector3_c camera_position = position + x * (offset.x * offset_scale) + y * (offset.y * offset_scale) +
                              z * (offset.z * offset_scale);

  float shaken_zoom = zoom;
  const float now = LevelTime();
  if (IsShaking(now)) {
    shaken = true;
    // Saved before the random part is added, so that one frame's shake never feeds into the next
    // frame's turn.
    steady_angles = camera_angles;
    steady_position = camera_position;
    // A shake of no length has nothing left to fade.
    const float r = shake_duration > 0.0f ? std::clamp((now - shake_start) / shake_duration, 0.0f, 1.0f) : 1.0f;
    // Fades with the square of the time left: halfway through, (1 - 0.5)² leaves a quarter. At
    // strength 1 and a frame of 0.02 s that is 0.02 × 0.25 × 0.55 = 0.00275.
    const float a = _dt * (1.0f - r) * (1.0f - r) * shake_strength * shake_amplitude;
    const float u1 = RandomFloat(-1.0f, 1.0f);
    const float u2 = RandomFloat(-1.0f, 1.0f);
    const float u3 = RandomFloat(-1.0f, 1.0f);
    camera_angles.heading += u1 * a;
    camera_angles.pitch += u2 * a;
    camera_angles.bank += u3 * a;
    const float u4 = RandomFloat(-1.0f, 1.0f);
    shaken_zoom += u4 * a * shake_zoom_share;
    camera_position += vector3_c(u1 * a, u2 * a, u3 * a) * shake_move_scale;
  }

  camera->rotation = camera_angles;
  camera->position = camera_position;
  camera->zoom = shaken_zoom;

  // A frame of no length has no velocity to report.
  if (snapping || !(_dt > 0.0f)) {
    // A snap is a jump and not motion, so dividing it by the frame time would report a false
    // speed.
    velocity = vector3_c();
    speed = 0.0f;
  } else {
    // Both positions are the ones given to the scene camera, so during a shake the velocity
    // includes its displacement.
    velocity = (camera_position - previous) / _dt;
    speed = velocity.Length();
  }
}
