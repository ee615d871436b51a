/*
 * Checks that drawing a scene object and drawing the plain record that describes it come to the
 * same device calls. TraceOf runs a draw on a fresh renderer inside an open 3D pass and returns
 * the calls, shader program and constants; ExpectSameCalls compares two such traces. Each of these
 * tests also counts the draws in the record's trace, since two empty traces would match as well.
 * The first test stands apart: it reads fog, ambient light, depth testing and dissolve from the
 * device state after Begin3D and the draws.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/graphics/fake_shaders.h"
#include "scene/camera.h"
#include "image/texture_image.h"
#include "scene/emitter.h"
#include "scene/forest.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"
#include "fake_renderer_fixture.h"
#include "particle_geometry.h"

namespace {

using velmora_test::fake_renderer_test_c;
using velmora_test::ParticleDefinition;
using velmora_test::RibbonDefinition;

// The offset goes in the last row, as for row vectors. This is the hand-made counterpart of an
// object that has only a position and no parent.
matrix34_c Translation(const vector3_c& _position)
{
  matrix34_c matrix;
  matrix.SetIdentity();
  matrix.m[3][0] = _position.x;
  matrix.m[3][1] = _position.y;
  matrix.m[3][2] = _position.z;
  return matrix;
}

class D3dSceneObjects : public fake_renderer_test_c {
protected:
  using draw_t = std::function<void(d3d_renderer_c&, const mesh_c*)>;

  // What one draw did on a fresh device: its calls, then the program and
  // the program constants it left set.
  struct trace_t {
    std::vector<fake_call_t> calls;
    std::string program;
    std::vector<std::array<float, 4>> constants;
  };

  // The draw inside an open pass of a depth-tested, fogged, half-dissolved
  // scene.
  trace_t TraceOf(const draw_t& _draw)
  {
    // A new renderer for each trace, so no state left by one draw can make the next one skip or
    // add calls.
    auto renderer = MakeRenderer();
    EXPECT_NE(renderer->GetDevice(), nullptr);
    camera_c camera("Camera");
    camera.CalculateProjection(640, 480, 1.0f, 0.1f, 100.0f);
    auto mesh = std::make_unique<mesh_c>("Particles", ParticleDefinition(), renderer.get());
    d3d_scene_state_t scene;
    scene.flags = scene_depth_test | scene_fog;
    scene.fog.color = vector3_c(0, 0, 1);
    scene.dissolve = 0.5f;
    EXPECT_TRUE(renderer->Begin3D(scene, camera, {}, nullptr));
    // Cleared after Begin3D, so the trace holds only what the draw itself did and not the set-up
    // of the pass.
    Recorder().Clear();
    _draw(*renderer, mesh.get());
    trace_t trace;
    trace.calls = Recorder().GetCalls();
    // Read with the pass still open, as the draw left it.
    const auto& state = Device()->GetState();
    // The program is kept as its source text because the two traces have different shader objects,
    // which could not be compared. With no vertex shader bound it stays empty.
    if (auto* program = dynamic_cast<const fake_vertex_shader_c*>(state.vertex_shader.get()))
      trace.program = program->GetSource();
    // Only the first 32 constants are kept, so a difference beyond them would not be seen.
    trace.constants.assign(std::begin(state.vertex_constants), std::begin(state.vertex_constants) + 32);
    mesh.reset();
    return trace;
  }

  static size_t Draws(const trace_t& _trace)
  {
    // Counts plain and indexed draws; each comparison adds 0 or 1.
    size_t draws = 0;
    for (const fake_call_t& call : _trace.calls)
      draws += call.name == "DrawPrimitive" || call.name == "DrawIndexedPrimitive";
    return draws;
  }

  // Same operations with the same numbers; resources (buffers, shaders,
  // textures) are the two devices' own, so an argument that is a handle on
  // both sides only has to be one on both.
  static void ExpectSameCalls(const trace_t& _expected, const trace_t& _actual)
  {
    EXPECT_EQ(_actual.program, _expected.program);
    EXPECT_EQ(_actual.constants, _expected.constants);
    // A value above 32 bits is taken for an address, as plain numbers and packed floats fit in 32.
    // If only one side looks like a handle the two are still compared, and so differ.
    auto is_handle = [](uint64 _value) { return _value > 0xFFFFFFFFu; };
    // Equal lengths are needed before indexing both lists. A fatal failure here leaves this helper
    // only; the calling test goes on.
    ASSERT_EQ(_actual.calls.size(), _expected.calls.size());
    for (size_t i = 0; i < _expected.calls.size(); ++i) {
      const fake_call_t& wanted = _expected.calls[i];
      const fake_call_t& made = _actual.calls[i];
      EXPECT_EQ(made.name, wanted.name) << "call " << i;
      ASSERT_EQ(made.args.size(), wanted.args.size()) << "call " << i;
      for (size_t k = 0; k < wanted.args.size(); ++k)
        if (!(is_handle(wanted.args[k]) && is_handle(made.args[k]))) {
          EXPECT_EQ(made.args[k], wanted.args[k]) << "call " << i << " " << wanted.name << " argument " << k;
        }
    }
  }
};

// A small picture on disk, so the objects' own maps load textures: a PNG,
// or a DDS cube map.
std::string PictureFile(const char* _name, bool _cube)
{
  // The name is part of the path, so tests using different names do not overwrite each other's
  // pictures. The extension follows the kind of file written.
  const std::string path = ::testing::TempDir() + "velmora_scene_objects_" + _name + (_cube ? ".dds" : ".png");
  if (_cube) {
    texture_image_c cube(4, 4, format_e::bgr, false, true);
    // Each face gets its own first component, 0 to 200 in steps of 40, which stays within a byte.
    for (int face = 0; face < 6; ++face)
      cube.GetImage(0, face).Fill(bgra_c(uint8(40 * face), 100, 200, 255));
    cube.Save(path.c_str());
  } else {
    image_c image;
    image.Create(4, 4, format_e::bgra);
    image.Save(path.c_str(), image_c::type_e::png);
  }
  return path;
}

} // namespace

TEST_F(D3dSceneObjects, SceneFogAmbientAndDissolveReachTheDevice)
{
  auto renderer = MakeRenderer();
  ASSERT_NE(renderer->GetDevice(), nullptr);
  camera_c camera("Camera");
  camera.CalculateProjection(640, 480, 1.0f, 0.1f, 100.0f);
  auto mesh = std::make_unique<mesh_c>("Particles", ParticleDefinition(), renderer.get());
  const vector3_c heads[2] = {vector3_c(1, 2, 3), vector3_c(4, 5, 6)};
  d3d_trail_t trail;
  trail.segment_lifetime = 2.0f;

  struct case_t {
    bool fog;
  };
  // The same scene with fog on and then off, on one renderer, so the second round also shows that
  // fog left on by the first is switched off again.
  for (const case_t& c : {case_t{true}, case_t{false}}) {
    SCOPED_TRACE(c.fog);
    scene_c scene("World", renderer.get());
    scene.SetFlag(scene_depth_test, true);
    scene.SetFlag(scene_fog, c.fog);
    scene.ambient_color = vector3_c(1.0f, 0.5f, 0.0f);
    scene.ambient_intensity = 0.5f;
    scene.fog.mode = 0;
    scene.fog.color = vector3_c(1.0f, 0.0f, 0.0f);
    scene.fog.start = 2.0f;
    scene.fog.end = 50.0f;
    scene.dissolve = 0.25f;
    ASSERT_TRUE(renderer->Begin3D(scene, camera, {}, nullptr));
    // The colour is scaled by the intensity: 1.0, 0.5, 0.0 times 0.5 gives 0.5, 0.25, 0.0.
    EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::ambient), d3d_renderer_c::ConvertColor(vector3_c(0.5f, 0.25f, 0.0f)));

    // A fogged sky box takes the scene's fog only when the scene has it on.
    sky_box_c sky("Sky", renderer.get());
    // The flag is set in both rounds, so the scene's own flag alone decides the result.
    sky.SetFlag(object_affected_by_fog, true);
    renderer->DrawSkyBox(sky);
    EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::fog_enable), c.fog ? 1u : 0u);
    if (c.fog) {
      EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::fog_color), d3d_renderer_c::ConvertColor(scene.fog.color));
      EXPECT_EQ(Device()->GetState().RenderFloat(gfx_rs_e::fog_start), 2.0f);
      EXPECT_EQ(Device()->GetState().RenderFloat(gfx_rs_e::fog_end), 50.0f);
    }
    // Depth testing comes from the scene's flag.
    EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::z_enable), 1u);

    // The scene's dissolve fades what the pass draws.
    renderer->DrawTrail(trail, mesh.get(), heads, mesh.get(), heads, 1.0f);
    // The opacity is 1 - 0.25 = 0.75; the trail's record adds no dissolve of its own.
    EXPECT_EQ(Device()->GetState().vertex_constants[8][0], 0.75f);
    renderer->End3D();
  }
  mesh.reset();
}

TEST_F(D3dSceneObjects, SkyBoxDrawsLikeItsRecord)
{
  // A face image on disk, so the sky box's own maps load textures.
  image_c image;
  image.Create(4, 4, format_e::bgr);
  const std::string path = ::testing::TempDir() + "velmora_sky_face.png";
  image.Save(path.c_str(), image_c::type_e::png);

  const vector3_c position(0.0f, 3.0f, -2.0f);
  auto make = [&](d3d_renderer_c& _renderer) {
    auto sky = std::make_unique<sky_box_c>("Sky", &_renderer);
    // Two of the six faces get a map. Faces without one are not drawn, hence the two draws
    // expected below.
    sky->SetColorMap(0u, path.c_str());
    sky->SetColorMap(4u, path.c_str());
    sky->position = position;
    sky->CalculateWorldTransformation(nullptr);
    return sky;
  };
  const auto record = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c*) {
    // The record only borrows the maps, so the sky box that owns them has to live until the draw
    // is done.
    auto sky = make(_renderer);
    d3d_sky_box_t box;
    box.object.flags = sky_box_c::initial_flags;
    // Written by hand, so the matrix the object works out from its position is checked against an
    // independent one.
    box.object.world_transformation = Translation(position);
    box.faces[0] = sky->GetColorMap(0);
    box.faces[4] = sky->GetColorMap(4);
    _renderer.DrawSkyBox(box);
  });
  // The temporary sky box lives to the end of the full expression, and so through the whole draw.
  const auto object = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c*) { _renderer.DrawSkyBox(*make(_renderer)); });
  EXPECT_EQ(Draws(record), 2u);
  ExpectSameCalls(record, object);
}

TEST_F(D3dSceneObjects, TrailDrawsLikeItsRecord)
{
  const vector3_c heads[2] = {vector3_c(1, 2, 3), vector3_c(4, 5, 6)};
  // The trail's own ribbons: rows of two edge points well in front of the eye.
  auto ribbon = [](d3d_renderer_c& _renderer) {
    return std::make_unique<mesh_c>("Ribbon", RibbonDefinition({20.0f, 30.0f}), &_renderer);
  };
  const auto record = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c*) {
    d3d_trail_t trail;
    trail.object.flags = trail_c::initial_flags;
    trail.object.dissolve = 0.25f;
    // Matches SetLifetime(4.0f) on the object: the lifetime has to arrive in the record unchanged.
    trail.segment_lifetime = 4.0f;
    const auto mesh = ribbon(_renderer);
    // The same ribbon serves as both meshes, and each gives one draw, so two are expected.
    _renderer.DrawTrail(trail, mesh.get(), heads, mesh.get(), heads, 1.5f);
  });
  const auto object = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c*) {
    trail_c trail("Smoke", &_renderer);
    trail.SetLifetime(4.0f);
    trail.dissolve = 0.25f;
    const auto mesh = ribbon(_renderer);
    _renderer.DrawTrail(trail, mesh.get(), heads, mesh.get(), heads, 1.5f);
  });
  EXPECT_EQ(Draws(record), 2u);
  ExpectSameCalls(record, object);
}

TEST_F(D3dSceneObjects, EmitterDrawsLikeItsRecord)
{
  struct case_t {
    const char* name;
    bool face_camera;
    vector3_c rotation;
    vector3_c spin;
  };
  // Each case has at most one spin component other than zero, which the single spin number of the
  // record relies on below.
  const case_t cases[] = {
      {"facing the camera", true, {}, {}},
      {"turned and spinning", false, {0.5f, 0.0f, 0.0f}, {0.0f, -3.0f, 0.0f}},
      {"spinning only", false, {}, {2.0f, 0.0f, 0.0f}},
  };
  const vector3_c position(5.0f, 0.0f, 1.0f);
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&](d3d_renderer_c& _renderer) {
      auto emitter = std::make_unique<emitter_c>("Sparks", &_renderer);
      emitter->SetCoordinateSystem(emitter_local);
      // The flag is set or cleared outright, so no case rests on the emitter's default.
      if (c.face_camera)
        emitter->SetFlags(emitter_face_camera);
      else
        emitter->ClearFlags(emitter_face_camera);
      emitter->SetParticleSize(2.0f, 5.0f);
      emitter->SetParticleColor(vector3_c(1, 0, 0), vector3_c(0, 0, 1));
      emitter->gravity = vector3_c(0, -10, 0);
      emitter->particle_rotation = c.rotation;
      emitter->spin_max = c.spin;
      emitter->position = position;
      emitter->CalculateWorldTransformation(nullptr);
      return emitter;
    };
    const auto record = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c* _mesh) {
      auto emitter = make(_renderer);
      d3d_emitter_t particles;
      // Taken from the emitter and not from a constant, because the cases change the flags.
      particles.object.flags = emitter->GetFlags();
      particles.object.world_transformation = Translation(position);
      particles.gravity = vector3_c(0, -10, 0);
      particles.start_size = 2.0f;
      particles.end_size = 5.0f;
      particles.start_color = vector3_c(1, 0, 0);
      particles.end_color = vector3_c(0, 0, 1);
      particles.rotation = euler_c(c.rotation.x, c.rotation.y, c.rotation.z);
      // The record holds one spin number. With a single component set, the sum picks it out with
      // its sign: -3 in the second case, 2 in the third.
      particles.spin = c.spin.x + c.spin.y + c.spin.z;
      _renderer.DrawEmitter(particles, _mesh, 2.5f);
    });
    const auto object = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c* _mesh) {
      _renderer.DrawEmitter(*make(_renderer), _mesh, 2.5f);
    });
    EXPECT_EQ(Draws(record), 1u);
    ExpectSameCalls(record, object);
  }
}

TEST_F(D3dSceneObjects, ForestDrawsLikeItsRecord)
{
  const std::string picture = PictureFile("tree", false);
  const vector3_c position(0.0f, -2.0f, 12.0f);
  auto make = [&](d3d_renderer_c& _renderer) {
    auto forest = std::make_unique<forest_c>("Woods", &_renderer);
    forest->SetColorMap(picture.c_str());
    forest->position = position;
    forest->CalculateWorldTransformation(nullptr);
    return forest;
  };
  const auto record = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c* _mesh) {
    // Made only for its colour map, which the record borrows; it has to outlive the draw.
    auto forest = make(_renderer);
    d3d_forest_t woods;
    woods.object.flags = forest_c::initial_flags;
    woods.object.world_transformation = Translation(position);
    woods.color_map = forest->GetColorMap();
    // The list wants meshes that are not const. The cast is sound because TraceOf created the mesh
    // as a plain mesh_c. Listing it twice gives the two draws expected below.
    _renderer.DrawForest(woods, {const_cast<mesh_c*>(_mesh), const_cast<mesh_c*>(_mesh)});
  });
  const auto object = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c* _mesh) {
    _renderer.DrawForest(*make(_renderer), {const_cast<mesh_c*>(_mesh), const_cast<mesh_c*>(_mesh)});
  });
  EXPECT_EQ(Draws(record), 2u);
  ExpectSameCalls(record, object);
}

TEST_F(D3dSceneObjects, WaterDrawsLikeItsRecord)
{
  const std::string sky = PictureFile("sky", true), caustics = PictureFile("caustics", false);
  auto make = [&](d3d_renderer_c& _renderer) {
    auto water = std::make_unique<water_c>("Sea", &_renderer);
    water->SetVisibilityRange(400.0f);
    // Each wave gets its own numbers, so a mix-up of waves would show: wave 2 has amplitude 2.5,
    // length 30 and velocity 1, 0, 2. The record below repeats the same formulas and must change
    // with them.
    for (uint32 wave = 0; wave < water_c::wave_count; ++wave) {
      water->SetWaveAmplitude(wave, 0.5f + float(wave));
      water->SetWaveLength(wave, 10.0f * float(wave + 1));
      water->SetWaveVelocity(wave, vector3_c(1.0f, 0.0f, float(wave)));
    }
    water->SetReflectionMap(sky.c_str());
    // The object is given a list of maps, here with a single one, while the record carries just
    // the map to draw with.
    water->SetCausticMap({caustics.c_str()}, 10.0f);
    water->SetCausticScale(4.0f);
    water->SetCausticIntensity(0.5f);
    water->CalculateWorldTransformation(nullptr);
    return water;
  };
  const auto record = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c* _mesh) {
    auto water = make(_renderer);
    d3d_water_t sea;
    sea.object.flags = water_c::initial_flags;
    sea.visibility_range = 400.0f;
    for (int wave = 0; wave < 3; ++wave) {
      sea.amplitudes[wave] = 0.5f + float(wave);
      sea.lengths[wave] = 10.0f * float(wave + 1);
      sea.velocities[wave] = vector3_c(1.0f, 0.0f, float(wave));
    }
    sea.reflection_map = water->GetReflectionMap();
    sea.caustic_map = water->GetCausticMap();
    sea.caustic_scale = 4.0f;
    sea.caustic_intensity = 0.5f;
    // 2.5f has to be the same on both sides, or the traces would differ for a reason that has
    // nothing to do with the object.
    _renderer.DrawWater(sea, _mesh, 2.5f);
  });
  const auto object =
      TraceOf([&](d3d_renderer_c& _renderer, const mesh_c* _mesh) { _renderer.DrawWater(*make(_renderer), _mesh, 2.5f); });
  EXPECT_EQ(Draws(record), 1u);
  ExpectSameCalls(record, object);
}

TEST_F(D3dSceneObjects, TerrainDrawsLikeItsRecord)
{
  const std::string picture = PictureFile("ground", false);
  auto make = [&](d3d_renderer_c& _renderer) {
    auto terrain = std::make_unique<terrain_c>("Ground", &_renderer);
    // The terrain brings its own mesh, so the one TraceOf offers is left unused. Particle geometry
    // does here, as only the calls are compared.
    terrain->AttachMesh(new mesh_c("Ground", ParticleDefinition(), &_renderer));
    terrain->SetColorMap(0, picture.c_str());
    terrain->SetColorMap(1, picture.c_str());
    // The blending is set on the map itself, so the record, which borrows its terrain's maps, sees
    // it too.
    terrain->GetColorMap(1)->blending = 2;
    terrain->CalculateWorldTransformation(nullptr);
    return terrain;
  };
  const auto record = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c*) {
    auto terrain = make(_renderer);
    d3d_terrain_t ground;
    ground.object.flags = terrain_c::initial_flags;
    ground.mesh = terrain->GetMesh();
    ground.layers[0] = terrain->GetColorMap(0);
    ground.layers[1] = terrain->GetColorMap(1);
    _renderer.DrawTerrain(ground);
  });
  const auto object = TraceOf([&](d3d_renderer_c& _renderer, const mesh_c*) { _renderer.DrawTerrain(*make(_renderer)); });
  // Both layers go out together in one draw of the mesh, not one draw for each layer.
  EXPECT_EQ(Draws(record), 1u);
  ExpectSameCalls(record, object);
}
