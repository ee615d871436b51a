/*
 * Checks that mesh_c keeps its geometry definition, its single handle on a renderer, its materials
 * and its weight map names consistent through construction, renderer changes, copying, assignment
 * and saving. The recording renderer counts acquisitions, rebuilds, updates and releases per
 * handle, which makes a leaked or doubly released handle visible. The chunk tests write meshes to
 * memory and read them back, then alter the bytes or build bodies by hand to see what the reader
 * skips, refuses or reports. In the refused and corrupt cases no geometry may have been acquired.
 */
#include "scene/mesh.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/path.h"
#include "scene/chunk.h"
#include "scene/envelope.h"
#include "scene/material.h"
#include "chunk_fixtures.h"
#include "support/file_bytes.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

vertex_t At(float _x, float _y = 0.0f)
{
  vertex_t vertex;
  vertex.position = {_x, _y, 0.0f};
  return vertex;
}

// Three triangle sets; weight maps as asked.
geometry_def_c Geometry(bool _dynamic, uint32 _weight_maps = 0)
{
  geometry_def_c definition("body");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.dynamic = _dynamic;
  definition.weight_map_count = _weight_maps;
  // The third vertex moves with the set number, from (0, 1) to (2, 1), so the sets differ.
  // Together they hold nine vertices and three triangles.
  for (int s = 0; s < 3; ++s) {
    // Sets are held by shared pointer, so a plain copy of the definition refers to the same sets.
    // The copy tests depend on this.
    auto set = std::make_shared<triangle_set_c>();
    set->vertices = {At(0), At(1), At(float(s), 1)};
    set->triangles = {{0, 1, 2}};
    definition.primitive_sets.push_back(set);
  }
  return definition;
}

// Saves the mesh to memory and reads it onto the given renderer, checking that Read stops exactly
// at the end of the chunk. The result is null if Read refuses the data, so callers check it first.
std::unique_ptr<mesh_c> ReadBack(const mesh_c& _mesh, renderer_c* _renderer)
{
  ofs_file_c out;
  _mesh.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<mesh_c> copy(mesh_c::Read(in, _renderer));
  EXPECT_EQ(in.GetRemaining(), 0u);
  return copy;
}

// Every handle the renderer gave out was released exactly once.
void ExpectAllReleased(const recording_renderer_c& _renderer)
{
  // This holds only after the meshes using the renderer are gone; a living mesh still has its
  // acquisition open.
  for (const auto& geometry : _renderer.geometries) EXPECT_EQ(geometry->releases, geometry->acquisitions);
}

TEST(Mesh, NewMeshHoldsACopyAndOneAcquisition)
{
  recording_renderer_c renderer;
  const geometry_def_c source = Geometry(false, 2);
  {
    mesh_c mesh("wing", source, &renderer);
    EXPECT_EQ(std::string(mesh.name.GetData()), "wing");
    EXPECT_EQ(mesh.morph_value, 0.0f);
    EXPECT_EQ(mesh.lod_distance, 0.0f);
    ASSERT_EQ(renderer.geometries.size(), 1u);
    EXPECT_EQ(mesh.GetGeometryHandle(), renderer.geometries[0].get());
    // The renderer builds from the mesh's own copy, whose sets are shared.
    EXPECT_EQ(renderer.geometries[0]->definition, &mesh.GetGeometry());
    // Copying the definition does not copy the vertices: the mesh and the source point to the same
    // set.
    EXPECT_EQ(mesh.GetGeometry().primitive_sets[0], source.primitive_sets[0]);
    // There is one material slot per primitive set, and one name per weight map, empty until set.
    EXPECT_EQ(mesh.GetMaterialCount(), 3u);
    EXPECT_EQ(mesh.GetWeightMapCount(), 2u);
    EXPECT_EQ(mesh.GetWeightMapName(1).GetLength(), 0);
  }
  // The mesh's destructor gives the handle back when the block ends.
  EXPECT_EQ(renderer.geometries[0]->releases, 1);

  // Without a renderer a mesh still holds its geometry but has no handle.
  mesh_c bare("bare", source, nullptr);
  EXPECT_EQ(bare.GetGeometryHandle(), nullptr);
  EXPECT_EQ(bare.GetRenderer(), nullptr);
}

TEST(Mesh, SetRendererMovesTheOneAcquisition)
{
  recording_renderer_c first, second;
  mesh_c mesh("m", Geometry(false), nullptr);

  mesh.SetRenderer(&first);
  ASSERT_EQ(first.geometries.size(), 1u);
  // Setting the same renderer again keeps the handle and rebuilds it, so no second acquisition has
  // to be balanced later.
  mesh.SetRenderer(&first);
  EXPECT_EQ(first.geometries.size(), 1u);
  EXPECT_EQ(first.geometries[0]->rebuilds, 1);

  // Moving to another renderer releases the handle on the old one and acquires one on the new.
  mesh.SetRenderer(&second);
  EXPECT_EQ(first.geometries[0]->releases, 1);
  ASSERT_EQ(second.geometries.size(), 1u);
  EXPECT_EQ(mesh.GetGeometryHandle(), second.geometries[0].get());

  mesh.SetRenderer(nullptr);
  EXPECT_EQ(second.geometries[0]->releases, 1);
  EXPECT_EQ(mesh.GetGeometryHandle(), nullptr);
  // Detaching twice must not release the handle a second time.
  mesh.SetRenderer(nullptr);
  EXPECT_EQ(second.geometries[0]->releases, 1);
}

// Throws before any handle exists, as a renderer that cannot build the geometry would.
class refusing_renderer_c : public recording_renderer_c {
public:
  geometry_handle_c* AcquireGeometry(const geometry_def_c&) override { throw std::runtime_error("device lost"); }
};

TEST(Mesh, RefusedAcquisitionLeavesNothingToRelease)
{
  recording_renderer_c first;
  refusing_renderer_c refusing;
  {
    mesh_c mesh("m", Geometry(false), &first);
    // The mesh has already left the first renderer when the second one throws. It must then be in
    // the detached state, with neither renderer nor handle, or its destructor would release a
    // handle it does not hold.
    EXPECT_THROW(mesh.SetRenderer(&refusing), std::runtime_error);
    EXPECT_EQ(mesh.GetRenderer(), nullptr);
    EXPECT_EQ(mesh.GetGeometryHandle(), nullptr);
  }
  ExpectAllReleased(first);
  EXPECT_EQ(refusing.Count("ReleaseGeometry"), 0);
  // The same failure inside the constructor reaches the caller; no mesh exists afterwards whose
  // destructor could run.
  EXPECT_THROW(mesh_c("m", Geometry(false), &refusing), std::runtime_error);
}

TEST(Mesh, MaterialsAndWeightMapNamesIgnoreIndicesOutside)
{
  mesh_c mesh("m", Geometry(false, 2), nullptr);
  // Declared after the mesh and so destroyed before it: the mesh refers to a material without
  // owning it and must not use it while being destroyed.
  material_c paint("paint", nullptr);
  material_c* const material = &paint;
  mesh.SetMaterial(7, material);
  // With three sets the valid slots are 0 to 2, so 3 is the first index outside. Setting it
  // changes nothing and reading outside gives null.
  mesh.SetMaterial(3, material);
  for (uint i = 0; i < 3; ++i) EXPECT_EQ(mesh.GetMaterial(i), nullptr);
  EXPECT_EQ(mesh.GetMaterial(7), nullptr);
  mesh.SetMaterial(2, material);
  EXPECT_EQ(mesh.GetMaterial(2), material);

  mesh.SetWeightMapName(1, "arm");
  // Two weight maps mean indices 0 and 1. The name for index 2 is dropped, and asking for it gives
  // an empty string.
  mesh.SetWeightMapName(2, "leg");
  EXPECT_EQ(std::string(mesh.GetWeightMapName(1).GetData()), "arm");
  EXPECT_EQ(mesh.GetWeightMapName(2).GetLength(), 0);
}

TEST(Mesh, CopiesShareStaticSetsAndCloneDynamicOnes)
{
  recording_renderer_c renderer;
  material_c paint("paint", nullptr);
  for (bool dynamic : {false, true}) {
    SCOPED_TRACE(dynamic ? "dynamic" : "static");
    mesh_c source("m", Geometry(dynamic, 1), &renderer);
    source.morph_value = 0.5f;
    source.lod_distance = 40.0f;
    source.SetWeightMapName(0, "spine");
    source.SetMaterial(0, &paint);
    source.AddController(new envelope_c("env"), source.morph_value);

    mesh_c copy(source);
    EXPECT_EQ(copy.morph_value, 0.5f);
    EXPECT_EQ(copy.lod_distance, 40.0f);
    EXPECT_EQ(std::string(copy.GetWeightMapName(0).GetData()), "spine");
    EXPECT_EQ(copy.GetMaterialCount(), 3u);
    // The slots are copied in number but left empty; whoever copies a mesh must set its materials
    // again.
    EXPECT_EQ(copy.GetMaterial(0), nullptr);
    EXPECT_EQ(copy.GetRenderer(), &renderer);
    // The copy joins the same renderer with an acquisition of its own, so either mesh can be
    // destroyed first.
    EXPECT_NE(copy.GetGeometryHandle(), source.GetGeometryHandle());
    ASSERT_EQ(copy.GetControllers().size(), 1u);
    // Controllers are cloned, since each one drives a value in its own mesh.
    EXPECT_NE(copy.GetControllers()[0], source.GetControllers()[0]);

    // Writes through the copy and looks at the source. Static sets are shared, so the source reads
    // 5 as well; dynamic sets are cloned because they may be changed per mesh, so the source keeps
    // 0.
    copy.GetGeometry().primitive_sets[1]->vertices[0].position.x = 5.0f;
    EXPECT_EQ(source.GetGeometry().primitive_sets[1]->vertices[0].position.x, dynamic ? 0.0f : 5.0f);
  }
  ExpectAllReleased(renderer);
}

TEST(Mesh, AssignmentReleasesBeforeTakingTheOther)
{
  recording_renderer_c first, second;
  mesh_c target("target", Geometry(false), &first);
  const mesh_c source("source", Geometry(false, 1), &second);
  target = source;
  EXPECT_EQ(first.geometries[0]->releases, 1);
  // Handle 0 on the second renderer belongs to the source, handle 1 was acquired for the target by
  // the assignment.
  EXPECT_EQ(second.geometries.size(), 2u);
  EXPECT_EQ(target.GetGeometryHandle(), second.geometries[1].get());
  EXPECT_EQ(std::string(target.name.GetData()), "source");
  EXPECT_EQ(target.GetWeightMapCount(), 1u);
  // Assigning a mesh to itself must not release the handle it goes on using.
  target = target;
  EXPECT_EQ(second.geometries[1]->releases, 0);
}

TEST(Mesh, UpdateGeometryOnlyForDynamicGeometryOnARenderer)
{
  recording_renderer_c renderer;
  mesh_c fixed("fixed", Geometry(false), &renderer);
  mesh_c moving("moving", Geometry(true), &renderer);
  mesh_c detached("detached", Geometry(true), nullptr);
  // All three calls are allowed, but only the dynamic mesh on a renderer passes one on. Static
  // geometry is not updated, and a detached mesh has no handle to update. Handle 1 is the moving
  // mesh's, as the fixed one acquired first.
  fixed.UpdateGeometry();
  moving.UpdateGeometry();
  detached.UpdateGeometry();
  EXPECT_EQ(renderer.Count("UpdateGeometry"), 1);
  EXPECT_EQ(renderer.geometries[1]->updates, 1);
}

TEST(Mesh, ChannelsOfMorphValueAndLevelOfDetail)
{
  mesh_c mesh("m", Geometry(false), nullptr);
  EXPECT_EQ(mesh.GetChannel(mesh_c::time_offset_channel), &mesh.time_offset);
  EXPECT_EQ(mesh.GetChannel(8), &mesh.morph_value);
  EXPECT_EQ(mesh.GetChannel(9), &mesh.lod_distance);
  EXPECT_EQ(mesh.GetChannel(7), nullptr);
  EXPECT_EQ(mesh.GetChannel(10), nullptr);
  // The controller gets its index from the member passed in: lod_distance is channel 9.
  channel_controller_c* controller = mesh.AddController(new envelope_c("lod"), mesh.lod_distance);
  EXPECT_EQ(controller->GetChannelIndex(), 9u);
}

TEST(MeshChunk, RoundTripKeepsEverythingButMaterials)
{
  recording_renderer_c renderer;
  mesh_c mesh("hull", Geometry(false, 3), nullptr);
  mesh.morph_value = 0.25f;
  mesh.lod_distance = 120.0f;
  mesh.time_offset = 2.0f;
  mesh.SetWeightMapName(0, "root");
  // Name 1 is left out on purpose: it must come back empty without shifting name 2.
  mesh.SetWeightMapName(2, "tail");
  auto* envelope = new envelope_c("wobble");
  // The second key, at time 1 with value 0.75, is the last one.
  envelope->keys.resize(2);
  envelope->keys[1].time = 1.0f;
  envelope->keys[1].value = 0.75f;
  mesh.AddController(envelope, mesh.morph_value);

  const std::unique_ptr<mesh_c> copy = ReadBack(mesh, &renderer);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->name.GetData()), "hull");
  EXPECT_EQ(copy->morph_value, 0.25f);
  EXPECT_EQ(copy->lod_distance, 120.0f);
  EXPECT_EQ(copy->time_offset, 2.0f);
  EXPECT_EQ(copy->GetGeometry().GetKey(), mesh.GetGeometry().GetKey());
  EXPECT_EQ(copy->GetGeometry().GetPrimitiveCount(0), 3);
  EXPECT_EQ(copy->GetWeightMapCount(), 3u);
  EXPECT_EQ(std::string(copy->GetWeightMapName(0).GetData()), "root");
  EXPECT_EQ(copy->GetWeightMapName(1).GetLength(), 0);
  EXPECT_EQ(std::string(copy->GetWeightMapName(2).GetData()), "tail");
  ASSERT_EQ(copy->GetControllers().size(), 1u);
  EXPECT_EQ(copy->GetControllers()[0]->GetChannelIndex(), 8u);
  // Time 3 is at or past the last key whether the offset of 2 is taken off, giving 1, or added,
  // giving 5, so the curve yields its last value.
  copy->Animate(3.0f);
  EXPECT_EQ(copy->morph_value, 0.75f);
  // The written mesh had no renderer, so the single handle belongs to the mesh read back.
  ASSERT_EQ(renderer.geometries.size(), 1u);
  EXPECT_EQ(copy->GetGeometryHandle(), renderer.geometries[0].get());
}

TEST(MeshChunk, OnlyNamedWeightMapsAreWritten)
{
  mesh_c mesh("m", Geometry(false, 2), nullptr);
  mesh.SetWeightMapName(1, "arm");
  ofs_file_c out;
  mesh.Write(out);
  // Of two weight maps only index 1 has a name. Its block is 12 bytes long: 4 for the index, 4 for
  // the text length 3, and 4 for the letters with their closing zero.
  const std::string bytes = velmora_test::Bytes(out);
  // The sub-chunk and its block of index 1 and the name end the chunk.
  const std::string expected_tail = velmora_test::U32(ChunkTag("wmap")) + velmora_test::U32(12) +
                                    velmora_test::U32(1) + velmora_test::U32(3) + std::string("arm", 4);
  // Without this check the subtraction below could wrap around, as sizes are unsigned.
  ASSERT_GE(bytes.size(), expected_tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - expected_tail.size()), expected_tail);
  // The first occurrence of the tag is also the last, so nothing was written for the unnamed
  // weight map 0.
  EXPECT_EQ(bytes.find("wmap"), bytes.size() - expected_tail.size());
  EXPECT_EQ(bytes.substr(0, 8), velmora_test::U32(ChunkTag("MESH")) + velmora_test::U32(3));
}

TEST(MeshChunk, WeightMapsOutsideTheArrayAndUnknownSubChunksAreSkipped)
{
  mesh_c mesh("m", Geometry(false, 1), nullptr);
  ofs_file_c body;
  // The body is built by hand in the order Read expects: name, geometry, an empty controller
  // block, then morph value and level of detail distance.
  body << mesh.name;
  mesh.GetGeometry().Write(body);
  body << ofs_file_c() << 0.0f << 0.0f;
  ofs_file_c outside;
  // Index 5 in a mesh with a single weight map; the reader must drop it rather than write outside
  // the array.
  outside << 5u << "far";
  WriteSubChunk(body, ChunkTag("wmap"), outside);
  ofs_file_c unknown;
  // Looks like a valid weight map block but carries another tag, by which the reader has to tell
  // the two apart.
  unknown << 0u << "not a name";
  WriteSubChunk(body, ChunkTag("zzzz"), unknown);
  ofs_file_c inside;
  inside << 0u << "near";
  // Placed last, so that its name arrives only if the reader went on past both blocks before it.
  WriteSubChunk(body, ChunkTag("wmap"), inside);
  ofs_file_c file;
  WriteChunk(file, mesh_chunk, body);

  ifs_file_c in(file.GetData(), file.GetSize());
  const std::unique_ptr<mesh_c> read(mesh_c::Read(in, nullptr));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetWeightMapCount(), 1u);
  EXPECT_EQ(std::string(read->GetWeightMapName(0).GetData()), "near");
}

TEST(MeshChunk, OtherVersionsAndOtherDataGiveNoMesh)
{
  recording_renderer_c renderer;
  const ofs_file_c old = scene_test::EmptyChunk(ChunkTag("MESH"), 2);
  ifs_file_c old_in(old.GetData(), old.GetSize());
  EXPECT_EQ(mesh_c::Read(old_in, &renderer), nullptr);
  // The header's 12 bytes and the empty body are consumed although the version is refused.
  EXPECT_EQ(old_in.GetPosition(), 12u);

  const std::string other = velmora_test::U32(ChunkTag("MTRL")) + velmora_test::U32(7);
  ifs_file_c other_in(other.data(), uint(other.size()));
  EXPECT_EQ(mesh_c::Read(other_in, &renderer), nullptr);
  // With a foreign tag the position does not move, so the caller can offer the same data to
  // another reader. An old version, in contrast, is stepped over.
  EXPECT_EQ(other_in.GetPosition(), 0u);
  EXPECT_TRUE(renderer.geometries.empty());

  velmora_test::memory_reader_c files;
  files.AddFile(MakeFullPath("other.bin").GetData(), other);
  velmora_test::ExpectFileError([&] { return mesh_c::Load("other.bin", &renderer); },
                                file_error_c::cause_unknown_format);
}

TEST(MeshChunk, LoadReadsASavedFile)
{
  velmora_test::recording_writer_c writer;
  mesh_c("saved", Geometry(false), nullptr).Save("saved.k7s");
  ASSERT_EQ(writer.writes.size(), 1u);
  velmora_test::memory_reader_c files;
  // The path is taken as the writer received it, so Load must resolve the same name to the same
  // path.
  files.AddFile(writer.writes[0].first, writer.writes[0].second);
  const std::unique_ptr<mesh_c> loaded(mesh_c::Load("saved.k7s", nullptr));
  EXPECT_EQ(std::string(loaded->name.GetData()), "saved");
  EXPECT_EQ(loaded->GetGeometry().GetVertexCount(), 9);
}

TEST(MeshChunk, CorruptGeometryRaisesWithoutAcquiring)
{
  // A mesh whose triangle names a vertex it does not have.
  geometry_def_c broken = Geometry(false);
  // The set has vertices 0 to 2, so index 3 is the first invalid one. Neither the constructor nor
  // Write objects; the check happens on reading.
  std::static_pointer_cast<triangle_set_c>(broken.primitive_sets[2])->triangles[0].c = 3;
  recording_renderer_c renderer;
  ofs_file_c out;
  {
    mesh_c mesh("broken", broken, nullptr);
    mesh.Write(out);
  }
  ifs_file_c in(out.GetData(), out.GetSize());
  // The error comes before the renderer is asked for anything, so it never sees indices that point
  // outside the vertices.
  velmora_test::ExpectFileError([&] { return mesh_c::Read(in, &renderer); }, file_error_c::cause_invalid_data);
  EXPECT_TRUE(renderer.geometries.empty());

  // A vertex count far beyond the file.
  mesh_c sound("sound", Geometry(false), nullptr);
  ofs_file_c good;
  sound.Write(good);
  std::string bytes = velmora_test::Bytes(good);
  // The first set's counts follow its indices-per-primitive value 3.
  const std::string counts = velmora_test::U32(3) + velmora_test::U32(3) + velmora_test::U32(1);
  // Finds the run of 3 indices per primitive, 3 vertices and 1 triangle. The vertex count is the
  // second of these numbers, hence the 4 added below.
  const size_t at = bytes.find(counts);
  ASSERT_NE(at, std::string::npos);
  // Claims 536870912 vertices while the file keeps its size. Read must report that the data ends
  // too early, again before acquiring geometry.
  bytes.replace(at + 4, 4, velmora_test::U32(0x20000000));
  ifs_file_c corrupt(bytes.data(), uint(bytes.size()));
  velmora_test::ExpectFileError([&] { return mesh_c::Read(corrupt, &renderer); },
                                file_error_c::cause_unexpected_end_of_file);
  EXPECT_TRUE(renderer.geometries.empty());
}

} // namespace
