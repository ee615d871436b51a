#include <gtest/gtest.h>

#include <string>

#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "gl_renderer_fixture.h"

namespace {

// A black and white checker of 8 x 8 pixel cells, written as a PNG file.
std::string CheckerFile()
{
  image_c image;
  image.Create(64, 64, format_e::bgr);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8* pixel = image.GetData() + y * image.GetPitch() + x * 4;
      const uint8 value = ((x / 8 + y / 8) & 1) ? 255 : 0;
      pixel[0] = pixel[1] = pixel[2] = value;
      pixel[3] = 255;
    }
  const std::string path = ::testing::TempDir() + "velmora_checker.png";
  image.Save(path.c_str(), image_c::type_e::png);
  return path;
}

// A square of side 2 facing the camera, its corners at texture coordinates
// (0, 0) … (1, 1), or all at _constant when given.
geometry_def_c Square(const vector2_c* _constant)
{
  // Geometries are shared by name: each set of coordinates has its own.
  const std::string name = _constant ? "Square at " + std::to_string(_constant->x) + "," + std::to_string(_constant->y) : "Square";
  geometry_def_c definition(name.c_str());
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  auto set = std::make_shared<triangle_set_c>();
  for (auto [x, y] : {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f}, std::pair{-1.0f, 1.0f}, std::pair{1.0f, 1.0f}}) {
    vertex_t vertex;
    vertex.position = vector3_c(x, y, 0.0f);
    vertex.normal = vector3_c(0.0f, 0.0f, -1.0f);
    vertex.texture_coordinates[0] = _constant ? *_constant : vector2_c((x + 1.0f) * 0.5f, (1.0f - y) * 0.5f);
    set->vertices.push_back(vertex);
  }
  set->triangles = {{0, 2, 1}, {1, 2, 3}};
  definition.primitive_sets.push_back(set);
  return definition;
}

class D3dTextureGl : public velmora_test::gl_renderer_test_c {
protected:
  // The captured frame of an unlit square textured with the checker,
  // filling the view.
  image_c DrawSquare(const vector2_c* _constant)
  {
    camera_c camera("Camera");
    camera.CalculateWorldTransformation(nullptr);
    camera.CalculateProjection(size, size, 1.0f, 0.1f, 100.0f);
    geom_object_c object("Square", renderer.get());
    mesh_c* mesh = object.AddMesh(new mesh_c("Square", Square(_constant), renderer.get()));
    material_c* material = object.AddMaterial(new material_c("Checker", renderer.get()));
    material->SetFlags(material_double_sided);
    material->ClearFlags(material_lighting);
    material->color = vector3_c(1.0f, 1.0f, 1.0f);
    material->SetColorMap(0, checker.c_str());
    mesh->SetMaterial(0, material);
    // Nearer than the view's extent: the square covers every pixel.
    object.position = vector3_c(0.0f, 0.0f, 1.0f);
    object.CalculateWorldTransformation(nullptr);
    object.CalculateViewTransformation(camera);
    renderer->Clear(vector3_c(0.0f, 0.0f, 1.0f), 0, true, true, false, false);
    d3d_scene_state_t scene;
    scene.flags = 0x4;
    EXPECT_TRUE(renderer->Begin3D(scene, camera, {}, nullptr));
    renderer->DrawGeomObject(object, 0.0f, 0);
    renderer->End3D();
    renderer->Swap();
    image_c image;
    renderer->CaptureFrame(image);
    return image;
  }

  std::string checker = CheckerFile();
};

} // namespace

// The checker's mip chain ends in a grey 1 x 1 level; a square seen at about
// its own size must show level 0, black and white cells, not that grey.
TEST_F(D3dTextureGl, MipmappedTextureShowsItsPatternNotItsAverage)
{
  const image_c image = DrawSquare(nullptr);
  ASSERT_EQ(image.GetWidth(), size);
  int black = 0, white = 0, grey = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint8 value = Pixel(image, x, y)[1];
      black += value < 40;
      white += value > 215;
      grey += value >= 40 && value <= 215;
    }
  EXPECT_GT(black, size * size / 4);
  EXPECT_GT(white, size * size / 4);
  EXPECT_LT(grey, size * size / 4);
}

// Constant texture coordinates have no derivatives: the texel under them,
// at level 0, whatever the filtering.
TEST_F(D3dTextureGl, ConstantCoordinatesSampleTheMostDetailedLevel)
{
  struct case_t {
    vector2_c uv;
    uint8 value;
  };
  for (const case_t& c : {case_t{{0.03f, 0.03f}, 0}, case_t{{0.19f, 0.03f}, 255}}) {
    const image_c image = DrawSquare(&c.uv);
    ASSERT_EQ(image.GetWidth(), size);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{size / 2, size / 2}, std::pair{size - 1, size - 1}})
      EXPECT_NEAR(Pixel(image, x, y)[1], c.value, 8) << c.uv.x << " at " << x << "," << y;
  }
}
