#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "scene/material.h"
#include "scenefiles/lwo2_reader.h"
#include "scenefiles/lwo_geometry.h"

namespace {

// Vectors whose normalisation meets every case of the inverse square root:
// plain, tiny and huge lengths (the squared length underflowing to a
// subnormal or zero, or overflowing to infinity), signed zeros, infinity
// and NaN; and one whose squared length differs when its terms are summed
// in another order.
const vector3_c samples[] = {
    {3.0f, -4.0f, 12.0f},    {0.0f, 0.0f, 0.0f},        {-0.0f, 0.0f, -0.0f},     {1e-20f, 0.0f, 0.0f},
    {1e-22f, 2e-22f, 0.0f},  {1e-45f, 0.0f, 0.0f},      {1e19f, 1e19f, 1e19f},    {3e38f, -3e38f, 1.0f},
    {INFINITY, 0.0f, 1.0f},  {NAN, 1.0f, 2.0f},         {0.5f, 0.5f, 0.70710677f}, {-7.25f, 1e-3f, 1e3f},
    {1.0f, 0.0f, 0.0f},      {FLT_MIN, FLT_MIN, 0.0f},  {2e-19f, 0.0f, 1e-19f},   {-0.1f, 0.2f, -0.3f},
    {1.0f, 2e-4f, 2e-4f},
};

bool SameBits(const vector3_c& _a, const vector3_c& _b)
{
  return std::memcmp(&_a, &_b, sizeof(_a)) == 0;
}

} // namespace

// Four records go through at a time: every count up to three blocks and a
// tail, every sample in every lane, gives what normalising one vector at a
// time gives, and the groups beside the normals stay.
TEST(LwoFaceNormals, BatchesNormaliseBitForBitAsOneAtATime)
{
  const size_t sample_count = std::size(samples);
  for (size_t count = 0; count <= 13; ++count)
    for (size_t shift = 0; shift < sample_count; ++shift) {
      std::vector<lwo_face_normal_t> records(count);
      for (size_t i = 0; i < count; ++i) records[i] = {samples[(i + shift) % sample_count], int32(i) - 3};
      const std::vector<lwo_face_normal_t> before = records;
      NormalizeFaceNormals(records.data(), records.size());
      for (size_t i = 0; i < count; ++i) {
        vector3_c expected = before[i].normal;
        expected.Normalize();
        EXPECT_TRUE(SameBits(records[i].normal, expected))
            << "count " << count << " record " << i << ": " << before[i].normal.x << " " << before[i].normal.y << " "
            << before[i].normal.z << " gave " << records[i].normal.x << " " << records[i].normal.y << " "
            << records[i].normal.z;
        EXPECT_EQ(records[i].smoothing_group, int32(i) - 3);
      }
    }
}

// Smoothed triangles all on three points, their windings alternating: no
// point's triangles share one sum, and pair by pair every corner would
// compare its normal with every triangle at its point. The two normals at
// each point make two sums, each over the point's triangles once, and every
// corner takes the sum of its own normal.
TEST(LwoCornerNormals, TrianglesOfOneNormalShareTheirSum)
{
  const std::vector<vector3_c> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  lwo2_surface_t surface("skin", nullptr);
  surface.material.SetFlags(material_smoothing);
  surface.smoothing_cosine = std::cos(1.5f);
  for (int triangles : {2, 1000, 8000}) {
    SCOPED_TRACE(triangles);
    std::vector<lwo2_polygon_t> polygons(static_cast<size_t>(triangles));
    for (int t = 0; t < triangles; ++t) {
      lwo2_polygon_t& polygon = polygons[size_t(t)];
      polygon.vertices[1] = t % 2 == 0 ? 1 : 2;
      polygon.vertices[2] = t % 2 == 0 ? 2 : 1;
      polygon.surface = &surface;
      polygon.count = 3;
    }
    lwo_corner_normals_c normals("objects\\fan.lwo");
    ASSERT_TRUE(normals.Compute(points, polygons));
    EXPECT_EQ(normals.GetComparisons(), 3u * 2u * size_t(triangles));
    // The pairwise sums, the same for every corner of a winding.
    vector3_c face[2], expected[2];
    for (int w = 0; w < 2; ++w) {
      const lwo2_polygon_t& polygon = polygons[size_t(w) % polygons.size()];
      face[w] = (points[polygon.vertices[1]] - points[polygon.vertices[0]])
                    .Cross(points[polygon.vertices[2]] - points[polygon.vertices[0]]);
      face[w].Normalize();
    }
    for (int w = 0; w < 2; ++w) {
      for (int u = 0; u < triangles; ++u)
        if (face[u % 2].Dot(face[w]) >= surface.smoothing_cosine) expected[w] += face[u % 2];
      expected[w].Normalize();
    }
    for (int t = 0; t < triangles; ++t)
      for (int corner = 0; corner < 3; ++corner)
        ASSERT_EQ(normals.GetCornerNormal(uint32(t), corner), expected[t % 2]) << t << " " << corner;
  }
}
