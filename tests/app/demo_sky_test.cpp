// The demo sky box's six faces as the build painted them: where two faces
// meet on the cube, the pixels on either side of the edge show the same
// sky, so the box has no visible seam.

#include "image/image.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct point_t {
  float x, y, z;
};

point_t operator+(point_t _a, point_t _b) { return {_a.x + _b.x, _a.y + _b.y, _a.z + _b.z}; }
point_t operator-(point_t _a, point_t _b) { return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z}; }
point_t operator*(point_t _a, float _s) { return {_a.x * _s, _a.y * _s, _a.z * _s}; }
float Dot(point_t _a, point_t _b) { return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z; }

// The renderer's cube, seen from inside: each face's corners at texture
// coordinates (0, 0), (1, 0) and (0, 1), in the missions' face order.
struct face_t {
  const char* name;
  point_t origin, right, down;
};

const std::array<face_t, 6> faces{{
    {"right", {1, 1, 1}, {1, 1, -1}, {1, -1, 1}},
    {"left", {-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}},
    {"up", {-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}},
    {"down", {-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}},
    {"front", {-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}},
    {"back", {1, 1, -1}, {-1, 1, -1}, {1, -1, -1}},
}};

class demo_sky : public ::testing::Test {
protected:
  void SetUp() override
  {
    const std::filesystem::path sky = velmora_test::CheckoutFolder() / "data" / "sky";
    for (size_t face = 0; face < faces.size(); ++face) {
      const std::filesystem::path file = sky / (std::string("sky_") + faces[face].name + ".png");
      if (!std::filesystem::exists(file)) GTEST_SKIP() << "no generated sky in the data tree";
      images[face] = std::make_unique<image_c>(file.c_str());
      ASSERT_TRUE(images[face]->IsValid()) << file;
      images[face]->ChangeFormat(format_e::bgra);
    }
  }

  // The face and pixel that see the direction of the cube's point.
  const uint8* PixelAt(point_t _point, size_t& _face) const
  {
    const float ax = std::fabs(_point.x), ay = std::fabs(_point.y), az = std::fabs(_point.z);
    const float reach = std::max({ax, ay, az});
    const point_t on_cube = _point * (1.0f / reach);
    for (_face = 0; _face < faces.size(); ++_face) {
      const face_t& face = faces[_face];
      const point_t centre = (face.right + face.down) * 0.5f;
      if (Dot(on_cube, centre) / Dot(centre, centre) < 0.999f) continue;
      const float u = Dot(on_cube - face.origin, face.right - face.origin) / 4.0f;
      const float v = Dot(on_cube - face.origin, face.down - face.origin) / 4.0f;
      const image_c& image = *images[_face];
      const int x = std::clamp(int(u * float(image.GetWidth())), 0, image.GetWidth() - 1);
      const int y = std::clamp(int(v * float(image.GetHeight())), 0, image.GetHeight() - 1);
      return image.GetData() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 4;
    }
    return nullptr;
  }

  std::array<std::unique_ptr<image_c>, 6> images;
};

TEST_F(demo_sky, FacesContinueAcrossEveryEdge)
{
  for (size_t face = 0; face < faces.size(); ++face) {
    const face_t& f = faces[face];
    const image_c& image = *images[face];
    const int size = image.GetWidth();
    ASSERT_EQ(image.GetHeight(), size) << f.name;
    const point_t step_u = (f.right - f.origin) * (1.0f / float(size));
    const point_t step_v = (f.down - f.origin) * (1.0f / float(size));
    // Each edge pixel against the pixel one step beyond the edge, on the
    // neighbouring face.
    struct edge_t {
      const char* name;
      float u0, v0, du, dv;  // first pixel centre (in pixels) and the walk
      point_t outward;
    };
    const float last = float(size) - 0.5f;
    const edge_t edges[] = {
        {"top", 0.5f, 0.5f, 1, 0, step_v * -1.0f},
        {"bottom", 0.5f, last, 1, 0, step_v},
        {"left", 0.5f, 0.5f, 0, 1, step_u * -1.0f},
        {"right", last, 0.5f, 0, 1, step_u},
    };
    for (const edge_t& edge : edges) {
      int worst = 0;
      long total = 0;
      for (int k = 0; k < size; ++k) {
        const float pu = edge.u0 + edge.du * float(k), pv = edge.v0 + edge.dv * float(k);
        const point_t inside = f.origin + step_u * pu + step_v * pv;
        size_t here = 0, there = 0;
        const uint8* a = PixelAt(inside, here);
        const uint8* b = PixelAt(inside + edge.outward, there);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(here, face);
        ASSERT_NE(there, face) << f.name << " " << edge.name;
        for (int channel = 0; channel < 3; ++channel) {
          const int difference = std::abs(int(a[channel]) - int(b[channel]));
          worst = std::max(worst, difference);
          total += difference;
        }
      }
      // Two pixels a step apart differ by little; a seam by a whole cloud.
      EXPECT_LE(worst, 24) << f.name << " " << edge.name;
      EXPECT_LT(double(total) / double(size * 3), 3.0) << f.name << " " << edge.name;
    }
  }
}

} // namespace
