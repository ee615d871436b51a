/*
 * Draws a quad through the renderer and reads the captured pixels back, to show that a distant
 * light reaches a lit mesh. The mesh and material are set up once; then each light intensity gets
 * a frame of its own, from clear through Begin3D, draw, End3D and Swap to capture. The capture
 * must follow Swap, as it is the presented picture that is checked.
 */
#include <gtest/gtest.h>

#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "gl_renderer_fixture.h"

namespace {

// A geometry object whose camera-space placement the test gives directly.
class placed_object_c : public geom_object_c {
public:
  using geom_object_c::geom_object_c;
  void Place(const vector3_c& _position)
  {
    // Ones on the diagonal keep the quad at its own size, so at (0, 0, 10) it spans -1 to 1 in x
    // and y.
    view_transformation = matrix34_c();
    view_transformation.m[0][0] = view_transformation.m[1][1] = view_transformation.m[2][2] = 1.0f;
    view_transformation.SetTranslationPart(_position);
  }
};

// A unit quad facing the camera (normal towards -z).
geometry_def_c Quad()
{
  geometry_def_c definition("Lit Quad");
  definition.format = render_op_t(true, 0, 0, true, false, 0);
  auto set = std::make_shared<triangle_set_c>();
  for (auto [x, y] : {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f}, std::pair{-1.0f, 1.0f}, std::pair{1.0f, 1.0f}}) {
    vertex_t vertex;
    vertex.position = vector3_c(x, y, 0.0f);
    vertex.normal = vector3_c(0.0f, 0.0f, -1.0f);
    set->vertices.push_back(vertex);
  }
  // Both triangles wind the same way and share the edge from corner 1 to corner 2.
  set->triangles = {{0, 2, 1}, {1, 2, 3}};
  definition.primitive_sets.push_back(set);
  return definition;
}

using D3dPassGl = velmora_test::gl_renderer_test_c;

} // namespace

TEST_F(D3dPassGl, DistantLightColoursALitMesh)
{
  camera_c camera("Camera");
  camera.CalculateProjection(size, size, 1.0f, 0.1f, 100.0f);
  placed_object_c object("Quad", renderer.get());
  mesh_c* mesh = object.AddMesh(new mesh_c("Quad", Quad(), renderer.get()));
  material_c* material = object.AddMaterial(new material_c("Red", renderer.get()));
  // Double sided, so that the winding of the quad cannot cull it and only the light decides the
  // result.
  material->SetFlags(material_lighting | material_double_sided);
  material->color = vector3_c(1.0f, 0.0f, 0.0f);
  material->diffusion = 1.0f;
  mesh->SetMaterial(0, material);
  object.Place(vector3_c(0.0f, 0.0f, 10.0f));

  struct case_t {
    float intensity;
    int red_min, red_max;
  };
  // Unlit the quad stays black; a full light along the view makes it red.
  for (const case_t& c : {case_t{0.0f, 0, 10}, case_t{1.0f, 200, 255}}) {
    light_c sun("Sun");  // distant, shining along +z: straight onto the quad
    sun.SetColor(vector3_c(1, 1, 1));
    sun.SetIntensity(c.intensity);
    // The blue background tells a missing quad (blue) from an unlit one (black).
    renderer->Clear(vector3_c(0.0f, 0.0f, 1.0f), 0, true, true, false, false);
    d3d_scene_state_t scene;
    scene.flags = 0x4;
    ASSERT_TRUE(renderer->Begin3D(scene, camera, {&sun}, nullptr));
    renderer->DrawGeomObject(object, 0.0f, 0);
    renderer->End3D();
    renderer->Swap();
    image_c image;
    renderer->CaptureFrame(image);
    ASSERT_EQ(image.GetWidth(), size);
    // Four bytes a pixel, blue first and red third; rows are a pitch apart.
    const uint8* centre = image.GetData() + (size / 2) * image.GetPitch() + (size / 2) * 4;
    EXPECT_GE(centre[2], c.red_min) << c.intensity;
    EXPECT_LE(centre[2], c.red_max) << c.intensity;
    EXPECT_LT(centre[0], 10) << c.intensity;  // no blue background behind the quad
    const uint8* corner = image.GetData();
    EXPECT_EQ(corner[0], 255) << c.intensity;  // the background around it
  }
}
