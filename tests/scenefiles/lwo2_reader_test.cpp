/*
 * Feeds LWO2 files, built in memory from chunk helpers, to the reader and checks the object that
 * comes out. Each test joins chunks into a string, registers it as a file and loads one layer of
 * it, then looks at meshes, primitive sets, materials and the log. The chunks depend on one
 * another: surface tags refer to faces and tag names by position, and faces refer to points by
 * position. The tests separate two kinds of bad input: references to things that do not exist are
 * logged and still give an object, while data that ends too soon raises a file error. The last
 * tests cover how surfaces are found by name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/file_error.h"
#include "lwo_fixture.h"
#include "scenefiles/lwo2_reader.h"
#include "support/slow_load_files.h"

using namespace lwo_bytes;

namespace {

class Lwo2Reader : public lightwave_fixture_c {};

// One layer: four points, a point face, a line and a triangle of surface
// "hull".
std::string SimpleLayer()
{
  // The faces are, in order, a point at index 3, a line from 0 to 3 and a triangle of 0, 1 and 2.
  // All three carry tag 0, "hull", so differences between the resulting sets come from the number
  // of corners alone. The layer's pivot is (1, 2, 3).
  return Tags({"hull"}) + Layer(0, "body", 1, 2, 3) +
         Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) + Faces({{3}, {0, 3}, {0, 1, 2}}) +
         SurfaceTags(0, 3, 0);
}

std::string Key(float _time, float _value)
{
  // A key holds its time first and then its value, each as a four-byte float.
  return Sub("KEY ", F4(_time) + F4(_value));
}

} // namespace

TEST_F(Lwo2Reader, LayersAreFoundAndNamedByNumber)
{
  // Layer number 1 is left out on purpose. Unnamed layers are called after their number plus one,
  // so 0 gives "Layer1" and 2 gives "Layer3", while the gap gives an empty name and is not
  // counted.
  files.AddFile(path, Form("LWO2", Layer(0, "") + Points({{0, 0, 0}}) + Layer(2, "")));
  ifs_file_c file(path);
  EXPECT_EQ(geom_object_c::ReadName(file, 0), "Layer1");
  EXPECT_EQ(geom_object_c::ReadName(file, 1), "");
  EXPECT_EQ(geom_object_c::ReadName(file, 2), "Layer3");
  EXPECT_EQ(geom_object_c::CountObjects(file), 2);

  {
    lwo2_reader_c reader(file);
    ASSERT_TRUE(reader.CanRead());
    // Starts with a value so that the check below proves FindLayer empties the name. Number 1 is a
    // gap before layer 2 and still answers true; 3 lies past the last layer and answers false.
    string_c name = "x";
    EXPECT_TRUE(reader.FindLayer(name, 1));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(reader.FindLayer(name, 3));
  }

  // A file without layer chunks has no layer 0 to count.
  files.AddFile("objects\\bare.lwo", Form("LWO2", Points({{0, 0, 0}})));
  ifs_file_c bare("objects\\bare.lwo");
  EXPECT_EQ(geom_object_c::CountObjects(bare), 0);
}

TEST_F(Lwo2Reader, OneLayerBuildsPointLineAndTriangleSetsWithMaterialCopies)
{
  auto object = Load(Form("LWO2", SimpleLayer()));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->name, "ship");
  EXPECT_EQ(object->GetPivotPosition(), vector3_c(1, 2, 3));
  ASSERT_EQ(object->GetMeshCount(), 1);
  const mesh_c* mesh = object->GetMesh(0);
  EXPECT_EQ(mesh->name, "(Base)");
  const geometry_def_c& geometry = mesh->GetGeometry();
  // The geometry's name joins the object, the layer and the mesh with colons.
  EXPECT_EQ(geometry.name, "ship:body:(Base)");
  EXPECT_TRUE(geometry.format.has_position && geometry.format.has_normal);
  EXPECT_FALSE(geometry.morph);
  EXPECT_TRUE(geometry.weld);
  // One surface gives three sets, because points, lines and triangles cannot share one.
  ASSERT_EQ(geometry.primitive_sets.size(), 3u);

  auto points = SetOf<point_set_c>(mesh, 0);
  auto lines = SetOf<line_set_c>(mesh, 1);
  auto triangles = SetOf<triangle_set_c>(mesh, 2);
  // SetOf may find a set of another kind, so the pointers are checked before they are followed.
  ASSERT_TRUE(points && lines && triangles);
  EXPECT_EQ(points->vertices.size(), 1u);
  EXPECT_EQ(points->vertices[0].position, vector3_c(0, 0, 1));
  EXPECT_EQ(points->vertices[0].normal, vector3_c(0, 0, 1));
  ASSERT_EQ(lines->vertices.size(), 2u);
  // Indices count within the set: the line joins points 0 and 3 of the file, but its vertices here
  // are 0 and 1.
  EXPECT_EQ(lines->lines[0].first, 0u);
  EXPECT_EQ(lines->lines[0].second, 1u);
  ASSERT_EQ(triangles->vertices.size(), 3u);
  EXPECT_EQ(triangles->triangles[0].c, 2u);
  // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), so this order of corners
  // faces along positive z.
  for (const vertex_t& vertex : triangles->vertices) EXPECT_EQ(vertex.normal, vector3_c(0, 0, 1));

  // Each set has a material of its own, made from the one surface "hull". They have to be separate
  // because points and lines are double-sided and triangles are not.
  ASSERT_EQ(object->GetMaterialCount(), 3);
  for (uint set = 0; set < 3; ++set) EXPECT_EQ(mesh->GetMaterial(set), object->GetMaterial(int(set)));
  const material_c* point_material = object->GetMaterial(0);
  const material_c* line_material = object->GetMaterial(1);
  const material_c* triangle_material = object->GetMaterial(2);
  EXPECT_EQ(point_material->name, "hull");
  EXPECT_NE(point_material->GetFlags() & material_double_sided, 0u);
  EXPECT_NE(line_material->GetFlags() & material_double_sided, 0u);
  EXPECT_EQ(triangle_material->GetFlags() & material_double_sided, 0u);
  // A surface without its own chunk keeps the grey it was made with.
  EXPECT_EQ(triangle_material->color, vector3_c(0.78431f, 0.78431f, 0.78431f));
  EXPECT_FLOAT_EQ(triangle_material->diffusion, 1.0f);
}

TEST_F(Lwo2Reader, TenTrianglesAndTwoLinesMakeSetsOfThirtyAndFourVertices)
{
  std::string faces;
  // Lines sit at positions 5 and 11 among the triangles, so faces of one kind must be gathered
  // across gaps.
  auto object = Load(Form("LWO2", Tags({"a"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                      Faces({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1},
                                             {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {1, 2}}) +
                                      SurfaceTags(0, 12, 0)));
  const mesh_c* mesh = object->GetMesh(0);
  // The line set comes first although the first face is a triangle: sets are ordered by kind, not
  // by where the faces stand in the file.
  auto lines = SetOf<line_set_c>(mesh, 0);
  auto triangles = SetOf<triangle_set_c>(mesh, 1);
  ASSERT_TRUE(lines && triangles);
  EXPECT_EQ(lines->vertices.size(), 4u);
  // Ten triangles of three corners make 30 vertices even though they all use the same three
  // points. Nothing is shared between triangles, so the last index is 29.
  EXPECT_EQ(triangles->vertices.size(), 30u);
  EXPECT_EQ(triangles->triangles.back().c, 29u);
  EXPECT_EQ(object->GetMaterialCount(), 2);
}

TEST_F(Lwo2Reader, QuadsArePassedOverAndLaterTagsStillReachTheirFaces)
{
  // Face 1 is the quad. It yields no geometry but keeps its number, so the tag for face 5 must
  // still reach the line and give it surface "b".
  auto object = Load(Form("LWO2", Tags({"a", "b"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) +
                                      Faces({{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {1, 3}}) +
                                      PolygonTags("SURF", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}})));
  // The message appears for the single quad although the other faces are read.
  EXPECT_TRUE(Logged("All polygons passed over!"));
  ASSERT_EQ(object->GetMeshCount(), 1);
  const mesh_c* mesh = object->GetMesh(0);
  // Surface "a" has four triangles (the quad counts nowhere); "b" the line.
  auto triangles = SetOf<triangle_set_c>(mesh, 0);
  auto lines = SetOf<line_set_c>(mesh, 1);
  ASSERT_TRUE(triangles && lines);
  EXPECT_EQ(triangles->vertices.size(), 12u);
  // The line runs from point 1 to point 3, and point 3 is (1, 1, 0). A shift caused by the quad
  // would show up here.
  EXPECT_EQ(lines->vertices[1].position, vector3_c(1, 1, 0));
  EXPECT_EQ(object->GetMaterial(1)->name, "b");
}

TEST_F(Lwo2Reader, OnlyTheChosenLayerIsRead)
{
  // Holds an implied layer 0, a layer 1 called "wing" and an empty layer 3. Point, face and tag
  // positions start again in each layer, so index 0 in "wing" is (0, 0, 0) and not (5, 5, 5).
  const std::string bytes =
      Form("LWO2", Tags({"a"}) + Points({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}) + Faces({{0, 1, 2}}) +
                       SurfaceTags(0, 1, 0) + Layer(1, "wing", 0, 1, 0) + Points({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}) +
                       Faces({{0, 2, 1}}) + SurfaceTags(0, 1, 0) + Layer(3, "tail"));
  // Points before the first layer chunk belong to layer 0.
  auto first = Load(bytes, 0);
  ASSERT_EQ(first->GetMeshCount(), 1);
  EXPECT_EQ(SetOf<triangle_set_c>(first->GetMesh(0), 0)->vertices[0].position, vector3_c(5, 5, 5));

  auto second = Load(bytes, 1);
  ASSERT_EQ(second->GetMeshCount(), 1);
  EXPECT_EQ(second->GetMesh(0)->GetGeometry().name, "ship:wing:(Base)");
  EXPECT_EQ(second->GetPivotPosition(), vector3_c(0, 1, 0));
  auto triangles = SetOf<triangle_set_c>(second->GetMesh(0), 0);
  // The face lists points 0, 2 and 1, so its second vertex is point 2 of this layer. The reversed
  // order also turns the normal to negative z.
  EXPECT_EQ(triangles->vertices[1].position, vector3_c(0, 2, 0));
  EXPECT_EQ(triangles->vertices[0].normal, vector3_c(0, 0, -1));

  // A layer between the numbers has nothing.
  auto missing = Load(bytes, 2);
  // Number 2 falls between layers 1 and 3, which gives an empty object rather than null.
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetMeshCount(), 0);
}

TEST_F(Lwo2Reader, ListChecksAndTagProblemsAreLoggedWithThePath)
{
  struct case_t {
    const char* name;
    std::string chunks;
    const char* warning;
  };
  // Each case refers to something absent, such as tag 7 where there is one tag, or face 4 where
  // there is one face. None of them stops the load.
  const case_t cases[] = {
      {"points only", Points({{0, 0, 0}}), "List of polygons not found!"},
      {"faces only", Faces({{0, 1, 2}}), "List of points not found!"},
      {"tag past the tags", Tags({"a"}) + Points({{0, 0, 0}}) + Faces({{0}}) + PolygonTags("SURF", {{0, 7}}),
       "Tag not found!"},
      {"group past the tags", Tags({"a"}) + Points({{0, 0, 0}}) + Faces({{0}}) + PolygonTags("SMGP", {{0, 3}}),
       "Tag not found!"},
      {"polygon past the faces", Tags({"a"}) + Points({{0, 0, 0}}) + Faces({{0}}) + PolygonTags("SURF", {{4, 0}}),
       "Polygon not found!"},
      {"point past the points", Tags({"a"}) + Points({{0, 0, 0}}) + Faces({{0, 9, 0}}) + SurfaceTags(0, 1, 0),
       "Point not found!"},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    // A renderer for each case gives it an empty log, so a warning from an earlier case cannot
    // satisfy the check.
    velmora_test::recording_renderer_c own;
    files.AddFile(path, Form("LWO2", test.chunks));
    std::unique_ptr<geom_object_c> object(geom_object_c::Load(path, &own, 0));
    ASSERT_NE(object, nullptr);
    // The whole line is matched, with the path in brackets before the warning, so that a user can
    // tell which file is meant.
    EXPECT_NE(own.GetLog().GetStdString().find(std::string("[").append(path).append("] ").append(test.warning)), std::string::npos)
        << own.GetLog().GetStdString();
    // Without both lists the object keeps only its pivot.
    const bool listless = std::string(test.warning).find("List of") == 0;
    EXPECT_EQ(object->GetMeshCount(), listless ? 0 : 1);
  }
}

TEST_F(Lwo2Reader, WithoutARendererNothingIsLoggedAndTheResultIsTheSame)
{
  // The second face chunk holds only a quad, which would be reported if there were a renderer.
  // Here there is nowhere to report it, and the three sets of the simple layer stay as they are.
  files.AddFile(path, Form("LWO2", SimpleLayer() + Faces({{0, 1, 2, 3}})));
  std::unique_ptr<geom_object_c> object(geom_object_c::Load(path, nullptr, 0));
  ASSERT_EQ(object->GetMeshCount(), 1);
  EXPECT_EQ(object->GetMesh(0)->GetGeometry().primitive_sets.size(), 3u);
}

TEST_F(Lwo2Reader, DamagedChunksEndTheLoopOrRaiseUnexpectedEndOfFile)
{
  // A chunk that claims more than its parent holds does not open: reading
  // ends before it.
  const std::string good = SimpleLayer();
  // The last chunk claims 0x7FFFFFF0 bytes but only 12 follow. Had it been read as points, it
  // would have disturbed the layer before it.
  std::string oversized = Form("LWO2", good + "PNTS" + U4(0x7FFFFFF0) + Vec(9, 9, 9));
  auto object = Load(oversized);
  ASSERT_EQ(object->GetMeshCount(), 1);
  EXPECT_EQ(SetOf<triangle_set_c>(object->GetMesh(0), 2)->vertices.size(), 3u);

  struct case_t {
    const char* name;
    std::string chunks;
  };
  // Each chunk has a correct size but contents that need more than it holds. The face cases try
  // the shortage at different places: 1023 indices promised with two bytes present, a second face
  // missing its third index, and a four-byte index where only two or three bytes remain. An index
  // whose first byte is 0xFF takes four bytes, so a check that allows two bytes per index is not
  // enough.
  const case_t cases[] = {
      {"face with more indices than bytes", Points({{0, 0, 0}}) + Chunk("POLS", "FACE" + U2(1023) + U2(0))},
      {"layer cut short", Chunk("LAYR", U2(0) + U2(0) + F4(1))},
      {"tag pair cut short", Tags({"a"}) + Points({{0, 0, 0}}) + Faces({{0}}) + Chunk("PTAG", "SURF" + U2(0))},
      {"texture name without its end", Tags({"a"}) + Chunk("TAGS", "abc")},
      {"uv entry cut short", Points({{0, 0, 0}}) + Chunk("VMAP", "TXUV" + U2(2) + S0("uv") + U2(0) + F4(1))},
      {"face cut short after whole faces", Points({{0, 0, 0}}) + Chunk("POLS", "FACE" + U2(3) + U2(0) + U2(0) + U2(0) +
                                                                                 U2(3) + U2(0) + U2(0))},
      {"four-byte index cut short", Points({{0, 0, 0}}) + Chunk("POLS", "FACE" + U2(1) + U2(0xFF00) + U1(0))},
      // Room for the indices were they all of two bytes, but one is of four.
      {"four-byte index after the room", Points({{0, 0, 0}}) + Chunk("POLS", "FACE" + U2(2) + U2(0) + U2(0xFF00))},
      {"four-byte index first, then no room", Points({{0, 0, 0}}) + Chunk("POLS", "FACE" + U2(2) + U2(0xFF00) + U2(0))},
      {"corner entry cut short", Points({{0, 0, 0}}) + Faces({{0}}) +
                                     Chunk("VMAD", "TXUV" + U2(2) + S0("uv") + U2(0) + U2(0) + F4(1) + F4(1) + U2(0) +
                                                       U2(0) + F4(1))},
      {"envelope key cut short", Chunk("ENVL", U2(1) + Sub("KEY ", F4(0)))},
      {"clip without its index", Chunk("CLIP", U2(1))},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    files.AddFile(path, Form("LWO2", test.chunks));
    try {
      // Load is expected to throw, so delete normally has nothing to do. If an object does come
      // back, it is freed before the failure is recorded.
      delete geom_object_c::Load(path, &renderer, 0);
      ADD_FAILURE() << "file_error_c cause 10 expected";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_unexpected_end_of_file);
      // The error also carries the path, which a caller needs to name the file.
      EXPECT_STREQ(error.path.GetData(), path);
    }
  }
}

TEST_F(Lwo2Reader, LargeIndicesAreReadAsFourBytesAndCheckedWhenUsed)
{
  // 0x123456 does not fit in two bytes, so it needs the long form. It is valid as a number and
  // wrong only because the layer has three points, which is why it is found when the face is built
  // and not when it is read.
  auto object = Load(Form("LWO2", Tags({"a"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                      Faces({{0, 1, 0x123456}}) + SurfaceTags(0, 1, 0)));
  EXPECT_TRUE(Logged("Point not found!"));
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
  ASSERT_TRUE(triangles);
  // The corner without a point keeps its place in the triangle, but its normal stays zero.
  EXPECT_EQ(triangles->vertices[2].normal, vector3_c(0, 0, 0));
}

// Two- and four-byte indices (the long form may also name a small index)
// mix freely within faces of one to four corners and among the surface
// tags; each corner takes the point its index names, and faces after a
// long index are found in place.
TEST_F(Lwo2Reader, IndicesOfTwoAndFourBytesMixInAnyCorner)
{
  // The long form is marked by 0xFF in the top byte, leaving 24 bits for the index: point 1 is
  // written as 0xFF000001. The short form of the same point is the two bytes 0x0001.
  auto index = [](uint32 _point, bool _long) { return _long ? U4(0xFF000000u | _point) : U2(uint16(_point)); };
  struct corner_t {
    uint32 point;
    bool long_form;
  };
  struct case_t {
    const char* name;
    std::vector<std::vector<corner_t>> faces;
  };
  // A wrong step after a long index would misplace everything behind it, so the cases put one
  // first, in the middle and last, and follow it with further faces.
  const case_t cases[] = {
      {"all short", {{{0, false}, {1, false}, {2, false}}, {{3, false}}, {{1, false}, {3, false}}}},
      {"long first", {{{0, true}, {1, false}, {2, false}}, {{2, false}, {1, false}, {3, false}}}},
      {"long in the middle", {{{0, false}, {1, true}, {2, false}}, {{3, false}, {2, false}}}},
      {"long last, then a point", {{{0, false}, {1, false}, {2, true}}, {{3, false}}}},
      {"all long", {{{3, true}, {2, true}, {1, true}}, {{0, true}, {1, true}}}},
      {"a quad between", {{{0, false}, {1, false}, {2, false}}, {{0, true}, {1, false}, {2, true}, {3, false}},
                          {{1, false}, {3, true}, {2, false}}}},
      {"one-corner face last", {{{1, false}, {2, false}}, {{3, true}}, {{2, false}}}},
  };
  // Must list the same positions as the Points chunk written below, since expected vertices are
  // looked up here.
  const vector3_c points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    // The chunk is put together by hand so that each corner can choose its own form.
    std::string faces = "FACE";
    for (const auto& face : test.faces) {
      faces += U2(uint16(face.size()));
      for (const corner_t& corner : face) faces += index(corner.point, corner.long_form);
    }
    // Every other face is tagged through a long index.
    std::string tags = "SURF";
    for (uint32 f = 0; f < test.faces.size(); ++f) tags += index(f, f % 2 == 1) + U2(0);
    // The log keeps growing from case to case. Remembering its length lets the search below see
    // only what this load wrote.
    const size_t logged_before = LogText().size();
    auto object = Load(Form("LWO2", Tags({"a"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) +
                                        Chunk("POLS", faces) + Chunk("PTAG", tags)));
    ASSERT_NE(object, nullptr);
    // Sets in kind order (points, lines, triangles), each in face order.
    size_t set_index = 0;
    // The kind is the number of corners: 1 for points, 2 for lines, 3 for triangles. Quads never
    // enter the expected lists.
    for (size_t kind = 1; kind <= 3; ++kind) {
      std::vector<vector3_c> expected;
      for (const auto& face : test.faces)
        if (face.size() == kind)
          for (const corner_t& corner : face) expected.push_back(points[corner.point]);
      // A kind with no faces makes no set, so set_index must not move on. In "long first" there
      // are only triangles, and they are set 0.
      if (expected.empty()) continue;
      const auto& sets = object->GetMesh(0)->GetGeometry().primitive_sets;
      ASSERT_LT(set_index, sets.size());
      const std::vector<vertex_t>& vertices = sets[set_index++]->vertices;
      ASSERT_EQ(vertices.size(), expected.size()) << "kind " << kind;
      for (size_t v = 0; v < expected.size(); ++v)
        EXPECT_EQ(vertices[v].position, expected[v]) << "kind " << kind << " vertex " << v;
    }
    const bool passed_over = LogText().find("All polygons passed over!", logged_before) != std::string::npos;
    // Only the case "a quad between" has four corners in its middle face. Checking for three faces
    // first keeps the index valid for the shorter cases.
    EXPECT_EQ(passed_over, test.faces.size() == 3 && test.faces[1].size() == 4);
  }
}

TEST_F(Lwo2Reader, EveryDamagedByteGivesAnObjectOrAFileError)
{
  // A file with one of everything the reader honours.
  const std::string whole = Form(
      "LWO2", Tags({"skin"}) + Layer(0, "body") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) +
                  VertexMap("VMAP", "TXUV", 2, "uv", VX(0) + F4(0.5f) + F4(0.5f)) +
                  VertexMap("VMAP", "WGHT", 1, "arm", VX(1) + F4(1)) +
                  VertexMap("VMAP", "MORF", 3, "smile", VX(2) + Vec(0, 1, 0)) +
                  VertexMap("VMAP", "RGBA", 4, "paint", VX(3) + Vec(1, 1, 1) + F4(1)) +
                  Faces({{0, 1, 2}, {1, 3}, {3}, {0, 1, 2, 3}}) + SurfaceTags(0, 4, 0) +
                  PolygonTags("SMGP", {{0, 0}}) +
                  VertexMap("VMAD", "TXUV", 2, "uv", VX(1) + VX(0) + F4(1) + F4(1)) + StillClip(1, "Images:a.tga") +
                  Chunk("ENVL", VX(1) + Key(0, 0) + Key(1, 1) + Sub("SPAN", "TCB " + F4(0) + F4(0) + F4(0))) +
                  Surface("skin", Sub("COLR", Vec(1, 1, 1) + VX(1)) + Sub("SMAN", F4(1)) +
                                      Sub("VCOL", F4(1) + VX(0) + "RGBA" + S0("paint")) +
                                      ImageBlock("COLR", 0, Sub("PROJ", U2(5)) + Sub("IMAG", VX(1)) +
                                                                Sub("VMAP", S0("uv")))));
  // A byte zeroed inside the clip's image name leaves a name with a NUL in it.
  LoadEveryDamage(whole, {file_error_c::cause_unexpected_end_of_file, file_error_c::cause_invalid_path});
}

// A surface tag per triangle, the names long and sharing their beginning:
// each tag finds the surfaces of its name without comparing its name with
// every surface made before it, and each triangle gets a surface of its
// own.
TEST_F(Lwo2Reader, TagsFindTheirSurfacesWithoutComparingEveryName)
{
  // Enough triangles to set the two ways of searching apart. Comparing each name with all earlier
  // ones would take 3000 * 2999 / 2 = 4,498,500 comparisons, against the 12,000 allowed below.
  constexpr int triangles = 3000;
  geom_object_c object("ship", &renderer);
  ReadWith<lwo2_reader_c>(velmora_test::TaggedTrianglesObject(triangles, 200), object,
                          [](const lwo2_reader_c& _reader) {
                            // The lower bound shows that the finds were really counted; without
                            // it, a reader that looked up nothing would pass the limit on
                            // comparisons.
                            EXPECT_GE(_reader.GetSurfaceFinds(), size_t(triangles));
                            EXPECT_LE(_reader.GetNameComparisons(), 4u * triangles);
                          });
  ASSERT_EQ(object.GetMeshCount(), 1);
  const auto& sets = object.GetMesh(0)->GetGeometry().primitive_sets;
  // No two triangles share a tag, so there is one set for each, and the first and last materials
  // show that the order of the tags is kept.
  ASSERT_EQ(sets.size(), size_t(triangles));
  EXPECT_EQ(object.GetMesh(0)->GetMaterial(0)->name, velmora_test::LongTagName(0, 200));
  EXPECT_EQ(object.GetMesh(0)->GetMaterial(triangles - 1)->name, velmora_test::LongTagName(triangles - 1, 200));
}

// Tags and surface chunks find surfaces as names compare: letters in any
// case name one surface, and a name is whole up to its NUL.
TEST_F(Lwo2Reader, SurfaceNamesMatchIgnoringTheCaseOfLetters)
{
  // "Hull" and "HULL" are one surface, and the chunk named "hULL" must reach it too. "hull2"
  // differs by one more character and must stay apart, which would fail if only the beginning of a
  // name were compared.
  auto object = Load(Form("LWO2", Tags({"Hull", "HULL", "hull2"}) + Layer(0, "") +
                                      Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                      Faces({{0, 1, 2}, {0, 2, 1}, {1, 0, 2}}) +
                                      PolygonTags("SURF", {{0, 0}, {1, 1}, {2, 2}}) +
                                      Surface("hULL", Sub("COLR", Vec(1, 0, 0) + VX(0)))));
  ASSERT_NE(object, nullptr);
  const mesh_c* mesh = object->GetMesh(0);
  const auto& sets = mesh->GetGeometry().primitive_sets;
  ASSERT_EQ(sets.size(), 2u);
  // The surface keeps the spelling of the tag that came first.
  EXPECT_EQ(mesh->GetMaterial(0)->name, "Hull");
  // Triangles 0 and 1 carry different tags but land in the same set.
  EXPECT_EQ(SetOf<triangle_set_c>(mesh, 0)->triangles.size(), 2u);
  EXPECT_EQ(mesh->GetMaterial(0)->color, vector3_c(1, 0, 0));
  EXPECT_EQ(mesh->GetMaterial(1)->name, "hull2");
  // The red colour belongs to "Hull" alone and must not spill over to the longer name.
  EXPECT_NE(mesh->GetMaterial(1)->color, vector3_c(1, 0, 0));
}
