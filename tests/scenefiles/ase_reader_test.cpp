/*
 * Checks that ASE text becomes the expected meshes, materials, normals, cameras and lights, and
 * that bad text fails with the right cause. A test puts its text together from strings, stores it
 * as a file in memory and loads it through scene_c::Load, so choosing the reader by the header is
 * part of what runs. The objects looked at belong to the returned scene, which must stay alive
 * while they are used. Two changes run through the expected values: y and z swap places, and the
 * corners of a face are stored in reverse.
 */
#include "scenefiles/ase/ase_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "foundation/file_error.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"
#include "scenefiles/max_scene_readers.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

constexpr float radians_per_degree = 0.017453292519943295f;

// Loads ASE files written in the test through scene_c::Load, with the
// readers installed as the program installs them.
class AseReader : public ::testing::Test {
protected:
  ~AseReader() noexcept override {}
  void SetUp() override { RegisterMaxSceneReaders(); }

  // The text goes under one fixed name, so a second Load in the same test has to see the newest
  // text. The header is a parameter so that a test can alter the first line. The caller owns the
  // scene.
  std::unique_ptr<scene_c> Load(const std::string& _body, const char* _header = "*3DSMAX_ASCIIEXPORT\t200\n")
  {
    files.AddFile("scenes\\test.ase", _header + _body);
    return std::unique_ptr<scene_c>(scene_c::Load("scenes\\test.ase", &renderer));
  }
  // Returns -1 when the text loads, and drops the scene at once. Exceptions of other types pass
  // through and fail the test.
  int LoadCause(const std::string& _body)
  {
    try {
      Load(_body);
    } catch (const file_error_c& error) {
      return error.GetCause();
    }
    return -1;
  }

  static geom_object_c& Object(const scene_c& _scene, size_t _index = 0)
  {
    return *static_cast<geom_object_c*>(_scene.GetObjects().at(_index));
  }
  static const triangle_set_c& Set(const geom_object_c& _object, size_t _index)
  {
    return *static_cast<const triangle_set_c*>(_object.GetMesh(0)->GetGeometry().primitive_sets.at(_index).get());
  }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
};

// A geometry object of one triangle per face line, over four vertices.
std::string GeomObject(const std::string& _faces, const std::string& _extra = "", const std::string& _mesh_extra = "")
{
  // The vertices are the origin and the unit points on x, y and z, which keeps expected positions
  // and normals easy to read off. The first extra text lands in the object before the mesh, for a
  // material reference or a node matrix, the second inside the mesh after the faces, for texture
  // corners or normals. Both must close the braces they open.
  return "*GEOMOBJECT {\n *NODE_NAME \"thing\"\n" + _extra +
         " *MESH {\n  *MESH_NUMVERTEX 4\n  *MESH_VERTEX_LIST {\n"
         "   *MESH_VERTEX 0 0 0 0\n   *MESH_VERTEX 1 1 0 0\n   *MESH_VERTEX 2 0 1 0\n   *MESH_VERTEX 3 0 0 1\n  }\n"
         "  *MESH_FACE_LIST {\n" +
         _faces + "  }\n" + _mesh_extra + " }\n}\n";
}

TEST_F(AseReader, ReadsOnlyTheExportHeaderWithItsTab)
{
  EXPECT_EQ(Load("").get()->GetObjects().size(), 0u);
  try {
    Load("", "*3DSMAX_ASCIIEXPORT 200\n");
    ADD_FAILURE() << "a blank instead of the tab is not this format";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_unknown_format);
  }
}

TEST_F(AseReader, SwapsAxesReversesCornersAndFlipsV)
{
  // Swapping y and z mirrors the geometry and would turn its faces inside out; reversing the
  // corners sets that right. Vertex 3, (0, 0, 1) in the file, is the last corner and so comes
  // first, as (0, 1, 0). The texture corners have to be reversed in step, or the first and last
  // corner would trade coordinates.
  const std::string uv = "  *MESH_NUMTVERTEX 3\n  *MESH_TVERTLIST {\n   *MESH_TVERT 0 0.25 0.125 0\n"
                         "   *MESH_TVERT 1 0.5 0.75 0\n   *MESH_TVERT 2 1 1 0\n  }\n"
                         "  *MESH_TFACELIST {\n   *MESH_TFACE 0 0 1 2\n  }\n";
  const auto scene = Load(GeomObject("   *MESH_FACE 0: A: 1 B: 2 C: 3 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 0 *MESH_MTLID 0\n",
                                     "", uv));
  ASSERT_EQ(scene->GetObjects().size(), 1u);
  const triangle_set_c& set = Set(Object(*scene), 0);
  ASSERT_EQ(set.vertices.size(), 3u);
  // Corners (C, B, A) = vertices 3, 2, 1; (x, y, z) becomes (x, z, y).
  EXPECT_EQ(set.vertices[0].position, vector3_c(0, 1, 0));
  EXPECT_EQ(set.vertices[1].position, vector3_c(0, 0, 1));
  EXPECT_EQ(set.vertices[2].position, vector3_c(1, 0, 0));
  // Texture corners (c, b, a) = 2, 1, 0, each (u, 1 - v).
  EXPECT_EQ(set.vertices[0].texture_coordinates[0], vector2_c(1.0f, 0.0f));
  EXPECT_EQ(set.vertices[1].texture_coordinates[0], vector2_c(0.5f, 0.25f));
  EXPECT_EQ(set.vertices[2].texture_coordinates[0], vector2_c(0.25f, 0.875f));
  EXPECT_TRUE(Object(*scene).GetFlags() & object_shadow_casting);
}

TEST_F(AseReader, FacesOutsideTheVerticesAreDroppedWithTheirMaterialId)
{
  // Only face 0 keeps to the vertices 0 to 3; 9 and -1 do not exist. Both dropped faces carry id
  // 0, so the sub-material "zero" is left without faces and must get no set, which makes "one" the
  // mesh's material 0.
  const std::string faces = "   *MESH_FACE 0: A: 0 B: 1 C: 2 *MESH_SMOOTHING 1 *MESH_MTLID 1\n"
                            "   *MESH_FACE 1: A: 0 B: 1 C: 9 *MESH_SMOOTHING 1 *MESH_MTLID 0\n"
                            "   *MESH_FACE 2: A: 0 B: -1 C: 2 *MESH_SMOOTHING 1 *MESH_MTLID 0\n";
  const std::string materials = "*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n *MATERIAL 0 {\n  *MATERIAL_NAME \"m\"\n"
                                "  *NUMSUBMTLS 2\n  *SUBMATERIAL 0 { *MATERIAL_NAME \"zero\" }\n"
                                "  *SUBMATERIAL 1 { *MATERIAL_NAME \"one\" }\n }\n}\n";
  const auto scene = Load(materials + GeomObject(faces, " *MATERIAL_REF 0\n"));
  const geom_object_c& object = Object(*scene);
  ASSERT_EQ(object.GetMesh(0)->GetGeometry().primitive_sets.size(), 1u);
  EXPECT_EQ(object.GetMesh(0)->GetMaterial(0)->name, "one");
}

TEST_F(AseReader, SmoothingWithoutGroupsKeepsTheMaterialId)
{
  // Exporters write no group for faces in none: the next keyword follows.
  const std::string faces = "   *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0\t *MESH_SMOOTHING \t*MESH_MTLID 1\n"
                            "   *MESH_FACE 1: A: 0 B: 2 C: 3 *MESH_SMOOTHING 2,3 *MESH_MTLID 0\n";
  const std::string materials = "*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n *MATERIAL 0 {\n *NUMSUBMTLS 2\n"
                                "  *SUBMATERIAL 0 { *MATERIAL_NAME \"zero\" }\n"
                                "  *SUBMATERIAL 1 { *MATERIAL_NAME \"one\" }\n }\n}\n";
  const auto scene = Load(materials + GeomObject(faces, " *MATERIAL_REF 0\n"));
  const mesh_c& mesh = *Object(*scene).GetMesh(0);
  ASSERT_EQ(mesh.GetGeometry().primitive_sets.size(), 2u);
  // The sets follow the material id and not the order of the faces: the face with id 1 comes first
  // in the text, yet "zero" is material 0. If the empty smoothing group swallowed the next
  // keyword, face 0 would lose its id and "one" would have no face.
  EXPECT_EQ(mesh.GetMaterial(0)->name, "zero");
  EXPECT_EQ(mesh.GetMaterial(1)->name, "one");
}

TEST_F(AseReader, SubMaterialSetsFollowTheParentSet)
{
  // The material has two sub-materials, so ids 0 and 1 find theirs, while id 5 falls back to the
  // parent. The parent's set comes first, then the sub-materials in order, with 1, 2 and 1
  // triangles.
  const std::string faces = "   *MESH_FACE 0: A: 0 B: 1 C: 2 *MESH_MTLID 0\n"
                            "   *MESH_FACE 1: A: 0 B: 1 C: 3 *MESH_MTLID 1\n"
                            "   *MESH_FACE 2: A: 0 B: 2 C: 3 *MESH_MTLID 5\n"
                            "   *MESH_FACE 3: A: 1 B: 2 C: 3 *MESH_MTLID 0\n";
  const std::string materials = "*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n *MATERIAL 0 {\n  *MATERIAL_NAME \"parent\"\n"
                                "  *NUMSUBMTLS 2\n  *SUBMATERIAL 0 { *MATERIAL_NAME \"zero\" }\n"
                                "  *SUBMATERIAL 1 { *MATERIAL_NAME \"one\" }\n }\n}\n";
  const auto scene = Load(materials + GeomObject(faces, " *MATERIAL_REF 0\n"));
  const geom_object_c& object = Object(*scene);
  const mesh_c& mesh = *object.GetMesh(0);
  ASSERT_EQ(mesh.GetGeometry().primitive_sets.size(), 3u);
  EXPECT_EQ(mesh.GetMaterial(0)->name, "parent");
  EXPECT_EQ(mesh.GetMaterial(1)->name, "zero");
  EXPECT_EQ(mesh.GetMaterial(2)->name, "one");
  EXPECT_EQ(Set(object, 0).triangles.size(), 1u);
  EXPECT_EQ(Set(object, 1).triangles.size(), 2u);
  EXPECT_EQ(Set(object, 2).triangles.size(), 1u);
  EXPECT_EQ(object.GetMaterialCount(), 3);
}

TEST_F(AseReader, MaterialValuesAndMaps)
{
  // A material is taken only when its number is the next one due: *MATERIAL 1 ahead of *MATERIAL 0
  // is skipped, and the later *MATERIAL 1 becomes the second. The count of 3 is more than the list
  // yields and must not matter. The multiply map stands for its two inner maps, which become
  // colour maps 0 and 1.
  const std::string materials =
      "*MATERIAL_LIST {\n *MATERIAL_COUNT 3\n"
      " *MATERIAL 1 { *MATERIAL_NAME \"skipped\" }\n"
      " *MATERIAL 0 {\n  *MATERIAL_NAME \"first\"\n  *MATERIAL_SHINE 0.25\n  *MATERIAL_SHINESTRENGTH 0.5\n"
      "  *MATERIAL_DIFFUSE 0.1 0.2 0.3\n  *MATERIAL_XP_TYPE Additive\n  *MATERIAL_TRANSPARENCY 0\n"
      "  *MATERIAL_SHADING Phong\n  *MATERIAL_TWOSIDED\n"
      "  *MAP_BUMP {\n   *MAP_CLASS \"Bitmap\"\n   *BITMAP \"C:\\maps\\bump.png\"\n  }\n"
      "  *MAP_DIFFUSE {\n   *MAP_CLASS \"RGB Multiply\"\n"
      "   *MAP_GENERIC { *MAP_CLASS \"Bitmap\" *BITMAP \"a.png\" *UVW_U_TILING 2 }\n"
      "   *MAP_GENERIC { *MAP_CLASS \"Bitmap\" *BITMAP \"b.png\" }\n  }\n }\n"
      " *MATERIAL 1 { *MATERIAL_NAME \"second\" *MATERIAL_XP_TYPE Filter *MATERIAL_TRANSPARENCY 0.5"
      " *MATERIAL_SHADING Constant }\n}\n";
  const std::string faces = "   *MESH_FACE 0: A: 0 B: 1 C: 2\n";
  const auto scene = Load(materials + GeomObject(faces, " *MATERIAL_REF 0\n") + GeomObject(faces, " *MATERIAL_REF 1\n"));
  ASSERT_EQ(scene->GetObjects().size(), 2u);
  const material_c& first = *Object(*scene, 0).GetMaterial(0);
  EXPECT_EQ(first.name, "first");
  // The shine of 0.25 is scaled by 100, while the shine strength is taken as it is.
  EXPECT_FLOAT_EQ(first.shininess, 25.0f);
  EXPECT_FLOAT_EQ(first.specularity, 0.5f);
  EXPECT_EQ(first.color, vector3_c(0.1f, 0.2f, 0.3f));
  EXPECT_FLOAT_EQ(first.bumpiness, -0.3f);
  EXPECT_FALSE(first.GetFlags() & material_additive) << "additive needs a transparency above 0";
  EXPECT_TRUE(first.GetFlags() & material_double_sided);
  EXPECT_TRUE(first.GetFlags() & material_smoothing);
  ASSERT_NE(first.GetBumpMap(), nullptr);
  EXPECT_NE(first.GetBumpMap()->GetTextureDef(0)->image_path.GetStdString().find("bump.png"), std::string::npos);
  ASSERT_NE(first.GetColorMap(0), nullptr);
  ASSERT_NE(first.GetColorMap(1), nullptr);
  EXPECT_NE(first.GetColorMap(0)->GetTransformation(), nullptr) << "tiling 2 transforms";
  EXPECT_EQ(first.GetColorMap(1)->GetTransformation(), nullptr) << "defaults leave the map as it is";
  EXPECT_EQ(first.GetColorMap(1)->blending, 1);

  const material_c& second = *Object(*scene, 1).GetMaterial(0);
  EXPECT_EQ(second.name, "second");
  EXPECT_FLOAT_EQ(second.transparency, 0.5f);
  EXPECT_FALSE(second.GetFlags() & material_smoothing);
}

TEST_F(AseReader, MaterialPastTheListIsTheDefaultInTheWireframeColour)
{
  const std::string two = "*MATERIAL_LIST { *MATERIAL_COUNT 2 *MATERIAL 0 { *MATERIAL_NAME \"a\" }"
                          " *MATERIAL 1 { *MATERIAL_NAME \"b\" } }\n";
  // References count from 0, so 2 is the first one past a list of two. The object then gets a
  // default material in its own wireframe colour, whose parts must not be swapped the way those of
  // a position are.
  const auto scene = Load(two + GeomObject("   *MESH_FACE 0: A: 0 B: 1 C: 2\n",
                                           " *MATERIAL_REF 2\n *WIREFRAME_COLOR 0.5 0.25 1\n *PROP_CASTSHADOW 0\n"));
  const geom_object_c& object = Object(*scene);
  const material_c& material = *object.GetMaterial(0);
  EXPECT_EQ(material.name, "Default");
  EXPECT_EQ(material.color, vector3_c(0.5f, 0.25f, 1.0f));
  EXPECT_FLOAT_EQ(material.diffusion, 1.0f);
  EXPECT_FALSE(object.GetFlags() & object_shadow_casting);

  // With neither a reference nor a wireframe colour the default is grey: 0xB2 is 178, about 0.7 of
  // 255.
  const auto grey = Load(GeomObject("   *MESH_FACE 0: A: 0 B: 1 C: 2\n"));
  EXPECT_EQ(Object(*grey).GetMaterial(0)->color, vector3_c(0xB2 / 255.0f, 0xB2 / 255.0f, 0xB2 / 255.0f));
}

TEST_F(AseReader, SmoothingGroupsSumTheNormalsOfTheirFaces)
{
  // Two faces meeting at the edge 0-1 at a right angle.
  const std::string faces = "   *MESH_FACE 0: A: 0 B: 1 C: 2 *MESH_SMOOTHING 1\n"
                            "   *MESH_FACE 1: A: 0 B: 3 C: 1 *MESH_SMOOTHING 1\n";
  for (const char* shading : {"Phong", "Constant"}) {
    SCOPED_TRACE(shading);
    const std::string material = std::string("*MATERIAL_LIST { *MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_SHADING ") +
                                 shading + " } }\n";
    const auto scene = Load(material + GeomObject(faces, " *MATERIAL_REF 0\n"));
    const triangle_set_c& set = Set(Object(*scene), 0);
    ASSERT_EQ(set.vertices.size(), 6u);
    // Face 0 stores vertices 2, 1, 0 and faces +y; face 1 faces +z. Vertex 0
    // is shared, vertex 2 is face 0's alone.
    const float half = std::sqrt(0.5f);
    // The normals +y and +z sum to (0, 1, 1), whose length is √2, which leaves √0.5 for each part.
    // Constant shading ignores the group, so the corner keeps face 0's own normal.
    const vector3_c shared = std::string(shading) == "Phong" ? vector3_c(0, half, half) : vector3_c(0, 1, 0);
    EXPECT_NEAR(set.vertices[2].normal.x, shared.x, 1e-5f);
    EXPECT_NEAR(set.vertices[2].normal.y, shared.y, 1e-5f);
    EXPECT_NEAR(set.vertices[2].normal.z, shared.z, 1e-5f);
    EXPECT_EQ(set.vertices[0].normal, vector3_c(0, 1, 0));
  }
}

// A cube of twelve triangles in smoothing group 1: each corner normal sums
// the triangles at its vertex, so it leans out along the vertex's diagonal;
// with flat shading each corner takes its triangle's own axis.
TEST_F(AseReader, SmoothedCubeCornersLeanAlongTheDiagonals)
{
  std::string vertices = "  *MESH_VERTEX_LIST {\n";
  // The three bits of v choose the signs: v = 5 is binary 101 and gives (1, -1, 1).
  for (int v = 0; v < 8; ++v)
    vertices += "   *MESH_VERTEX " + std::to_string(v) + " " + std::to_string(v & 1 ? 1 : -1) + " " +
                std::to_string(v & 2 ? 1 : -1) + " " + std::to_string(v & 4 ? 1 : -1) + "\n";
  vertices += "  }\n";
  // Each side lists its corners so that the normal points outwards: for 1, 3, 7, 5 the edges (0,
  // 2, 0) and (0, 2, 2) have the cross product (4, 0, 0), which is +x. A side listed the other way
  // round would point into the cube and fail the dot test below.
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  std::string faces = "  *MESH_FACE_LIST {\n";
  int face = 0;
  for (const auto& quad : quads)
    for (const auto& corners : {std::array<int, 3>{quad[0], quad[1], quad[2]}, {quad[0], quad[2], quad[3]}})
      faces += "   *MESH_FACE " + std::to_string(face++) + ": A: " + std::to_string(corners[0]) + " B: " +
               std::to_string(corners[1]) + " C: " + std::to_string(corners[2]) + " *MESH_SMOOTHING 1\n";
  faces += "  }\n";
  for (const char* shading : {"Blinn", "Constant"}) {
    SCOPED_TRACE(shading);
    const bool smooth = std::string(shading) != "Constant";
    const auto scene = Load(std::string("*MATERIAL_LIST { *MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_SHADING ") +
                            shading + " } }\n*GEOMOBJECT {\n *NODE_NAME \"cube\"\n *MATERIAL_REF 0\n *MESH {\n" +
                            vertices + faces + " }\n}\n");
    const triangle_set_c& set = Set(Object(*scene), 0);
    ASSERT_EQ(set.vertices.size(), 36u);
    for (const vertex_t& vertex : set.vertices) {
      // A corner lies at (±1, ±1, ±1). A flat normal has a dot product of 1 with it, hence the
      // bound just below 1. A summed normal gives more: where one side adds two triangles and the
      // others one each, (2, 1, 1) / √6 against (1, 1, 1) is 4 / √6, about 1.63. Such a corner
      // leans outwards without being the exact diagonal, so the test asks for a bound and not for
      // equality.
      const vector3_c& n = vertex.normal;
      EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
      // Outwards: along the corner's own diagonal, never across the cube.
      EXPECT_GT(n.Dot(vertex.position), smooth ? 1.0f : 0.99f) << n.x << " " << n.y << " " << n.z;
      const int axes = (std::fabs(n.x) > 1e-6f) + (std::fabs(n.y) > 1e-6f) + (std::fabs(n.z) > 1e-6f);
      EXPECT_EQ(axes, smooth ? 3 : 1);
    }
  }
}

// File normals turn with the inverse transpose of the node's rows; a node
// without an inverse leaves them as the file gives them.
TEST_F(AseReader, FileNormalsFollowTheNode)
{
  const std::string normals = "  *MESH_NORMALS {\n   *MESH_FACENORMAL 0 0 0 1\n"
                              "    *MESH_VERTEXNORMAL 0 1 0 1\n    *MESH_VERTEXNORMAL 1 0 0 1\n"
                              "    *MESH_VERTEXNORMAL 7 1 0 0\n  }\n";
  struct case_t {
    const char* name;
    const char* rows;
    vector3_c first;  // corner A, the third stored corner
  };
  const float fifth = std::sqrt(0.2f);
  // The file gives corner A the normal (1, 0, 1). Doubling x halves the normal's x under the
  // inverse transpose: (0.5, 0, 1) has length √1.25 and becomes (0.447, 0, 0.894), which after the
  // swap of y and z is (fifth, 2 × fifth, 0). Three zero rows have no inverse, so the last case
  // expects the same as the first.
  const case_t cases[] = {
      {"identity", "", vector3_c(std::sqrt(0.5f), std::sqrt(0.5f), 0)},
      {"x doubled", "*TM_ROW0 2 0 0", vector3_c(fifth, 2 * fifth, 0)},
      {"flattened", "*TM_ROW0 0 0 0 *TM_ROW1 0 0 0 *TM_ROW2 0 0 0", vector3_c(std::sqrt(0.5f), std::sqrt(0.5f), 0)},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scene = Load(GeomObject("   *MESH_FACE 0: A: 0 B: 1 C: 2\n",
                                       std::string(" *NODE_TM { ") + c.rows + " }\n", normals));
    const triangle_set_c& set = Set(Object(*scene), 0);
    EXPECT_NEAR(set.vertices[2].normal.x, c.first.x, 1e-5f);
    EXPECT_NEAR(set.vertices[2].normal.y, c.first.y, 1e-5f);
    EXPECT_NEAR(set.vertices[2].normal.z, c.first.z, 1e-5f);
    // B's normal (0, 0, 1) is stored as (0, 1, 0); C's line names vertex 7,
    // not C, so C takes the face normal: +y over these corners.
    EXPECT_NEAR(set.vertices[1].normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(set.vertices[0].normal.y, 1.0f, 1e-5f);
  }
}

TEST_F(AseReader, CamerasAndLights)
{
  const std::string body =
      "*CAMERAOBJECT {\n *NODE_NAME \"eye\"\n *CAMERA_TYPE Target\n"
      " *NODE_TM { *NODE_NAME \"eye\" *TM_POS 1 2 3 }\n *NODE_TM { *NODE_NAME \"eye.Target\" *TM_POS 9 9 9 }\n"
      " *CAMERA_SETTINGS { *TIMEVALUE 0 *CAMERA_FOV 1.0 }\n}\n"
      "*LIGHTOBJECT {\n *NODE_NAME \"lamp\"\n *LIGHT_TYPE Target\n *NODE_TM { *NODE_NAME \"lamp\" *TM_POS 4 5 6 }\n"
      " *LIGHT_SHADOWS Mapped\n *LIGHT_USELIGHT 0\n"
      " *LIGHT_SETTINGS { *LIGHT_COLOR 1 0.5 0 *LIGHT_INTENS 2 *LIGHT_HOTSPOT 30 *LIGHT_FALLOFF 40 }\n}\n"
      "*LIGHTOBJECT { *NODE_NAME \"sun\" *LIGHT_TYPE Omni *LIGHT_SHADOWS Off }\n";
  const auto scene = Load(body);
  ASSERT_EQ(scene->GetCameras().size(), 1u);
  const camera_c& camera = *scene->GetCameras()[0];
  EXPECT_EQ(camera.name, "eye");
  // The second node matrix carries the name of the target, not of the camera; taking it would put
  // the camera at (9, 9, 9).
  EXPECT_EQ(camera.position, vector3_c(1, 3, 2));
  // The angle 0.375 is half the field of view of 1.0, times 0.75.
  EXPECT_NEAR(camera.zoom, 1.0f / std::tan(0.375f), 1e-5f);

  ASSERT_EQ(scene->GetLights().size(), 2u);
  const light_c& lamp = *scene->GetLights()[0];
  EXPECT_EQ(lamp.position, vector3_c(4, 6, 5));
  EXPECT_EQ(lamp.GetColor(), vector3_c(1.0f, 0.5f, 0.0f));
  // *LIGHT_USELIGHT 0 switches the lamp off. It stands before the settings, so the intensity of 2
  // read later must not bring the light back.
  EXPECT_EQ(lamp.GetIntensity(), 0.0f);
  EXPECT_NEAR(lamp.GetConeAngle(), 40 * radians_per_degree, 1e-6f);
  // The edge is what lies between falloff and hotspot, 40 - 30 = 10 degrees, while the cone angle
  // above is the whole falloff.
  EXPECT_NEAR(lamp.GetConeEdgeAngle(), 10 * radians_per_degree, 1e-6f);
  EXPECT_EQ(lamp.GetType(), uint(light_spot));
  EXPECT_TRUE(lamp.GetFlags() & light_produce_shadows);
  const light_c& sun = *scene->GetLights()[1];
  EXPECT_EQ(sun.GetType(), uint(light_point));
  EXPECT_FALSE(sun.GetFlags() & light_produce_shadows);
  EXPECT_EQ(sun.GetIntensity(), 1.0f);
}

// Carriage returns and NUL bytes are not part of the text, even inside a
// word or a quoted name; numbers read as the C library reads them.
TEST_F(AseReader, TextQuirks)
{
  // The length of 39 is needed because the literal holds NUL bytes: built from the pointer alone,
  // the string would end after *CAMERA. It has to be counted anew when the literal changes.
  const std::string body = std::string("*CAMERA\0OBJECT {\r\n *NODE_NAME \"e\r\0ye\"\r\n", 39) +
                           " *NODE_TM { *TM_POS +1 0x10 -2.5e1 }\r\n}\r\n"
                           "*LIGHTOBJECT { *NODE_NAME \"far\" *NODE_TM { *TM_POS 1e999 junk 7x } }\n";
  const auto scene = Load(body);
  ASSERT_EQ(scene->GetCameras().size(), 1u);
  const camera_c& camera = *scene->GetCameras()[0];
  EXPECT_EQ(camera.name, "eye");
  EXPECT_EQ(camera.position, vector3_c(1, -25, 16));
  ASSERT_EQ(scene->GetLights().size(), 1u);
  // 1e999 overflows to infinity, junk counts as 0, and 7x as 7, the part before the letter. The
  // file's (inf, 0, 7) then swaps to (inf, 7, 0).
  const vector3_c far = scene->GetLights()[0]->position;
  EXPECT_TRUE(std::isinf(far.x));
  EXPECT_EQ(far.y, 7.0f);
  EXPECT_EQ(far.z, 0.0f);
}

TEST_F(AseReader, UntrustedCountsAndTruncation)
{
  // Counts that are negative or beyond the text reserve nothing harmful.
  const std::string counts = " *MESH_NUMVERTEX -5\n *MESH_NUMFACES 2000000000\n *MESH_NUMTVERTEX -1\n";
  const std::string object = "*GEOMOBJECT { *MESH {" + counts +
                             " *MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 1 0 0 *MESH_VERTEX 2 0 1 0 }"
                             " *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2 } } }\n";
  EXPECT_EQ(Load(object)->GetObjects().size(), 1u);
  // Both texts stop inside something still open, here a vertex line and below a quoted name, and
  // must fail with cause 10 instead of giving a partial scene.
  EXPECT_EQ(LoadCause("*GEOMOBJECT { *MESH { *MESH_VERTEX_LIST { *MESH_VERTEX 0 0"), 10);
  EXPECT_EQ(LoadCause("*MATERIAL_LIST { *MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_NAME \"open"), 10);
  // Sub-materials nested far deeper than any exporter writes are skipped.
  std::string deep = "*MATERIAL_LIST { *MATERIAL_COUNT 1 *MATERIAL 0 ";
  // The list opens one brace and this loop 5000, but the next loop closes only 5000, so the text
  // ends one short. One more brace completes it, and the load must then succeed in spite of the
  // depth.
  for (int i = 0; i < 5000; ++i) deep += "{ *NUMSUBMTLS 1 *SUBMATERIAL 0 ";
  for (int i = 0; i < 5000; ++i) deep += "} ";
  EXPECT_EQ(LoadCause(deep), 10) << "one brace is missing";
  EXPECT_EQ(LoadCause(deep + "}"), -1);
}

} // namespace
