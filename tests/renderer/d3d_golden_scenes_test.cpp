// Every kind of drawable in a small scene of its own, built here, drawn by
// the scene library through the renderer on OpenGL and compared with its
// reference image (golden_image.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "image/texture_image.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/map.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/sprite.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"
#include "gl_renderer_fixture.h"
#include "golden_image.h"

namespace {

using velmora_test::Box;

uint8* At(image_c& _image, int _x, int _y) { return _image.GetData() + _y * _image.GetPitch() + _x * 4; }

struct rgba_t {
  uint8 r, g, b, a;
};

// An image of the size whose pixels the function gives as (b, g, r, a),
// written as a PNG file in the test's temporary folder.
std::string ImageFile(const char* _name, int _size, bool _alpha, const std::function<rgba_t(int, int)>& _pixel)
{
  image_c image;
  image.Create(_size, _size, _alpha ? format_e::bgra : format_e::bgr);
  for (int y = 0; y < _size; ++y)
    for (int x = 0; x < _size; ++x) {
      const rgba_t c = _pixel(x, y);
      uint8* p = At(image, x, y);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = _alpha ? c.a : 255;
    }
  const std::string path = ::testing::TempDir() + "velmora_golden_" + _name + ".png";
  image.Save(path.c_str(), image_c::type_e::png);
  return path;
}

// Red and white cells of 8 pixels.
std::string CheckerFile()
{
  return ImageFile("checker", 32, false, [](int _x, int _y) {
    return ((_x / 8 + _y / 8) & 1) ? rgba_t{220, 40, 40, 255} : rgba_t{235, 235, 235, 255};
  });
}

// A soft round spot: white, its alpha falling from the centre.
std::string SpotFile()
{
  return ImageFile("spot", 32, true, [](int _x, int _y) {
    const float dx = (_x - 15.5f) / 16.0f, dy = (_y - 15.5f) / 16.0f;
    const float d = std::sqrt(dx * dx + dy * dy);
    const uint8 a = uint8(d < 1.0f ? 255.0f * (1.0f - d) : 0.0f);
    return rgba_t{255, 255, 255, a};
  });
}

// A green fir: a triangle opaque above the alpha test's half, clear around it.
std::string TreeFile()
{
  return ImageFile("tree", 32, true, [](int _x, int _y) {
    const bool inside = std::abs(_x - 15.5f) < (_y + 1) * 0.5f;
    return inside ? rgba_t{30, uint8(140 + _y * 3), 20, 255} : rgba_t{0, 0, 0, 0};
  });
}

// One face colour with a darker band across it, so turns show.
std::string FaceFile(int _face)
{
  static const rgba_t colours[6] = {{230, 60, 60, 255},  {60, 230, 60, 255},  {60, 60, 230, 255},
                                    {230, 230, 60, 255}, {230, 60, 230, 255}, {60, 230, 230, 255}};
  const rgba_t colour = colours[_face];
  return ImageFile(("face" + std::to_string(_face)).c_str(), 16, false, [colour](int, int _y) {
    return _y >= 6 && _y < 10 ? rgba_t{uint8(colour.r / 3), uint8(colour.g / 3), uint8(colour.b / 3), 255} : colour;
  });
}

// A cube map of six flat colours, saved as DDS (the only file that holds one).
std::string CubeFile()
{
  texture_image_c cube(16, 16, format_e::bgr, false, true);
  // Red, green, blue: sky blue around, bright above, dark below.
  const bgra_c colours[6] = {bgra_c(60, 120, 200, 255), bgra_c(60, 120, 200, 255), bgra_c(200, 230, 250, 255),
                             bgra_c(30, 60, 90, 255),   bgra_c(80, 150, 220, 255), bgra_c(80, 150, 220, 255)};
  for (int face = 0; face < 6; ++face)
    cube.GetImage(0, face).Fill(colours[face]);
  const std::string path = ::testing::TempDir() + "velmora_golden_sky.dds";
  cube.Save(path.c_str());
  return path;
}

// A flat grid of n x n cells over -1 … 1 in x and z, facing up.
geometry_def_c Grid(const char* _name, int _cells)
{
  geometry_def_c definition(_name);
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  auto set = std::make_shared<triangle_set_c>();
  for (int z = 0; z <= _cells; ++z)
    for (int x = 0; x <= _cells; ++x) {
      vertex_t vertex;
      vertex.position = vector3_c(-1.0f + 2.0f * x / _cells, 0.0f, -1.0f + 2.0f * z / _cells);
      vertex.normal = vector3_c(0.0f, 1.0f, 0.0f);
      vertex.texture_coordinates[0] = vector2_c(float(x) / _cells * 2.0f, float(z) / _cells * 2.0f);
      set->vertices.push_back(vertex);
    }
  for (int z = 0; z < _cells; ++z)
    for (int x = 0; x < _cells; ++x) {
      const uint32 a = uint32(z * (_cells + 1) + x), b = a + uint32(_cells) + 1;
      // Seen from above, clockwise.
      set->triangles.push_back({a, b, a + 1});
      set->triangles.push_back({a + 1, b, b + 1});
    }
  definition.primitive_sets.push_back(set);
  return definition;
}

// A geometry object of one mesh and one material.
geom_object_c* AddModel(scene_c& _scene, renderer_c* _renderer, const char* _name, const geometry_def_c& _geometry,
                        const vector3_c& _colour, const std::string& _map)
{
  auto* object = new geom_object_c(_name, _renderer);
  mesh_c* mesh = object->AddMesh(new mesh_c(_name, _geometry, _renderer));
  material_c* material = object->AddMaterial(new material_c(_name, _renderer));
  material->SetFlags(material_lighting | material_smoothing);
  material->color = _colour;
  material->diffusion = 0.9f;
  material->luminosity = 0.15f;
  if (!_map.empty())
    material->SetColorMap(0, _map.c_str());
  mesh->SetMaterial(0, material);
  _scene.AddObject(object);
  return object;
}

class D3dGoldenScenes : public velmora_test::gl_renderer_test_c {
protected:
  uint32 Flags() const override { return render_config_stencil_buffer; }

  void SetUp() override
  {
    gl_renderer_test_c::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    scene = std::make_unique<scene_c>("Golden", renderer.get());
    scene->SetFlags(scene_depth_test);
    scene->background_color = vector3_c(0.1f, 0.1f, 0.25f);
    scene->ambient_color = vector3_c(0.2f, 0.2f, 0.2f);
    camera = scene->CreateCamera("Eye");
    scene->SetCurrentCamera(camera);
  }
  void TearDown() override
  {
    scene.reset();
    gl_renderer_test_c::TearDown();
  }

  light_c* AddSun(const euler_c& _rotation)
  {
    light_c* sun = scene->CreateLight("Sun");
    sun->SetType(light_distant);
    sun->SetColor(vector3_c(1.0f, 1.0f, 1.0f));
    sun->rotation = _rotation;
    return sun;
  }

  // The camera turned by _rotation with the vertical field of view.
  void Aim(const euler_c& _rotation, float _field_of_view)
  {
    camera->rotation = _rotation;
    camera->SetFieldOfView(_field_of_view);
  }

  // One frame of the scene at the time, as the level draws it.
  void DrawFrame(float _time) { gl_renderer_test_c::DrawFrame(*scene, _time); }

  // The last frame, compared with the reference of the test's name.
  void ExpectGolden(const char* _name)
  {
    image_c frame;
    renderer->CaptureFrame(frame);
    ASSERT_EQ(frame.GetWidth(), size);
    EXPECT_TRUE(velmora_test::MatchesGoldenImage(frame, _name));
  }

  std::unique_ptr<scene_c> scene;
  camera_c* camera = nullptr;
};

} // namespace

TEST_F(D3dGoldenScenes, GoldenMesh)
{
  AddSun(euler_c(0.6f, 0.5f, 0.0f));
  geom_object_c* box = AddModel(*scene, renderer.get(), "Box", Box("Box"), vector3_c(1, 1, 1), CheckerFile());
  box->position = vector3_c(0.0f, 0.0f, 8.0f);
  box->rotation = euler_c(0.6f, 0.4f, 0.0f);
  DrawFrame(0.0f);
  ExpectGolden("mesh");
}

TEST_F(D3dGoldenScenes, GoldenSprites)
{
  const std::string checker = CheckerFile(), spot = SpotFile();
  auto* opaque = new sprite_c("Opaque", renderer.get());
  opaque->SetColorMap(checker.c_str());
  opaque->position = vector3_c(-1.2f, 0.5f, 10.0f);
  scene->AddObject(opaque);
  auto* blended = new sprite_c("Blended", renderer.get());
  blended->SetColorMap(spot.c_str());
  blended->SetFlags(sprite_alpha_blending);
  blended->position = vector3_c(1.2f, -0.5f, 9.0f);
  blended->dissolve = 0.25f;
  scene->AddObject(blended);
  DrawFrame(0.0f);
  ExpectGolden("sprites");
}

TEST_F(D3dGoldenScenes, GoldenParticles)
{
  // One burst whose every particle flies the same way from the same point,
  // so the picture does not depend on the random generator.
  auto* emitter = new emitter_c("Burst", renderer.get());
  emitter->SetMode(emitter_explosion);
  emitter->SetParticleCount(8);
  emitter->SetParticleSize(0.6f, 1.6f);
  emitter->SetParticleColor(vector3_c(1.0f, 0.9f, 0.2f), vector3_c(1.0f, 0.2f, 0.1f));
  emitter->SetColorMap(SpotFile().c_str());
  emitter->velocity_min = emitter->velocity_max = 2.0f;
  emitter->lifetime_min = emitter->lifetime_max = 4.0f;
  emitter->gravity = vector3_c(1.0f, 0.0f, 0.0f);
  emitter->position = vector3_c(-1.0f, 0.0f, 8.0f);
  emitter->rotation = euler_c(0.0f, -1.5707964f, 0.0f);
  scene->AddObject(emitter);
  DrawFrame(0.0f);
  DrawFrame(1.0f);
  ExpectGolden("particles");
}

TEST_F(D3dGoldenScenes, GoldenTrails)
{
  auto* trail = new trail_c("Trail", renderer.get());
  trail->SetSegmentCount(32);
  trail->SetSegmentSize(0.4f);
  trail->SetLifetime(3.0f);
  trail->SetMeasurement(0.25f);
  trail->SetColorMap(CheckerFile().c_str());
  scene->AddObject(trail);
  // Along a rising curve in front of the camera, one step a frame.
  for (int step = 0; step <= 24; ++step) {
    const float t = float(step) / 24.0f;
    trail->position = vector3_c(-2.0f + 4.0f * t, -1.0f + 1.5f * t * t, 10.0f);
    DrawFrame(t * 2.0f);
  }
  ExpectGolden("trails");
}

TEST_F(D3dGoldenScenes, GoldenSkyBox)
{
  auto* sky = new sky_box_c("Sky", renderer.get());
  for (uint face = 0; face < sky_box_c::face_count; ++face)
    sky->SetColorMap(face, FaceFile(int(face)).c_str());
  scene->AddObject(sky);
  scene->SetClipPlanes(0.1f, 100.0f);
  // A wider view than the default, so that three faces meet in the frame.
  Aim(euler_c(0.7f, 0.35f, 0.0f), 1.6f);
  DrawFrame(0.0f);
  ExpectGolden("sky_box");
}

TEST_F(D3dGoldenScenes, GoldenWater)
{
  auto* water = new water_c("Lake", renderer.get());
  water->Fix();
  water->SetExtent(16.0f);
  water->SetGrid(24);
  water->SetWaveAmplitude(0, 0.15f);
  water->SetWaveLength(0, 3.0f);
  water->SetWaveVelocity(0, vector3_c(1.0f, 0.0f, 0.0f));
  water->SetWaveAmplitude(1, 0.1f);
  water->SetWaveLength(1, 1.7f);
  water->SetWaveVelocity(1, vector3_c(0.0f, 0.0f, 0.7f));
  water->SetReflectionMap(CubeFile().c_str());
  water->position = vector3_c(0.0f, -1.5f, 10.0f);
  scene->AddObject(water);
  Aim(euler_c(0.0f, 0.25f, 0.0f), 1.2f);
  DrawFrame(0.5f);
  ExpectGolden("water");
}

TEST_F(D3dGoldenScenes, GoldenTerrain)
{
  auto* terrain = new terrain_c("Ground", renderer.get());
  terrain->AttachMesh(new mesh_c("Ground", Grid("Ground", 8), renderer.get()));
  terrain->SetColorMap(0, CheckerFile().c_str());
  terrain->position = vector3_c(0.0f, -1.5f, 9.0f);
  terrain->scale = vector3_c(1.0f, 1.0f, 1.0f);
  scene->AddObject(terrain);
  Aim(euler_c(0.3f, 0.35f, 0.0f), 1.2f);
  // The ground is 2 units across: seen whole from a little way off.
  camera->position = vector3_c(0.0f, 0.0f, 6.0f);
  DrawFrame(0.0f);
  ExpectGolden("terrain");
}

// The cells' seeds come from the global random generator: the reference
// holds for a process that draws nothing else first, which ctest runs as
// tests_renderer/golden_forest (and update_golden_images likewise).
TEST_F(D3dGoldenScenes, GoldenForest)
{
  if (!std::getenv("VELMORA_GOLDEN_ALONE"))
    GTEST_SKIP() << "drawn in a process of its own: tests_renderer/golden_forest";
  auto* forest = new forest_c("Woods", renderer.get());
  forest->SetFlags(forest_fixed);
  forest->SetExtent(8.0f);
  forest->SetVisibilityRange(100.0f);
  image_c density;
  density.Create(4, 4, format_e::grayscale);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      density.GetData()[y * density.GetPitch() + x] = uint8((x + y + 2) * 30);
  forest->SetTreeDensityMap(density);
  forest->SetTreeDensity(2.0f);
  forest->SetTreeWidth(0.8f, 1.2f);
  forest->SetTreeHeight(1.5f, 2.5f);
  forest->SetTreeColor(vector3_c(0.7f, 0.7f, 0.7f), vector3_c(1.0f, 1.0f, 1.0f));
  forest->SetColorMap(TreeFile().c_str());
  forest->ApplyTerrain(nullptr);
  forest->position = vector3_c(0.0f, -2.0f, 12.0f);
  scene->AddObject(forest);
  Aim(euler_c(0.0f, 0.2f, 0.0f), 1.2f);
  DrawFrame(0.0f);
  ExpectGolden("forest");
}

TEST_F(D3dGoldenScenes, GoldenShadowVolumes)
{
  scene->SetFlags(scene_depth_test | scene_shadows);
  light_c* sun = AddSun(euler_c(0.3f, 1.2f, 0.0f));
  sun->SetFlags(light_produce_shadows);
  sun->SetShadowColor(vector3_c(0.0f, 0.0f, 0.0f));
  sun->SetShadowIntensity(0.8f);
  geom_object_c* ground = AddModel(*scene, renderer.get(), "Ground", Grid("Ground", 4), vector3_c(0.8f, 0.8f, 0.8f), "");
  ground->position = vector3_c(0.0f, -1.5f, 9.0f);
  ground->scale = vector3_c(4.0f, 1.0f, 4.0f);
  geom_object_c* box = AddModel(*scene, renderer.get(), "Caster", Box("Caster"), vector3_c(0.3f, 0.5f, 1.0f), "");
  box->SetFlags(object_shadow_casting);
  box->position = vector3_c(0.0f, 0.0f, 9.0f);
  box->scale = vector3_c(0.6f, 0.6f, 0.6f);
  // From above, so the shadow on the ground shows.
  camera->position = vector3_c(0.0f, 4.0f, 3.0f);
  Aim(euler_c(0.0f, 0.7f, 0.0f), 1.2f);
  DrawFrame(0.0f);
  ExpectGolden("shadow_volumes");
}

TEST_F(D3dGoldenScenes, GoldenLensFlares)
{
  auto* flare = new flare_c("Sun Flare", renderer.get());
  flare->SetColorMap(SpotFile().c_str());
  flare->position = vector3_c(0.8f, 0.6f, 20.0f);
  flare->AddSecondary("Ghost");
  scene->AddObject(flare);
  DrawFrame(0.0f);
  ExpectGolden("lens_flares");
}

// The level's sky drawn after the world's solid objects, pinned to the far
// plane, must give the picture of the sky drawn first: boxes cover it,
// shadows fall on the ground, glass and a blended sprite blend over sky and
// box alike, and the sun's flare adds onto the sky box.
TEST_F(D3dGoldenScenes, SkyDrawnBehindTheWorldLastGivesThePictureOfTheSkyFirst)
{
  ASSERT_TRUE(renderer->CanDrawBackdrop());
  scene_c sky("Sky", renderer.get());
  sky.ClearFlags(scene_depth_test);
  sky.SetClipPlanes(1.0f, sky.GetFarClip());
  auto* box = new sky_box_c("Sky Box", renderer.get());
  for (uint face = 0; face < sky_box_c::face_count; ++face)
    box->SetColorMap(face, FaceFile(int(face)).c_str());
  box->scale = vector3_c(100.0f, 100.0f, 100.0f);
  sky.AddObject(box);
  auto* sun = new flare_c("Sun", renderer.get());
  sun->SetColorMap(SpotFile().c_str());
  sun->position = vector3_c(-12.0f, 14.0f, 50.0f);
  sky.AddObject(sun);
  camera_c* sky_camera = sky.CreateCamera("Sky Eye");
  sky.SetCurrentCamera(sky_camera);

  scene->SetFlags(scene_shadows);
  light_c* light = AddSun(euler_c(0.3f, 1.2f, 0.0f));
  light->SetFlags(light_produce_shadows);
  light->SetShadowIntensity(0.8f);
  geom_object_c* ground = AddModel(*scene, renderer.get(), "Ground", Grid("Ground", 4), vector3_c(0.8f, 0.8f, 0.8f), "");
  ground->position = vector3_c(0.0f, -1.5f, 9.0f);
  ground->scale = vector3_c(3.0f, 1.0f, 3.0f);
  geom_object_c* block = AddModel(*scene, renderer.get(), "Block", Box("Block"), vector3_c(1, 1, 1), CheckerFile());
  block->SetFlags(object_shadow_casting);
  block->position = vector3_c(-1.0f, 0.0f, 9.0f);
  block->rotation = euler_c(0.5f, 0.3f, 0.0f);
  geom_object_c* glass = AddModel(*scene, renderer.get(), "Glass", Box("Glass"), vector3_c(0.2f, 0.9f, 0.4f), "");
  glass->GetMaterial(0)->transparency = 0.5f;
  glass->position = vector3_c(0.5f, 1.2f, 7.0f);
  glass->scale = vector3_c(0.8f, 0.8f, 0.8f);
  auto* sprite = new sprite_c("Spot", renderer.get());
  sprite->SetColorMap(SpotFile().c_str());
  sprite->SetFlags(sprite_alpha_blending);
  sprite->position = vector3_c(1.6f, 0.2f, 8.0f);
  scene->AddObject(sprite);
  camera->position = vector3_c(0.0f, 1.0f, 0.0f);
  Aim(euler_c(0.0f, 0.12f, 0.0f), 1.2f);
  sky_camera->rotation = camera->rotation;
  sky_camera->SetFieldOfView(1.2f);

  auto frame = [&](bool _sky_last) {
    scene->Clear();
    sky.Advance(0.0f, true);
    sky.Prepare();
    scene->Advance(0.0f, true);
    scene->Prepare();
    renderer->BeginFrame();
    if (_sky_last) {
      scene->RenderOverBackdrop(sky);
    } else {
      sky.Render();
      scene->Render();
    }
    renderer->EndFrame();
    renderer->Swap();
    image_c picture;
    renderer->CaptureFrame(picture);
    return picture;
  };
  // The reference drawn after the pinned frame, so that nothing of the
  // pinning may stay behind for the frames that follow.
  const image_c last = frame(true);
  const image_c first = frame(false);
  ASSERT_EQ(first.GetWidth(), size);
  ASSERT_EQ(last.GetWidth(), size);
  int differing = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (!std::equal(Pixel(first, x, y), Pixel(first, x, y) + 3, Pixel(last, x, y))) {
        if (differing++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << " differs";
      }
  EXPECT_EQ(differing, 0);
}
