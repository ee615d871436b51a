/*
 * Checks when a sound emitter starts, stops and restarts its looping source, which volume and
 * pitch the source gets, and when it is given back. The fixture installs engine services over a
 * fake sound system, so a started emitter holds a fake source that logs what it is told, and the
 * tests compare that log and the recorded state. Starting depends on the camera's distance, so a
 * test places the camera first and then calls Update, where the emitter acts on it. Keys must be
 * added before the first Update, which completes the curve.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/camera.h"
#include "world/engine_services.h"
#include "world/sound_emitter.h"
#include "world_sound_fixtures.h"
#include "world_fixtures.h"

using world_test::fake_level_services_c;
using world_test::fake_sound_system_c;
using world_test::fake_source_c;

namespace {

constexpr float tolerance = 1e-5f;

// A level with its camera at the origin and engine services with a sound
// device.
class SoundEmitterTest : public testing::Test {
protected:
  SoundEmitterTest() : engine(nullptr, &sound)
  {
    camera.CalculateWorldTransformation(nullptr);
    level.camera = &camera;
    SetEngineServices(&engine);
    params.file = "engine.wav";
    params.cut_dist = 100.0f;
    params.volume = -3.0f;
    params.pitch = 2.0f;
  }
  // The installed services point at members of this fixture, so they are withdrawn before those
  // members are destroyed.
  ~SoundEmitterTest() override { SetEngineServices(nullptr); }

  void PlaceCamera(float _z)
  {
    // The world transformation is derived from the position and has to be recomputed after the
    // move.
    camera.position = vector3_c(0.0f, 0.0f, _z);
    camera.CalculateWorldTransformation(nullptr);
  }
  // The cast holds because the installed sound system makes only fake sources. A null source stays
  // null, so callers can test the result.
  fake_source_c* Source(const sound_emitter_c& _emitter) const
  {
    return static_cast<fake_source_c*>(_emitter.GetSource());
  }

  // Declared before the services, which take its address in the constructor: members are built in
  // this order and destroyed in reverse.
  fake_sound_system_c sound;
  engine_services_c engine;
  fake_level_services_c level;
  camera_c camera{"game_camera"};
  sound_params_with_file_c params;
};

// The source is placed at the owner's position plus the emitter's offset, 10 + 1 = 11, and its
// velocity is scaled by the Doppler coefficient, 6 * 0.5 = 3. The whole log is compared, so the
// order counts too: a setting made after "play" would fail.
TEST_F(SoundEmitterTest, StartsALoopingSourceSetUpInOrderWhenTheCameraIsNear)
{
  params.nominal_dist = 40.0f;
  params.priority = 0.9f;
  params.doppler_coef = 0.5f;
  sound_emitter_c emitter(params, vector3_c(1.0f, 0.0f, 0.0f));
  emitter.SetPosition(vector3_c(10.0f, 0.0f, 0.0f));
  emitter.SetVelocity(vector3_c(6.0f, 0.0f, 0.0f));
  emitter.Update(0.0f);

  fake_source_c* source = Source(emitter);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->log, (std::vector<std::string>{"priority 0.900000", "distance 40.000000", "pitch 2.000000",
                                                   "volume -3.000000", "position 11.000000", "velocity 3.000000",
                                                   "loop 1.000000", "play"}));
  EXPECT_EQ(sound.created, (std::vector<std::string>{"engine.wav 11"}));

  // The owner's later moves reach the source.
  emitter.SetPosition(vector3_c(20.0f, 0.0f, 0.0f));
  // No Update follows: the setters alone pass on 20 + 1 = 21 and 2 * 0.5 = 1.
  emitter.SetVelocity(vector3_c(2.0f, 0.0f, 0.0f));
  EXPECT_EQ(source->position, vector3_c(21.0f, 0.0f, 0.0f));
  EXPECT_EQ(source->velocity, vector3_c(1.0f, 0.0f, 0.0f));
}

TEST_F(SoundEmitterTest, WithoutKeysTheSourcePlaysAtTheBlocksValues)
{
  sound_emitter_c emitter(params, vector3_c());
  emitter.Update(0.3f);
  emitter.Update(0.3f);
  EXPECT_EQ(Source(emitter)->volume, -3.0f);
  EXPECT_EQ(Source(emitter)->pitch, 2.0f);
  // The first Update creates and starts the source; only the second reaches the source's own
  // Update.
  EXPECT_EQ(Source(emitter)->updates, 1);
}

struct curve_case_t {
  float x;
  float volume;
  float pitch;
};

class SoundEmitterCurve : public SoundEmitterTest, public testing::WithParamInterface<curve_case_t> {};

TEST_P(SoundEmitterCurve, KeysFormACurveFlatBeyondTheOuterKeysAndTheBaseAtOne)
{
  sound_emitter_c emitter(params, vector3_c());
  // Added in descending order, so the curve comes out right only if the emitter sorts its keys.
  emitter.AddKey(0.75f, 6.0f, 1.5f);
  emitter.AddKey(0.25f, 2.0f, 0.5f);
  emitter.AddKey(1.5f, 9.0f, 9.0f);   // outside 0..1
  emitter.AddKey(-0.1f, 9.0f, 9.0f);
  emitter.Update(0.0f);
  emitter.AddKey(0.5f, 9.0f, 9.0f);   // after the first update

  // The two accepted keys plus one at 0 and one at 1, which the first Update adds. The three keys
  // with 9s are refused.
  ASSERT_EQ(emitter.GetKeys().size(), 4u);
  EXPECT_EQ(emitter.GetKeys().front().x, 0.0f);
  EXPECT_EQ(emitter.GetKeys().back().x, 1.0f);

  // At 0.625, three quarters of the way from 0.25 to 0.75, the keys give volume 5 and pitch 1.25,
  // hence 5 - 3 = 2 and 1.25 * 2 = 2.5. At 0.9 the key at 0.75 still holds, and at 1 the block's
  // own values return. Inputs outside 0..1 act as the nearer end.
  emitter.Update(GetParam().x);
  EXPECT_NEAR(Source(emitter)->volume, GetParam().volume, tolerance);
  EXPECT_NEAR(Source(emitter)->pitch, GetParam().pitch, tolerance);
}

// Volumes add the block's −3, pitches are times its 2.
INSTANTIATE_TEST_SUITE_P(Table, SoundEmitterCurve,
                         testing::Values(curve_case_t{0.0f, -1.0f, 1.0f}, curve_case_t{0.1f, -1.0f, 1.0f},
                                         curve_case_t{0.25f, -1.0f, 1.0f}, curve_case_t{0.5f, 1.0f, 2.0f},
                                         curve_case_t{0.625f, 2.0f, 2.5f}, curve_case_t{0.9f, 3.0f, 3.0f},
                                         curve_case_t{1.0f, -3.0f, 2.0f}, curve_case_t{4.0f, -3.0f, 2.0f},
                                         curve_case_t{-2.0f, -1.0f, 1.0f}));

TEST_F(SoundEmitterTest, KeysAlreadyAtTheEndsAreNotCopied)
{
  sound_emitter_c emitter(params, vector3_c());
  emitter.AddKey(0.0f, 1.0f, 1.0f);
  emitter.AddKey(1.0f, 2.0f, 1.0f);
  emitter.Update(0.0f);
  EXPECT_EQ(emitter.GetKeys().size(), 2u);
}

TEST_F(SoundEmitterTest, ASymmetricalCutStopsTheSoundAtTheCutDistanceAndRestartsIt)
{
  sound_emitter_c emitter(params, vector3_c());
  PlaceCamera(100.0f);
  emitter.Update(0.0f);
  EXPECT_EQ(emitter.GetSource(), nullptr) << "exactly at the cut distance nothing starts";

  PlaceCamera(99.0f);
  emitter.Update(0.0f);
  fake_source_c* source = Source(emitter);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->playing);

  // The limit is exclusive on both sides: 99 plays, 100 does not.
  PlaceCamera(100.0f);
  emitter.Update(0.0f);
  EXPECT_FALSE(source->playing);
  EXPECT_EQ(Source(emitter), source) << "the source stays";

  PlaceCamera(10.0f);
  emitter.Update(0.0f);
  EXPECT_TRUE(source->playing);
  // The restart played the same source again instead of asking for another.
  EXPECT_EQ(sound.Clones().size(), 1u);
}

TEST_F(SoundEmitterTest, WithoutASymmetricalCutTheSoundPlaysOnWhereverTheCameraGoes)
{
  params.symmetrical_cut = false;
  sound_emitter_c emitter(params, vector3_c());
  // Starting needs the camera within the cut distance even with this setting; only a sound already
  // playing ignores it.
  PlaceCamera(500.0f);
  emitter.Update(0.0f);
  EXPECT_EQ(emitter.GetSource(), nullptr);
  PlaceCamera(0.0f);
  emitter.Update(0.0f);
  PlaceCamera(500.0f);
  emitter.Update(0.0f);
  ASSERT_NE(Source(emitter), nullptr);
  EXPECT_TRUE(Source(emitter)->playing);

  // Stopped by its owner, it starts again only near the camera.
  emitter.Stop();
  emitter.Update(0.0f);
  EXPECT_FALSE(Source(emitter)->playing);
}

TEST_F(SoundEmitterTest, NothingStartsWithoutASoundSystemOrAFile)
{
  engine.SetSoundSystem(nullptr);
  sound_emitter_c quiet(params, vector3_c());
  quiet.Update(0.0f);
  EXPECT_EQ(quiet.GetSource(), nullptr);
  // The device is back, so what the second emitter does no longer depends on a missing sound
  // system.
  engine.SetSoundSystem(&sound);

  params.file = "";
  sound_emitter_c silent(params, vector3_c());
  silent.Update(0.0f);
  silent.Update(0.0f);
  EXPECT_EQ(silent.GetSource(), nullptr);
  EXPECT_TRUE(sound.created.empty());
}

TEST_F(SoundEmitterTest, ReleaseStopsAndGivesBackTheSource)
{
  sound_emitter_c emitter(params, vector3_c(0.0f, 2.0f, 0.0f));
  emitter.SetPosition(vector3_c(5.0f, 0.0f, 0.0f));
  emitter.Update(0.0f);
  fake_source_c* source = Source(emitter);
  ASSERT_NE(source, nullptr);
  // A reference into the source itself, which Release deletes, so it is read before that call.
  const std::vector<std::string>& log = source->log;
  EXPECT_EQ(log.back(), "play");

  emitter.Release();
  EXPECT_EQ(emitter.GetSource(), nullptr);
  // The "+" marks a clone: the emitter gives back its copy, and the master it was copied from
  // stays with the sound system.
  EXPECT_EQ(sound.deleted, (std::vector<std::string>{"engine.wav+"}));
  // Both the owner's position and the offset of 2 along y are gone after Release.
  EXPECT_EQ(emitter.GetWorldPosition(), vector3_c());
}

TEST_F(SoundEmitterTest, TheDestructorReleasesTheSource)
{
  {
    sound_emitter_c emitter(params, vector3_c());
    emitter.Update(0.0f);
  }
  EXPECT_TRUE(sound.Clones().empty());
}

} // namespace
