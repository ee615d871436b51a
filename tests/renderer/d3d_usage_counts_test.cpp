// The usage record counts a draw only when it was handed to the device: the
// calls the renderer turns away (outside their pass, invisible, without
// texture or geometry) leave the record as it was, and the sun's flare,
// drawn through the sprite call, does not stand for a plain sprite.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/usage_record.h"
#include "renderer/d3d_special.h"
#include "scene/anim_sprite.h"
#include "scene/camera.h"
#include "scene/flare.h"
#include "scene/geom_object.h"
#include "scene/map.h"
#include "scene/sprite.h"
#include "scene/texture_def.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

// A plain sprite showing a flare texture.
class plain_sprite_c : public sprite_c {
public:
  explicit plain_sprite_c(renderer_c* _renderer)
      : sprite_c("Sprite", _renderer), map(texture_def_c(flare_def_c(), 16), _renderer)
  {
  }
  map_c* GetMap() const override { return const_cast<still_map_c*>(&map); }

private:
  still_map_c map;
};

class D3dUsageCounts : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    usage_record_c::Clear();
    usage_record_c::Enable(true);
    renderer = MakeRenderer();
    ASSERT_NE(renderer->GetDevice(), nullptr);
    camera = std::make_unique<camera_c>("Camera");
    camera->CalculateProjection(640, 480, 1.0f, 0.1f, 100.0f);
    map = std::make_unique<still_map_c>(texture_def_c(flare_def_c(), 32), renderer.get());
    sprite = std::make_unique<plain_sprite_c>(renderer.get());
    flare = std::make_unique<flare_c>("Flare", renderer.get());
    flare->SetFlareMap(flare_def_c(), 16);
  }
  void TearDown() override
  {
    usage_record_c::Enable(false);
    usage_record_c::Clear();
    flare.reset();
    sprite.reset();
    map.reset();
  }
  bool Begin3D() { return renderer->Begin3D(d3d_scene_state_t(), *camera, {}, nullptr); }
  // The record's draws (the flare textures' painting counts on its own).
  static std::string Draws()
  {
    std::string draws;
    for (const auto& [key, count] : usage_record_c::GetCounts())
      if (key.first == "draw")
        draws += key.second + " " + std::to_string(count) + "\n";
    return draws;
  }

  std::unique_ptr<d3d_renderer_c> renderer;
  std::unique_ptr<camera_c> camera;
  std::unique_ptr<still_map_c> map;
  std::unique_ptr<plain_sprite_c> sprite;
  std::unique_ptr<flare_c> flare;
  const vector3_c grey{0.5f, 0.5f, 0.5f};
};

} // namespace

TEST_F(D3dUsageCounts, DrawsTurnedAwayAreNotCounted)
{
  // Invisible 2D passes, and the 3D drawables outside their pass.
  renderer->Blend(grey, 1.0f, false, false);
  renderer->DrawMap(*map, 1.0f, false, false);
  renderer->DrawMapAt(*map, 0, 0, 2.0f, false, false);
  renderer->BlendMap(*map, grey, 0.0f, false, false);
  renderer->Glow(1.0f); // no glow buffers
  renderer->DrawSprite(*sprite);
  renderer->DrawShadow(grey, 0.5f);

  ASSERT_TRUE(Begin3D());
  // The 2D passes wait for the 3D pass's end.
  EXPECT_FALSE(renderer->Fill(grey, 0, true, true, true));
  renderer->Blend(grey, 0.0f, false, false);
  // No intensity, no map, no geometry, no faces.
  renderer->DrawShadow(grey, 0.0f);
  flare_c bare("Bare", renderer.get());
  renderer->DrawSprite(bare);
  anim_sprite_c anim("Anim", renderer.get());
  renderer->DrawAnimSprite(anim, 0.0f);
  geom_object_c object("Object", renderer.get());
  renderer->DrawGeomObject(object, 0.0f, 0);
  renderer->DrawShadowVolume(object, grey, 0.5f);
  renderer->DrawEmitter(d3d_emitter_t(), nullptr, 0.0f);
  renderer->DrawTrail(d3d_trail_t(), nullptr, nullptr, nullptr, nullptr, 0.0f);
  renderer->DrawWater(d3d_water_t(), nullptr, 0.0f);
  renderer->DrawTerrain(d3d_terrain_t());
  renderer->DrawSkyBox(d3d_sky_box_t());
  renderer->DrawForest(d3d_forest_t(), {});
  renderer->End3D();

  EXPECT_EQ(Draws(), "");
}

TEST_F(D3dUsageCounts, DrawsHandedToTheDeviceAreCountedFlaresApart)
{
  EXPECT_TRUE(renderer->Fill(grey, 0, true, false, false));
  renderer->Blend(grey, 0.5f, false, false);
  renderer->DrawMap(*map, 0.0f, false, false);
  renderer->BlendMap(*map, grey, 0.5f, false, false);
  ASSERT_TRUE(Begin3D());
  renderer->DrawSprite(*sprite);
  renderer->DrawSprite(*flare);
  renderer->DrawSprite(*flare);
  renderer->DrawShadow(grey, 0.5f);
  renderer->End3D();

  EXPECT_EQ(Draws(), "blend 1\n"
                     "blend map 1\n"
                     "fill 1\n"
                     "flare sprite 2\n"
                     "map 1\n"
                     "shadow 1\n"
                     "sprite 1\n");
}
