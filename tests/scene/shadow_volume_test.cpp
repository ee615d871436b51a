/*
 * Shadow volumes are built here through the object's shadow pass, and the triangles that come out
 * are compared with hand-counted and brute-force results. A volume lists one stand-alone triangle
 * per source face first, followed by two flat bridge triangles for each pair of face edges that
 * meet in opposite directions. The tests index into that layout, so they depend on the order as
 * well as on the counts. A geometry is wrapped in an object, the casting flag is set, shadow
 * casters are collected, and the first primitive set of the resulting volume is inspected. The
 * later tests cover when a volume is kept, rebuilt or not made.
 */
#include "scene/shadow_volume.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/math_expect.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "support/recording_renderer.h"
#include "support/triangle_sets.h"

namespace {

using velmora_test::recording_renderer_c;

// The format passed here has false as its fourth argument, while the volume built from such a mesh
// is expected to have true there; the two formats are otherwise equal.
geometry_def_c Mesh(const std::vector<vector3_c>& _positions, const std::vector<triangle_t>& _triangles)
{
  geometry_def_c definition("mesh");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets.push_back(velmora_test::MakeTriangleSet(_positions, _triangles));
  return definition;
}

// Outward-facing (counter-clockwise seen from outside) tetrahedron.
geometry_def_c Tetrahedron()
{
  return Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

// The cast is unchecked, so this suits only volumes whose first primitive set holds triangles. A
// volume without a set makes at(0) throw. The reference points into the volume and must not
// outlive it.
const triangle_set_c& VolumeSet(const mesh_c& _volume)
{
  return static_cast<const triangle_set_c&>(*_volume.GetGeometry().primitive_sets.at(0));
}

// Builds the volume through the object's shadow pass.
const mesh_c* BuildVolume(geom_object_c& _object)
{
  // Casting has to be on before the casters are collected, since that pass is what creates the
  // volume. The returned pointer belongs to the object and goes stale when a later pass rebuilds
  // the volume; it is null when nothing can cast.
  _object.SetFlags(object_shadow_casting);
  std::vector<null_object_c*> casters;
  camera_c camera("eye");
  _object.CollectShadowCasters(casters, camera);
  return _object.GetShadowVolume();
}

struct shape_case_t {
  const char* label;
  geometry_def_c geometry;
  size_t vertices;
  size_t triangles;
};

TEST(ShadowVolume, FacesStandAloneAndSharedEdgesAreBridged)
{
  // Vertices come to 3 per face, because faces share none. Triangles come to the faces plus 2 for
  // each edge that two faces run in opposite directions: the tetrahedron has 4 + 2 * 6 = 16. In
  // the same-winding case both faces run the diagonal from 2 to 0, so no bridge is made and the
  // count stays at 2.
  const shape_case_t cases[] = {
      {"single triangle", Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), 3, 1},
      {"quad of two triangles", Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}), 6, 4},
      {"same winding on the shared edge",
       Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 0, 3}}), 6, 2},
      {"touching at a corner only",
       Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 3, 4}}), 6, 2},
      {"closed tetrahedron", Tetrahedron(), 12, 16},
  };
  for (const shape_case_t& c : cases) {
    SCOPED_TRACE(c.label);
    geom_object_c object("rock", nullptr);
    object.CreateMesh("m", c.geometry);
    const mesh_c* volume = BuildVolume(object);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(VolumeSet(*volume).vertices.size(), c.vertices);
    EXPECT_EQ(VolumeSet(*volume).triangles.size(), c.triangles);
    EXPECT_TRUE(volume->GetGeometry().Validate());
  }
}

TEST(ShadowVolume, DefinitionIsAVertexShaderShellOfPositionsAndNormals)
{
  recording_renderer_c renderer;
  geom_object_c object("rock", &renderer);
  object.CreateMesh("m", Tetrahedron());
  const mesh_c* volume = BuildVolume(object);
  ASSERT_NE(volume, nullptr);
  const geometry_def_c& definition = volume->GetGeometry();
  EXPECT_STREQ(definition.name.GetData(), "rock:Shadow Volume");
  EXPECT_EQ(definition.format, render_op_t(true, 0, 0, true, false, 0));
  EXPECT_TRUE(definition.vertex_shader);
  EXPECT_FALSE(definition.dynamic);
  EXPECT_FALSE(definition.morph);
  EXPECT_FALSE(definition.weld);
  EXPECT_EQ(volume->GetRenderer(), &renderer);

  // Each face keeps unit outward normals on its three own vertices.
  const triangle_set_c& set = VolumeSet(*volume);
  // Faces precede bridges, so the first four triangles are the tetrahedron's own and face k uses
  // vertices 3k to 3k + 2.
  for (size_t face = 0; face < 4; ++face) {
    const triangle_t& triangle = set.triangles[face];
    EXPECT_EQ(triangle.a, 3 * face);
    EXPECT_EQ(triangle.b, 3 * face + 1);
    EXPECT_EQ(triangle.c, 3 * face + 2);
    const vector3_c& normal = set.vertices[triangle.a].normal;
    EXPECT_NEAR(normal.Length(), 1.0f, 1e-3f);
    EXPECT_EQ(set.vertices[triangle.b].normal, normal);
    // The point (0.25, 0.25, 0.25) is the mean of the four corners and lies inside, so an outward
    // normal has a positive dot product with the way from it to the face centre. For the slanted
    // face that is 3 * (1/12) * 0.577, about 0.14.
    const vector3_c centre = (set.vertices[triangle.a].position + set.vertices[triangle.b].position +
                              set.vertices[triangle.c].position) *
                             (1.0f / 3.0f);
    EXPECT_GT(normal.Dot(centre - vector3_c(0.25f, 0.25f, 0.25f)), 0.0f);
  }
  // Face 0 is {0, 2, 1}, so its normal is (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
  ExpectNear(set.vertices[0].normal, vector3_c(0.0f, 0.0f, -1.0f), 1e-3f);

  // Every bridge joins two copies of one edge: its corners lie on two
  // positions, its first two on one face, its third on the other.
  for (size_t k = 4; k < set.triangles.size(); ++k) {
    const triangle_t& bridge = set.triangles[k];
    const vector3_c& a = set.vertices[bridge.a].position;
    const vector3_c& b = set.vertices[bridge.b].position;
    const vector3_c& c = set.vertices[bridge.c].position;
    // A zero cross product means the bridge has no area while the two faces still touch. It opens
    // only once the vertices of one face are moved away from those of the other, which the
    // differing normals below make possible.
    EXPECT_EQ((b - a).Cross(c - a), vector3_c(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(set.vertices[bridge.a].normal, set.vertices[bridge.b].normal);
    EXPECT_NE(set.vertices[bridge.a].normal, set.vertices[bridge.c].normal);
  }
}

TEST(ShadowVolume, BridgeRunsFromOneCopyOfTheEdgeToTheOther)
{
  // Triangle 0 runs the shared edge as (g, o) = (2, 0), triangle 1 as
  // (m, l) = (3, 5): the bridges are (o, g, m) and (l, m, g).
  geom_object_c object("quad", nullptr);
  object.CreateMesh("m", Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}));
  // Vertices 0 to 2 belong to the first face and 3 to 5 to the second. The second face runs the
  // shared diagonal from 3 to 4, so the expected bridges are (0, 2, 3) and (4, 3, 2).
  const triangle_set_c& set = VolumeSet(*BuildVolume(object));
  ASSERT_EQ(set.triangles.size(), 4u);
  EXPECT_EQ(set.triangles[2].a, 0u);
  EXPECT_EQ(set.triangles[2].b, 2u);
  EXPECT_EQ(set.triangles[2].c, 3u);
  EXPECT_EQ(set.triangles[3].a, 4u);
  EXPECT_EQ(set.triangles[3].b, 3u);
  EXPECT_EQ(set.triangles[3].c, 2u);
}

TEST(ShadowVolume, PositionsMatchWithinFloatEpsilon)
{
  // FLT_EPSILON is about 1.19e-7, so a shift of 1e-7 still matches and adds two bridges, while
  // 1e-6 leaves the two faces alone. The shifted coordinate is near zero, where a float can hold
  // such small differences.
  const struct {
    const char* label;
    float shift;
    size_t triangles;
  } cases[] = {{"equal", 0.0f, 4}, {"closer than epsilon", 1e-7f, 4}, {"farther", 1e-6f, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    geom_object_c object("quad", nullptr);
    // The second triangle's own copies of the shared corners, one shifted.
    object.CreateMesh("m", Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {c.shift, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                {{0, 1, 2}, {3, 4, 5}}));
    EXPECT_EQ(VolumeSet(*BuildVolume(object)).triangles.size(), c.triangles);
  }
}

// The bridges of pairing every two faces edge by edge, as a reference.
std::vector<triangle_t> PairEveryTwoFaces(const triangle_set_c& _set, size_t _faces)
{
  // The tolerance is absolute, strict and applied per axis, so it does not grow with the size of
  // the coordinates. It is also not transitive: a can match b and b match c while a and c do not
  // match.
  auto same = [&](uint32 _a, uint32 _b) {
    const vector3_c& a = _set.vertices[_a].position;
    const vector3_c& b = _set.vertices[_b].position;
    return std::fabs(a.x - b.x) < FLT_EPSILON && std::fabs(a.y - b.y) < FLT_EPSILON &&
           std::fabs(a.z - b.z) < FLT_EPSILON;
  };
  std::vector<triangle_t> bridges;
  // The nesting fixes the order of the result: lower face first, then the later face, then the
  // edge of the first, then the edge of the second. The caller compares bridge by bridge, so
  // changing this order breaks it even when the set of bridges is the same.
  for (size_t i = 0; i < _faces; ++i)
    for (size_t j = i + 1; j < _faces; ++j)
      for (int ei = 0; ei < 3; ++ei)
        for (int ej = 0; ej < 3; ++ej) {
          const edge_t a = GetTriangleEdge(_set.triangles[i], ei);
          const edge_t b = GetTriangleEdge(_set.triangles[j], ej);
          const uint32 g = a.first, o = a.second, m = b.first, l = b.second;
          // An edge without length is skipped first, as its ends would match in either direction.
          // The rest asks that the second edge start where the first ends and end where the first
          // starts.
          if (same(g, o) || !same(l, g) || !same(m, o)) continue;
          bridges.push_back({o, g, m});
          bridges.push_back({l, m, g});
        }
  return bridges;
}

TEST(ShadowVolume, BridgesAreThoseOfPairingEveryTwoFaces)
{
  // Random triangles over a small lattice, so that edges meet often, with
  // some corners nudged just inside or just outside the tolerance, and
  // some at coordinates far from the origin.
  uint32 seed = 12345;
  // The fixed seed lets a failing round be repeated. The shift drops the low bits, which have
  // short periods in a generator that wraps at 32 bits.
  auto next = [&seed](uint32 _range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % _range;
  };
  const float nudges[] = {0.0f, 0.0f, 0.0f, 5e-8f, -5e-8f, 3e-7f};
  size_t bridges = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // In every fourth round x starts at 3.0e12, where neighbouring floats lie 262144 apart. Adding
    // 0 to 2 and a nudge rounds back to the base, so all corners share one x and only y and z tell
    // them apart.
    const float base = round % 4 == 3 ? 3.0e12f : 0.0f;
    std::vector<vector3_c> positions;
    std::vector<triangle_t> triangles;
    for (int t = 0; t < 60; ++t) {
      // The 180 corners of a round fall on 3 * 3 * 2 = 18 lattice points. Around x = 0, nudges of
      // 5e-8 and -5e-8 differ by 1e-7 and still match, while 3e-7 matches neither of them nor
      // zero.
      for (int corner = 0; corner < 3; ++corner)
        positions.push_back({base + float(next(3)) + nudges[next(6)], float(next(3)), float(next(2))});
      const uint32 first = static_cast<uint32>(positions.size()) - 3;
      triangles.push_back({first, first + 1 + next(2), first + 1});
      if (triangles.back().b == first + 1) triangles.back().b = first + 2;
    }
    geom_object_c object("random", nullptr);
    object.CreateMesh("m", Mesh(positions, triangles));
    const triangle_set_c& set = VolumeSet(*BuildVolume(object));
    const std::vector<triangle_t> expected = PairEveryTwoFaces(set, triangles.size());
    bridges += expected.size();
    // This stops the test on a wrong count, which keeps the indexing below within the set.
    ASSERT_EQ(set.triangles.size(), triangles.size() + expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      const triangle_t& actual = set.triangles[triangles.size() + k];
      EXPECT_EQ(actual.a, expected[k].a);
      EXPECT_EQ(actual.b, expected[k].b);
      EXPECT_EQ(actual.c, expected[k].c);
    }
  }
  // The lattice is small enough for many edges to meet.
  EXPECT_GT(bridges, 200u);
}

TEST(ShadowVolume, CollapsedMeshGetsNoBridges)
{
  // Every triangle at one point: no edge has a length, so nothing is
  // bridged however many triangles meet there.
  std::vector<vector3_c> positions(3000, vector3_c(1.0f, 2.0f, 3.0f));
  std::vector<triangle_t> triangles;
  // The 1000 faces form 499500 pairs with 9 edge pairs each, and all those positions match. Only
  // the rule about edges without length keeps the count at 1000.
  for (uint32 t = 0; t < 1000; ++t) triangles.push_back({3 * t, 3 * t + 1, 3 * t + 2});
  geom_object_c object("dust", nullptr);
  object.CreateMesh("m", Mesh(positions, triangles));
  EXPECT_EQ(VolumeSet(*BuildVolume(object)).triangles.size(), 1000u);
}

TEST(ShadowVolume, OnlyTrianglesCastShadows)
{
  geometry_def_c lines("lines");
  lines.format = render_op_t(true, 0, 0, false, false, 0);
  auto set = std::make_shared<line_set_c>();
  set->vertices.resize(2);
  set->lines = {{0, 1}};
  lines.primitive_sets.push_back(set);

  geom_object_c object("wire", nullptr);
  object.CreateMesh("m", lines);
  object.SetFlags(object_shadow_casting);
  std::vector<null_object_c*> casters;
  EXPECT_FALSE(object.CollectShadowCasters(casters, camera_c("eye")));
  EXPECT_EQ(object.GetShadowVolume(), nullptr);
  EXPECT_TRUE(casters.empty());
  // The stale flag is cleared even though no volume came out, so an object without triangles
  // counts as up to date.
  EXPECT_EQ(object.GetFlags() & geom_object_shadow_volume_stale, 0u);
}

TEST(ShadowVolume, DegenerateAndBrokenTriangles)
{
  // Three equal positions keep a zero normal; a triangle naming a vertex
  // its set does not have is left out rather than read past the set.
  geom_object_c object("bits", nullptr);
  object.CreateMesh("m", Mesh({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {{0, 1, 2}, {0, 1, 9}}));
  const triangle_set_c& set = VolumeSet(*BuildVolume(object));
  // The broken triangle contributes no vertices either, otherwise there would be 6. A normal
  // divided by its zero length would be NaN and fail the comparison below.
  ASSERT_EQ(set.vertices.size(), 3u);
  EXPECT_EQ(set.triangles.size(), 1u);
  for (const vertex_t& vertex : set.vertices) EXPECT_EQ(vertex.normal, vector3_c(0.0f, 0.0f, 0.0f));
}

TEST(ShadowVolume, RebuiltOnlyWhenMeshesChangeWhileCasting)
{
  recording_renderer_c renderer;
  geom_object_c object("rock", &renderer);
  object.CreateMesh("a", Tetrahedron());
  const mesh_c* first = BuildVolume(object);
  ASSERT_NE(first, nullptr);
  std::vector<null_object_c*> casters;
  camera_c camera("eye");
  object.CollectShadowCasters(casters, camera);
  EXPECT_EQ(object.GetShadowVolume(), first);

  // Switching casting off and on again reuses the volume.
  object.ClearFlags(object_shadow_casting);
  object.SetFlags(object_shadow_casting);
  object.CollectShadowCasters(casters, camera);
  EXPECT_EQ(object.GetShadowVolume(), first);

  // A second mesh counts in: all meshes, not only the current one. The old
  // volume goes with its device geometry.
  geometry_handle_c* old_geometry = first->GetGeometryHandle();
  object.CreateMesh("b", Mesh({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, {{0, 1, 2}}));
  object.CollectShadowCasters(casters, camera);
  ASSERT_NE(object.GetShadowVolume(), nullptr);
  // The tetrahedron gives 16 and the new triangle 1; it lies apart from the tetrahedron, so no
  // bridge joins them.
  EXPECT_EQ(VolumeSet(*object.GetShadowVolume()).triangles.size(), 17u);
  EXPECT_EQ(recording_renderer_c::Of(old_geometry).releases, 1);
}

TEST(ShadowVolume, EdgesCompareInEitherDirection)
{
  const triangle_t triangle{4, 7, 9};
  // Equality ignores direction, which is why edge 1 may be written as {9, 7}. It therefore cannot
  // show which way an edge runs, so edge 2 is checked end by end.
  EXPECT_EQ(GetTriangleEdge(triangle, 0), (edge_t{4, 7}));
  EXPECT_EQ(GetTriangleEdge(triangle, 1), (edge_t{9, 7}));
  EXPECT_EQ(GetTriangleEdge(triangle, 2).first, 9);
  EXPECT_EQ(GetTriangleEdge(triangle, 2).second, 4);
  EXPECT_FALSE((edge_t{4, 9}) == (edge_t{4, 7}));
  EXPECT_EQ((edge_t{1, 2}).Reversed().first, 2);
}

} // namespace
