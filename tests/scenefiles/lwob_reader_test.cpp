/*
 * Assembles LWOB files as strings of nested chunks, loads them from memory and checks the meshes,
 * sets and materials that result. Small builders produce the names, points, faces and surface
 * descriptions; Form joins them, and the fixture stores the bytes under its path before the loader
 * reads them. Names must come before the faces that number them, and faces before the surface
 * chunks that describe them. Input that cannot be represented has to end in a file_error_c with a
 * definite cause. One test drives the reader directly, because its search counters cannot be seen
 * through the loader.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/file_error.h"
#include "lwo_fixture.h"
#include "scenefiles/lwob_reader.h"
#include "support/slow_load_files.h"

using namespace lwo_bytes;

namespace {

class LwobReader : public lightwave_fixture_c {
protected:
  // Stores the bytes under path and asks for layer 0, so the error must come from loading and name
  // that same path. The delete frees an object that was returned against expectation, before the
  // failure is recorded.
  void ExpectRefused(const std::string& _bytes, file_error_c::cause_e _cause = file_error_c::cause_invalid_data)
  {
    files.AddFile(path, _bytes);
    try {
      delete geom_object_c::Load(path, &renderer, 0);
      ADD_FAILURE() << "file_error_c expected";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), _cause);
      EXPECT_STREQ(error.path.GetData(), path);
    }
  }
};

// The order of the names matters, since faces refer to them by position counted from 1: with
// {"hull", "glass"}, face surface 1 is hull and 2 is glass.
std::string Surfaces(std::initializer_list<std::string> _names)
{
  std::string body;
  for (const std::string& name : _names) body += S0(name);
  return Chunk("SRFS", body);
}

// Faces of U2 indices, each with its surface number.
std::string Polygons(std::initializer_list<std::pair<std::initializer_list<uint16>, int16>> _faces)
{
  std::string body;
  for (const auto& face : _faces) {
    // A face is its point count, its indices, then its surface number: {{0, 1, 2}, 1} becomes 3,
    // 0, 1, 2, 1. The cast keeps the bits of a negative surface, so -1 is written as 0xFFFF.
    body += U2(static_cast<uint16>(face.first.size()));
    for (uint16 index : face.first) body += U2(index);
    body += U2(static_cast<uint16>(face.second));
  }
  return Chunk("POLS", body);
}

// Points 0 to 3 run around a unit square in the plane z = 0. The faces {0, 1, 2} and {0, 2, 3}
// cover it, and their normal is (0, 0, 1).
std::string Square()
{
  return Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
}

// The name is what ties the description to an entry of Surfaces, so it has to match one there.
// Empty _subs gives a chunk that changes no value.
std::string LwobSurface(const std::string& _name, const std::string& _subs)
{
  return Chunk("SURF", S0(_name) + _subs);
}

} // namespace

TEST_F(LwobReader, TrianglesLinesAndPointsBecomeOneMeshNamedAfterTheObject)
{
  // Two triangles use hull, while a line and a point share glass, so one surface has to be split
  // into sets of different kinds.
  auto object = Load(Form("LWOB", Surfaces({"hull", "glass"}) + Square() +
                                      Polygons({{{0, 1, 2}, 1}, {{0, 2, 3}, 1}, {{1, 3}, 2}, {{2}, 2}})));
  ASSERT_EQ(object->GetMeshCount(), 1);
  const mesh_c* mesh = object->GetMesh(0);
  EXPECT_EQ(mesh->name, "ship");
  EXPECT_EQ(mesh->GetGeometry().name, "ship");
  EXPECT_TRUE(mesh->GetGeometry().weld);
  EXPECT_EQ(mesh->GetGeometry().format.blend_weight_count, 0u);
  // Sets follow the order of the surfaces, hull before glass. Within glass the point set precedes
  // the line set, although the line was listed first.
  ASSERT_EQ(mesh->GetGeometry().primitive_sets.size(), 3u);
  auto triangles = SetOf<triangle_set_c>(mesh, 0);
  auto points = SetOf<point_set_c>(mesh, 1);
  auto lines = SetOf<line_set_c>(mesh, 2);
  ASSERT_TRUE(triangles && points && lines);
  // Corners are not shared between triangles: 2 * 3 = 6 vertices. Vertex 4 is the second corner of
  // the second triangle {0, 2, 3}, which is point 2 at (1, 1, 0).
  EXPECT_EQ(triangles->vertices.size(), 6u);
  EXPECT_EQ(triangles->vertices[4].position, vector3_c(1, 1, 0));
  EXPECT_EQ(triangles->vertices[4].normal, vector3_c(0, 0, 1));
  EXPECT_EQ(points->vertices[0].position, vector3_c(1, 1, 0));
  // Each set has a material of its own, so two names give three materials: hull for the triangles
  // and glass twice, for the points and for the lines.
  ASSERT_EQ(object->GetMaterialCount(), 3);
  EXPECT_EQ(object->GetMaterial(0)->name, "hull");
  EXPECT_EQ(object->GetMaterial(1)->name, "glass");
  EXPECT_EQ(mesh->GetMaterial(2), object->GetMaterial(2));
  // No SURF chunk describes hull, so this is the colour a surface starts with.
  EXPECT_EQ(object->GetMaterial(0)->color, vector3_c(0.78431f, 0.78431f, 0.78431f));
}

TEST_F(LwobReader, WhatCannotBeRepresentedRefusesTheFile)
{
  struct case_t {
    const char* name;
    std::string chunks;
  };
  // Each row departs from a loadable file in one respect. Surface numbers start at 1, so 0, -1
  // and, with a single name, 2 are all out of range; index 9 exceeds the four points of the
  // square. In the last row the texture kind is accepted, but flag 0x20 alone picks no axis to
  // project along.
  const case_t cases[] = {
      {"quad", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2, 3}, 1}})},
      {"surface 0", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 0}})},
      {"detail polygons", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, -1}})},
      {"surface past the names", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 2}})},
      {"point past the points", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 9}, 1}})},
      {"no points", Surfaces({"a"}) + Polygons({{{0, 1, 2}, 1}})},
      {"no faces", Surfaces({"a"}) + Square()},
      {"unknown surface", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 1}}) + LwobSurface("b", "")},
      {"procedural texture", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 1}}) +
                                 LwobSurface("a", Sub("CTEX", S0("Fractal Noise")))},
      {"texture without axis", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 1}}) +
                                   LwobSurface("a", Sub("CTEX", S0("Planar Image Map")) + Sub("TFLG", U2(0x20)))},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    ExpectRefused(Form("LWOB", test.chunks));
  }
  SCOPED_TRACE("face cut short");
  // The face announces three indices and the chunk ends after two. Running out of bytes has its
  // own cause, distinct from a value that is wrong.
  ExpectRefused(Form("LWOB", Surfaces({"a"}) + Square() + Chunk("POLS", U2(3) + U2(0) + U2(1))),
                file_error_c::cause_unexpected_end_of_file);

  // Split into two triangles the quad loads.
  auto object = Load(Form("LWOB", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 1}, {{0, 2, 3}, 1}})));
  EXPECT_EQ(object->GetMeshCount(), 1);
}

TEST_F(LwobReader, SurfaceValuesAndFlags)
{
  const std::string base = Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 1}});
  // Integers are scaled and floats are taken as they are: colour 51 / 255 = 0.2, diffusion 192 /
  // 256 = 0.75, while VSPC 0.4 and GLOS 20 arrive unchanged. In FLAG, 0x100 makes the surface
  // double sided and 0x4 turns smoothing on.
  auto object = Load(Form("LWOB", base + LwobSurface("a", Sub("COLR", U1(255) + U1(0) + U1(51) + U1(0)) +
                                                            Sub("DIFF", U2(192)) + Sub("VSPC", F4(0.4f)) +
                                                            Sub("GLOS", U2(20)) + Sub("FLAG", U2(0x104 | 0x8)))));
  const material_c& material = *object->GetMaterial(0);
  EXPECT_EQ(material.color, vector3_c(1, 0, 0.2f));
  EXPECT_EQ(material.shine_color, material.color);
  EXPECT_FLOAT_EQ(material.diffusion, 0.75f);
  EXPECT_FLOAT_EQ(material.specularity, 0.4f);
  EXPECT_FLOAT_EQ(material.shininess, 20.0f);
  EXPECT_NE(material.GetFlags() & material_double_sided, 0u);
  EXPECT_NE(material.GetFlags() & material_smoothing, 0u);
}

TEST_F(LwobReader, SmoothingComparesEveryTriangleWithinTheSurfaceAngle)
{
  // Two triangles folded 45 degrees along the edge of points 0 and 2.
  const std::string faces = Surfaces({"a"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 1}}) +
                            Polygons({{{0, 1, 2}, 1}, {{0, 2, 3}, 1}});
  struct case_t {
    const char* name;
    std::string subs;
    bool shared;
  };
  // The second row puts SMAN after FLAG, so the angle given later must replace the default one.
  // Its 0.5 radians, about 28.6 degrees, is less than the fold of 45, and the triangles keep their
  // own normals.
  const case_t cases[] = {
      {"default angle", Sub("FLAG", U2(0x4)), true},
      {"narrow angle after the flag", Sub("FLAG", U2(0x4)) + Sub("SMAN", F4(0.5f)), false},
      {"no smoothing", "", false},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    auto object = Load(Form("LWOB", faces + LwobSurface("a", test.subs)));
    auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
    // Vertex 0 belongs to the first triangle and lies on the shared edge, so its normal shows
    // whether the neighbour was taken into account.
    const vector3_c normal = triangles->vertices[0].normal;
    if (test.shared) {
      // The face normals are (0, 0, 1) and (0.7071, 0, 0.7071). Their sum (0.7071, 0, 1.7071) has
      // length 1.8478, which normalizes to (0.38268, 0, 0.92388), halfway at 22.5 degrees.
      EXPECT_NEAR(normal.x, 0.38268f, 1e-3f);
      EXPECT_NEAR(normal.z, 0.92388f, 1e-3f);
    } else {
      EXPECT_EQ(normal, vector3_c(0, 0, 1));
    }
  }
}

TEST_F(LwobReader, ImageTexturesAreProjectedOnTheirSets)
{
  // The triangle and the single point share surface "a", so the same textures are offered to two
  // sets and only the triangles can use them.
  const std::string faces = Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 1}, {{1}, 1}});
  // Sub-chunks apply to the texture opened last. The TAMP of 9 follows DTEX and therefore must not
  // replace the bump amplitude of 3 given under BTEX.
  auto object = Load(Form(
      "LWOB", faces + LwobSurface("a", Sub("CTEX", S0("Planar Image Map")) + Sub("TIMG", S0("Images:wood.tga")) +
                                           Sub("TFLG", U2(0x24)) + Sub("TSIZ", Vec(2, 2, 2)) +
                                           Sub("BTEX", S0("Planar Image Map")) + Sub("TIMG", S0("C:\\b\\dent.tga")) +
                                           Sub("TFLG", U2(0x1)) + Sub("TAMP", F4(3)) +
                                           Sub("DTEX", S0("Planar Image Map")) + Sub("TAMP", F4(9)))));
  // Sets come points first: material 0 is the point set's, 1 the triangles'.
  const material_c& triangle_material = *object->GetMaterial(1);
  ASSERT_NE(triangle_material.GetColorMap(0), nullptr);
  EXPECT_TRUE(triangle_material.GetColorMap(0)->filtering);
  EXPECT_EQ(triangle_material.GetColorMap(0)->GetTextureSet(), 0u);
  const std::string image = triangle_material.GetColorMap(0)->GetTextureDef(0)->image_path.GetStdString();
  // Only the last nine characters are compared, the separator and "wood.tga", which leaves the
  // directory put before them open. The "Images:" prefix must have become a path by then.
  EXPECT_EQ(image.substr(image.size() - 9), "\\wood.tga");
  ASSERT_NE(triangle_material.GetBumpMap(), nullptr);
  EXPECT_EQ(triangle_material.GetBumpMap()->GetTextureSet(), 1u);
  EXPECT_FALSE(triangle_material.GetBumpMap()->filtering);
  EXPECT_FLOAT_EQ(triangle_material.bumpiness, 3.0f);

  const mesh_c* mesh = object->GetMesh(0);
  // Colour and bump maps are projected separately, so each takes its own coordinates: set 0 for
  // colour, set 1 for bump.
  EXPECT_EQ(mesh->GetGeometry().format.texture_set_count, 2u);
  auto triangles = SetOf<triangle_set_c>(mesh, 1);
  ASSERT_TRUE(triangles);
  // Planar along z with size 2: corner (1, 1, 0) lands half a repeat away
  // from corner (0, 0, 0).
  const vector2_c a = triangles->vertices[0].texture_coordinates[0];
  const vector2_c c = triangles->vertices[2].texture_coordinates[0];
  // The corners are 1 apart and the texture size is 2, hence 1 / 2 = 0.5. The absolute value
  // leaves the direction of each texture axis open.
  EXPECT_NEAR(std::fabs(c.x - a.x), 0.5f, 1e-5f);
  EXPECT_NEAR(std::fabs(c.y - a.y), 0.5f, 1e-5f);
  // The point set keeps no texture and no coordinates.
  auto points = SetOf<point_set_c>(mesh, 0);
  ASSERT_TRUE(points);
  EXPECT_EQ(points->vertices[0].texture_coordinates[0].x, 0.0f);
  EXPECT_EQ(object->GetMaterial(0)->GetBumpMap(), nullptr);
}

TEST_F(LwobReader, AMaterialFileTakesItsLastSurface)
{
  // The first surface sets a diffusion of 64 / 256 = 0.25 and the double sided flag. Neither may
  // carry over to "second", which is why the default diffusion of 1 and a clear flag are checked
  // below. No points or faces are needed for a material.
  files.AddFile("objects\\paint.lwo",
                Form("LWOB", Surfaces({"first", "second"}) +
                                 LwobSurface("first", Sub("DIFF", U2(64)) + Sub("FLAG", U2(0x100))) +
                                 LwobSurface("second", Sub("VLUM", F4(0.5f)))));
  std::unique_ptr<material_c> material(material_c::Load("objects\\paint.lwo", &renderer));
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->name, "second");
  EXPECT_FLOAT_EQ(material->luminosity, 0.5f);
  EXPECT_FLOAT_EQ(material->diffusion, 1.0f);
  EXPECT_EQ(material->GetFlags() & material_double_sided, 0u);

  files.AddFile("objects\\bad.lwo", Form("LWOB", LwobSurface("x", Sub("CTEX", S0("Wood")))));
  try {
    delete material_c::Load("objects\\bad.lwo", &renderer);
    ADD_FAILURE() << "file_error_c expected";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
  }
}

TEST_F(LwobReader, OnlyLayerZeroIsRead)
{
  files.AddFile(path, Form("LWOB", Surfaces({"a"}) + Square() + Polygons({{{0, 1, 2}, 1}})));
  try {
    // The bytes are well formed and the layer number alone is refused, so the cause is an unknown
    // format and not invalid data.
    std::unique_ptr<geom_object_c> object(geom_object_c::Load(path, &renderer, 1));
    ADD_FAILURE() << "no object expected";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_unknown_format);
  }
}

TEST_F(LwobReader, EveryDamagedByteGivesAnObjectOrAFileError)
{
  // Holds a triangle, a line and a point, two described surfaces and both a colour and a bump
  // image, so that damage reaches many branches of the reader.
  const std::string whole =
      Form("LWOB", Surfaces({"a", "b"}) + Square() + Polygons({{{0, 1, 2}, 1}, {{1, 3}, 2}, {{2}, 1}}) +
                       LwobSurface("a", Sub("COLR", U4(0xFF800000)) + Sub("FLAG", U2(0x4)) +
                                            Sub("CTEX", S0("Cubic Image Map")) + Sub("TIMG", S0("a.tga")) +
                                            Sub("TFLG", U2(2)) + Sub("BTEX", S0("Planar Image Map")) +
                                            Sub("TIMG", S0("b.tga")) + Sub("TFLG", U2(4))) +
                       LwobSurface("b", Sub("DIFF", U2(128))));
  // A byte zeroed inside an image's name leaves a name with a NUL in it.
  LoadEveryDamage(whole, {file_error_c::cause_unexpected_end_of_file, file_error_c::cause_invalid_data,
                          file_error_c::cause_invalid_path});
}

// A surface per triangle, each described by a chunk of its own with a long
// name: each chunk finds its surface without comparing its name with every
// surface listed, and sets that surface alone.
TEST_F(LwobReader, SurfaceChunksFindTheirSurfacesWithoutComparingEveryName)
{
  constexpr int surfaces = 3000;
  geom_object_c object("ship", &renderer);
  // Runs the reader on an object made here instead of going through Load, so that the callback can
  // look at the reader's counters after the reading.
  ReadWith<lwob_reader_c>(velmora_test::LwobSurfacePerTriangle(surfaces, 190), object,
                          [](const lwob_reader_c& _reader) {
                            // The lower bound proves that the chunks really went through the
                            // counted search. The upper one allows 4 * 3000 = 12000 comparisons,
                            // whereas walking the list for each chunk would take 3000 * 3001 / 2,
                            // about 4.5 million.
                            EXPECT_GE(_reader.GetSurfaceFinds(), size_t(surfaces));
                            EXPECT_LE(_reader.GetNameComparisons(), 4u * surfaces);
                          });
  ASSERT_EQ(object.GetMaterialCount(), surfaces);
  for (int s : {0, 1, 200, surfaces - 1}) {
    SCOPED_TRACE(s);
    // Red is the low byte of the surface's index, so a description given to a neighbour would
    // show: index 200 gives 200 and index 2999 gives 2999 - 11 * 256 = 183.
    EXPECT_EQ(object.GetMaterial(s)->color, vector3_c(float(uint8(s)) / 255.0f, 128 / 255.0f, 64 / 255.0f));
    EXPECT_NE(object.GetMaterial(s)->GetFlags() & material_smoothing, 0u);
  }
}

// Of surfaces whose names differ only in the case of their letters, a
// surface chunk describes the first; a later polygon chunk replaces the
// faces, and the surfaces of the faces replaced have none left.
TEST_F(LwobReader, SurfaceChunksDescribeTheFirstSurfaceOfTheirNameAndFacesAreReplaced)
{
  const std::string red = Sub("COLR", U1(255) + U1(0) + U1(0) + U1(0));
  auto object = Load(Form("LWOB", Surfaces({"Hull", "HULL", "wing"}) + Square() +
                                      Polygons({{{0, 1, 2}, 1}, {{0, 2, 3}, 3}}) +
                                      Polygons({{{0, 1, 2}, 2}, {{0, 2, 3}, 3}}) + LwobSurface("hull", red)));
  // Three names but two materials: a surface without faces gets none.
  ASSERT_EQ(object->GetMaterialCount(), 2);
  // "Hull" lost its face to the second chunk: its chunk found it unused.
  EXPECT_EQ(object->GetMaterial(0)->name, "HULL");
  EXPECT_NE(object->GetMaterial(0)->color, vector3_c(1, 0, 0));
  EXPECT_EQ(object->GetMaterial(1)->name, "wing");

  // Here "Hull" keeps its face, so the same chunk reaches a material: red goes to the first of the
  // two matching names and the second stays as it was.
  auto first = Load(Form("LWOB", Surfaces({"Hull", "HULL"}) + Square() +
                                     Polygons({{{0, 1, 2}, 1}, {{0, 2, 3}, 2}}) + LwobSurface("hull", red)));
  ASSERT_EQ(first->GetMaterialCount(), 2);
  EXPECT_EQ(first->GetMaterial(0)->color, vector3_c(1, 0, 0));
  EXPECT_NE(first->GetMaterial(1)->color, vector3_c(1, 0, 0));
}
