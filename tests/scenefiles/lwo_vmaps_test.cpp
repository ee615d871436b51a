#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "lwo_fixture.h"
#include "scenefiles/lwo_geometry.h"

using namespace lwo_bytes;

namespace {

class Lwo2VertexMaps : public lightwave_fixture_c {};

// One triangle (points 0, 1, 2) and a second one (1, 3, 2) of surface "skin".
std::string TwoTriangles(const std::string& _maps, const std::string& _after_faces = "",
                         const std::string& _surface = "")
{
  return Form("LWO2", Tags({"skin"}) + Layer(0, "") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) + _maps +
                          Faces({{0, 1, 2}, {1, 3, 2}}) + SurfaceTags(0, 2, 0) + _after_faces + _surface);
}

std::string WeightEntry(uint32 _point, float _weight)
{
  return VX(_point) + F4(_weight);
}

} // namespace

TEST_F(Lwo2VertexMaps, UvMapsFlipVAndCornerEntriesOverrideThePoint)
{
  const std::string uv = VertexMap("VMAP", "TXUV", 2, "uv",
                                   VX(0) + F4(0.25f) + F4(0.1f) + VX(1) + F4(1) + F4(0) + VX(2) + F4(0) + F4(1));
  const std::string corner = VertexMap("VMAD", "TXUV", 2, "uv", VX(1) + VX(1) + F4(0.5f) + F4(0.5f));
  const std::string surface =
      StillClip(1, "Images:textures/wall.tga") +
      Surface("skin", ImageBlock("COLR", 0, Sub("PROJ", U2(5)) + Sub("IMAG", VX(1)) + Sub("VMAP", S0("uv"))));
  auto object = Load(TwoTriangles(uv, corner, surface));
  ASSERT_EQ(object->GetMeshCount(), 1);
  EXPECT_EQ(object->GetMesh(0)->GetGeometry().format.texture_set_count, 1u);
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
  ASSERT_TRUE(triangles);
  EXPECT_FLOAT_EQ(triangles->vertices[0].texture_coordinates[0].x, 0.25f);
  EXPECT_FLOAT_EQ(triangles->vertices[0].texture_coordinates[0].y, 0.9f);
  EXPECT_FLOAT_EQ(triangles->vertices[1].texture_coordinates[0].y, 1.0f);
  // Point 1 of the second triangle takes the corner entry; of the first not.
  EXPECT_FLOAT_EQ(triangles->vertices[3].texture_coordinates[0].x, 0.5f);
  EXPECT_FLOAT_EQ(triangles->vertices[3].texture_coordinates[0].y, 0.5f);

  const material_c* material = object->GetMaterial(0);
  ASSERT_NE(material->GetColorMap(0), nullptr);
  EXPECT_EQ(material->GetColorMap(0)->GetTextureSet(), 0u);
  const std::string image = material->GetColorMap(0)->GetTextureDef(0)->image_path.GetStdString();
  EXPECT_EQ(image.substr(image.size() - 8), "wall.tga");
  EXPECT_EQ(image.find("textures"), std::string::npos);
}

TEST_F(Lwo2VertexMaps, MissingUvMapAndWrongDimensionsAreLogged)
{
  struct case_t {
    const char* name;
    std::string maps;
    const char* warning;
  };
  const case_t cases[] = {
      {"uv", VertexMap("VMAP", "TXUV", 3, "uv", ""), "Invalid UV mapping dimension!"},
      {"weight", VertexMap("VMAP", "WGHT", 2, "w", WeightEntry(0, 1)), "Invalid weight mapping dimension!"},
      {"morph", VertexMap("VMAP", "MORF", 2, "m", ""), "Invalid vertex displacement mapping dimension!"},
      {"rgb", VertexMap("VMAP", "RGB ", 4, "c", ""), "Invalid RGB mapping dimension!"},
      {"rgba", VertexMap("VMAP", "RGBA", 3, "c", ""), "Invalid RGBA mapping dimension!"},
      {"point", VertexMap("VMAP", "WGHT", 1, "w", WeightEntry(40, 1)), "Point not found!"},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    velmora_test::recording_renderer_c own;
    files.AddFile(path, TwoTriangles(test.maps));
    std::unique_ptr<geom_object_c> object(geom_object_c::Load(path, &own, 0));
    EXPECT_NE(own.GetLog().GetStdString().find(test.warning), std::string::npos) << own.GetLog().GetStdString();
    // A refused weight map adds nothing to the mesh.
    EXPECT_EQ(object->GetMesh(0)->GetWeightMapCount(), std::string(test.name) == "point" ? 1u : 0u);
  }

  const std::string surface =
      StillClip(1, "x.tga") +
      Surface("skin", ImageBlock("COLR", 0, Sub("PROJ", U2(5)) + Sub("IMAG", VX(1)) + Sub("VMAP", S0("gone"))));
  Load(TwoTriangles("", "", surface));
  EXPECT_TRUE(Logged("UV mapping coordinates not found!"));
  Load(TwoTriangles("", VertexMap("VMAD", "MORF", 3, "m", "")));
  EXPECT_TRUE(Logged("Invalid discontinuous vertex mapping type!"));
}

TEST_F(Lwo2VertexMaps, OneWeightMapGivesOneBlendWeightAndTwoIndices)
{
  auto object = Load(TwoTriangles(VertexMap("VMAP", "WGHT", 1, "arm", WeightEntry(0, 0.5f) + WeightEntry(3, 2))));
  const mesh_c* mesh = object->GetMesh(0);
  const geometry_def_c& geometry = mesh->GetGeometry();
  EXPECT_EQ(geometry.format.blend_weight_count, 1u);
  EXPECT_EQ(geometry.format.blend_index_count, 2u);
  EXPECT_EQ(geometry.weight_map_count, 1u);
  ASSERT_EQ(mesh->GetWeightMapCount(), 1u);
  EXPECT_EQ(mesh->GetWeightMapName(0), "arm");
  auto triangles = SetOf<triangle_set_c>(mesh, 0);
  EXPECT_EQ(triangles->vertices[0].blend_indices[0], 1);
  EXPECT_FLOAT_EQ(triangles->vertices[0].blend_weights[0], 1.0f);
  EXPECT_EQ(triangles->vertices[1].blend_indices[0], 0);
  EXPECT_FLOAT_EQ(triangles->vertices[1].blend_weights[0], 0.0f);
  EXPECT_EQ(triangles->vertices[4].blend_indices[0], 1);
}

TEST_F(Lwo2VertexMaps, TheFourLargestWeightsAreKeptAndNormalised)
{
  std::string maps;
  const float weights[5] = {0.05f, 0.6f, 0.02f, 0.1f, 0.3f};
  for (int m = 0; m < 5; ++m)
    maps += VertexMap("VMAP", "WGHT", 1, "bone" + std::to_string(m), WeightEntry(0, weights[m]));
  // A corner entry of the first triangle moves point 1 onto the third map.
  const std::string corner = VertexMap("VMAD", "WGHT", 1, "bone2", VX(1) + VX(0) + F4(0.7f));
  auto object = Load(TwoTriangles(maps, corner));
  const geometry_def_c& geometry = object->GetMesh(0)->GetGeometry();
  EXPECT_EQ(geometry.format.blend_weight_count, 3u);
  EXPECT_EQ(geometry.format.blend_index_count, 4u);
  EXPECT_EQ(geometry.weight_map_count, 5u);
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
  const vertex_t& weighted = triangles->vertices[0];
  const uint8 expected_maps[4] = {2, 5, 4, 1};
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(weighted.blend_indices[slot], expected_maps[slot]) << slot;
  EXPECT_NEAR(weighted.blend_weights[0], 0.6f / 1.05f, 1e-6f);
  EXPECT_NEAR(weighted.blend_weights[1], 0.3f / 1.05f, 1e-6f);
  EXPECT_NEAR(weighted.blend_weights[2], 0.1f / 1.05f, 1e-6f);
  EXPECT_EQ(triangles->vertices[1].blend_indices[0], 3);
  EXPECT_FLOAT_EQ(triangles->vertices[1].blend_weights[0], 1.0f);
  // The same point in the second triangle keeps no weight.
  EXPECT_EQ(triangles->vertices[3].blend_indices[0], 0);
}

// Without corner entries every corner copies its point's slots: the
// largest four (of five maps here) in order, and nothing left over from a
// fuller point in the slots a point with fewer weights does not fill.
TEST_F(Lwo2VertexMaps, CornersWithoutEntriesOfTheirOwnTakeTheirPointsSlots)
{
  std::string maps;
  const float at_point0[5] = {0.05f, 0.6f, 0.02f, 0.1f, 0.3f};
  for (int m = 0; m < 5; ++m) {
    std::string entries = WeightEntry(0, at_point0[m]);
    if (m == 3) entries += WeightEntry(3, 0.25f);
    maps += VertexMap("VMAP", "WGHT", 1, "bone" + std::to_string(m), entries);
  }
  auto object = Load(TwoTriangles(maps));
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
  ASSERT_TRUE(triangles);
  struct case_t {
    const char* name;
    size_t vertex;
    uint8 maps[4];
    float weights[3];
  };
  const case_t cases[] = {
      {"four of five", 0, {2, 5, 4, 1}, {0.6f / 1.05f, 0.3f / 1.05f, 0.1f / 1.05f}},
      {"one weight after a fuller point", 4, {4, 0, 0, 0}, {1.0f, 0.0f, 0.0f}},
      {"no weight", 1, {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f}},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    const vertex_t& vertex = triangles->vertices[test.vertex];
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(vertex.blend_indices[slot], test.maps[slot]) << slot;
    for (int slot = 0; slot < 3; ++slot) EXPECT_NEAR(vertex.blend_weights[slot], test.weights[slot], 1e-6f) << slot;
  }
}

TEST_F(Lwo2VertexMaps, MorphMapsBecomeNamedTargetMeshes)
{
  struct case_t {
    const char* type;
    vector3_c moved;
  };
  const case_t cases[] = {{"MORF", {1, 1, 0}}, {"SPOT", {0, 1, 0}}};
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.type);
    auto object = Load(TwoTriangles(VertexMap("VMAP", test.type, 3, "smile", VX(1) + Vec(0, 1, 0))));
    ASSERT_EQ(object->GetMeshCount(), 2);
    const mesh_c* base = object->GetMesh(0);
    const mesh_c* target = object->GetMesh(1);
    EXPECT_EQ(target->name, "smile");
    EXPECT_EQ(target->GetGeometry().name, "ship:Layer1:smile");
    EXPECT_TRUE(base->GetGeometry().morph);
    EXPECT_FALSE(base->GetGeometry().weld);
    EXPECT_TRUE(target->GetGeometry().morph);
    EXPECT_EQ(target->GetGeometry().format.texture_set_count, 0u);
    auto moved = SetOf<triangle_set_c>(target, 0);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->vertices[1].position, test.moved);
    EXPECT_EQ(SetOf<triangle_set_c>(base, 0)->vertices[1].position, vector3_c(1, 0, 0));
    EXPECT_EQ(target->GetMaterialCount(), 1u);
    EXPECT_EQ(target->GetMaterial(0), nullptr);
    EXPECT_EQ(object->GetMaterialCount(), 1);
  }
}

TEST_F(Lwo2VertexMaps, MorphTargetsStopAtTheBudget)
{
  // Each target copies the whole layer; a file of many small maps cannot
  // make the copies grow without bound.
  std::string points;
  const uint32 count = 40000;
  for (uint32 i = 0; i < count; ++i) points += Vec(float(i), 0, 0);
  std::string maps;
  for (int m = 0; m < 200; ++m) maps += VertexMap("VMAP", "MORF", 3, std::string("m").append(std::to_string(m)), VX(0) + Vec(0, 1, 0));
  auto object = Load(Form("LWO2", Tags({"a"}) + Chunk("PNTS", points) + maps + Faces({{0, 1, 2}}) +
                                      SurfaceTags(0, 1, 0)));
  EXPECT_TRUE(Logged("Too many morph targets!"));
  EXPECT_GT(object->GetMeshCount(), 1);
  EXPECT_LT(object->GetMeshCount(), 201);
}

TEST_F(Lwo2VertexMaps, ColourMapsAreClampedBytesOfTheSurfacesVertices)
{
  const std::string colours =
      VertexMap("VMAP", "RGB ", 3, "paint", VX(0) + Vec(1.2f, 0.5f, -0.1f) + VX(3) + Vec(0, 0, 1));
  const std::string surface = Surface("skin", Sub("VCOL", F4(1) + VX(0) + "RGB " + S0("paint")));
  auto object = Load(TwoTriangles(colours, "", surface));
  const geometry_def_c& geometry = object->GetMesh(0)->GetGeometry();
  EXPECT_TRUE(geometry.format.has_color);
  EXPECT_NE(object->GetMaterial(0)->GetFlags() & material_vertex_color, 0u);
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
  const bgra_c& first = triangles->vertices[0].color;
  EXPECT_EQ(first.red, 255);
  EXPECT_EQ(first.green, 127);
  EXPECT_EQ(first.blue, 0);
  EXPECT_EQ(first.alpha, 0);
  EXPECT_EQ(triangles->vertices[4].color.blue, 255);
  EXPECT_EQ(triangles->vertices[1].color.red, 0);

  Load(TwoTriangles("", "", Surface("skin", Sub("VCOL", F4(1) + VX(0) + "RGB " + S0("none")))));
  EXPECT_TRUE(Logged("Color mapping coordinates not found!"));
}

TEST_F(Lwo2VertexMaps, OneColourMapMayMixRgbAndRgbaChunks)
{
  // The point colours come as RGB, a corner override of the same map as
  // RGBA: each chunk's entries keep their own width.
  const std::string colours = VertexMap("VMAP", "RGB ", 3, "paint", VX(1) + Vec(1, 0, 0) + VX(2) + Vec(0, 1, 0));
  const std::string corner = VertexMap("VMAD", "RGBA", 4, "paint", VX(2) + VX(1) + Vec(0, 0, 1) + F4(0.5f)) +
                             VertexMap("VMAP", "RGB ", 3, "paint", VX(3) + Vec(0, 0, 1));
  const std::string surface = Surface("skin", Sub("VCOL", F4(1) + VX(0) + "RGB " + S0("paint")));
  auto object = Load(TwoTriangles(colours, corner, surface));
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
  ASSERT_TRUE(triangles);
  ASSERT_EQ(triangles->vertices.size(), 6u);
  // First triangle (0, 1, 2): point colours, alpha 0.
  EXPECT_EQ(triangles->vertices[1].color.red, 255);
  EXPECT_EQ(triangles->vertices[2].color.green, 255);
  EXPECT_EQ(triangles->vertices[2].color.alpha, 0);
  // Second triangle (1, 3, 2): point 3 from the later RGB chunk, point 2
  // from the RGBA corner entry.
  EXPECT_EQ(triangles->vertices[4].color.blue, 255);
  EXPECT_EQ(triangles->vertices[5].color.green, 0);
  EXPECT_EQ(triangles->vertices[5].color.blue, 255);
  EXPECT_EQ(triangles->vertices[5].color.alpha, 127);
}

TEST_F(Lwo2VertexMaps, FacesOfSeveralChunksAreNumberedOnForTheirTags)
{
  // Tags and corner entries count the faces across the layer's face
  // chunks; a tag naming one face twice moves it and counts it twice.
  const std::string uv = VertexMap("VMAP", "TXUV", 2, "uv", VX(1) + F4(0.25f) + F4(0.25f));
  const std::string corner = VertexMap("VMAD", "TXUV", 2, "uv", VX(1) + VX(2) + F4(0.75f) + F4(0.75f));
  const std::string surface =
      StillClip(1, "a.tga") +
      Surface("skin", ImageBlock("COLR", 0, Sub("PROJ", U2(5)) + Sub("IMAG", VX(1)) + Sub("VMAP", S0("uv"))));
  auto object = Load(Form("LWO2", Tags({"skin", "other"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) +
                                      uv + Faces({{0, 1, 2}}) + Faces({{1, 3}, {1, 3, 2}}) +
                                      PolygonTags("SURF", {{0, 0}, {1, 0}, {2, 1}, {2, 0}}) + corner + surface));
  ASSERT_EQ(object->GetMeshCount(), 1);
  const auto& sets = object->GetMesh(0)->GetGeometry().primitive_sets;
  // "skin": lines and triangles; "other" counted a triangle that "skin"
  // took back, so its set is made but empty.
  ASSERT_EQ(sets.size(), 3u);
  auto lines = SetOf<line_set_c>(object->GetMesh(0), 0);
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 1);
  auto emptied = SetOf<triangle_set_c>(object->GetMesh(0), 2);
  ASSERT_TRUE(lines && triangles && emptied);
  EXPECT_EQ(lines->vertices.size(), 2u);
  ASSERT_EQ(triangles->vertices.size(), 6u);
  EXPECT_TRUE(emptied->vertices.empty());
  EXPECT_TRUE(emptied->triangles.empty());
  // Point 1 of face 2 takes the corner entry, of face 0 the point's value.
  EXPECT_FLOAT_EQ(triangles->vertices[1].texture_coordinates[0].x, 0.25f);
  EXPECT_FLOAT_EQ(triangles->vertices[3].texture_coordinates[0].x, 0.75f);
  EXPECT_FLOAT_EQ(triangles->vertices[3].texture_coordinates[0].y, 0.25f);
}

TEST_F(Lwo2VertexMaps, SmoothedTrianglesShareCornerNormalsWithinTheirAngle)
{
  // Two triangles folded 90 degrees along the edge from point 1 to point 2.
  const std::string folded = Form(
      "LWO2", Tags({"skin"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}}) +
                  Faces({{0, 1, 2}, {1, 4, 2}, {0, 2, 3}}) + SurfaceTags(0, 3, 0));
  struct case_t {
    const char* name;
    float angle;
    bool shared;
  };
  const case_t cases[] = {{"wide limit", 1.6f, true}, {"narrow limit", 0.5f, false}, {"no smoothing", 0.0f, false}};
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    std::string bytes = folded;
    const std::string surface = Surface("skin", Sub("SMAN", F4(test.angle)));
    bytes = Form("LWO2", bytes.substr(12) + surface);
    auto object = Load(bytes);
    auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
    ASSERT_TRUE(triangles);
    // Corner 0 of the first triangle (point 0) meets the folded third one;
    // the coplanar second one always shares point 1 with it.
    const vector3_c at_point0 = triangles->vertices[0].normal;
    const vector3_c at_point1 = triangles->vertices[1].normal;
    EXPECT_EQ(at_point1, triangles->vertices[3].normal);
    EXPECT_EQ(at_point1, vector3_c(0, 0, 1));
    if (test.shared) {
      const float half = 1.0f / std::sqrt(2.0f);
      EXPECT_NEAR(at_point0.x, half, 1e-3f);
      EXPECT_NEAR(at_point0.z, half, 1e-3f);
    } else {
      EXPECT_EQ(at_point0, vector3_c(0, 0, 1));
    }
  }
}

TEST_F(Lwo2VertexMaps, SmoothingGroupsSeparateTriangles)
{
  const std::string bytes = Form(
      "LWO2", Tags({"skin", "g1"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) +
                  Faces({{0, 1, 2}, {0, 2, 3}}) + SurfaceTags(0, 2, 0) + PolygonTags("SMGP", {{1, 1}}) +
                  Surface("skin", Sub("SMAN", F4(1.6f))));
  auto object = Load(bytes);
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
  EXPECT_EQ(triangles->vertices[0].normal, vector3_c(0, 0, 1));
  EXPECT_EQ(triangles->vertices[3].normal, vector3_c(1, 0, 0));
}

namespace {

// A triangle of a fan around point 0: its surface ("a" or "b"), smoothing
// group tag (-1 none) and shape.
enum fan_shape_e { fan_plain, fan_flipped, fan_without_area, fan_apex_twice };
struct fan_triangle_t {
  int surface = 0;
  int group = -1;
  fan_shape_e shape = fan_plain;
};

// The corner normal at point 0 of triangle _t as the sum over every
// triangle at the point, pair by pair, in triangle order.
vector3_c PairwiseApexNormal(const std::vector<vector3_c>& _points, const std::vector<std::array<uint32, 3>>& _faces,
                             const std::vector<fan_triangle_t>& _triangles, const float (&_limits)[2],
                             const bool (&_smoothed)[2], size_t _t)
{
  auto normal_of = [&](size_t _face) {
    const std::array<uint32, 3>& f = _faces[_face];
    return vector3_c((_points[f[1]] - _points[f[0]]).Cross(_points[f[2]] - _points[f[0]])).Normalize();
  };
  const vector3_c own = normal_of(_t);
  if (!_smoothed[_triangles[_t].surface]) return own;
  vector3_c sum;
  for (size_t u = 0; u < _faces.size(); ++u)
    for (uint32 point : _faces[u]) {
      if (point != 0 || _triangles[u].group != _triangles[_t].group) continue;
      const vector3_c other = normal_of(u);
      if (other.Dot(own) >= _limits[_triangles[_t].surface]) sum += other;
    }
  return sum.Normalize();
}

} // namespace

// Corners where every triangle at the point lies well within the angle take
// one shared sum; all others compare pair by pair. Both must give the sums
// of the pairs bit for bit, also right at the edge of the angle.
TEST_F(Lwo2VertexMaps, CornerNormalsAtAPointAreThePairwiseSums)
{
  struct case_t {
    const char* name;
    int ring;     // triangles around point 0
    float slope;  // how far the ring lies below point 0
    // Smoothing angles of surfaces "a" and "b" (0 none).
    float angles[2];
    std::vector<fan_triangle_t> triangles;  // the kinds of the first triangles; the rest plain "a"
    // Not 0: the angle of "a" is the widest angle between two normals at
    // point 0 plus this.
    float edge = 0.0f;
    // Not empty: instead of the ring, triangles from point 0 along x to the
    // points at these angles about x, whose normals lie in one plane at
    // the angles.
    std::vector<float> ridge = {};
  };
  const fan_triangle_t b{1, -1, fan_plain};
  const case_t cases[] = {
      {"flat fan", 6, 0.0f, {1.0f, 0}, {}},
      {"gentle cone", 6, 0.2f, {1.5f, 0}, {}},
      {"pole of a sphere", 24, 0.13f, {1.56f, 0}, {}},
      {"cone wider than the angle", 6, 1.2f, {1.0f, 0}, {}},
      {"angle just above the widest pair", 8, 0.5f, {0, 0}, {}, 1e-6f},
      {"angle just below the widest pair", 8, 0.5f, {0, 0}, {}, -1e-6f},
      // The first normal halves the widest angle: the shared sum is only
      // sure with the angle above it.
      {"ridge, angle just above the widest pair", 0, 0, {0, 0}, {}, 1e-6f, {0.0f, -0.3f, 0.3f}},
      {"ridge, angle just below the widest pair", 0, 0, {0, 0}, {}, -1e-6f, {0.0f, -0.3f, 0.3f}},
      {"ridge, angle well above the widest pair", 0, 0, {0, 0}, {}, 0.01f, {0.0f, -0.3f, 0.3f, 0.1f}},
      {"two smoothing groups", 6, 0.2f, {1.5f, 0}, {{0, 2}, {0, 2}, {0, 3}, {0, 3}, {0, 2}, {0, 3}}},
      {"one triangle flipped", 6, 0.2f, {1.5f, 0}, {{0, -1, fan_flipped}}},
      {"a triangle without area", 6, 0.2f, {1.5f, 0}, {{}, {0, -1, fan_without_area}}},
      {"a triangle using the point twice", 6, 0.2f, {1.5f, 0}, {{}, {}, {0, -1, fan_apex_twice}}},
      {"two surfaces, one narrower", 6, 0.4f, {1.5f, 0.2f}, {b, {}, b, {}, b, {}}},
      {"one surface not smoothed", 6, 0.2f, {1.5f, 0}, {b, b, {}, {}, {}, {}}},
      // Triangles of one normal share their sums: the sums must still be
      // the pairwise ones, in triangle order.
      {"windings alternating", 6, 0.2f, {1.5f, 0},
       {{0, -1, fan_flipped}, {}, {0, -1, fan_flipped}, {}, {0, -1, fan_flipped}, {}}},
      {"a flat fan of two smoothing groups", 6, 0.0f, {1.0f, 0}, {{0, 2}, {0, 3}, {0, 2}, {0, 3}, {0, 2}, {0, 3}}},
      {"ridge of repeated faces, angle just below the widest pair", 0, 0, {0, 0}, {}, -1e-6f,
       {0.0f, 0.3f, 0.0f, -0.3f, 0.3f, 0.0f, -0.3f}},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<vector3_c> points{vector3_c(0, 0, 0)};
    std::vector<std::array<uint32, 3>> faces;
    for (int i = 0; i < test.ring; ++i) {
      const double angle = 6.283185307179586 * i / test.ring;
      points.emplace_back(float(std::cos(angle)), float(std::sin(angle)), -test.slope);
    }
    if (!test.ridge.empty()) points.emplace_back(1.0f, 0.0f, 0.0f);
    for (float angle : test.ridge) {
      faces.push_back({0, 1, uint32(points.size())});
      points.emplace_back(0.0f, std::cos(angle), std::sin(angle));
    }
    std::vector<fan_triangle_t> triangles(faces.size() + size_t(test.ring));
    std::copy(test.triangles.begin(), test.triangles.end(), triangles.begin());
    for (int i = 0; i < test.ring; ++i) {
      const uint32 here = uint32(1 + i), next = uint32(1 + (i + 1) % test.ring);
      switch (triangles[size_t(i)].shape) {
      case fan_plain: faces.push_back({0, here, next}); break;
      case fan_flipped: faces.push_back({0, next, here}); break;
      case fan_without_area: faces.push_back({0, here, here}); break;
      case fan_apex_twice: faces.push_back({0, 0, here}); break;
      }
    }
    float angles[2] = {test.angles[0], test.angles[1]};
    if (test.edge != 0.0f) {
      auto normal_of = [&](const std::array<uint32, 3>& _f) {
        return vector3_c((points[_f[1]] - points[_f[0]]).Cross(points[_f[2]] - points[_f[0]])).Normalize();
      };
      double widest = 0.0;
      for (const auto& one : faces)
        for (const auto& other : faces)
          widest = std::max(widest, std::acos(std::clamp(double(normal_of(one).Dot(normal_of(other))), -1.0, 1.0)));
      angles[0] = float(widest + test.edge);
    }

    std::string bytes = Tags({"a", "b", "g1", "g2"}) + Layer(0, "");
    std::string point_bytes;
    for (const vector3_c& point : points) point_bytes += Vec(point.x, point.y, point.z);
    bytes += Chunk("PNTS", point_bytes);
    std::string face_bytes = "FACE";
    for (const auto& face : faces) face_bytes += U2(3) + VX(face[0]) + VX(face[1]) + VX(face[2]);
    bytes += Chunk("POLS", face_bytes);
    std::string surface_tags = "SURF", group_tags = "SMGP";
    for (size_t t = 0; t < triangles.size(); ++t) {
      surface_tags += VX(uint32(t)) + U2(uint16(triangles[t].surface));
      if (triangles[t].group >= 0) group_tags += VX(uint32(t)) + U2(uint16(triangles[t].group));
    }
    bytes += Chunk("PTAG", surface_tags) + Chunk("PTAG", group_tags);
    float limits[2];
    bool smoothed[2];
    for (int s = 0; s < 2; ++s) {
      smoothed[s] = angles[s] > 0.0f;
      limits[s] = std::cos(angles[s]);
      bytes += Surface(s == 0 ? "a" : "b", Sub("SMAN", F4(angles[s])));
    }
    auto object = Load(Form("LWO2", bytes));
    ASSERT_NE(object, nullptr);

    // Surface "a" is met first, so its triangles make the first set.
    size_t made[2] = {0, 0};
    const bool any_b = std::any_of(triangles.begin(), triangles.end(), [](const fan_triangle_t& _t) { return _t.surface == 1; });
    const int first_surface = triangles[0].surface;
    for (size_t t = 0; t < faces.size(); ++t) {
      const int surface = triangles[t].surface;
      const size_t set_index = any_b && surface != first_surface ? 1 : 0;
      auto set = SetOf<triangle_set_c>(object->GetMesh(0), set_index);
      ASSERT_TRUE(set);
      const size_t first_vertex = 3 * made[surface]++;
      const vector3_c expected = PairwiseApexNormal(points, faces, triangles, limits, smoothed, t);
      for (int corner = 0; corner < 3; ++corner) {
        if (faces[t][size_t(corner)] != 0) continue;
        const vector3_c& normal = set->vertices[first_vertex + size_t(corner)].normal;
        EXPECT_EQ(std::memcmp(&normal, &expected, sizeof(normal)), 0)
            << "triangle " << t << " corner " << corner << ": " << normal.x << " " << normal.y << " " << normal.z
            << " instead of " << expected.x << " " << expected.y << " " << expected.z;
      }
    }
  }
}

// A point where more smoothed triangles of differing normals meet than
// their sums may compare: the file is refused, naming it, before the sums
// are made. Each of the fan's triangles has a normal of its own and the
// angle keeps the point from sharing one sum.
TEST_F(Lwo2VertexMaps, APointPastTheComparisonBoundRefusesTheFile)
{
  const int ring = 17000;  // ring × ring comparisons at the apex
  ASSERT_GT(size_t(ring) * ring, lwo_corner_normals_c::max_comparisons);
  std::string points = Vec(0, 0, 0);
  for (int i = 0; i < ring; ++i) {
    const double angle = 6.283185307179586 * i / ring;
    points += Vec(float(std::cos(angle)), float(std::sin(angle)), i % 2 == 0 ? -0.5f : 0.5f);
  }
  std::string faces = "FACE";
  for (int i = 0; i < ring; ++i) faces += U2(3) + VX(0) + VX(uint32(1 + i)) + VX(uint32(1 + (i + 1) % ring));
  const std::string bytes = Form("LWO2", Tags({"skin"}) + Layer(0, "") + Chunk("PNTS", points) +
                                             Chunk("POLS", faces) + SurfaceTags(0, uint32(ring), 0) +
                                             Surface("skin", Sub("SMAN", F4(0.3f))));
  try {
    Load(bytes);
    FAIL() << "loaded";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
    EXPECT_STREQ(error.path.GetData(), path);
    EXPECT_NE(std::string(error.what()).find("smoothed"), std::string::npos) << error.what();
  }
}

// A surface per triangle, each with a UV map of its own among thousands:
// the maps are found by name (letters in any case, a later chunk of a name
// adding to its first map) without comparing a name with every map or
// surface met before, and each surface's corners take its own map.
TEST_F(Lwo2VertexMaps, ThousandsOfMapsAndSurfacesAreFoundByName)
{
  constexpr int count = 2000;
  std::string names, faces = "FACE", tags = "SURF", maps, surfaces;
  for (int t = 0; t < count; ++t) {
    const std::string number = std::to_string(t);
    names += S0("s" + number);
    faces += U2(3) + VX(0) + VX(1) + VX(2);
    tags += VX(uint32(t)) + U2(uint16(t));
    maps += VertexMap("VMAP", "TXUV", 2, "UV" + number,
                      VX(0) + F4(float(t)) + F4(0) + VX(1) + F4(float(t)) + F4(0));
    surfaces += Surface("S" + number, ImageBlock("COLR", 0, Sub("PROJ", U2(5)) + Sub("IMAG", VX(1)) +
                                                             Sub("VMAP", S0("uv" + number))));
  }
  maps += VertexMap("VMAP", "TXUV", 2, "uv7", VX(2) + F4(70) + F4(0));
  geom_object_c object("ship", &renderer);
  // Each surface is found by its tag and by its chunk, and finds its map.
  ReadWith<lwo2_reader_c>(Form("LWO2", Chunk("TAGS", names) + Layer(0, "") +
                                           Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + maps + Chunk("POLS", faces) +
                                           Chunk("PTAG", tags) + StillClip(1, "wall.tga") + surfaces),
                          object, [](const lwo2_reader_c& _reader) {
                            EXPECT_GE(_reader.GetSurfaceFinds(), 2u * count);
                            EXPECT_GE(_reader.GetMapFinds(), size_t(count));
                            EXPECT_LE(_reader.GetNameComparisons(), 8u * count);
                          });
  const mesh_c* mesh = object.GetMesh(0);
  ASSERT_EQ(mesh->GetGeometry().primitive_sets.size(), size_t(count));
  for (int t : {0, 7, count - 1}) {
    SCOPED_TRACE(t);
    auto triangles = SetOf<triangle_set_c>(mesh, size_t(t));
    ASSERT_TRUE(triangles);
    EXPECT_EQ(triangles->vertices[0].texture_coordinates[0].x, float(t));
    EXPECT_EQ(triangles->vertices[1].texture_coordinates[0].x, float(t));
    EXPECT_EQ(triangles->vertices[2].texture_coordinates[0].x, t == 7 ? 70.0f : 0.0f);
  }
}
