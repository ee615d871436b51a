/*
 * Checks the renderer's 3D pass on a fake device, by the calls its recorder counts and the render
 * states left behind, without looking at pixels. Open builds a renderer with a one-quad object,
 * Begin starts the pass, and the tests then draw and compare. The recorder is cleared just before
 * the draws under test, so that setup calls do not enter the counts. Tests that loop over cases
 * call Open for each one, which gives every case a new renderer and object.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "renderer/d3d_geometry.h"
#include "renderer/d3d_texture.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

// A quad of two triangles with position and normal.
geometry_def_c QuadDefinition(const char* _name)
{
  geometry_def_c definition(_name);
  definition.format = render_op_t(true, 0, 0, true, false, 0);
  auto set = std::make_shared<triangle_set_c>();
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& corner : corners) {
    vertex_t vertex;
    vertex.position = vector3_c(corner[0], corner[1], 0.0f);
    vertex.normal = vector3_c(0, 0, -1);
    set->vertices.push_back(vertex);
  }
  // Four shared corners and six indices: the triangles meet along the edge from corner 1 to corner
  // 2 and wind the same way.
  set->triangles = {{0, 2, 1}, {1, 2, 3}};
  definition.primitive_sets.push_back(set);
  return definition;
}

// Holds one renderer, camera and object for a test. The mesh and material pointers are borrowed
// from what was added to the object, so they are good only until the object is reset; Open sets
// them anew.
class D3dPass : public fake_renderer_test_c {
protected:
  // May be called again in the same test. The capabilities go into the adapter before the renderer
  // is made, so that it starts out with them; null leaves the adapter's as they are.
  void Open(gfx_caps_t* _caps = nullptr)
  {
    object.reset();  // its meshes release their geometry into the renderer that made them
    if (_caps)
      adapter->caps = *_caps;
    renderer = MakeRenderer();
    ASSERT_NE(renderer->GetDevice(), nullptr);
    camera = std::make_unique<camera_c>("Camera");
    camera->CalculateProjection(640, 480, 1.0f, 0.1f, 100.0f);
    object = std::make_unique<geom_object_c>("Object", renderer.get());
    mesh = object->AddMesh(new mesh_c("Quad", QuadDefinition("Quad"), renderer.get()));
    material = object->AddMaterial(new material_c("Paint", renderer.get()));
    mesh->SetMaterial(0, material);
  }
  // Returns what Begin3D returns, so a test can also check that a pass is refused. The fog is
  // white to make the change to black fog for additive parts show in the fog colour.
  bool Begin(uint _flags = 0x4, std::vector<light_c*> _lights = {}, const light_c* _shadow = nullptr)
  {
    d3d_scene_state_t scene;
    scene.flags = _flags;
    scene.fog.color = vector3_c(1, 1, 1);
    return renderer->Begin3D(scene, *camera, _lights, _shadow);
  }
  uint32 State(gfx_rs_e _state) { return Device()->GetRenderState(_state); }

  // Declared before the object and so destroyed after it: the meshes still need the renderer when
  // they release their geometry.
  std::unique_ptr<d3d_renderer_c> renderer;
  std::unique_ptr<camera_c> camera;
  std::unique_ptr<geom_object_c> object;
  mesh_c* mesh = nullptr;
  material_c* material = nullptr;
};

} // namespace

TEST_F(D3dPass, TheFirstFourLightsAreEnabledAndThreeDistantOnesLightTheMaps)
{
  Open();
  // The renderer is given plain pointers; this vector keeps the lights alive until the test ends.
  std::vector<std::unique_ptr<light_c>> owned;
  std::vector<light_c*> lights;
  for (int i = 0; i < 6; ++i) {
    owned.push_back(std::make_unique<light_c>("Sun"));
    lights.push_back(owned.back().get());
  }
  ASSERT_TRUE(Begin(0x4, lights));
  EXPECT_FALSE(Begin(0x4, lights));  // already open
  const auto& slots = Device()->GetState().lights;
  uint enabled = 0;
  for (const auto& slot : slots)
    enabled += slot.enabled;
  // Six lights are offered, but four at most are enabled, or fewer where the device has fewer
  // slots.
  EXPECT_EQ(enabled, std::min<uint>(4, renderer->GetLightSlotCount()));
  EXPECT_EQ(renderer->GetDiffuseLights().size(), 3u);
  EXPECT_EQ(renderer->GetSpecularLights().size(), 3u);
  renderer->End3D();
  // The light lists belong to the pass and are emptied with it.
  EXPECT_TRUE(renderer->GetDiffuseLights().empty());
  EXPECT_FALSE(renderer->IsIn3D());
}

TEST_F(D3dPass, DrawsOnlyInsideThePass)
{
  Open();
  Recorder().Clear();
  renderer->DrawGeomObject(*object, 0.0f, 0);
  renderer->DrawShadow(vector3_c(), 0.5f);
  // Both kinds of draw are added up, so a draw of either kind outside the pass fails the test.
  EXPECT_EQ(Recorder().Count("DrawIndexedPrimitive") + Recorder().Count("DrawPrimitiveUP"), 0u);
}

TEST_F(D3dPass, ShadowVolumesCountFacesInTheStencil)
{
  struct case_t {
    const char* name;
    bool two_sided;
    float alpha, depth;
    size_t draws;
    int shader;
  };
  // With two-sided stencil one draw counts both faces; without it the volume is drawn twice, with
  // a cull mode set for each side. An alpha below 1 shows the volume itself in one draw and leaves
  // the stencil off. A depth of FLT_MAX stands for an infinite volume.
  const case_t cases[] = {
      {"two-sided", true, 1.0f, FLT_MAX, 1, 11},
      {"one side at a time", false, 1.0f, 5.0f, 2, 9},
      {"visible", true, 0.5f, 5.0f, 1, 9},
  };
  for (const case_t& c : cases) {
    // Fresh capabilities for each case, so that the bit cleared for one does not stay cleared for
    // the next.
    gfx_caps_t caps = GfxStandardCaps(4096, 16, 64.0f);
    if (!c.two_sided)
      caps.stencil_caps &= ~gfx_stencil_caps_two_sided;
    Open(&caps);
    object->SetFlag(object_shadow_casting, true);
    object->BuildShadowVolume();
    ASSERT_NE(object->GetShadowVolume(), nullptr) << c.name;
    object->shadow_depth = c.depth;
    light_c sun("Sun");
    // The sun is passed twice, as a light of the scene and as the one that casts the shadow.
    ASSERT_TRUE(Begin(0x4, {&sun}, &sun));
    Recorder().Clear();
    renderer->DrawShadowVolume(*object, vector3_c(0, 0, 0), c.alpha);
    EXPECT_EQ(Recorder().Count("DrawIndexedPrimitive"), c.draws) << c.name;
    bool stencil = c.alpha >= 1.0f;
    EXPECT_EQ(State(gfx_rs_e::stencil_enable), uint32(stencil)) << c.name;
    if (stencil && c.two_sided) {
      // The two windings count in opposite directions where the depth test fails. Front and back
      // faces that are both hidden cancel out, and a count remains only where a surface lies
      // between them, inside the volume.
      EXPECT_EQ(State(gfx_rs_e::stencil_z_fail), uint32(gfx_stencil_op_e::decr)) << c.name;
      EXPECT_EQ(State(gfx_rs_e::ccw_stencil_z_fail), uint32(gfx_stencil_op_e::incr)) << c.name;
    }
    if (stencil && !c.two_sided) {
      EXPECT_EQ(Recorder().Count("SetRenderState", {uint64(gfx_rs_e::cull_mode)}), 2u) << c.name;
    }
    // "depth" is register 5 of the finite shaders; the infinite ones take none.
    EXPECT_EQ(Device()->GetState().vertex_constants[5][0], c.depth < FLT_MAX ? c.depth : 0.0f) << c.name;
    renderer->End3D();
  }
}

TEST_F(D3dPass, ShadowFillNeedsIntensity)
{
  Open();
  ASSERT_TRUE(Begin());
  Recorder().Clear();
  renderer->DrawShadow(vector3_c(0, 0, 0), 0.0f);
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP"), 0u);
  renderer->DrawShadow(vector3_c(0, 0, 0), 0.5f);
  // One strip of two triangles makes the fill, and its stencil test limits it by what the shadow
  // volumes have counted.
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP", {uint64(gfx_primitive_e::triangle_strip), 2}), 1u);
  EXPECT_EQ(Recorder().Count("SetRenderState", {uint64(gfx_rs_e::stencil_func), uint64(gfx_cmp_e::less)}), 1u);
}

TEST_F(D3dPass, MaterialFlagsChooseThePassAndTheStates)
{
  struct case_t {
    const char* name;
    uint flags;
    float transparency, dissolve;
    int pass;  // the pass that draws the part
    uint32 cull, source, destination, blending, lighting, color_vertex;
  };
  using b = gfx_blend_e;
  const uint32 none = uint32(gfx_cull_e::none), ccw = uint32(gfx_cull_e::ccw);
  // Opaque parts belong to pass 0 and blended ones to pass 1. An additive flag, a transparent
  // material or a dissolving object is each enough to move the part to pass 1. The zero blend
  // factors of the opaque rows are not compared.
  const case_t cases[] = {
      {"lit", material_lighting, 0.0f, 0.0f, 0, ccw, 0, 0, 0, 1, 0},
      {"double sided vertex colour", material_double_sided | material_vertex_color, 0.0f, 0.0f, 0, none, 0, 0, 0, 0, 1},
      {"additive", material_additive | material_lighting, 0.0f, 0.0f, 1, ccw, uint32(b::one), uint32(b::one), 1, 1, 0},
      {"transparent", material_lighting, 0.5f, 0.0f, 1, ccw, uint32(b::src_alpha), uint32(b::inv_src_alpha), 1, 1, 0},
      {"dissolving object", material_lighting, 0.0f, 0.5f, 1, ccw, uint32(b::src_alpha), uint32(b::inv_src_alpha), 1, 1, 0},
  };
  for (const case_t& c : cases) {
    Open();
    // Drops the flags a new material starts with, so that those of the row are the only ones set.
    material->ClearFlags(~0u);
    material->SetFlags(c.flags);
    material->transparency = c.transparency;
    *object->GetChannel(76) = c.dissolve;  // the dissolve channel
    ASSERT_TRUE(Begin(0x4 | 0x80000));
    // Both passes are run for every part, and the wrong one must draw nothing. The states below
    // are read after pass 1, so for an opaque part they must also outlast that empty pass.
    for (int pass : {0, 1}) {
      Recorder().Clear();
      renderer->DrawGeomObject(*object, 0.0f, pass);
      EXPECT_EQ(Recorder().Count("DrawIndexedPrimitive"), pass == c.pass ? 1u : 0u) << c.name << " pass " << pass;
    }
    EXPECT_EQ(State(gfx_rs_e::cull_mode), c.cull) << c.name;
    EXPECT_EQ(State(gfx_rs_e::alpha_blend_enable), c.blending) << c.name;
    if (c.blending) {
      EXPECT_EQ(State(gfx_rs_e::src_blend), c.source) << c.name;
      EXPECT_EQ(State(gfx_rs_e::dest_blend), c.destination) << c.name;
    }
    // Blended parts do not write depth, so they cannot hide what is drawn behind them later.
    EXPECT_EQ(State(gfx_rs_e::z_write_enable), uint32(!c.blending)) << c.name;
    EXPECT_EQ(State(gfx_rs_e::lighting), c.lighting) << c.name;
    EXPECT_EQ(State(gfx_rs_e::color_vertex), c.color_vertex) << c.name;
    // Additive parts fade into black fog.
    EXPECT_EQ(State(gfx_rs_e::fog_color), (c.flags & material_additive) ? 0u : 0x00FFFFFFu) << c.name;
    renderer->End3D();
    object.reset();
  }
}

TEST_F(D3dPass, SpecularLightMapsFollowTheShininess)
{
  const std::pair<float, int> cases[] = {{100.0f, 4}, {3.0f, 0}, {5000.0f, 9}};
  for (auto [shininess, map] : cases) {
    Open();
    material->SetFlags(material_lighting | material_smoothing);
    material->specularity = 1.0f;
    material->shininess = shininess;
    material->shine_color = vector3_c(1, 1, 1);
    light_c sun("Sun");
    ASSERT_TRUE(Begin(0x4, {&sun}));
    renderer->DrawGeomObject(*object, 0.0f, 0);
    // Shininess acts by the choice of map: 100 takes map 4, while 3 and 5000 take maps 0 and 9.
    // The map is looked up by the reflection vector, which moves the highlight with the view. A
    // single light needs stage 0 alone, so stage 1 is disabled.
    EXPECT_EQ(Device()->GetState().textures[0], renderer->GetSpecularMap(map)->GetBaseTexture()) << shininess;
    EXPECT_EQ(Device()->GetTextureStageState(0, gfx_tss_e::color_op), uint32(gfx_texture_op_e::multiply_add)) << shininess;
    EXPECT_EQ(Device()->GetTextureStageState(0, gfx_tss_e::tex_coord_index), uint32(gfx_tci_camera_space_reflection_vector)) << shininess;
    EXPECT_EQ(Device()->GetTextureStageState(1, gfx_tss_e::color_op), uint32(gfx_texture_op_e::disable)) << shininess;
    // The maps give the highlight; the device's own specular stays off.
    EXPECT_EQ(State(gfx_rs_e::specular_enable), 0u) << shininess;
    // The power is the same for all three values of shininess, as the device's own highlight is
    // not used.
    EXPECT_EQ(Device()->GetState().material.power, 2.0f) << shininess;
    renderer->End3D();
    object.reset();
  }
}

TEST_F(D3dPass, DebugShapesDrawFilledThenEdges)
{
  Open();
  ASSERT_TRUE(Begin());
  Recorder().Clear();
  bounding_box_c box(vector3_c(-1, -1, -1), vector3_c(1, 1, 1));
  renderer->DrawBox(box, vector3_c(1, 0, 0), 0.5f, matrix34_c());
  // Six faces of two triangles give the 12 filled ones, and the box has 12 edges.
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP", {uint64(gfx_primitive_e::triangle_list), 12}), 1u);
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP", {uint64(gfx_primitive_e::line_list), 12}), 1u);
  light_c lamp("Lamp");
  lamp.SetType(light_point);
  renderer->DrawLight(lamp);
  // The recorder is not cleared between the shapes. The line counts 12, 3 and 20 differ, so each
  // check still finds its own draw.
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP", {uint64(gfx_primitive_e::line_list), 3}), 1u);
  light_c sun("Sun");
  renderer->DrawLight(sun);
  EXPECT_EQ(Recorder().Count("DrawPrimitiveUP", {uint64(gfx_primitive_e::line_list), 20}), 1u);
}
