// The usage record counts a draw only when it was handed to the device: the
// calls the renderer turns away (outside their pass, invisible, without
// texture or geometry) leave the record as it was, and the sun's flare,
// drawn through the sprite call, does not stand for a plain sprite.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/usage_recording.h"
#include "image/texture_image.h"
#include "renderer/d3d_geometry.h"
#include "renderer/d3d_special.h"
#include "renderer/d3d_texture.h"
#include "scene/anim_sprite.h"
#include "scene/camera.h"
#include "scene/flare.h"
#include "scene/font.h"
#include "scene/geom_object.h"
#include "scene/map.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"
#include "scene/sprite.h"
#include "scene/texture_def.h"
#include "fake_renderer_fixture.h"
#include "fixed_map.h"
#include "particle_geometry.h"

namespace {

using velmora_test::fake_renderer_test_c;
using velmora_test::fixed_map_c;
using velmora_test::RibbonDefinition;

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
    flare.reset();
    sprite.reset();
    map.reset();
  }
  velmora_test::usage_recording_c recording;
  bool Begin3D() { return renderer->Begin3D(d3d_scene_state_t(), *camera, {}, nullptr); }
  std::unique_ptr<d3d_texture_c> MakeTexture(bool _cube)
  {
    texture_image_c image;
    image.Create(8, 8, format_e::bgr, false, _cube);
    return std::make_unique<d3d_texture_c>(renderer->GetDevice(), _cube ? "Cube" : "Flat", texture_def_c(), false,
                                           gfx_format_e::x8r8g8b8, &image);
  }
  static constexpr const char* draw_calls[] = {"DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP"};
  // The draws the device took (none of them when it refuses them all).
  size_t DeviceDraws(bool _refused)
  {
    size_t draws = 0;
    for (const char* call : draw_calls)
      draws += Recorder().Count(call);
    return _refused ? 0 : draws;
  }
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
                     "flare 2\n"
                     "map 1\n"
                     "shadow 1\n"
                     "sprite 1\n");
}

// Each kind counts exactly the draws the device took: none for a geometry
// without buffers, a set that is not drawn, an empty geometry or a draw the
// device refused; a trail counts each ribbon it drew. The screen passes
// count once for all their device draws (a glow blurs twice before it adds
// to the frame, a text draws its shadow first), and a glowing object's
// second draw, into the glow buffer, is no second object.
TEST_F(D3dUsageCounts, DrawablesCountTheDrawsTheDeviceTook)
{
  const std::unique_ptr<d3d_texture_c> flat = MakeTexture(false), cube = MakeTexture(true);
  fixed_map_c flat_map(flat.get()), cube_map(cube.get());
  using hook_t = std::function<void(mesh_c&)>;
  // Draws a drawable of the kind over a mesh of the definition, after the
  // hook has had the mesh.
  using draw_t = std::function<void(const geometry_def_c&, const hook_t&)>;
  auto over_mesh = [&](std::function<void(mesh_c*)> _draw) -> draw_t {
    return [this, _draw](const geometry_def_c& _definition, const hook_t& _hook) {
      mesh_c mesh("Mesh", _definition, renderer.get());
      _hook(mesh);
      _draw(&mesh);
    };
  };
  const vector3_c heads[2] = {vector3_c(-1.0f, 0.0f, 40.0f), vector3_c(1.0f, 0.0f, 40.0f)};
  struct kind_t {
    const char* name;
    draw_t draw;
    bool own_geometry;  // the renderer's own, not the mesh
    bool in_3d = true;   // drawn in the 3D pass the loop opens
    size_t calls = 1;    // device draws for each one counted
    const char* how = "";
  };
  // Glow buffers, a glow pass and a font with a shadow.
  const std::unique_ptr<d3d_renderer_c> glowing = MakeRenderer(render_config_stencil_buffer | render_config_glow_buffer);
  ASSERT_NE(glowing->GetGlowBuffer(), nullptr);
  d3d_scene_state_t glow_scene;
  glow_scene.flags = scene_glow;
  font_def_c shadowed("Arial", 10.0f);
  shadowed.quality = 1;
  shadowed.reserved_flag = 1;
  const font_c font(shadowed, renderer.get());
  auto screen = [](std::function<void()> _draw) { return [_draw](const geometry_def_c&, const hook_t&) { _draw(); }; };
  const kind_t kinds[] = {
      {"emitter", over_mesh([&](mesh_c* _mesh) { renderer->DrawEmitter(d3d_emitter_t(), _mesh, 0.0f); }), false},
      {"trail", over_mesh([&](mesh_c* _mesh) {
         d3d_trail_t trail;
         trail.segment_lifetime = 4.0f;
         renderer->DrawTrail(trail, _mesh, heads, _mesh, heads, 1.0f);
       }),
       false},
      {"water", over_mesh([&](mesh_c* _mesh) {
         d3d_water_t water;
         water.reflection_map = &cube_map;
         renderer->DrawWater(water, _mesh, 1.0f);
       }),
       false},
      {"terrain", over_mesh([&](mesh_c* _mesh) {
         d3d_terrain_t terrain;
         terrain.mesh = _mesh;
         terrain.layers[0] = &flat_map;
         renderer->DrawTerrain(terrain);
       }),
       false},
      {"forest", over_mesh([&](mesh_c* _mesh) {
         d3d_forest_t forest;
         forest.color_map = &flat_map;
         renderer->DrawForest(forest, {_mesh});
       }),
       false},
      {"geom object",
       [&](const geometry_def_c& _definition, const hook_t& _hook) {
         geom_object_c object("Object", renderer.get());
         mesh_c* mesh = object.CreateMesh("Part", _definition);
         object.SetMeshMaterial(mesh, 0, object.CreateMaterial("Paint"));
         _hook(*mesh);
         renderer->DrawGeomObject(object, 0.0f, 0);
       },
       false},
      {"sky box",
       [&](const geometry_def_c&, const hook_t&) {
         d3d_sky_box_t sky;
         for (const map_c*& face : sky.faces)
           face = &flat_map;
         renderer->DrawSkyBox(sky);
       },
       true},
      {"geom object",
       [&](const geometry_def_c& _definition, const hook_t& _hook) {
         geom_object_c object("Object", glowing.get());
         mesh_c* mesh = object.CreateMesh("Part", _definition);
         material_c* material = object.CreateMaterial("Lamp");
         material->SetFlags(material_glow);
         object.SetMeshMaterial(mesh, 0, material);
         _hook(*mesh);
         ASSERT_TRUE(glowing->Begin3D(glow_scene, *camera, {}, nullptr));
         glowing->DrawGeomObject(object, 0.0f, 0);
         glowing->End3D();
       },
       false, false, 2, "glowing"},
      {"shadow", screen([&] { renderer->DrawShadow(grey, 0.5f); }), true},
      {"fill", screen([&] { renderer->Fill(grey, 0, true, false, false); }), true, false},
      {"blend", screen([&] { renderer->Blend(grey, 0.5f, false, false); }), true, false},
      {"map", screen([&] { renderer->DrawMap(*map, 0.0f, false, false); }), true, false},
      {"map", screen([&] { renderer->DrawMapAt(*map, 4, 4, 0.0f, false, false); }), true, false, 1, "at a place"},
      {"blend map", screen([&] { renderer->BlendMap(*map, grey, 0.5f, false, false); }), true, false},
      {"glow", screen([&] { glowing->Glow(0.5f); }), true, false, 3},
      {"text", screen([&] {
         const vector3_c white(1.0f, 1.0f, 1.0f);
         renderer->DrawText(font, 10, 10, 200, 50, u"Bandit", &white, 0.0f);
       }),
       true, false, 2},
  };

  const hook_t keep = [](mesh_c&) {};
  const hook_t release = [](mesh_c& _mesh) {
    auto* geometry = dynamic_cast<d3d_geometry_c*>(_mesh.GetGeometryHandle());
    ASSERT_NE(geometry, nullptr);
    geometry->ReleaseBuffers();
  };
  const geometry_def_c drawn = RibbonDefinition({20.0f, 30.0f});
  // Set 0 without vertices before a drawable set 1, and a geometry of one
  // empty set.
  geometry_def_c skipped = RibbonDefinition({20.0f, 30.0f});
  skipped.primitive_sets.insert(skipped.primitive_sets.begin(), std::make_shared<triangle_set_c>());
  geometry_def_c empty = RibbonDefinition({});
  struct variant_t {
    const char* name;
    const geometry_def_c* definition;
    const hook_t* hook;
    bool refused;  // by the device
    bool draws;    // the device takes draws
  };
  const variant_t variants[] = {
      {"drawn", &drawn, &keep, false, true},
      {"without buffers", &drawn, &release, false, false},
      {"set not drawn", &skipped, &keep, false, false},
      {"empty geometry", &empty, &keep, false, false},
      {"refused by the device", &drawn, &keep, true, false},
  };
  for (const kind_t& kind : kinds)
    for (const variant_t& variant : variants) {
      if (kind.own_geometry && (variant.definition != &drawn || variant.hook != &keep))
        continue;
      SCOPED_TRACE(std::string(kind.name) + (*kind.how ? " " : "") + kind.how + ", " + variant.name);
      if (kind.in_3d) {
        ASSERT_TRUE(Begin3D());
      }
      usage_record_c::Clear();
      Recorder().Clear();
      if (variant.refused) {
        for (const char* call : draw_calls)
          Recorder().Fail(call);
      }
      kind.draw(*variant.definition, *variant.hook);
      for (const char* call : draw_calls)
        Recorder().Succeed(call);
      if (kind.in_3d)
        renderer->End3D();
      const size_t taken = DeviceDraws(variant.refused);
      const auto counts = usage_record_c::GetCounts();
      const auto counted = counts.find({"draw", kind.name});
      EXPECT_EQ(counted == counts.end() ? 0u : size_t(counted->second), taken / kind.calls);
      EXPECT_EQ(taken % kind.calls, 0u);
      EXPECT_EQ(taken > 0, variant.draws);
      // A refused draw did reach the device.
      if (variant.refused) {
        EXPECT_GT(DeviceDraws(false), 0u);
      }
    }
}
