/*
 * Draws flares, plain sprites and animated sprites through the renderer on a fake device and
 * checks the calls and state that reach it. Sprites share one vertex buffer whose quads are
 * ordered by alpha, four vertices each, so the vertex a draw starts at tells the opacity it was
 * drawn with. A test opens a pass with some dissolve, draws, then reads the recorder and the
 * device. Animated sprites can use a second texture stage to blend two frames, and otherwise show
 * a single one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "image/image.h"
#include "renderer/d3d_geometry.h"
#include "renderer/d3d_texture.h"
#include "scene/anim_sprite.h"
#include "scene/camera.h"
#include "scene/flare.h"
#include "scene/map.h"
#include "scene/sprite.h"
#include "scene/texture_def.h"
#include "support/disk_tree.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3dSprites : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    renderer = MakeRenderer();
    ASSERT_NE(renderer->GetDevice(), nullptr);
    camera = std::make_unique<camera_c>("Camera");
    camera->CalculateProjection(640, 480, 1.0f, 0.1f, 100.0f);
    flare = std::make_unique<flare_c>("Flare", renderer.get());
    flare->SetFlareMap(flare_def_c(), 16);
  }
  // The sprites' maps give their textures back to the renderer, so they go before it. The folder
  // is set only by MakeAnimSprite; other tests have none to remove.
  void TearDown() override
  {
    flare.reset();
    anim.reset();
    if (!folder.empty())
      std::filesystem::remove_all(folder);
  }
  // Ends any open pass first, so cases can follow one another. The dissolve fades the sprites from
  // 0, opaque, to 1, invisible; with flags of 0 sprites do not test depth.
  bool Begin(float _dissolve = 0.0f, uint _flags = 0x4)
  {
    renderer->End3D();
    d3d_scene_state_t scene;
    scene.flags = _flags;
    scene.dissolve = _dissolve;
    Recorder().Clear();
    return renderer->Begin3D(scene, *camera, {}, nullptr);
  }
  uint32 State(gfx_rs_e _state) { return Device()->GetRenderState(_state); }
  uint32 Stage(uint _stage, gfx_tss_e _state) { return Device()->GetState().stage[_stage][uint(_state)]; }
  // The first vertex of each sprite draw.
  std::vector<uint64> DrawnQuadStarts()
  {
    std::vector<uint64> starts;
    for (const fake_call_t& call : Recorder().GetCalls())
      if (call.name == "DrawPrimitive") {
        // A strip of two triangles is one quad of four vertices, so a start divided by four is the
        // quad's number.
        EXPECT_EQ(call.args[0], uint64(gfx_primitive_e::triangle_strip));
        EXPECT_EQ(call.args[2], 2u);
        starts.push_back(call.args[1]);
      }
    return starts;
  }
  // An animated sprite over four frames of 8 x 8 pixels.
  void MakeAnimSprite()
  {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("velmora-sprites-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<string_c> paths;
    for (int i = 0; i < 4; ++i) {
      image_c image;
      image.Create(8, 8, format_e::bgr);
      std::fill(image.GetData(), image.GetData() + image.GetDataSize(), uint8(40 * i));
      const std::filesystem::path path = folder / ("frame" + std::to_string(i) + ".bmp");
      image.Save(path.c_str(), image_c::type_e::bmp);
      paths.push_back(velmora_test::ProgramPath(path).c_str());
    }
    anim = std::make_unique<anim_sprite_c>("Anim", renderer.get());
    anim->SetColorMap(paths, 0, 1.0f, false, false);
    ASSERT_NE(anim->GetMap(), nullptr);
  }
  // Asks the sprite's own map for the frame, so a match means the renderer bound that very texture
  // object and not an equal copy. MakeAnimSprite has to run first.
  std::shared_ptr<gfx_base_texture_c> FrameTexture(int _frame)
  {
    return dynamic_cast<d3d_texture_c*>(anim->GetMap()->GetTexture(float(_frame)))->GetBaseTexture();
  }

  std::unique_ptr<d3d_renderer_c> renderer;
  std::unique_ptr<camera_c> camera;
  std::unique_ptr<flare_c> flare;
  std::unique_ptr<anim_sprite_c> anim;
  std::filesystem::path folder;
};

constexpr uint32 op(gfx_texture_op_e _op) { return uint32(_op); }

} // namespace

TEST_F(D3dSprites, OpacityPicksTheQuadOfItsAlpha)
{
  struct case_t {
    float scene_dissolve;
    uint64 start;
    uint32 alpha_op;
    uint32 color_vertex;
  };
  // The quad's number is 255 x (1 - dissolve), rounded down: 0.5 gives 127.5, so quad 127, which
  // starts at vertex 508. Below full opacity the alpha comes in through the vertices, which is why
  // modulate and color_vertex go together.
  const case_t cases[] = {
    {0.0f, 4 * 255, op(gfx_texture_op_e::select_arg1), 0},
    {0.5f, 4 * 127, op(gfx_texture_op_e::modulate), 1},
    // Invisible, yet drawn: quad 0 has transparent vertices.
    {1.0f, 0, op(gfx_texture_op_e::modulate), 1},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.scene_dissolve);
    ASSERT_TRUE(Begin(c.scene_dissolve));
    renderer->DrawSprite(*flare);
    EXPECT_EQ(DrawnQuadStarts(), std::vector<uint64>{c.start});
    EXPECT_EQ(Stage(0, gfx_tss_e::color_op), op(gfx_texture_op_e::select_arg1));
    EXPECT_EQ(Stage(0, gfx_tss_e::alpha_op), c.alpha_op);
    EXPECT_EQ(State(gfx_rs_e::color_vertex), c.color_vertex);
    EXPECT_EQ(Stage(1, gfx_tss_e::color_op), op(gfx_texture_op_e::disable));
  }
  EXPECT_EQ(Device()->GetState().streams[0].buffer, renderer->GetSpriteGeometry()->vertex_buffer);
  EXPECT_EQ(Device()->GetState().sampler[0][uint(gfx_samp_e::address_u)], uint32(gfx_address_e::clamp));
}

TEST_F(D3dSprites, BlendingDepthAndAlphaTestFollowTheFlags)
{
  struct case_t {
    uint flags;
    float threshold;
    uint32 blending, destination, depth_test, depth_write, alpha_test;
  };
  const uint32 one = uint32(gfx_blend_e::one), inverse = uint32(gfx_blend_e::inv_src_alpha);
  // The destination is compared only where blending is on, so the 0 in the first row is not
  // checked. Blending turns depth writes off even when the depth test stays on, as in the second
  // row.
  const case_t cases[] = {
    // A plain opaque sprite writes depth and does not blend.
    {object_visible | object_depth_test, 0.0f, 0, 0, 1, 1, 0},
    {uint{object_visible} | object_depth_test | sprite_alpha_blending, 0.0f, 1, inverse, 1, 0, 0},
    // Additive sprites add even when opaque.
    {uint{object_visible} | sprite_additive, 0.5f, 1, one, 0, 0, 1},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.flags);
    flare->ClearFlags(~0u);
    flare->SetFlags(c.flags);
    flare->SetAlphaThreshold(c.threshold);
    ASSERT_TRUE(Begin());
    renderer->DrawSprite(*flare);
    ASSERT_EQ(DrawnQuadStarts().size(), 1u);
    EXPECT_EQ(State(gfx_rs_e::alpha_blend_enable), c.blending);
    if (c.blending) {
      EXPECT_EQ(State(gfx_rs_e::src_blend), uint32(gfx_blend_e::src_alpha));
      EXPECT_EQ(State(gfx_rs_e::dest_blend), c.destination);
    }
    // Depth testing can have more than one value that means on, so the state is compared with off
    // alone.
    EXPECT_EQ(State(gfx_rs_e::z_enable) != uint32(gfx_zbuffer_e::off), bool(c.depth_test));
    EXPECT_EQ(State(gfx_rs_e::z_write_enable), c.depth_write);
    EXPECT_EQ(State(gfx_rs_e::alpha_test_enable), c.alpha_test);
    if (c.alpha_test) {
      // The threshold of 0.5 becomes 0.5 x 255 = 127.5, cut to 127.
      EXPECT_EQ(State(gfx_rs_e::alpha_ref), 127u);
    }
  }
  // A scene without a depth buffer tests no sprite's depth.
  flare->ClearFlags(~0u);
  flare->SetFlags(object_visible | object_depth_test);
  ASSERT_TRUE(Begin(0.0f, 0));
  renderer->DrawSprite(*flare);
  EXPECT_EQ(State(gfx_rs_e::z_enable), uint32(gfx_zbuffer_e::off));
}

TEST_F(D3dSprites, NothingOutsideThePassOrWithoutAMap)
{
  Recorder().Clear();
  renderer->DrawSprite(*flare);
  flare_c bare("Bare", renderer.get());
  ASSERT_TRUE(Begin());
  renderer->DrawSprite(bare);
  EXPECT_TRUE(DrawnQuadStarts().empty());
}

TEST_F(D3dSprites, AnimatedSpriteBlendsNeighbouringFrames)
{
  MakeAnimSprite();
  const auto& state = Device()->GetState();

  // Frame 2.25, opaque: frames 2 and 3 weighted 0.75 and 0.25.
  ASSERT_TRUE(Begin());
  renderer->DrawAnimSprite(*anim, 2.25f);
  EXPECT_EQ(DrawnQuadStarts(), std::vector<uint64>{4 * 255});
  EXPECT_EQ(state.textures[0], FrameTexture(2));
  EXPECT_EQ(state.textures[1], FrameTexture(3));
  // The factor holds the second frame's share in all four bytes: 0.25 x 255 = 63.75, cut to 63, or
  // 0x3F. Stage 0 multiplies frame 2 by the complement, 192 / 255 or about 0.75, and stage 1 adds
  // frame 3 times the factor itself.
  EXPECT_EQ(State(gfx_rs_e::texture_factor), 0x3F3F3F3Fu);
  EXPECT_EQ(Stage(0, gfx_tss_e::color_op), op(gfx_texture_op_e::modulate));
  EXPECT_EQ(Stage(0, gfx_tss_e::color_arg2), uint32(gfx_ta_tfactor | gfx_ta_complement));
  EXPECT_EQ(Stage(1, gfx_tss_e::color_op), op(gfx_texture_op_e::multiply_add));
  EXPECT_EQ(Stage(1, gfx_tss_e::alpha_arg2), uint32(gfx_ta_tfactor));
  EXPECT_EQ(State(gfx_rs_e::color_vertex), 0u);

  // Half dissolved: the second frame's share rides on the quad's alpha
  // (0.5 x 0.25), the first's on the factor's (0.5 x 0.75).
  ASSERT_TRUE(Begin(0.5f));
  renderer->DrawAnimSprite(*anim, 2.25f);
  // 0.5 x 0.25 x 255 = 31.9 selects quad 31, and 0.5 x 0.75 x 255 = 95.6 gives the factor's alpha,
  // 0x5F. The colour bytes stay 0x3F, since the dissolve changes alpha alone.
  EXPECT_EQ(DrawnQuadStarts(), std::vector<uint64>{4 * 31});
  EXPECT_EQ(State(gfx_rs_e::texture_factor), 0x5F3F3F3Fu);
  // The factor's alpha already is the first frame's share here, so it is used without the
  // complement that the colour needs.
  EXPECT_EQ(Stage(0, gfx_tss_e::alpha_arg2), uint32(gfx_ta_tfactor));
  EXPECT_EQ(Stage(1, gfx_tss_e::alpha_arg2), uint32(gfx_ta_diffuse));
  EXPECT_EQ(State(gfx_rs_e::color_vertex), 1u);

  // Without frame filtering: the frame's own texture alone.
  anim->SetFlag(sprite_filtering, false);
  ASSERT_TRUE(Begin(0.5f));
  renderer->DrawAnimSprite(*anim, 2.25f);
  // With a single frame the whole opacity goes back to the quad, 127 rather than 31, and frame
  // 2.25 is rounded down to 2.
  EXPECT_EQ(DrawnQuadStarts(), std::vector<uint64>{4 * 127});
  EXPECT_EQ(state.textures[0], FrameTexture(2));
  EXPECT_EQ(Stage(0, gfx_tss_e::color_op), op(gfx_texture_op_e::select_arg1));
  EXPECT_EQ(Stage(0, gfx_tss_e::alpha_arg2), uint32(gfx_ta_diffuse));
  EXPECT_EQ(Stage(1, gfx_tss_e::color_op), op(gfx_texture_op_e::disable));
}

TEST_F(D3dSprites, FrameBlendingNeedsMultiplyAddAndTwoStages)
{
  // Takes one bit out of the fake adapter's caps. The renderer from SetUp was made before that, so
  // another is made for the change to count.
  adapter->caps.texture_op_caps &= ~GfxTextureOpCap(gfx_texture_op_e::multiply_add);
  flare.reset();  // its map releases its texture into the renderer that made it
  renderer = MakeRenderer();
  MakeAnimSprite();
  ASSERT_TRUE(Begin());
  renderer->DrawAnimSprite(*anim, 1.5f);
  EXPECT_EQ(DrawnQuadStarts(), std::vector<uint64>{4 * 255});
  EXPECT_EQ(Device()->GetState().textures[0], FrameTexture(1));
  EXPECT_EQ(Stage(1, gfx_tss_e::color_op), op(gfx_texture_op_e::disable));
}

namespace {

// A sprite showing a flare texture.
class flare_sprite_c : public sprite_c {
public:
  flare_sprite_c(renderer_c* _renderer) : sprite_c("Sprite", _renderer), map(texture_def_c(flare_def_c(), 16), _renderer) {}
  // The function is const but hands out a map that can be changed, hence the cast. The sprite
  // keeps ownership, so the pointer is good only as long as the sprite.
  map_c* GetMap() const override { return const_cast<still_map_c*>(&map); }

private:
  still_map_c map;
};

class D3dSpriteQuads : public fake_renderer_test_c {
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

TEST_F(D3dSpriteQuads, OpacityPicksTheQuadOfTheSharedGeometry)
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
    // Emptied after Begin3D, so only what the sprite's own draw records is counted.
    Recorder().Clear();
    renderer->DrawSprite(*sprite);
    // Matches the primitive type, the start and the two triangles in one go; first_primitive is a
    // vertex index, four times the quad's number.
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
