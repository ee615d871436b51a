/*
 * Checks how geom_object_c is written to GEOM chunks and read back, from whole models down to
 * damaged bytes. Model() builds an object with shared materials and bones, Written() and ReadAt()
 * carry it through memory, and AppendToBody() and SubChunk() add hand-made records to its body.
 * Meshes, materials and bones are written as member chunks; small link records after them join
 * these by index, so they have to come last. Foreign readers are registered globally for other
 * formats, and each test that sets one takes it out again.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/file_error.h"
#include "foundation/path.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "chunk_fixtures.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::Bytes;
using velmora_test::U32;

// One triangle for each set. Only the x of the first vertex differs between sets, and with one or
// two sets the box runs from (0, 0, -1) to (1, 2, 3).
geometry_def_c Triangles(int _sets)
{
  geometry_def_c definition("tri");
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  for (int s = 0; s < _sets; ++s) {
    auto set = std::make_shared<triangle_set_c>();
    set->vertices.resize(3);
    set->vertices[0].position = {float(s), 0.0f, -1.0f};
    set->vertices[1].position = {1.0f, 2.0f, 0.0f};
    set->vertices[2].position = {0.0f, 1.0f, 3.0f};
    set->triangles = {{0, 1, 2}};
    definition.primitive_sets.push_back(set);
  }
  return definition;
}

// Two meshes sharing the material "paint" on three sets, an unused
// material, and a skeleton whose second bone hangs under the first.
std::unique_ptr<geom_object_c> Model(const char* _name = "ship")
{
  auto object = std::make_unique<geom_object_c>(_name, nullptr);
  object->position = {1.0f, 2.0f, 3.0f};
  object->shadow_depth = 40.0f;
  object->SetFlags(object_shadow_casting);
  // The hull's two sets and the wing's one give three places for a material, all linked to "paint"
  // below. "spare" is linked nowhere but still has to be written.
  mesh_c* hull = object->CreateMesh("hull", Triangles(2));
  mesh_c* wing = object->CreateMesh("wing", Triangles(1));
  wing->lod_distance = 30.0f;
  material_c* paint = object->CreateMaterial("paint");
  object->CreateMaterial("spare");
  object->SetMeshMaterial(hull, 0, paint);
  object->SetMeshMaterial(hull, 1, paint);
  object->SetMeshMaterial(wing, 0, paint);
  bone_c* root = object->CreateBone("root");
  bone_c* tip = object->CreateBone("tip");
  tip->weight_map_name = "Tip";
  object->SetBoneParent(tip, root);
  return object;
}

std::string Written(const geom_object_c& _object)
{
  ofs_file_c out;
  _object.Write(out);
  return Bytes(out);
}

// The index counts chunks from the start of the bytes. A null result stays null in the pointer, so
// callers have to test it before use.
std::unique_ptr<geom_object_c> ReadAt(const std::string& _bytes, int _index, renderer_c* _renderer = nullptr)
{
  ifs_file_c in(_bytes.data(), static_cast<uint>(_bytes.size()));
  return std::unique_ptr<geom_object_c>(geom_object_c::Read(in, _renderer, _index));
}

int CountOf(const std::string& _bytes, const char* _tag)
{
  int count = 0;
  // The search moves on by one byte and looks through everything, names included. Case matters:
  // MTRL is a material itself and mtrl a link to one.
  for (size_t at = _bytes.find(_tag); at != std::string::npos; at = _bytes.find(_tag, at + 1)) ++count;
  return count;
}

// A GEOM chunk with more bytes at the end of its block.
std::string AppendToBody(std::string _chunk, const std::string& _extra)
{
  // The length of the body is the word at byte 8, and the body starts at byte 12. It has to grow
  // with the added bytes, or they would lie outside the chunk and not be read as part of the
  // object.
  uint32 length;
  std::memcpy(&length, _chunk.data() + 8, sizeof(length));
  length += static_cast<uint32>(_extra.size());
  std::memcpy(_chunk.data() + 8, &length, sizeof(length));
  return _chunk + _extra;
}

// The tag's letters are its bytes in file order.
std::string SubChunk(const char (&_tag)[5], const std::string& _payload)
{
  // A tag, a length and the payload, with no version word in between. Taking 4 characters leaves
  // out the string's terminator.
  return std::string(_tag, 4) + U32(static_cast<uint32>(_payload.size())) + _payload;
}

TEST(GeomObjectFile, RoundTripKeepsEveryMemberAndLink)
{
  velmora_test::recording_renderer_c renderer;
  const std::unique_ptr<geom_object_c> source = Model();
  const std::string bytes = Written(*source);
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  const std::unique_ptr<geom_object_c> copy(geom_object_c::Read(in, &renderer, 0));
  ASSERT_NE(copy, nullptr);
  // The reader has to end exactly at the end of the chunk, or whatever follows it in a file would
  // be misread.
  EXPECT_EQ(in.GetRemaining(), 0u);

  EXPECT_STREQ(copy->name.GetData(), "ship");
  EXPECT_EQ(copy->position, source->position);
  EXPECT_EQ(copy->shadow_depth, 40.0f);
  // Only the low eight flag bits are expected to survive the file.
  EXPECT_EQ(copy->GetFlags() & 0xFF, source->GetFlags() & 0xFF);
  EXPECT_EQ(copy->GetRenderer(), &renderer);
  EXPECT_EQ(copy->GetMeshBox().min, source->GetMeshBox().min);
  EXPECT_EQ(copy->GetMeshBox().max, vector3_c(1.0f, 2.0f, 3.0f));
  ASSERT_EQ(copy->GetMeshCount(), 2);
  EXPECT_STREQ(copy->GetMesh(1)->name.GetData(), "wing");
  EXPECT_EQ(copy->GetMesh(1)->lod_distance, 30.0f);
  EXPECT_EQ(copy->GetCurrentMesh(), copy->GetMesh(0));
  ASSERT_EQ(copy->GetMaterialCount(), 2);
  material_c* paint = copy->GetMaterial(0);
  EXPECT_STREQ(paint->name.GetData(), "paint");
  // All three sets have to point at the one material object and not at equal copies, so that a
  // change to it reaches each of them.
  EXPECT_EQ(copy->GetMesh(0)->GetMaterial(0), paint);
  EXPECT_EQ(copy->GetMesh(0)->GetMaterial(1), paint);
  EXPECT_EQ(copy->GetMesh(1)->GetMaterial(0), paint);
  ASSERT_EQ(copy->GetBoneCount(), 2);
  EXPECT_EQ(copy->GetBone(1)->parent, copy->GetBone(0));
  EXPECT_STREQ(copy->GetBone(1)->weight_map_name.GetData(), "Tip");
  // Written again, the copy gives the same bytes.
  EXPECT_EQ(Written(*copy), bytes);

  // Everything derived is rebuilt on demand.
  EXPECT_EQ(copy->GetFlags() & (geom_object_shadow_volume_stale | geom_object_collision_model_stale),
            geom_object_shadow_volume_stale | geom_object_collision_model_stale);
  std::vector<null_object_c*> casters;
  EXPECT_TRUE(copy->CollectShadowCasters(casters, camera_c("eye")));
}

TEST(GeomObjectFile, SharedMaterialIsWrittenOnceAndLinkedPerSet)
{
  const std::string bytes = Written(*Model());
  // Two materials are written once each, while each of the three sets gets a link of its own. Only
  // "tip" has a parent, hence the single prnt.
  EXPECT_EQ(CountOf(bytes, "MTRL"), 2);
  EXPECT_EQ(CountOf(bytes, "mtrl"), 3);
  EXPECT_EQ(CountOf(bytes, "MESH"), 2);
  EXPECT_EQ(CountOf(bytes, "BONE"), 2);
  EXPECT_EQ(CountOf(bytes, "prnt"), 1);
  // The links follow every member chunk they name.
  EXPECT_GT(bytes.find("mtrl"), bytes.rfind("MESH"));
  EXPECT_GT(bytes.find("prnt"), bytes.rfind("BONE"));
}

TEST(GeomObjectFile, StaleReferencesAreDroppedBeforeWriting)
{
  const std::unique_ptr<geom_object_c> object = Model();
  material_c stray("stray", nullptr);
  // The object does not own this material, so there is no index to write for it. Its link is left
  // out, which takes the number from 3 to 2.
  object->SetMeshMaterial(object->GetMesh(1), 0, &stray);
  const std::string bytes = Written(*object);
  EXPECT_EQ(CountOf(bytes, "mtrl"), 2);
  // Writing takes the object as const and still clears the stale entry in its mesh.
  EXPECT_EQ(object->GetMesh(1)->GetMaterial(0), nullptr);
}

TEST(GeomObjectFile, ParentOutsideTheSkeletonIsWrittenAsNone)
{
  const std::unique_ptr<geom_object_c> object = Model();
  // Set behind the object's back (no reordering is due), as a scene script
  // might.
  object->UpdateBoneOrder();
  // The object itself is no bone and has no index in the skeleton, so the parent is written as -1.
  object->GetBone(0)->parent = object.get();
  const std::string bytes = Written(*object);
  ASSERT_EQ(CountOf(bytes, "prnt"), 2);
  // The whole record: the tag, a payload of 8 bytes, bone 0 and parent 0xFFFFFFFF.
  EXPECT_NE(bytes.find("prnt" + U32(8) + U32(0) + U32(0xFFFFFFFFu)), std::string::npos);

  const std::unique_ptr<geom_object_c> copy = ReadAt(bytes, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetBone(0)->parent, nullptr);
  EXPECT_EQ(copy->GetBone(1)->parent, copy->GetBone(0));
}

// Bytes added to a sound model, and what one mesh entry and bone 1 have to hold afterwards.
// Without an effect, the entry stays at material 0 and the parent at bone 0.
struct link_case_t {
  const char* label;
  std::string extra;
  int mesh;
  int set;
  int material;  // expected material index, -1 for none
  int bone_parent;  // expected parent index of bone 1, -1 for none
};

TEST(GeomObjectFile, LinkRecordsNameOnlyWhatExists)
{
  const std::string bytes = Written(*Model());
  const link_case_t cases[] = {
      {"mesh 5 of 2 is ignored", SubChunk("mtrl", U32(5) + U32(0) + U32(1)), 1, 0, 0, 0},
      {"material -1 clears the entry", SubChunk("mtrl", U32(1) + U32(0) + U32(0xFFFFFFFFu)), 1, 0, -1, 0},
      {"another material is linked", SubChunk("mtrl", U32(1) + U32(0) + U32(1)), 1, 0, 1, 0},
      {"a set beyond the mesh is ignored", SubChunk("mtrl", U32(1) + U32(7) + U32(1)), 1, 0, 0, 0},
      {"a short record names nothing", SubChunk("mtrl", U32(1) + U32(0)), 1, 0, 0, 0},
      {"bone 9 is ignored", SubChunk("prnt", U32(9) + U32(0)), 0, 0, 0, 0},
      {"a parent record cut short names nothing", SubChunk("prnt", U32(1)), 0, 0, 0, 0},
      {"a bone parented to itself is freed", SubChunk("prnt", U32(1) + U32(1)), 0, 0, 0, -1},
      {"unknown tags are skipped", SubChunk("zzzz", U32(1) + U32(2) + U32(3)), 0, 0, 0, 0},
      {"a member chunk of another version is stepped over",
       Bytes(scene_test::EmptyChunk(ChunkTag("MESH"), 2)) + SubChunk("mtrl", U32(1) + U32(0) + U32(1)), 1, 0, 1,
       0},
  };
  // The added record comes after the model's own links, so a valid one replaces what they set and
  // an invalid one leaves it alone.
  for (const link_case_t& c : cases) {
    SCOPED_TRACE(c.label);
    const std::unique_ptr<geom_object_c> object = ReadAt(AppendToBody(bytes, c.extra), 0);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetMeshCount(), 2);
    ASSERT_EQ(object->GetBoneCount(), 2);
    // An expected index of -1 relies on GetMaterial() and GetBone() answering null for it.
    EXPECT_EQ(object->GetMesh(c.mesh)->GetMaterial(c.set), object->GetMaterial(c.material));
    // Both bones have to stay in the order, even when one names itself as parent and the chain
    // would otherwise never end.
    EXPECT_EQ(object->GetBoneOrder().size(), 2u);
    EXPECT_EQ(object->GetBone(1)->parent, object->GetBone(c.bone_parent));
  }
}

// A foreign material reader that knows its form but reads none of it.
class idle_material_reader_c : public foreign_material_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override
  {
    return _file.GetRemaining() >= 4 && std::memcmp(_file.GetCurrent(), "FORM", 4) == 0;
  }
  void Read(ifs_file_c&, material_c&) const override {}
};

// The material for the FORM data is created before its reader runs and stays, making 3. Because
// the read position did not move, the loop over members has to stop there, or it would create
// materials without end.
TEST(GeomObjectFile, MemberThatConsumesNothingEndsTheBlock)
{
  idle_material_reader_c idle;
  material_c::SetForeignReader(&idle);
  const std::string bytes = AppendToBody(Written(*Model()), "FORM");
  const std::unique_ptr<geom_object_c> object = ReadAt(bytes, 0);
  // Taken out before the first ASSERT, which returns on failure and would leave the global pointer
  // aimed at a local that is gone.
  material_c::SetForeignReader(nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetMaterialCount(), 3);
  EXPECT_EQ(object->GetBoneCount(), 2);
}

TEST(GeomObjectFile, ChunksAreCountedFromTheReadPosition)
{
  ofs_file_c out;
  Model("first")->Write(out);
  // The empty chunk takes index 1, which moves "second" to 2 and "third" to 3.
  geom_object_c::WriteEmpty(out);
  Model("second")->Write(out);
  Model("third")->Write(out);
  const std::string bytes = Bytes(out);

  // Read counts every chunk, CountObjects only those with a body.
  const struct {
    int index;
    const char* name;
  } cases[] = {{0, "first"}, {2, "second"}, {3, "third"}, {4, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const std::unique_ptr<geom_object_c> object = ReadAt(bytes, c.index);
    if (c.name == nullptr) {
      EXPECT_EQ(object, nullptr);
    } else {
      ASSERT_NE(object, nullptr);
      EXPECT_STREQ(object->name.GetData(), c.name);
    }
  }

  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  EXPECT_EQ(geom_object_c::CountObjects(in), 3);
  EXPECT_STREQ(geom_object_c::ReadName(in, 2).GetData(), "second");
  // An empty chunk and an index past the end both give an empty name, so the name alone cannot
  // tell them apart.
  EXPECT_EQ(geom_object_c::ReadName(in, 1).GetLength(), 0);
  EXPECT_EQ(geom_object_c::ReadName(in, 9).GetLength(), 0);
  // Counting and looking up names put the read position back, so a caller can go on to read from
  // the same place.
  EXPECT_EQ(in.GetPosition(), 0u);

  velmora_test::memory_reader_c files;
  files.AddFile(MakeFullPath("models.k7s").GetData(), bytes);
  const std::unique_ptr<geom_object_c> loaded(geom_object_c::Load("models.k7s", nullptr, 3));
  EXPECT_STREQ(loaded->name.GetData(), "third");
  // Load() throws where Read() would return null, so its result can be used without a test.
  velmora_test::ExpectFileError([] { return geom_object_c::Load("models.k7s", nullptr, 4); },
                                file_error_c::cause_unknown_format);
}

TEST(GeomObjectFile, ChunkOfAnotherVersionEndsTheWalk)
{
  const std::string wanted = Written(*Model("wanted"));
  // A chunk of version 5 sits between two good ones. The walk stops there, so the last object is
  // not reached by index 2 although its own bytes are sound.
  const std::string bytes = Written(*Model("first")) + Bytes(scene_test::EmptyChunk(ChunkTag("GEOM"), 5)) + wanted;
  EXPECT_EQ(ReadAt(bytes, 1), nullptr);
  EXPECT_EQ(ReadAt(bytes, 2), nullptr);
  EXPECT_NE(ReadAt(bytes, 0), nullptr);
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  EXPECT_EQ(geom_object_c::CountObjects(in), 1);
  EXPECT_EQ(geom_object_c::ReadName(in, 1).GetLength(), 0);

  // Other data give null and consume nothing.
  const std::string other = Bytes(scene_test::EmptyChunk(ChunkTag("MESH"), 3));
  ifs_file_c other_in(other.data(), static_cast<uint>(other.size()));
  EXPECT_EQ(geom_object_c::Read(other_in, nullptr, 0), nullptr);
  // An unmoved position lets a caller offer the same bytes to another reader.
  EXPECT_EQ(other_in.GetPosition(), 0u);
}

TEST(GeomObjectFile, ReadNameDoesNotBuildTheObject)
{
  velmora_test::recording_renderer_c renderer;
  const std::string bytes = Written(*Model("named"));
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  EXPECT_STREQ(geom_object_c::ReadName(in, 0).GetData(), "named");
  EXPECT_TRUE(renderer.geometries.empty());
}

TEST(GeomObjectFile, AnyDrawableReaderTakesGeometryObjectsFirst)
{
  ofs_file_c out;
  Model("first")->Write(out);
  Model("second")->Write(out);
  const std::string bytes = Bytes(out);
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  // The index is handed on to the geometry reader, so 1 finds the second GEOM chunk, and the
  // caller gets it as its base type.
  const std::unique_ptr<null_object_c> second(null_object_c::Read(in, nullptr, 1));
  ASSERT_NE(dynamic_cast<geom_object_c*>(second.get()), nullptr);
  EXPECT_STREQ(second->name.GetData(), "second");

  // A refused geometry chunk is not read again as something else.
  const std::string old = Bytes(scene_test::EmptyChunk(ChunkTag("GEOM"), 5));
  ifs_file_c old_in(old.data(), static_cast<uint>(old.size()));
  EXPECT_EQ(null_object_c::Read(old_in, nullptr, 0), nullptr);
}

// Every cut of a model's bytes, and every word replaced by a huge value,
// reads as an object, as null or as a file error: never past the data.
TEST(GeomObjectFile, DamagedFilesAreRefusedSafely)
{
  const std::string bytes = Written(*Model());
  // Only file errors are caught; any other exception fails the test. The object is destroyed at
  // once, so taking down a half-read model is exercised as well.
  auto read = [](const std::string& _bytes) {
    try {
      ReadAt(_bytes, 0);
    } catch (const file_error_c&) {
    }
  };
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    read(bytes.substr(0, cut));
    // The same cut with a chunk length that agrees, so the damage lies
    // inside the members.
    if (cut > 12) {
      // A cut at 100 bytes leaves a body of 88, and that is written as the length. The reader then
      // cannot refuse the chunk by its length alone and has to find the damage further in.
      std::string inner = bytes.substr(0, cut);
      const uint32 length = static_cast<uint32>(cut - 12);
      std::memcpy(inner.data() + 8, &length, sizeof(length));
      read(inner);
    }
  }
  // Starts behind the 12 bytes of the chunk's head and replaces one word at a time. The values are
  // -1 when read as signed, the largest signed number, and 65536, which is too large for this
  // model yet small enough to look plausible.
  for (size_t word = 12; word + 4 <= bytes.size(); word += 4)
    for (const uint32 value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u}) {
      std::string damaged = bytes;
      std::memcpy(damaged.data() + word, &value, sizeof(value));
      read(damaged);
    }
}

// A stand-in for the LightWave object readers: layers named in the order
// given, each filled with one mesh named after its layer.
class layered_reader_c : public foreign_model_reader_c {
public:
  explicit layered_reader_c(const char* _form) : form(_form) {}
  bool Probe(const ifs_file_c& _file) const override
  {
    return _file.GetRemaining() >= 4 && std::memcmp(_file.GetCurrent(), form, 4) == 0;
  }
  bool FindLayer(const ifs_file_c&, string_c& _name, int _layer) const override
  {
    // Layer 1 exists but has an empty name, which is something else than a layer that is out of
    // range.
    if (_layer < 0 || _layer >= static_cast<int>(layers.size())) return false;
    _name = layers[_layer];
    return true;
  }
  void Read(ifs_file_c&, geom_object_c& _object, int _layer, renderer_c*) const override
  {
    const bool known = _layer >= 0 && _layer < static_cast<int>(layers.size());
    _object.CreateMesh(known ? layers[_layer] : "none", Triangles(1));
  }

  // The pointer is kept and not the text, so it has to outlive the reader; the test passes string
  // literals.
  const char* form;
  std::vector<const char*> layers{"body", "", "wing"};
};

TEST(GeomObjectFile, LightWaveObjectsGoThroughTheirReaders)
{
  layered_reader_c layered("LWO2");
  layered_reader_c single("LWOB");
  // Both readers are local to this test while the registration is global, so they are taken out
  // again at the end.
  geom_object_c::SetForeignReader(foreign_model_layered, &layered);
  geom_object_c::SetForeignReader(foreign_model_single, &single);

  velmora_test::memory_reader_c files;
  files.AddFile(MakeFullPath("models\\plane.lwo").GetData(), "LWO2 layered");
  files.AddFile(MakeFullPath("models\\old.lwo").GetData(), "LWOB single");
  const std::unique_ptr<geom_object_c> wing(geom_object_c::Load("models\\plane.lwo", nullptr, 2));
  // The object gets the name of its file without folder and extension, while the mesh keeps the
  // name its reader gave it.
  EXPECT_STREQ(wing->name.GetData(), "plane");
  EXPECT_STREQ(wing->GetMesh(0)->name.GetData(), "wing");
  const std::unique_ptr<geom_object_c> old(geom_object_c::Load("models\\old.lwo", nullptr, 0));
  EXPECT_STREQ(old->name.GetData(), "old");
  // The single form holds one object, so index 1 is refused even though this reader would list
  // three layers if asked.
  velmora_test::ExpectFileError([] { return geom_object_c::Load("models\\old.lwo", nullptr, 1); },
                                file_error_c::cause_unknown_format);

  const std::string bytes = "LWO2 layered";
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  // Only named layers count: "body" and "wing" make 2. The index still runs over all three, so
  // "wing" is found at 2 and not at 1.
  EXPECT_EQ(geom_object_c::CountObjects(in), 2);
  EXPECT_STREQ(geom_object_c::ReadName(in, 2).GetData(), "wing");
  EXPECT_EQ(in.GetPosition(), 0u);

  geom_object_c::SetForeignReader(foreign_model_layered, nullptr);
  geom_object_c::SetForeignReader(foreign_model_single, nullptr);
  // The same bytes that were recognised before now give null, since no reader claims them any
  // more.
  EXPECT_EQ(ReadAt(bytes, 0), nullptr);
}

} // namespace
