#include <gtest/gtest.h>

#include "scene/camera.h"
#include "scene/map.h"
#include "scene/sprite.h"
#include "scene/texture_def.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

// A sprite showing a flare texture.
class flare_sprite_c : public sprite_c {
public:
  flare_sprite_c(renderer_c* _renderer) : sprite_c("Sprite", _renderer), map(texture_def_c(flare_def_c(), 16), _renderer) {}
  map_c* GetMap() const override { return const_cast<still_map_c*>(&map); }

private:
  still_map_c map;
};

class D3dSprites : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    renderer = MakeRenderer();
    ASSERT_NE(renderer->GetDevice(), nullptr);
    camera = std::make_unique<camera_c>("Camera");
    sprite = std::make_unique<flare_sprite_c>(renderer.get());
  }
  void TearDown() override { sprite.reset(); }

  std::unique_ptr<d3d_renderer_c> renderer;
  std::unique_ptr<camera_c> camera;
  std::unique_ptr<flare_sprite_c> sprite;
};

} // namespace

TEST_F(D3dSprites, OpacityPicksTheQuadOfTheSharedGeometry)
{
  struct case_t {
    float scene_dissolve;
    uint64 first_primitive;
    uint32 color_vertex;
  };
  const case_t cases[] = {{0.0f, 4 * 255, 0}, {0.5f, 4 * 127, 1}, {1.0f, 0, 1}};
  for (const case_t& c : cases) {
    d3d_scene_state_t scene;
    scene.dissolve = c.scene_dissolve;
    ASSERT_TRUE(renderer->Begin3D(scene, *camera, {}, nullptr));
    Recorder().Clear();
    renderer->DrawSprite(*sprite);
    EXPECT_EQ(Recorder().Count("DrawPrimitive", {uint64(gfx_primitive_e::triangle_strip), c.first_primitive, 2}), 1u)
        << c.scene_dissolve;
    EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::color_vertex), c.color_vertex) << c.scene_dissolve;
    EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::alpha_blend_enable), c.scene_dissolve > 0.0f ? 1u : 0u) << c.scene_dissolve;
    renderer->End3D();
  }
  Recorder().Clear();
  renderer->DrawSprite(*sprite);  // outside the pass
  EXPECT_EQ(Recorder().Count("DrawPrimitive"), 0u);
}
