#pragma once

#include "foundation/euler.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"

class camera_c;
class scene_c;

// The level's camera rig. It owns the scene camera "game_camera" of the
// world scene and places it every frame: in follow mode behind a target (the
// position and orientation the level copies from the followed object), at
// an offset in the target's frame, turning smoothly toward the target's
// orientation, with timed offset moves and extra rotations started by the
// mission, and a fading random shake started by explosions and hits; in free
// mode it copies a set position, angles and zoom.
//
// Update runs on the application's frame time; the shake's clock is the
// level time (level services).
class game_camera_c {
public:
  enum mode_e : int { mode_follow = 0, mode_free = 1 };

  game_camera_c() = default;
  // The scene removes and deletes the scene camera, so the scene must
  // still exist.
  ~game_camera_c();
  game_camera_c(const game_camera_c&) = delete;
  game_camera_c& operator=(const game_camera_c&) = delete;

  // A new scene camera "game_camera" joins the scene's cameras (without a
  // scene the rig keeps it); the next update snaps.
  void Create(scene_c* _scene);
  // Does nothing before Create.
  void Update(float _dt);
  // A time of 0 or less sets the end value at once.
  void Rotate(const euler_c& _from, const euler_c& _to, float _time);
  void Move(const vector3_c& _from, const vector3_c& _to, float _time);
  void StopRotation() { rotation_time = 0.0f; }
  void StopMove() { move_time = 0.0f; }
  // A weaker request during a running shake is ignored; an equal or
  // stronger one restarts it at the level time.
  void Shake(float _duration, float _strength);

  camera_c* GetCamera() const { return camera; }
  scene_c* GetScene() const { return scene; }
  const vector3_c& GetVelocity() const { return velocity; }
  float GetSpeed() const { return speed; }
  bool IsShaking(float _now) const;
  float GetShakeStrength() const { return shake_strength; }
  // The scene camera's world transformation as the last update placed it,
  // without the shake: the view the player steers by. A shake is for the
  // eye alone; steering by the shaken view would turn the plane at random
  // with every hit, the more the longer the frames.
  matrix34_c GetSteadyTransformation() const;

  int mode = mode_follow;  // any other mode only recomputes the transformation
  float zoom = 3.2f;
  vector3_c position;      // the target's (follow) or the camera's (free)
  euler_c angles;          // the target's orientation (follow) or the camera's (free)
  float offset_scale = 1.0f;
  vector3_c offset{0.0f, 1.0f, -10.0f};  // in the target's frame: x right, y up, z forward
  euler_c rotation;        // applied before the target's orientation
  float follow_speed = 1.0f;             // share of the turn per second
  // The next update takes the target orientation at once and reports no
  // velocity.
  bool snap = true;

private:
  // The scene camera goes back to whoever owns it.
  void DropCamera();
  void UpdateFollow(float _dt);
  // Step 2 and 3: the timed rotation and move; true when the rotation has
  // just begun.
  bool AdvanceRotation(float _dt);
  void AdvanceMove(float _dt);

  camera_c* camera = nullptr;
  scene_c* scene = nullptr;
  vector3_c velocity;
  float speed = 0.0f;
  euler_c rotation_from;
  euler_c rotation_to;
  float rotation_time = 0.0f;
  float rotation_elapsed = 0.0f;
  vector3_c move_from;
  vector3_c move_to;
  float move_time = 0.0f;
  float move_elapsed = 0.0f;
  float shake_start = 0.0f;
  float shake_duration = -1.0f;
  float shake_strength = 1.0f;
  // The scene camera's angles and position before the last update's shake;
  // the next update follows on from them.
  bool shaken = false;
  euler_c steady_angles;
  vector3_c steady_position;
};
