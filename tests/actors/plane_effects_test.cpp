#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_plane_fixture.h"
#include "world/effect.h"

using actors_test::ai_plane_fixture_c;

namespace {

// A wreck model for the destroyed plane, and whether it keeps a node named
// like the gun the flash hangs from.
struct wreck_case_t {
  const char* label;
  const char* model;
  bool keeps_gun;
};

class plane_effects_test : public ai_plane_fixture_c, public testing::WithParamInterface<wreck_case_t> {
protected:
  plane_effects_test()
  {
    DefineFlashingLaser();

    auto* with_gun = new aggregate_c("wreck_gun", nullptr);
    with_gun->AddObject(world_test::CubeObject(1.0f).release());
    with_gun->AddObject(new null_object_c("GUN"));
    level->AddModel("models\\wreck_gun.k7s", with_gun);
    auto* without_gun = new aggregate_c("wreck_bare", nullptr);
    without_gun->AddObject(world_test::CubeObject(1.0f).release());
    level->AddModel("models\\wreck_bare.k7s", without_gun);
  }
};

// The plane is shot down while its muzzle flash still burns: the model the
// flash hangs from is released for the wreck.
TEST_P(plane_effects_test, AFlashOutlivesTheModelItWasShownOn)
{
  game_object_plane_ai2_c& p =
      Make(std::string("weapon_slot 0 gun\nadd_weapon lsrg flsh\ndestroyed_model ") + GetParam().model + "\n");
  level->level_time = 1.0f;
  ASSERT_TRUE(p.GetWeapons().at(0)->Fire(1.0f));
  ASSERT_EQ(p.GetAttachedEffects().size(), 1u);
  effect_c* flash = p.GetAttachedEffects()[0];
  ASSERT_NE(flash->GetObject(), nullptr);

  p.Hit({}, p.shield + p.energy + 1.0f, nullptr);
  ASSERT_EQ(p.GetModelIndex(), 1);
  const auto* wreck = dynamic_cast<const aggregate_c*>(p.GetModel());
  ASSERT_NE(wreck, nullptr);
  const std::vector<null_object_c*>& nodes = wreck->GetObjects();
  const bool flash_in_wreck = std::find(nodes.begin(), nodes.end(), flash->GetObject()) != nodes.end();
  if (GetParam().keeps_gun) {
    EXPECT_EQ(flash->GetParent(), &p);
    EXPECT_EQ(flash->GetParentModel(), wreck);
    EXPECT_TRUE(flash_in_wreck);
    ASSERT_NE(flash->GetObject()->parent, nullptr);
    EXPECT_EQ(flash->GetObject()->parent->name, "GUN");
    EXPECT_EQ(p.GetAttachedEffects(), (std::vector<effect_c*>{flash}));
  } else {
    EXPECT_EQ(flash->GetParent(), nullptr);
    EXPECT_FALSE(flash_in_wreck);
    EXPECT_TRUE(p.GetAttachedEffects().empty());
    // It burns on in the world, not in nothing.
    const std::vector<null_object_c*>& shown = level->scene_objects;
    EXPECT_NE(std::find(shown.begin(), shown.end(), flash->GetObject()), shown.end());
  }
  const size_t wreck_nodes = GetParam().keeps_gun ? 2u : 1u;

  // The flash's remaining life, then past its end.
  for (float t = 1.1f; t < 4.0f; t += 0.1f) {
    level->level_time = t;
    level->effects->Tick(t);
    p.Update(t);
  }
  EXPECT_TRUE(level->effects->GetEffects().empty());
  EXPECT_TRUE(p.GetAttachedEffects().empty());
  EXPECT_EQ(wreck->GetObjects().size(), wreck_nodes);
}

INSTANTIATE_TEST_SUITE_P(Wrecks, plane_effects_test,
                         testing::Values(wreck_case_t{"GunKept", "models\\wreck_gun.k7s", true},
                                         wreck_case_t{"GunLost", "models\\wreck_bare.k7s", false}),
                         [](const testing::TestParamInfo<wreck_case_t>& _info) { return _info.param.label; });

} // namespace
