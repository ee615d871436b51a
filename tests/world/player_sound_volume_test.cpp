// The player's sound volume of the engine services rides on every volume
// the game world gives its sounds: one-shot sounds of the effects manager
// and the looping sounds of emitters, at their start and along their curve.

#include <gtest/gtest.h>

#include <memory>

#include "scene/camera.h"
#include "world/effects_manager.h"
#include "world/engine_services.h"
#include "world/sound_emitter.h"
#include "world_fixtures.h"
#include "world_sound_fixtures.h"

using world_test::fake_level_services_c;
using world_test::fake_sound_system_c;
using world_test::fake_source_c;

namespace {

constexpr float tolerance = 1e-5f;
constexpr float player_volume = -10.0f;

class PlayerSoundVolumeTest : public testing::Test {
protected:
  PlayerSoundVolumeTest() : engine(nullptr, &sound)
  {
    camera.CalculateWorldTransformation(nullptr);
    level.camera = &camera;
    SetEngineServices(&engine);
    engine.SetSoundVolume(player_volume);
    params.file = "engine.wav";
    params.volume = -3.0f;
  }
  ~PlayerSoundVolumeTest() override
  {
    manager.reset();
    SetEngineServices(nullptr);
  }

  fake_sound_system_c sound;
  engine_services_c engine;
  fake_level_services_c level;
  camera_c camera{"game_camera"};
  sound_params_with_file_c params;
  std::unique_ptr<effects_manager_c> manager = std::make_unique<effects_manager_c>();
};

TEST_F(PlayerSoundVolumeTest, OneShotSoundsCarryIt)
{
  auto* source = static_cast<fake_source_c*>(manager->PlaySound(params, vector3_c(), vector3_c()));
  ASSERT_NE(source, nullptr);
  EXPECT_NEAR(source->volume, -13.0f, tolerance);
}

TEST_F(PlayerSoundVolumeTest, EmittersCarryItFromTheStartAndAlongTheirCurve)
{
  sound_emitter_c emitter(params, vector3_c());
  emitter.AddKey(0.0f, 2.0f, 1.0f);
  emitter.AddKey(0.5f, 4.0f, 1.0f);
  emitter.Update(0.0f);
  auto* source = static_cast<fake_source_c*>(emitter.GetSource());
  ASSERT_NE(source, nullptr);
  EXPECT_NEAR(source->volume, -13.0f, tolerance);
  emitter.Update(0.25f);
  EXPECT_NEAR(source->volume, 3.0f - 3.0f + player_volume, tolerance);
}

} // namespace
