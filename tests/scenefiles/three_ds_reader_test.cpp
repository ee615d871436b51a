/*
 * Writes small 3DS files byte by byte and checks the scenes, or the error causes, that loading
 * them gives. The helper functions nest: numbers become little-endian bytes, Chunk puts an id and
 * a length before a body, and File wraps editor chunks into a complete file. The fixture stores
 * such a file in a memory reader and loads it through scene_c::Load, so the registered reader is
 * tested by the same route the program uses. Expected values are in the scene's terms, with y and
 * z swapped and corners reversed against the file.
 */
#include "scenefiles/3ds/three_ds_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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

// Low byte first, as the format stores numbers: 0x3D3E becomes the bytes 3E 3D.
std::string U16(uint16 _value)
{
  return std::string{char(_value & 0xFF), char(_value >> 8)};
}
// The low half comes first, so 0x12345678 becomes 78 56 34 12.
std::string U32(uint32 _value)
{
  return U16(uint16(_value)) + U16(uint16(_value >> 16));
}
std::string F32(float _value)
{
  uint32 bits;
  // Copies the bit pattern. A cast would convert the value, turning 0.5 into 0.
  std::memcpy(&bits, &_value, 4);
  return U32(bits);
}
std::string Floats(std::initializer_list<float> _values)
{
  std::string bytes;
  for (float value : _values) bytes += F32(value);
  return bytes;
}
std::string Text(const std::string& _text)
{
  // The terminating zero is part of the data in the file and has to be added by hand, since a
  // std::string does not count one in its size.
  return _text + std::string(1, '\0');
}
std::string Chunk(uint16 _id, const std::string& _body)
{
  // The length counts the header too, 2 bytes of id and 4 of length, so an empty chunk says 6 and
  // a body of 12 bytes gives 18.
  return U16(_id) + U32(uint32(_body.size() + 6)) + _body;
}
std::string Percent(uint16 _id, int _percent)
{
  // The percentage sits in a sub-chunk of its own, not directly in the body of the chunk it
  // belongs to.
  return Chunk(_id, Chunk(0x0030, U16(uint16(_percent))));
}
// A whole file: version 3 and an editor part of the chunks.
std::string File(const std::string& _editor)
{
  // Both version fields hold 3, the value the reader accepts, so a refusal of a file made here
  // comes from the editor chunks passed in.
  return Chunk(0x4D4D, Chunk(0x0002, U32(3)) + Chunk(0x3D3D, Chunk(0x3D3E, U32(3)) + _editor));
}
// Points of (x, y, z) triples; faces (a, b, c, flags).
std::string Points(std::initializer_list<float> _coordinates)
{
  // The count is in points, not floats: nine coordinates give 3.
  return Chunk(0x4110, U16(uint16(_coordinates.size() / 3)) + Floats(_coordinates));
}
std::string Faces(std::initializer_list<uint16> _values, const std::string& _sub_chunks = "")
{
  // Four values make a face, so {0, 1, 2, 0} is one face. The sub-chunks follow the face array
  // inside the same chunk, and they refer to its faces by index.
  std::string body = U16(uint16(_values.size() / 4));
  for (uint16 value : _values) body += U16(value);
  return Chunk(0x4120, body + _sub_chunks);
}
std::string Mesh(const std::string& _name, const std::string& _mesh)
{
  return Chunk(0x4000, Text(_name) + Chunk(0x4100, _mesh));
}
std::string Material(const std::string& _name, const std::string& _rest = "")
{
  // The name chunk comes first. Faces find their material by this name.
  return Chunk(0xAFFF, Chunk(0xA000, Text(_name)) + _rest);
}

class ThreeDsReader : public ::testing::Test {
protected:
  ~ThreeDsReader() noexcept override {}
  // scene_c::Load needs the 3DS reader registered before it can handle the file.
  void SetUp() override { RegisterMaxSceneReaders(); }

  // Stores the bytes under one fixed path, replacing those of an earlier call, and takes ownership
  // of the scene that scene_c::Load returns as a plain pointer.
  std::unique_ptr<scene_c> Load(const std::string& _bytes)
  {
    files.AddFile("scenes\\test.3ds", _bytes);
    return std::unique_ptr<scene_c>(scene_c::Load("scenes\\test.3ds", &renderer));
  }
  // Gives the cause of the refusal, or -1 when the file loads. An exception of another type passes
  // through and fails the test.
  int LoadCause(const std::string& _bytes)
  {
    try {
      Load(_bytes);
    } catch (const file_error_c& error) {
      return error.GetCause();
    }
    return -1;
  }
  static const triangle_set_c& Set(const scene_c& _scene, size_t _object, size_t _set)
  {
    // The cast is unchecked, so the object must be known to be a mesh. An object or set index past
    // the end raises an exception through at.
    const auto& object = *static_cast<geom_object_c*>(_scene.GetObjects().at(_object));
    return *static_cast<const triangle_set_c*>(object.GetMesh(0)->GetGeometry().primitive_sets.at(_set).get());
  }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
};

TEST_F(ThreeDsReader, AnEmptyMainChunkIsAnEmptyScene)
{
  // Six bytes, with no version and no editor part. The result must be a scene without objects, not
  // null and not an error.
  const auto scene = Load(Chunk(0x4D4D, ""));
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->GetObjects().empty());
}

TEST_F(ThreeDsReader, Refusals)
{
  const std::string triangle = Points({0, 0, 0, 1, 0, 0, 0, 1, 0});
  struct case_t {
    const char* name;
    std::string bytes;
    int cause;
  };
  // Each case breaks one rule. The sub-chunk claiming 100 bytes has 6 left in its parent, and a
  // length of 5 is less than its own header. Three points need 36 bytes where 12 follow. "RED"
  // does match "red", as names ignore case, so that case fails for its face index 1 when face 0 is
  // the sole one. Corner 3 is refused because three points end at index 2.
  const case_t cases[] = {
      {"version 2", Chunk(0x4D4D, Chunk(0x0002, U32(2))), file_error_c::cause_unknown_format},
      {"mesh version 4", Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x3D3E, U32(4)))), file_error_c::cause_unknown_format},
      {"chunk past its parent", Chunk(0x4D4D, U16(0x3D3D) + U32(100)), file_error_c::cause_unexpected_end_of_file},
      {"length below the header", Chunk(0x4D4D, U16(0x3D3D) + U32(5)), file_error_c::cause_unexpected_end_of_file},
      {"points beyond their chunk", File(Mesh("m", Chunk(0x4110, U16(3) + Floats({0, 0, 0})))),
       file_error_c::cause_unexpected_end_of_file},
      {"unknown material", File(Mesh("m", triangle + Faces({0, 1, 2, 0}, Chunk(0x4130, Text("none") + U16(1) + U16(0))))),
       file_error_c::cause_invalid_data},
      {"material face past the faces",
       File(Material("red") + Mesh("m", triangle + Faces({0, 1, 2, 0}, Chunk(0x4130, Text("RED") + U16(1) + U16(1))))),
       file_error_c::cause_invalid_data},
      {"corner past the points", File(Mesh("m", triangle + Faces({0, 1, 3, 0}))), file_error_c::cause_invalid_data},
      {"name without its end", File(Chunk(0x4000, "abc")), file_error_c::cause_unexpected_end_of_file},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadCause(c.bytes), c.cause);
  }
}

TEST_F(ThreeDsReader, MeshesSwapAxesReverseCornersAndMendWrappedU)
{
  // The points are numbered so that each coordinate is recognisable after the swap. The u values
  // 0.9, 0.05 and 0.95 describe a face that crosses the texture's seam.
  const std::string mesh = Points({1, 2, 3, 4, 5, 6, 7, 8, 9}) +
                           Chunk(0x4140, U16(3) + Floats({0.9f, 0.25f, 0.05f, 0.5f, 0.95f, 0.0f})) +
                           Faces({0, 1, 2, 0x08});
  const auto scene = Load(File(Mesh("box", mesh)));
  ASSERT_EQ(scene->GetObjects().size(), 1u);
  // Swapping y and z mirrors the mesh, and reversing the corners turns the faces back the right
  // way round. The two must go together, or the faces would look inward.
  const triangle_set_c& set = Set(*scene, 0, 0);
  ASSERT_EQ(set.vertices.size(), 3u);
  // Corners (c, b, a) = points 2, 1, 0, each (x, z, y).
  EXPECT_EQ(set.vertices[0].position, vector3_c(7, 9, 8));
  EXPECT_EQ(set.vertices[2].position, vector3_c(1, 3, 2));
  // u 0.95, 0.05, 0.9 becomes 0.95, 1.05, 0.9; v is flipped.
  EXPECT_FLOAT_EQ(set.vertices[0].texture_coordinates[0].x, 0.95f);
  // The low u is raised by one, from 0.05 to 1.05, so the face spans 0.15 of the texture across
  // the seam. Left alone it would run back over 0.9 of it.
  EXPECT_FLOAT_EQ(set.vertices[1].texture_coordinates[0].x, 1.05f);
  EXPECT_FLOAT_EQ(set.vertices[2].texture_coordinates[0].x, 0.9f);
  // The flip is 1 - v: the file's 0 becomes 1 here and 0.25 becomes 0.75 below.
  EXPECT_FLOAT_EQ(set.vertices[0].texture_coordinates[0].y, 1.0f);
  EXPECT_FLOAT_EQ(set.vertices[2].texture_coordinates[0].y, 0.75f);
  // Faces without a material take a grey "Default".
  const auto& object = *static_cast<geom_object_c*>(scene->GetObjects()[0]);
  EXPECT_EQ(object.GetMaterial(0)->name, "Default");
  EXPECT_EQ(object.GetMaterial(0)->color, vector3_c(0xB2 / 255.0f, 0xB2 / 255.0f, 0xB2 / 255.0f));
}

TEST_F(ThreeDsReader, FlatShadingIgnoresSmoothingGroups)
{
  // Two faces meeting at a right angle in smoothing group 1.
  const std::string mesh = Points({0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0}) +
                           Faces({0, 1, 2, 0, 0, 3, 1, 0},
                                 Chunk(0x4130, Text("m") + U16(2) + U16(0) + U16(1)) + Chunk(0x4150, U32(1) + U32(1)));
  // Shading 1 is flat and must keep the face's normal despite the shared group. Shading 3 must
  // average across it.
  for (uint16 shading : {1, 3}) {
    SCOPED_TRACE(shading);
    const auto scene = Load(File(Material("m", Chunk(0xA100, U16(shading))) + Mesh("o", mesh)));
    const triangle_set_c& set = Set(*scene, 0, 0);
    // Two faces of three corners, with the shared points stored once for each face.
    ASSERT_EQ(set.vertices.size(), 6u);
    // Stored corner 2 of face 0 is point 0, shared by both faces.
    const vector3_c shared = set.vertices[2].normal;
    // Stored corner 0 is point 2, which belongs to face 0 alone, so its normal is the plain face
    // normal in both modes. The averaged normal at the shared point has two components of
    // sqrt(0.5), which add up to about 1.414, where a plain axis normal would give 1.
    const vector3_c face = set.vertices[0].normal;
    if (shading == 1)
      EXPECT_EQ(shared, face);
    else
      EXPECT_NEAR(std::fabs(shared.x) + std::fabs(shared.y) + std::fabs(shared.z), 2 * std::sqrt(0.5f), 1e-5f);
  }
}

TEST_F(ThreeDsReader, MaterialsAndMaps)
{
  // The colour literal is given its length because it contains a zero byte. "shiny" has a colour
  // map at 0 percent, and a bump map with a scale value but no percentage. "glass" combines a
  // transparency of 25 percent with an empty chunk 0xA083, whose presence alone is the switch.
  const std::string material =
      Material("shiny", Chunk(0xA020, Chunk(0x0011, std::string("\xff\x80\x00", 3))) + Percent(0xA040, 40) + Percent(0xA050, 50) +
                            Chunk(0xA200, Chunk(0x0030, U16(0)) + Chunk(0xA300, Text("off.png"))) +
                            Chunk(0xA230, Chunk(0xA300, Text("bump.png")) + Chunk(0xA354, F32(2.0f)))) +
      Material("glass", Percent(0xA050, 25) + Chunk(0xA083, "") +
                            Chunk(0xA200, Chunk(0xA300, Text("tex.png")))) ;
  const std::string triangle = Points({0, 0, 0, 1, 0, 0, 0, 1, 0});
  // The second mesh asks for "GLASS" while the material is called "glass", so this also depends on
  // names being matched without regard to case.
  const auto scene = Load(File(material + Mesh("a", triangle + Faces({0, 1, 2, 0}, Chunk(0x4130, Text("shiny") + U16(1) + U16(0)))) +
                               Mesh("b", triangle + Faces({0, 1, 2, 0}, Chunk(0x4130, Text("GLASS") + U16(1) + U16(0))))));
  ASSERT_EQ(scene->GetObjects().size(), 2u);
  const material_c& shiny = *static_cast<geom_object_c*>(scene->GetObjects()[0])->GetMaterial(0);
  EXPECT_EQ(shiny.color, vector3_c(1.0f, 0x80 / 255.0f, 0.0f));
  EXPECT_FLOAT_EQ(shiny.shininess, 40.0f);
  EXPECT_FLOAT_EQ(shiny.transparency, 0.5f);
  EXPECT_EQ(shiny.GetColorMap(0), nullptr) << "a map of 0 percent is not applied";
  // The bump chunk holds no percentage, so this is the strength a bump map gets when the file does
  // not state one.
  EXPECT_FLOAT_EQ(shiny.bumpiness, -0.3f);
  ASSERT_NE(shiny.GetBumpMap(), nullptr);
  // The 0xA354 value of 2 gives this map a transformation. The map of "glass" has no such value
  // and is left without one.
  EXPECT_NE(shiny.GetBumpMap()->GetTransformation(), nullptr);

  const material_c& glass = *static_cast<geom_object_c*>(scene->GetObjects()[1])->GetMaterial(0);
  // An additive material does not use the file's transparency: the 25 percent must come out as 0,
  // not 0.25.
  EXPECT_TRUE(glass.GetFlags() & material_additive);
  EXPECT_FLOAT_EQ(glass.transparency, 0.0f);
  ASSERT_NE(glass.GetColorMap(0), nullptr);
  EXPECT_EQ(glass.GetColorMap(0)->GetTransformation(), nullptr);
}

// Chunks are read one level per function: a file nested far deeper than the
// format goes is skipped by its lengths, and a body whose sub-chunk claims
// more than the body holds is refused before it is entered.
TEST_F(ThreeDsReader, DeepNestingIsSkippedAndOverlongChildrenRefused)
{
  // Named objects and meshes, each inside the other, 20000 levels deep,
  // built from the inside out.
  std::string deep;
  // Running length of the nested chunks so far. A level adds its 6-byte header and its name, if it
  // has one, to what it encloses: 6, then 14 with the name "n", then 20, up to 140000 for the
  // outermost.
  uint32 length = 0;
  std::vector<std::string> openings;
  for (int i = 0; i < 20000; ++i) {
    const bool named = i % 2 == 1;
    const std::string name = named ? Text("n") : "";
    length += 6 + uint32(name.size());
    openings.push_back(U16(named ? 0x4000 : 0x4100) + U32(length) + name);
  }
  // The headers were gathered from the innermost outwards, but the file starts with the outermost,
  // so they are written in reverse.
  for (auto opening = openings.rbegin(); opening != openings.rend(); ++opening) deep += *opening;
  const std::string triangle = Points({0, 0, 0, 1, 0, 0, 0, 1, 0}) + Faces({0, 1, 2, 0});
  const auto scene = Load(File(deep + Mesh("m", triangle)));
  // The ordinary mesh after the nested part must still be found, which shows that the reader
  // resumed at the right byte. The nested chunks add no object.
  EXPECT_EQ(scene->GetObjects().size(), 1u);

  // A colour whose float sub-chunk claims 100 bytes inside a body of 18.
  const std::string overlong = Chunk(0x1200, U16(0x0010) + U32(100) + Floats({1, 1, 1}));
  EXPECT_EQ(LoadCause(File(overlong)), file_error_c::cause_unexpected_end_of_file);
}

TEST_F(ThreeDsReader, CamerasAndLights)
{
  // The last of the eight floats is the lens, 50. It has to come out as a half angle of 24
  // degrees, whose tangent the zoom inverts.
  const std::string camera = Chunk(0x4000, Text("eye") + Chunk(0x4700, Floats({0, 0, 0, 0, 10, 0, 0, 50})));
  // The 0x4610 chunk holds a target point and then two angles, 30 and 40 degrees. The empty chunk
  // 0x4620 turns the light off, so its intensity must read 0 even though 0x465B gives 2.
  const std::string spot =
      Chunk(0x4000, Text("spot") + Chunk(0x4600, Floats({1, 2, 3}) + Chunk(0x0010, Floats({1, 0.5f, 0.25f})) +
                                                      Chunk(0x4610, Floats({1, 2, 13, 30, 40})) +
                                                      Chunk(0x465B, F32(2.0f)) + Chunk(0x4620, "")));
  const auto scene = Load(File(camera + spot));
  ASSERT_EQ(scene->GetCameras().size(), 1u);
  EXPECT_NEAR(scene->GetCameras()[0]->zoom, 1.0f / std::tan(24 * radians_per_degree), 1e-5f);
  ASSERT_EQ(scene->GetLights().size(), 1u);
  const light_c& light = *scene->GetLights()[0];
  EXPECT_EQ(light.position, vector3_c(1, 3, 2));
  EXPECT_EQ(light.GetType(), uint(light_spot));
  EXPECT_EQ(light.GetColor(), vector3_c(1, 0.5f, 0.25f));
  EXPECT_EQ(light.GetIntensity(), 0.0f) << "the light is off";
  EXPECT_NEAR(light.GetConeAngle(), 40 * radians_per_degree, 1e-6f);
  // The edge is the width of the soft border, the outer angle less the inner: 40 - 30 = 10
  // degrees.
  EXPECT_NEAR(light.GetConeEdgeAngle(), 10 * radians_per_degree, 1e-6f);
}

} // namespace
