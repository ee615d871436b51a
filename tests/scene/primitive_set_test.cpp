/*
 * Exercises sets of points, lines and triangles: counting, validation, welding of duplicate
 * vertices, index renumbering, cloning and texture projection. MakeSet turns a kind number and a
 * flat list of index words into a set, and IndexWords flattens a set back, so tables and
 * expectations need no element types. An empty index list is a case of its own throughout: the
 * vertices are then read in order, as a strip for lines and triangles. The weld is checked on
 * small traced examples first and then against a pairwise weld on random data.
 */
#include "scene/primitive_set.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/pairwise_weld.h"

namespace {

// Sets only the position, so two calls with equal arguments give vertices that the weld treats as
// duplicates.
vertex_t At(float _x, float _y = 0.0f, float _z = 0.0f)
{
  vertex_t vertex;
  vertex.position = {_x, _y, _z};
  return vertex;
}

// Kind 1 is points, 2 is lines and any other number is triangles. Index words left over after the
// last whole primitive are dropped. The vertices lie at x = 0, 1, 2 and so on, so no two are
// alike.
std::unique_ptr<primitive_set_c> MakeSet(int _kind, size_t _vertices, std::vector<uint32> _index_words)
{
  std::unique_ptr<primitive_set_c> set;
  if (_kind == 1) {
    auto points = std::make_unique<point_set_c>();
    points->indices = _index_words;
    set = std::move(points);
  } else if (_kind == 2) {
    auto lines = std::make_unique<line_set_c>();
    // Comparing i + 1 with the size, rather than i with size() - 1, keeps the empty list from
    // wrapping around to a huge unsigned bound.
    for (size_t i = 0; i + 1 < _index_words.size(); i += 2) lines->lines.push_back({_index_words[i], _index_words[i + 1]});
    set = std::move(lines);
  } else {
    auto triangles = std::make_unique<triangle_set_c>();
    for (size_t i = 0; i + 2 < _index_words.size(); i += 3)
      triangles->triangles.push_back({_index_words[i], _index_words[i + 1], _index_words[i + 2]});
    set = std::move(triangles);
  }
  for (size_t i = 0; i < _vertices; ++i) set->vertices.push_back(At(float(i)));
  return set;
}

std::vector<uint32> IndexWords(const primitive_set_c& _set)
{
  const uint32* indices = _set.GetIndices();
  // This must come before the count: a strip of 5 vertices reports 3 triangles, which would mean
  // reading 9 words through a null pointer.
  if (indices == nullptr) return {};
  const size_t count = size_t(_set.GetPrimitiveCount(0)) * _set.GetIndicesPerPrimitive();
  return std::vector<uint32>(indices, indices + count);
}

TEST(PrimitiveSet, KindsAndIndexAccess)
{
  triangle_set_c triangles;
  EXPECT_EQ(triangles.GetIndicesPerPrimitive(), 3);
  // A null pointer tells callers that the set has no indices, even though its vertices may still
  // form a strip.
  EXPECT_EQ(triangles.GetIndices(), nullptr);
  triangles.triangles = {{1, 2, 3}, {4, 5, 6}};
  ASSERT_NE(triangles.GetIndices(), nullptr);
  EXPECT_EQ(triangles.GetIndices()[4], 5u);
  // The pointer gives write access to the triangles themselves. Word 5 is 3 * 1 + 2, the last
  // corner of the second triangle.
  triangles.GetIndices()[5] = 9;
  EXPECT_EQ(triangles.triangles[1].c, 9u);

  line_set_c lines;
  EXPECT_EQ(lines.GetIndicesPerPrimitive(), 2);
  lines.lines = {{7, 8}};
  EXPECT_EQ(lines.GetIndices()[1], 8u);
  EXPECT_EQ(point_set_c().GetIndicesPerPrimitive(), 1);
}

TEST(PrimitiveSet, PrimitiveCountsOfIndexedSetsAndStrips)
{
  struct case_t {
    int kind;
    size_t vertices;
    std::vector<uint32> indices;
    int asked_kind;
    int expected;
  };
  // Asking for kind 0 accepts whatever the set holds, while asking for a different kind gives 0.
  // With indices the index list alone decides, so three point indices count 3 despite 4 vertices.
  // Without them n vertices give n points, n - 1 lines or n - 2 triangles, and never less than 0.
  const case_t cases[] = {
      {3, 5, {}, 0, 3},         {3, 5, {}, 3, 3},          {3, 2, {}, 0, 0},   {3, 0, {}, 0, 0},
      {3, 5, {0, 1, 2}, 0, 1},  {3, 5, {0, 1, 2}, 2, 0},   {3, 5, {0, 1, 2}, 1, 0},
      {2, 4, {}, 0, 3},         {2, 1, {}, 0, 0},          {2, 4, {0, 1, 1, 2}, 2, 2}, {2, 4, {}, 3, 0},
      {1, 1, {}, 0, 1},         {1, 4, {}, 1, 4},          {1, 4, {3, 3, 3}, 0, 3}, {1, 4, {}, 2, 0},
  };
  for (const case_t& c : cases) {
    const auto set = MakeSet(c.kind, c.vertices, c.indices);
    EXPECT_EQ(set->GetPrimitiveCount(c.asked_kind), c.expected)
        << "kind " << c.kind << ", " << c.vertices << " vertices, " << c.indices.size() << " index words, asked "
        << c.asked_kind;
  }
}

TEST(PrimitiveSet, ValidationOfEachKind)
{
  struct case_t {
    int kind;
    size_t vertices;
    std::vector<uint32> indices;
    bool valid;
  };
  // A wholly empty set is valid, but a strip with vertices needs enough for one primitive: 2 for
  // lines, 3 for triangles. Each index must be below the vertex count, so with 5 vertices 4 passes
  // and 5 fails. The 9 in a second triangle shows that checking goes past the first primitive.
  const case_t cases[] = {
      {3, 0, {}, true},         {3, 5, {}, true},         {3, 3, {}, true},
      {3, 2, {}, false},        {3, 1, {}, false},        {3, 0, {0, 0, 0}, false},
      {3, 5, {0, 1, 5}, false}, {3, 5, {0, 1, 4}, true},  {3, 5, {4, 3, 2, 0, 9, 1}, false},
      {2, 1, {}, false},        {2, 2, {}, true},         {2, 0, {0, 0}, false},
      {2, 3, {2, 3}, false},    {2, 3, {2, 0}, true},
      {1, 1, {}, true},         {1, 0, {0}, false},       {1, 2, {1, 2}, false},
      {1, 2, {1, 0, 1}, true},  {1, 0, {}, true},
  };
  for (const case_t& c : cases) {
    const auto set = MakeSet(c.kind, c.vertices, c.indices);
    EXPECT_EQ(set->Validate(), c.valid) << "kind " << c.kind << ", " << c.vertices << " vertices, "
                                        << c.indices.size() << " index words";
  }
}

TEST(PrimitiveSetWeld, MergesIntoFirstOccurrenceAndRenumbers)
{
  const vertex_t a = At(1), b = At(2), c = At(3);
  triangle_set_c set;
  set.vertices = {a, b, a, c, b};
  // The five old vertices map to 0, 1, 0, 2, 1. The first triangle becomes {0, 1, 0} and is kept
  // although it has collapsed: welding renumbers triangles but removes none.
  set.triangles = {{0, 1, 2}, {2, 3, 4}};
  set.RemoveDuplicateVertices();
  ASSERT_EQ(set.vertices.size(), 3u);
  EXPECT_TRUE(set.vertices[0].IsIdentical(a));
  EXPECT_TRUE(set.vertices[1].IsIdentical(b));
  EXPECT_TRUE(set.vertices[2].IsIdentical(c));
  EXPECT_EQ(IndexWords(set), (std::vector<uint32>{0, 1, 0, 0, 2, 1}));
}

TEST(PrimitiveSetWeld, QuadOfSixVerticesKeepsItsFourCorners)
{
  triangle_set_c set;
  // Corners (0, 0) and (1, 1) occur twice, so the old numbers map to 0, 1, 2, 0, 2, 3 and the last
  // vertex moves from place 5 to place 3.
  set.vertices = {At(0, 0), At(1, 0), At(1, 1), At(0, 0), At(1, 1), At(0, 1)};
  set.triangles = {{0, 1, 2}, {3, 4, 5}};
  set.RemoveDuplicateVertices();
  ASSERT_EQ(set.vertices.size(), 4u);
  EXPECT_EQ(set.vertices[3].position.y, 1.0f);
  EXPECT_EQ(IndexWords(set), (std::vector<uint32>{0, 1, 2, 0, 2, 3}));
}

TEST(PrimitiveSetWeld, ComparesEveryWordBitwise)
{
  vertex_t base = At(1, 2, 3);
  base.normal = {0.0f, 1.0f, 0.0f};
  // Each variant but the last changes one field of the base. A float comparison would get two of
  // them wrong: it would merge -0 with 0 and would never merge a NaN with its own copy.
  std::vector<vertex_t> variants(7, base);
  variants[1].normal.x = -0.0f;  // equal as floats, different bits
  variants[2].blend_indices[3] = 1;
  variants[3].color = bgra_c(0x01000000u);
  variants[4].texture_coordinates[2].y = 1e-30f;
  variants[5].blend_weights[0] = std::numeric_limits<float>::quiet_NaN();
  variants[6] = variants[5];  // the same NaN bits: identical

  point_set_c set;
  set.vertices = variants;
  // Only vertex 6 disappears, into 5, so the words 6, 5, 1, 0 become 5, 5, 1, 0.
  set.indices = {6, 5, 1, 0};
  set.RemoveDuplicateVertices();
  ASSERT_EQ(set.vertices.size(), 6u);
  // An equality test could not tell -0 from 0, so the sign bit is read instead.
  EXPECT_TRUE(std::signbit(set.vertices[1].normal.x));
  EXPECT_EQ(IndexWords(set), (std::vector<uint32>{5, 5, 1, 0}));
}

TEST(PrimitiveSetWeld, DistinctVerticesAndStripsStayAsTheyAre)
{
  triangle_set_c distinct;
  distinct.vertices = {At(0), At(1), At(2), At(3)};
  distinct.triangles = {{3, 2, 1}, {0, 1, 2}};
  distinct.RemoveDuplicateVertices();
  EXPECT_EQ(distinct.vertices.size(), 4u);
  EXPECT_EQ(IndexWords(distinct), (std::vector<uint32>{3, 2, 1, 0, 1, 2}));

  // A strip repeats vertices to join its runs; its vertex order is its
  // primitives.
  triangle_set_c strip;
  strip.vertices = {At(0), At(1), At(2), At(2), At(3), At(4)};
  // With no indices to keep the repetition, dropping the second At(2) would leave 5 vertices and 3
  // triangles instead of 6 and 4.
  strip.RemoveDuplicateVertices();
  EXPECT_EQ(strip.vertices.size(), 6u);
}

TEST(PrimitiveSetWeld, AgreesWithThePairwiseWeldOnManyDuplicates)
{
  // The fixed seed makes each run draw the same vertices and triangles, so a failure can be
  // repeated.
  std::mt19937 random(12);
  // A small pool of corners, pairs of which differ only in the sign of a
  // zero, drawn many times.
  std::vector<vertex_t> pool;
  for (int i = 0; i < 24; ++i) {
    // Four positions, two signs of zero and three colours make 24 different corners. Corners 9 and
    // 13, for example, both have x = 1 and colour 1, and differ only in the sign of z.
    vertex_t vertex = At(float(i % 4), 0.0f, (i / 4) % 2 != 0 ? -0.0f : 0.0f);
    vertex.color = bgra_c(uint32(i / 8));
    pool.push_back(vertex);
  }
  triangle_set_c set;
  for (int i = 0; i < 3000; ++i) set.vertices.push_back(pool[random() % pool.size()]);
  for (int i = 0; i < 2000; ++i)
    set.triangles.push_back({uint32(random() % 3000), uint32(random() % 3000), uint32(random() % 3000)});

  // The copy has to be taken before either weld runs, so that both start from the same input.
  triangle_set_c expected = set;
  velmora_test::WeldPairwise(expected);
  const std::vector<vertex_t>& expected_vertices = expected.vertices;

  set.RemoveDuplicateVertices();
  // Stops the test on a mismatch, because the loop below indexes both lists by the expected size.
  ASSERT_EQ(set.vertices.size(), expected_vertices.size());
  // Of 3000 draws each corner gets about 125, so the whole pool appears and nothing but the pool
  // may remain.
  EXPECT_EQ(set.vertices.size(), pool.size());
  for (size_t i = 0; i < expected_vertices.size(); ++i)
    EXPECT_TRUE(set.vertices[i].IsIdentical(expected_vertices[i])) << "vertex " << i;
  EXPECT_EQ(IndexWords(set), IndexWords(expected));
  EXPECT_TRUE(set.Validate());
}

TEST(PrimitiveSet, RemapRenumbersOnlyIndicesThatNameVertices)
{
  line_set_c set;
  set.vertices = {At(0), At(1), At(2)};
  set.lines = {{2, 1}, {0, 7}};
  // The map has one entry per vertex, giving its new number. Indices 2, 1, 0 become 1, 0, 0, while
  // 7 has no entry and must stay, since looking it up would read past the end of the map.
  const int map[] = {0, 0, 1};
  set.RemapIndices(map);
  EXPECT_EQ(IndexWords(set), (std::vector<uint32>{1, 0, 0, 7}));

  point_set_c empty;
  empty.indices = {5};
  empty.RemapIndices(map);  // no vertices: nothing happens
  EXPECT_EQ(empty.indices[0], 5u);
}

TEST(PrimitiveSet, CloneIsIndependent)
{
  auto shared = std::make_shared<triangle_set_c>();
  shared->vertices = {At(0), At(1), At(2)};
  shared->triangles = {{0, 1, 2}};
  const std::shared_ptr<primitive_set_c> other_owner = shared;

  // Clone hands back a raw pointer that the caller owns. It is called through the base type, so
  // the cast below shows that the copy kept its kind.
  std::unique_ptr<primitive_set_c> clone(other_owner->Clone());
  auto* triangles = dynamic_cast<triangle_set_c*>(clone.get());
  ASSERT_NE(triangles, nullptr);
  // Both a vertex and an index are changed, since a copy could share either list with its source.
  triangles->vertices[0].position.x = 42.0f;
  triangles->triangles[0].a = 2;
  EXPECT_EQ(shared->vertices[0].position.x, 0.0f);
  EXPECT_EQ(shared->triangles[0].a, 0u);
}

TEST(PrimitiveSetProjection, TrianglesGetCoordinatesOfTheirLastTriangle)
{
  uv_projection_t planar;
  planar.mode = uv_projection_planar;
  planar.axis = 2;

  triangle_set_c set;
  set.vertices = {At(0, 0), At(0.25f, 0), At(0, 0.25f), At(0.9f, 0.9f)};
  // The last triangle names vertex 9 of only four, so the projection has to cope with an index
  // outside the vertices.
  set.triangles = {{0, 1, 2}, {1, 3, 2}, {0, 1, 9}};
  set.ProjectTextureCoordinates(1, planar);
  // The expected values fit u = 0.5 + x and v = 0.5 - y: the corner at (0.9, 0.9) gets 1.4 and
  // -0.4, with no wrapping into the range 0 to 1.
  EXPECT_FLOAT_EQ(set.vertices[0].texture_coordinates[1].x, 0.5f);
  EXPECT_FLOAT_EQ(set.vertices[3].texture_coordinates[1].x, 1.4f);
  EXPECT_FLOAT_EQ(set.vertices[3].texture_coordinates[1].y, -0.4f);
  // Only coordinate set 1 was asked for, so set 0 keeps its zeros.
  EXPECT_EQ(set.vertices[0].texture_coordinates[0].x, 0.0f);

  // A shared corner keeps what the last triangle's seam correction gave it.
  uv_projection_t cylinder;
  cylinder.mode = uv_projection_cylindrical;
  cylinder.axis = 1;
  // Works backwards from the wanted u to a point on the unit circle around the y axis, so the
  // result of the projection is known beforehand.
  auto around = [](float _u) {
    const float angle = (1.0f - _u) * 6.2831853f;
    return At(std::sin(angle), 0.0f, std::cos(angle));
  };
  triangle_set_c seam;
  seam.vertices = {around(0.95f), around(0.05f), around(0.9f), around(0.1f)};
  // Vertices 0 and 1 belong to both triangles, and each triangle straddles the seam where u jumps
  // from 1 to 0.
  seam.triangles = {{0, 1, 2}, {1, 3, 0}};
  seam.ProjectTextureCoordinates(0, cylinder);
  // First triangle: 0.95, 1.05, 0.9. Second: 0.05, 0.1, then 0.95 lowered.
  EXPECT_NEAR(seam.vertices[1].texture_coordinates[0].x, 0.05f, 1e-5f);
  // The first triangle left 0.95 here. The second overwrites it with 0.95 - 1, close to its other
  // corners at 0.05 and 0.1.
  EXPECT_NEAR(seam.vertices[0].texture_coordinates[0].x, -0.05f, 1e-5f);
  EXPECT_NEAR(seam.vertices[2].texture_coordinates[0].x, 0.9f, 1e-5f);
}

TEST(PrimitiveSetProjection, IgnoredForSetThreeModeNoneAndOtherKinds)
{
  uv_projection_t planar;
  planar.mode = uv_projection_planar;
  // Left as constructed, which has to mean no projection at all.
  uv_projection_t none;

  // Relies on new vertices starting with zero texture coordinates, so any other value shows that a
  // projection wrote to them.
  const auto untouched = [](const primitive_set_c& _set) {
    for (const vertex_t& vertex : _set.vertices)
      for (const vector2_c& uv : vertex.texture_coordinates)
        if (uv.x != 0.0f || uv.y != 0.0f) return false;
    return true;
  };
  triangle_set_c triangles;
  triangles.vertices = {At(1, 2), At(2, 1), At(3, 3)};
  triangles.triangles = {{0, 1, 2}};
  triangles.ProjectTextureCoordinates(3, planar);
  EXPECT_TRUE(untouched(triangles));
  triangles.ProjectTextureCoordinates(0, none);
  EXPECT_TRUE(untouched(triangles));

  line_set_c lines;
  // These vertices can be reused because the checks above have just shown them to be untouched.
  lines.vertices = triangles.vertices;
  lines.lines = {{0, 1}};
  lines.ProjectTextureCoordinates(0, planar);
  EXPECT_TRUE(untouched(lines));
  point_set_c points;
  points.vertices = triangles.vertices;
  points.ProjectTextureCoordinates(0, planar);
  EXPECT_TRUE(untouched(points));
}

} // namespace
