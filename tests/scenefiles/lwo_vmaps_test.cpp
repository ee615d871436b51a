#include <gtest/gtest.h>

#include <cmath>

#include "lwo_fixture.h"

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
  for (int m = 0; m < 200; ++m) maps += VertexMap("VMAP", "MORF", 3, "m" + std::to_string(m), VX(0) + Vec(0, 1, 0));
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
