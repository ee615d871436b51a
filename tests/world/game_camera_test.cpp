/*
 * Checks a camera rig that follows a target through the scene camera it owns, reading position,
 * rotation, velocity and zoom after calls to Update. The first Update after Create snaps to the
 * target; later ones turn toward it by follow_speed times the frame time, while timed moves, timed
 * rotations and shakes add to that. Shakes run on the level clock, which the tests set through the
 * fixture's fake services, whereas moves and rotations advance by the frame time passed to Update.
 * The last test runs two rigs side by side to separate the shaken picture from the view that does
 * the following.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/matrix.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "world/game_camera.h"
#include "world_fixtures.h"

using world_test::fake_level_services_c;

namespace {

constexpr float tolerance = 1e-4f;
constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;

void ExpectNear(const vector3_c& _actual, const vector3_c& _expected)
{
  EXPECT_NEAR(_actual.x, _expected.x, tolerance);
  EXPECT_NEAR(_actual.y, _expected.y, tolerance);
  EXPECT_NEAR(_actual.z, _expected.z, tolerance);
}

void ExpectNear(const euler_c& _actual, const euler_c& _expected)
{
  EXPECT_NEAR(_actual.heading, _expected.heading, tolerance);
  EXPECT_NEAR(_actual.pitch, _expected.pitch, tolerance);
  EXPECT_NEAR(_actual.bank, _expected.bank, tolerance);
}

// A rig created in a scene, in a level whose time the tests set.
class GameCameraTest : public testing::Test {
protected:
  // With the target at the origin facing +z, this offset puts the camera at (0, 0, -10) after the
  // first Update, the start from which several tests calculate.
  GameCameraTest()
  {
    rig.Create(&scene);
    rig.offset = vector3_c(0.0f, 0.0f, -10.0f);
  }
  // Looks the camera up on each call, because a second Create replaces it and a kept reference
  // would go stale.
  camera_c& Camera() { return *rig.GetCamera(); }

  // Members are destroyed in reverse order: the rig goes first, while the scene holding its camera
  // and the level services still exist.
  fake_level_services_c level;
  scene_c scene{"world", nullptr};
  game_camera_c rig;
};

TEST_F(GameCameraTest, CreateHandsTheSceneANamedCameraThatItDeletesAtTheEnd)
{
  EXPECT_EQ(scene.GetCameras(), (std::vector<camera_c*>{rig.GetCamera()}));
  EXPECT_EQ(Camera().name.GetStdString(), "game_camera");
  {
    // The inner scope ends the second rig early, so the check after it sees that only that rig's
    // camera has left the scene.
    game_camera_c other;
    other.Update(0.1f);  // nothing before Create
    other.Create(&scene);
    EXPECT_EQ(scene.GetCameras().size(), 2u);
  }
  EXPECT_EQ(scene.GetCameras(), (std::vector<camera_c*>{rig.GetCamera()}));
  rig.Create(&scene);  // a second Create replaces the camera
  EXPECT_EQ(scene.GetCameras(), (std::vector<camera_c*>{rig.GetCamera()}));
}

TEST_F(GameCameraTest, TheFirstUpdateTakesTheTargetsOrientationAndOffsetWithNoVelocity)
{
  rig.position = vector3_c(5.0f, 0.0f, 0.0f);
  rig.angles = euler_c(half_pi, 0.0f, 0.0f);  // facing +x
  rig.offset = vector3_c(0.0f, 1.0f, -10.0f);
  // A follow step here would be 0.01 * 0.1 = 0.001 of the way, so arriving at the full turn can
  // only come from the snap.
  rig.follow_speed = 0.01f;
  rig.Update(0.1f);

  ExpectNear(Camera().rotation, euler_c(half_pi, 0.0f, 0.0f));
  // Facing +x, the offset (0, 1, -10) turns into (-10, 1, 0); added to the position (5, 0, 0) it
  // gives (-5, 1, 0).
  ExpectNear(Camera().position, vector3_c(-5.0f, 1.0f, 0.0f));
  ExpectNear(Camera().GetWorldTransformation().GetTranslation(), vector3_c(-5.0f, 1.0f, 0.0f));
  // A snap is a jump, not motion, so it must not show up as speed.
  EXPECT_EQ(rig.GetVelocity(), vector3_c());
  EXPECT_EQ(rig.GetSpeed(), 0.0f);
  // Update clears the flag itself; left set, it would make each later frame snap instead of
  // follow.
  EXPECT_FALSE(rig.snap);
}

struct angles_case_t {
  euler_c angles;
};

class GameCameraAngles : public GameCameraTest, public testing::WithParamInterface<angles_case_t> {};

TEST_P(GameCameraAngles, ASnapReproducesTheTargetAnglesIncludingBank)
{
  rig.angles = GetParam().angles;
  rig.offset_scale = 2.0f;
  rig.Update(0.05f);
  ExpectNear(Camera().rotation, GetParam().angles);
  // Row 2 of the rotation matrix is the direction the target faces. The offset of -10 along z,
  // scaled by 2, therefore lands the camera 20 units behind the target along that row.
  matrix33_c rows;
  rows.SetRotation(GetParam().angles);
  ExpectNear(Camera().position, vector3_c(rows.m[2][0], rows.m[2][1], rows.m[2][2]) * -20.0f);
}

// Angles are compared one by one, so the cases keep heading and bank within ±π and pitch within
// ±π/2, where a rotation has a single set of angles.
INSTANTIATE_TEST_SUITE_P(Table, GameCameraAngles,
                         testing::Values(angles_case_t{euler_c(0.0f, 0.0f, 0.3f)},
                                         angles_case_t{euler_c(0.5f, 0.2f, 0.1f)},
                                         angles_case_t{euler_c(-2.0f, -0.7f, -1.2f)},
                                         angles_case_t{euler_c(3.0f, 0.4f, 2.5f)}));

TEST_F(GameCameraTest, TheCameraTurnsPartOfTheWayByFollowSpeedTimesTheFrame)
{
  rig.follow_speed = 5.0f;
  rig.Update(0.1f);  // snaps facing +z, camera at (0, 0, −10)
  rig.angles = euler_c(half_pi, 0.0f, 0.0f);
  rig.Update(0.1f);  // k = 0.5: halfway between +z and +x

  const float half = std::sqrt(0.5f);
  ExpectNear(Camera().rotation, euler_c(half_pi / 2.0f, 0.0f, 0.0f));
  ExpectNear(Camera().position, vector3_c(-10.0f * half, 0.0f, -10.0f * half));
  // Velocity is the camera's change of position over the frame: from (0, 0, -10) to (-7.07, 0,
  // -7.07) in 0.1 gives about (-70.7, 0, 29.3), a speed of about 76.5.
  const vector3_c expected_velocity = (vector3_c(-10.0f * half, 0.0f, -10.0f * half) - vector3_c(0.0f, 0.0f, -10.0f)) / 0.1f;
  ExpectNear(rig.GetVelocity(), expected_velocity);
  EXPECT_NEAR(rig.GetSpeed(), expected_velocity.Length(), tolerance);
}

TEST_F(GameCameraTest, AFollowStepOfOneOrMoreTurnsFullyInOneFrame)
{
  rig.follow_speed = 5.0f;
  rig.Update(0.1f);
  rig.angles = euler_c(-1.0f, 0.3f, 0.2f);
  // The step is 5 * 0.25 = 1.25. It has to act as 1, since turning by more than the whole way
  // would overshoot the target.
  rig.Update(0.25f);
  ExpectNear(Camera().rotation, euler_c(-1.0f, 0.3f, 0.2f));
}

TEST_F(GameCameraTest, AFrameOfNoLengthReportsNoVelocity)
{
  rig.Update(0.1f);
  rig.position = vector3_c(3.0f, 0.0f, 0.0f);
  // The camera still moves 3 along x, because position isn't smoothed, but dividing that by a zero
  // frame time would give an infinite velocity.
  rig.Update(0.0f);
  EXPECT_EQ(rig.GetVelocity(), vector3_c());
  ExpectNear(Camera().position, vector3_c(3.0f, 0.0f, -10.0f));
}

TEST_F(GameCameraTest, ATimedMoveReachesItsEndOneFrameAfterItsTimeAndStops)
{
  // Each Update applies the offset for the time so far and then advances it. Frames of 0.5
  // therefore show t = 0, 0.5 and 1, that is -10, -15 and -20, and the fourth stays at the end.
  rig.Move(vector3_c(0.0f, 0.0f, -10.0f), vector3_c(0.0f, 0.0f, -20.0f), 1.0f);
  const float expected[] = {-10.0f, -15.0f, -20.0f, -20.0f};
  for (float z : expected) {
    rig.Update(0.5f);
    EXPECT_NEAR(rig.offset.z, z, tolerance);
    ExpectNear(Camera().position, vector3_c(0.0f, 0.0f, z));
  }
  // A move still running would overwrite this offset on the next Update.
  rig.offset = vector3_c(0.0f, 0.0f, -3.0f);
  rig.Update(0.5f);
  EXPECT_NEAR(rig.offset.z, -3.0f, tolerance) << "the move has ended";
}

TEST_F(GameCameraTest, ATimedRotationSnapsOnItsFirstFrameAndEndsAtItsTarget)
{
  // So slow a follow would cover only 0.0001 of the way per frame, so reaching 0.4 on the first
  // frame of the rotation proves a snap.
  rig.follow_speed = 0.001f;
  rig.Update(0.1f);
  rig.Rotate(euler_c(0.4f, 0.0f, 0.0f), euler_c(1.0f, 0.0f, 0.0f), 0.3f);
  rig.Update(0.1f);  // t = 0: snaps to from
  ExpectNear(Camera().rotation, euler_c(0.4f, 0.0f, 0.0f));
  EXPECT_EQ(rig.GetVelocity(), vector3_c());
  // The step is now 100 * 0.1 = 10, a full turn each frame, so the camera shows the interpolated
  // heading without lag. From 0.4 to 1.0 in 0.3 is 0.2 per frame.
  rig.follow_speed = 100.0f;
  const float expected[] = {0.6f, 0.8f, 1.0f, 1.0f};
  for (float heading : expected) {
    rig.Update(0.1f);
    EXPECT_NEAR(rig.rotation.heading, heading, tolerance);
    EXPECT_NEAR(Camera().rotation.heading, heading, tolerance);
  }
}

TEST_F(GameCameraTest, RotateOrMoveWithoutTimeSetTheEndAtOnce)
{
  // Zero and negative times must not reach a division by the duration; the end is in place before
  // any Update and the next Update leaves it alone.
  for (float time : {0.0f, -1.0f}) {
    rig.Rotate(euler_c(0.1f, 0.0f, 0.0f), euler_c(0.7f, 0.0f, 0.0f), time);
    rig.Move(vector3_c(), vector3_c(0.0f, 4.0f, -8.0f), time);
    EXPECT_EQ(rig.rotation.heading, 0.7f);
    EXPECT_EQ(rig.offset, vector3_c(0.0f, 4.0f, -8.0f));
    rig.Update(0.1f);
    EXPECT_EQ(rig.rotation.heading, 0.7f);
  }
}

TEST_F(GameCameraTest, FreeModeCopiesPositionAnglesAndZoom)
{
  // The fixture's offset of -10 plays no part in this mode: the camera stands exactly at the rig's
  // position.
  rig.mode = game_camera_c::mode_free;
  rig.position = vector3_c(1.0f, 2.0f, 3.0f);
  rig.angles = euler_c(0.1f, 0.2f, 0.3f);
  rig.zoom = 2.0f;
  rig.Update(0.1f);
  EXPECT_EQ(Camera().position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(Camera().rotation.bank, 0.3f);
  EXPECT_EQ(Camera().zoom, 2.0f);
  ExpectNear(Camera().GetWorldTransformation().GetTranslation(), vector3_c(1.0f, 2.0f, 3.0f));
}

TEST_F(GameCameraTest, AWeakerShakeDuringARunningOneIsIgnored)
{
  level.level_time = 10.0f;
  rig.Shake(2.0f, 1.0f);
  level.level_time = 11.0f;
  // Accepted, this longer shake would run from 11 to 16, so asking about 12.5 tells the two
  // outcomes apart.
  rig.Shake(5.0f, 0.5f);
  EXPECT_FALSE(rig.IsShaking(12.5f)) << "the first shake still ends at 12";
  rig.Shake(5.0f, 1.0f);
  EXPECT_TRUE(rig.IsShaking(15.5f)) << "an equal one restarts it";
  level.level_time = 17.0f;
  // The restarted shake ended at 11 + 5 = 16, so strength no longer matters and this one runs from
  // 17 to 18.
  rig.Shake(1.0f, 0.1f);
  EXPECT_TRUE(rig.IsShaking(17.5f)) << "after the end any shake starts";
}

// The largest heading deviation over many frames of a shake at a fixed
// level time; each frame snaps, so the deviation is the shake's alone. The
// position moves three times as far along x as the heading turns.
float LargestShake(game_camera_c& _rig, camera_c& _camera, float _dt)
{
  float largest = 0.0f;
  // The caller expects the largest deviation to reach nine tenths of the limit, which takes many
  // frames of varying deviation.
  for (int frame = 0; frame < 400; ++frame) {
    _rig.snap = true;
    _rig.Update(_dt);
    const float turn = _camera.rotation.heading;
    EXPECT_NEAR(_camera.position.x, 3.0f * turn, tolerance);
    EXPECT_NEAR(_camera.position.y, 3.0f * _camera.rotation.pitch, tolerance);
    largest = std::max(largest, std::fabs(turn));
  }
  return largest;
}

TEST_F(GameCameraTest, AShakeFallsOffQuadraticallyAndGrowsWithTheFrameTime)
{
  // Without an offset a turn doesn't swing the camera around the target, so the position read in
  // LargestShake is the shake's own shift.
  rig.offset = vector3_c();
  level.level_time = 0.0f;
  rig.Shake(2.0f, 2.0f);

  struct shake_case_t {
    float now;
    float dt;
  };
  for (const shake_case_t& shake : {shake_case_t{0.0f, 0.1f}, shake_case_t{1.0f, 0.1f}, shake_case_t{1.0f, 0.05f},
                                    shake_case_t{1.5f, 0.2f}}) {
    level.level_time = shake.now;
    const float r = shake.now / 2.0f;
    // The first 2 is the shake's length and this one its strength. At time 1, r = 0.5 leaves a
    // quarter: 0.1 * 0.25 * 2 * 0.55 = 0.0275, against 0.11 at time 0, and half the frame time
    // halves it again.
    const float amplitude = shake.dt * (1.0f - r) * (1.0f - r) * 2.0f * 0.55f;
    const float largest = LargestShake(rig, Camera(), shake.dt);
    EXPECT_LE(largest, amplitude + tolerance) << shake.now;
    EXPECT_GE(largest, amplitude * 0.9f) << shake.now;
  }

  level.level_time = 2.0f;
  EXPECT_EQ(LargestShake(rig, Camera(), 0.1f), 0.0f) << "nothing left at the end";
  // Past the end the squared falloff would grow again, r = 1.25 giving 0.0625, so the shake has to
  // be stopped by its time and not by the formula alone.
  level.level_time = 2.5f;
  EXPECT_EQ(LargestShake(rig, Camera(), 0.1f), 0.0f);
  EXPECT_EQ(Camera().zoom, rig.zoom);
}

TEST_F(GameCameraTest, AShakeOfNoLengthMovesNothing)
{
  rig.offset = vector3_c();
  level.level_time = 4.0f;
  // With a length of 0 the elapsed share would be 0 / 0, and a NaN in the camera would fail both
  // exact comparisons.
  rig.Shake(0.0f, 1.0f);
  rig.Update(0.1f);
  EXPECT_EQ(Camera().rotation.heading, 0.0f);
  EXPECT_EQ(Camera().position, vector3_c());
}

} // namespace

namespace {

void ExpectSameTransformation(const matrix34_c& _actual, const matrix34_c& _expected)
{
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_NEAR(_actual.m[row][column], _expected.m[row][column], tolerance) << row << ", " << column;
}

// Two rigs follow the same turning target; one of them shakes. The shake
// moves that rig's picture only: its steady view is the calm rig's all
// along, and once the shake is over both cameras stand alike, however long
// the shaken frames were.
TEST_F(GameCameraTest, AShakeMovesThePictureNotTheViewThatFollows)
{
  // The calm rig has a scene of its own but shares the level clock, so the Shake call is the only
  // difference between the two.
  scene_c calm_scene{"calm", nullptr};
  game_camera_c calm;
  calm.Create(&calm_scene);
  for (game_camera_c* each : {&rig, &calm}) {
    each->offset = vector3_c(0.0f, 5.0f, -30.0f);
    each->follow_speed = 5.0f;
    each->position = vector3_c(10.0f, 300.0f, -50.0f);
    each->Update(0.1f);
  }
  level.level_time = 0.0f;
  rig.Shake(1.0f, 2.5f);

  // At a follow speed of 5 these frames give steps of 0.5, 1, 0.25 and 1, covering partial and
  // full turns. They add up to 0.55, inside the shake's length of 1.
  for (const float dt : {0.1f, 0.2f, 0.05f, 0.2f}) {
    level.level_time += dt;
    for (game_camera_c* each : {&rig, &calm}) {
      each->angles.heading += 0.3f;
      each->angles.bank = 0.2f;
      each->Update(dt);
    }
    SCOPED_TRACE(level.level_time);
    ExpectSameTransformation(rig.GetSteadyTransformation(), calm.GetCamera()->GetWorldTransformation());
    ExpectSameTransformation(calm.GetSteadyTransformation(), calm.GetCamera()->GetWorldTransformation());
    EXPECT_NE(rig.GetCamera()->rotation.heading, calm.GetCamera()->rotation.heading) << "the picture shakes";
  }

  // Well past the end of the shake. The step is 0.5, so if a shaken view had been fed back into
  // the follow, half of the difference would still show here.
  level.level_time = 5.0f;
  for (game_camera_c* each : {&rig, &calm})
    each->Update(0.1f);
  ExpectNear(rig.GetCamera()->rotation, calm.GetCamera()->rotation);
  ExpectNear(rig.GetCamera()->position, calm.GetCamera()->position);
  ExpectSameTransformation(rig.GetSteadyTransformation(), rig.GetCamera()->GetWorldTransformation());
}

} // namespace
