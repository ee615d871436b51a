/*
 * Draws particle emitters, water, terrain, a sky box, trails and forests through the renderer on a
 * fake device, then checks what reached the device. A test opens a pass with Begin, draws, and
 * reads two things: the calls recorded since then, and the render states, stages and vertex
 * constants the draw left behind. That state outlives the draw, so checks placed after a loop see
 * its last case.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <numbers>

#include "image/texture_image.h"
#include "renderer/d3d_geometry.h"
#include "renderer/d3d_texture.h"
#include "scene/camera.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/null_object.h"
#include "scene/primitive_set.h"
#include "fake_renderer_fixture.h"
#include "fixed_map.h"
#include "particle_geometry.h"

namespace {

using velmora_test::fake_renderer_test_c;
using velmora_test::fixed_map_c;
using velmora_test::ParticleDefinition;
using velmora_test::RibbonDefinition;

class D3dSpecial : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    renderer = MakeRenderer();
    ASSERT_NE(renderer->GetDevice(), nullptr);
    camera = std::make_unique<camera_c>("Camera");
    camera->CalculateProjection(640, 480, 1.0f, 0.1f, 100.0f);
    mesh = std::make_unique<mesh_c>("Particles", ParticleDefinition(), renderer.get());
    ribbon = std::make_unique<mesh_c>("Ribbon", RibbonDefinition({20.0f, 30.0f}), renderer.get());
    flat = MakeTexture(false);
    cube = MakeTexture(true);
  }
  // Meshes and textures were made with the renderer, so they are released while it still exists.
  void TearDown() override
  {
    mesh.reset();
    ribbon.reset();
    flat.reset();
    cube.reset();
  }
  std::unique_ptr<d3d_texture_c> MakeTexture(bool _cube)
  {
    texture_image_c image;
    image.Create(8, 8, format_e::bgr, false, _cube);
    return std::make_unique<d3d_texture_c>(renderer->GetDevice(), _cube ? "Cube" : "Flat", texture_def_c(), false,
                                           gfx_format_e::x8r8g8b8, &image);
  }
  // Closing the last pass first lets a test call this in a loop. The recorder is emptied after
  // End3D and before Begin3D, so nothing left over from the previous pass is counted by Draws.
  bool Begin(uint _flags = 0x4)
  {
    renderer->End3D();
    d3d_scene_state_t scene;
    scene.flags = _flags;
    Recorder().Clear();
    return renderer->Begin3D(scene, *camera, {}, nullptr);
  }
  size_t Draws() { return Recorder().Count("DrawIndexedPrimitive") + Recorder().Count("DrawPrimitive"); }
  const std::array<float, 4>& Constant(uint _register) { return Device()->GetState().vertex_constants[_register]; }

  std::unique_ptr<d3d_renderer_c> renderer;
  std::unique_ptr<camera_c> camera;
  std::unique_ptr<mesh_c> mesh, ribbon;
  std::unique_ptr<d3d_texture_c> flat, cube;
};

} // namespace

TEST_F(D3dSpecial, EmitterKindsPickTheirParticleProgram)
{
  struct case_t {
    uint flags;
    float spin;
    euler_c rotation;
    uint time_register;  // where the program reads the time
  };
  // The camera-facing case has to stay last, because the checks after the loop read registers 9
  // and 10 as its draw left them.
  const case_t cases[] = {
    {0, 0.0f, {}, 4},                                // in the view plane
    {0, 0.0f, {0.5f, 0.0f, 0.0f}, 7},                // under a fixed rotation
    {0, 2.0f, {}, 4},                                // spinning
    {0, 2.0f, {0.0f, 0.5f, 0.0f}, 7},                // spinning under a rotation
    {d3d_object_self_target, 2.0f, {}, 4},           // turned to the target
    {d3d_object_face_camera, 0.0f, {}, 8},           // facing the camera, fed by register
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.spin);
    d3d_emitter_t emitter;
    emitter.object.flags = c.flags | object_depth_test;
    emitter.spin = c.spin;
    emitter.rotation = c.rotation;
    emitter.start_size = 2.0f;
    emitter.gravity = vector3_c(0.0f, -10.0f, 0.0f);
    ASSERT_TRUE(Begin());
    renderer->DrawEmitter(emitter, mesh.get(), 3.5f);
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(Constant(c.time_register)[0], 3.5f);
    EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::alpha_ref), 2u);
    EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::z_write_enable), 0u);
    EXPECT_NE(Device()->GetState().vertex_shader, nullptr);
  }
  // Half gravity beside the time; a camera-facing size is in projected units.
  EXPECT_EQ(Constant(9)[1], -5.0f);
  EXPECT_FLOAT_EQ(Constant(10)[0], 2.0f / camera->GetHorizontalExtent());
  EXPECT_FLOAT_EQ(Constant(10)[1], -2.0f / camera->GetVerticalExtent());

  // Nothing without particles or outside the pass.
  d3d_emitter_t emitter;
  renderer->DrawEmitter(emitter, nullptr, 0.0f);
  renderer->End3D();
  renderer->DrawEmitter(emitter, mesh.get(), 0.0f);
  // The recorder was last emptied for the final case, whose one draw is still counted, so 1 means
  // that neither of the two calls above added any.
  EXPECT_EQ(Draws(), 1u);
}

TEST_F(D3dSpecial, WaterNeedsACubeReflectionAndFadesWavesWithDistance)
{
  fixed_map_c flat_map(flat.get()), cube_map(cube.get());
  d3d_water_t water;
  water.reflection_map = &flat_map;
  ASSERT_TRUE(Begin());
  renderer->DrawWater(water, mesh.get(), 1.0f);
  EXPECT_EQ(Draws(), 0u);

  struct case_t {
    float range;
    float inverse;
  };
  // The range is passed as its reciprocal: 1 / 200 = 0.005. For FLT_MAX a true 0 is expected,
  // since 1 / FLT_MAX is about 2.9e-39, too far from 0 for the four units in the last place that
  // EXPECT_FLOAT_EQ allows.
  for (const case_t& c : {case_t{FLT_MAX, 0.0f}, case_t{200.0f, 0.005f}}) {
    water.reflection_map = &cube_map;
    water.visibility_range = c.range;
    water.lengths[0] = 4.0f;
    // The velocity (3, 0, 4) has length 5, which gives the direction 0.6 and 0.8 and, at time 2, a
    // product of 2 x 5 = 10. Wave 0 sits in the first component of its registers, wave 1 in the
    // second.
    water.velocities[0] = vector3_c(3.0f, 0.0f, 4.0f);
    ASSERT_TRUE(Begin());
    renderer->DrawWater(water, mesh.get(), 2.0f);
    EXPECT_EQ(Draws(), 1u);
    EXPECT_FLOAT_EQ(Constant(15)[0], c.inverse);
    EXPECT_FLOAT_EQ(Constant(7)[0], 0.6f);   // direction x of wave 0
    EXPECT_FLOAT_EQ(Constant(8)[0], 0.8f);   // direction z
    EXPECT_FLOAT_EQ(Constant(9)[0], 10.0f);  // time x speed
    EXPECT_FLOAT_EQ(Constant(11)[0], 2.0f * std::numbers::pi_v<float> / 4.0f);
    EXPECT_EQ(Constant(11)[1], 0.0f);  // a wave without length stays flat
  }
  EXPECT_EQ(Device()->GetState().textures[0], cube->GetBaseTexture());
  // No caustics without their map: the second stage is off.
  EXPECT_EQ(Device()->GetState().stage[1][uint(gfx_tss_e::color_op)], uint32(gfx_texture_op_e::disable));
}

TEST_F(D3dSpecial, TerrainDetailLayerOnlyForItsBlendTypes)
{
  fixed_map_c base(flat.get()), detail(flat.get());
  d3d_terrain_t terrain;
  terrain.object.flags = object_depth_test;
  terrain.mesh = mesh.get();
  terrain.layers[0] = &base;
  terrain.layers[1] = &detail;
  struct case_t {
    int blending;
    uint32 op;
  };
  // Type 4 has no detail operation: the terrain is still drawn once, with the second stage off.
  const case_t cases[] = {{1, uint32(gfx_texture_op_e::modulate)},
                          {2, uint32(gfx_texture_op_e::modulate2x)},
                          {3, uint32(gfx_texture_op_e::add)},
                          {4, uint32(gfx_texture_op_e::disable)}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.blending);
    // The blend type belongs to the layer's map, and the terrain holds only a pointer to that map,
    // so changing it here is enough for the next draw.
    detail.blending = c.blending;
    ASSERT_TRUE(Begin());
    renderer->DrawTerrain(terrain);
    EXPECT_EQ(Draws(), 1u);
    const auto& stage = Device()->GetState().stage[1];
    EXPECT_EQ(stage[uint(gfx_tss_e::color_op)], c.op);
    if (c.op != uint32(gfx_texture_op_e::disable)) {
      // The detail layer takes its coordinates from the position in camera space, not from the
      // mesh. The low bits of this state can hold the index of a coordinate set, so the mask keeps
      // them out of the comparison.
      EXPECT_EQ(stage[uint(gfx_tss_e::tex_coord_index)] & gfx_tci_camera_space_position, uint32(gfx_tci_camera_space_position));
    }
  }
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::z_write_enable), 1u);
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::cull_mode), uint32(gfx_cull_e::ccw));
}

TEST_F(D3dSpecial, SkyBoxDrawsTheFacesThatHaveMaps)
{
  fixed_map_c face(flat.get());
  d3d_sky_box_t sky;
  sky.faces[0] = sky.faces[3] = sky.faces[5] = &face;
  ASSERT_TRUE(Begin());
  renderer->DrawSkyBox(sky);
  // Faces are the sky-box geometry's sets of four corners, drawn as strips.
  std::vector<uint64> starts;
  for (const fake_call_t& call : Recorder().GetCalls())
    if (call.name == "DrawPrimitive")
      starts.push_back(call.args[1]);
  // A face starts at four times its index: 0, then 3 x 4 = 12 and 5 x 4 = 20. Faces 1, 2 and 4
  // have no map and leave no call.
  EXPECT_EQ(starts, (std::vector<uint64>{0, 12, 20}));
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::z_write_enable), 0u);
}

TEST_F(D3dSpecial, TrailsAndForestsNeedTheirInputs)
{
  const vector3_c heads[2] = {vector3_c(1, 2, 3), vector3_c(4, 5, 6)};
  d3d_trail_t trail;
  ASSERT_TRUE(Begin());
  // One missing ribbon stops the whole trail, not just its own half.
  renderer->DrawTrail(trail, ribbon.get(), heads, nullptr, heads, 1.0f);
  trail.segment_lifetime = 0.0f;  // fades at once
  renderer->DrawTrail(trail, ribbon.get(), heads, ribbon.get(), heads, 1.0f);
  EXPECT_EQ(Draws(), 0u);
  trail.segment_lifetime = 4.0f;
  renderer->DrawTrail(trail, ribbon.get(), heads, ribbon.get(), heads, 1.0f);
  EXPECT_EQ(Draws(), 2u);
  // The lifetime of 4 arrives as 1 / 4, and the next check finds the z of heads[1].
  EXPECT_EQ(Constant(8)[3], 0.25f);
  EXPECT_EQ(Constant(10)[2], 6.0f);
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::shade_mode), uint32(gfx_shade_e::gouraud));

  fixed_map_c leaves(flat.get());
  d3d_forest_t forest;
  // The pass is still open; emptying the recorder drops the trail's two draws, so the forest is
  // counted from zero.
  Recorder().Clear();
  renderer->DrawForest(forest, {mesh.get()});  // no colour map
  forest.color_map = &leaves;
  renderer->DrawForest(forest, {});
  EXPECT_EQ(Draws(), 0u);
  // A null entry in the list is skipped, and the meshes on both sides of it are still drawn.
  renderer->DrawForest(forest, {mesh.get(), nullptr, mesh.get()});
  EXPECT_EQ(Draws(), 2u);
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::alpha_ref), 127u);
}
