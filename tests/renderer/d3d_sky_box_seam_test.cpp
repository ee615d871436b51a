// A sky box seen across the edge where two of its faces meet, drawn by the
// scene library on OpenGL as the level draws its sky: faces whose outer
// texels are painted from the cube's edges must meet without a step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "gl_renderer_fixture.h"

namespace {

// The cube's face corners at texture coordinates (0, 0), (1, 0), (0, 1).
const float face_corners[6][3][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}},   {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}},    {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}},
};

constexpr float quarter_turn = 0.7853982f;

// Grey rising steeply with the bearing around the vertical axis, 128 at the
// edge between the front and the right face; painted with the outer texels
// on the edges, as the game's sky faces are.
std::string FaceFile(int _face, int _side)
{
  image_c image;
  image.Create(_side, _side, format_e::bgr);
  for (int y = 0; y < _side; ++y)
    for (int x = 0; x < _side; ++x) {
      const float u = float(x) / float(_side - 1), v = float(y) / float(_side - 1);
      const float* c[3] = {face_corners[_face][0], face_corners[_face][1], face_corners[_face][2]};
      const float dx = c[0][0] + u * (c[1][0] - c[0][0]) + v * (c[2][0] - c[0][0]);
      const float dz = c[0][2] + u * (c[1][2] - c[0][2]) + v * (c[2][2] - c[0][2]);
      const float bearing = std::atan2(dx, dz);
      const float grey = std::clamp(128.0f + 360.0f * (bearing - quarter_turn), 0.0f, 255.0f);
      uint8* pixel = image.GetData() + y * image.GetPitch() + x * 4;
      pixel[0] = pixel[1] = pixel[2] = uint8(grey + 0.5f);
    }
  const std::string path = ::testing::TempDir() + "velmora_sky_seam_" + std::to_string(_face) + ".png";
  image.Save(path.c_str(), image_c::type_e::png);
  return path;
}

class D3dSkyBoxSeam : public velmora_test::gl_renderer_test_c {};

// Looking straight at the vertical edge between the front and the right
// face, with the sky's narrow lens so that each texel covers several
// pixels: the grey climbs evenly along a row through the edge. Were the
// faces' outer rims at the edge, each side would end in a flat band of its
// last texel and the two bands would meet in a step, a line in the sky.
TEST_F(D3dSkyBoxSeam, FacesMeetWithoutAStep)
{
  scene_c scene("Sky", renderer.get());
  scene.ClearFlags(scene_depth_test);
  scene.SetClipPlanes(1.0f, scene.GetFarClip());
  auto* sky = new sky_box_c("Sky Box", renderer.get());
  for (uint32 face = 0; face < sky_box_c::face_count; ++face)
    sky->SetColorMap(face, FaceFile(int(face), 16).c_str());
  sky->scale = vector3_c(100.0f, 100.0f, 100.0f);
  scene.AddObject(sky);
  camera_c* camera = scene.CreateCamera("Eye");
  scene.SetCurrentCamera(camera);
  camera->zoom = 3.2f;
  camera->rotation = euler_c(quarter_turn, 0.0f, 0.0f);
  DrawFrame(scene);
  image_c frame;
  renderer->CaptureFrame(frame);
  ASSERT_EQ(frame.GetWidth(), size);

  for (int y : {size / 4, size / 2, 3 * size / 4}) {
    SCOPED_TRACE("row " + std::to_string(y));
    std::vector<int> grey(size);
    for (int x = 0; x < size; ++x)
      grey[size_t(x)] = Pixel(frame, x, y)[1];
    // The edge is in the middle of the row, and the grey climbs across it.
    EXPECT_LT(grey[size / 2 - 8], 128);
    EXPECT_GT(grey[size / 2 + 8], 128);
    // Away from the edge the grey climbs a few levels a pixel; across it no
    // faster, and never stands still for long.
    int widest_step = 0;
    for (int x = 2; x < size / 2 - 6; ++x)
      widest_step = std::max(widest_step, grey[size_t(x) + 1] - grey[size_t(x)]);
    for (int x = size / 2 + 6; x < size - 3; ++x)
      widest_step = std::max(widest_step, grey[size_t(x) + 1] - grey[size_t(x)]);
    for (int x = size / 2 - 6; x < size / 2 + 6; ++x) {
      EXPECT_LE(grey[size_t(x) + 1] - grey[size_t(x)], widest_step + 2) << "at x " << x;
      EXPECT_GT(grey[size_t(x) + 3] - grey[size_t(x)], 0) << "flat from x " << x;
    }
  }
}

} // namespace
