/*
 * Turns a geometry object into a "GEOM" chunk and back, and counts, names or picks the objects in
 * a model file. Writing stores the members and then link records that tie meshes to materials and
 * bones to parents by list index; reading fills the lists in stored order, so the indices fit
 * again when the links are applied. Installed readers of foreign formats are asked before the
 * chunks are walked.
 */
#include <memory>

#include "scene/bone.h"
#include "scene/chunk.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"

namespace {

constexpr uint32 material_link_tag = ChunkTag("mtrl");
constexpr uint32 parent_link_tag = ChunkTag("prnt");

// Returns a reference into a table that starts out all null, so one function serves both to look
// up a reader and to install one. The index is not checked here; SetForeignReader checks its own.
const foreign_model_reader_c*& ForeignModelReader(int _format)
{
  static const foreign_model_reader_c* readers[foreign_model_format_count] = {};
  return readers[_format];
}

// The reader of the format when one is installed and knows the file.
const foreign_model_reader_c* ProbeForeign(foreign_model_format_e _format, const ifs_file_c& _file)
{
  const foreign_model_reader_c* reader = ForeignModelReader(_format);
  return reader != nullptr && reader->Probe(_file) ? reader : nullptr;
}

// Restores the read position when the scan is over.
class position_keeper_c {
public:
  explicit position_keeper_c(ifs_file_c& _file) : file(_file), position(_file.GetPosition()) {}
  // Runs on every way out of the scope, exceptions included, so the scanning functions need no
  // seek of their own. The file is held by reference and must outlive the keeper.
  ~position_keeper_c() { file.Seek(static_cast<int>(position), 0); }
  position_keeper_c(const position_keeper_c&) = delete;
  position_keeper_c& operator=(const position_keeper_c&) = delete;

private:
  ifs_file_c& file;
  uint position;
};

// Walks the "GEOM" chunks from the position, calling _visit (body) for
// each one of the current version until it answers false; a chunk of
// another version or any other data end the walk.
template <typename visit_t>
void WalkGeomChunks(ifs_file_c& _file, visit_t&& _visit)
{
  ifs_file_c body;
  while (OpenChunk(_file, geom_object_chunk, body) == chunk_open_e::opened)
    if (!_visit(body)) return;
}

} // namespace

void geom_object_c::SetForeignReader(foreign_model_format_e _format, const foreign_model_reader_c* _reader)
{
  if (_format < 0 || _format >= foreign_model_format_count) return;
  // Only the pointer is kept, so a reader must live until it is replaced or removed.
  ForeignModelReader(_format) = _reader;
}

void geom_object_c::Write(ofs_file_c& _file) const
{
  geom_object_c& self = Self();
  // These updates come before the body is written: the box is stored as it stands, and the links
  // need every material entry and bone parent to be in the object's own lists to have an index.
  self.UpdateBoundingBox();
  self.ValidateMaterials();
  self.UpdateBoneOrder();
  ofs_file_c body;
  WriteBody(body);
  WriteChunk(_file, geom_object_chunk, body);
}

void geom_object_c::WriteBody(ofs_file_c& _body) const
{
  WriteNullObjectPart(_body);
  _body << mesh_box << shadow_depth;
  for (const material_c* material : materials) material->Write(_body);
  for (const mesh_c* mesh : meshes) mesh->Write(_body);
  for (uint k = 0; k < meshes.size(); ++k)
    for (uint set = 0; set < meshes[k]->GetMaterialCount(); ++set) {
      const material_c* material = meshes[k]->GetMaterial(set);
      if (material == nullptr) continue;
      ofs_file_c link;
      // Mesh 0 whose set 1 uses material 2 gives the record 0, 1, 2. Entries without a material
      // get no record.
      link << k << set << static_cast<int>(GetMaterialIndex(material));
      WriteSubChunk(_body, material_link_tag, link);
    }
  for (const bone_c* bone : bones) bone->Write(_body);
  // Links follow after all the bones, since a parent may stand behind its child in the list. The
  // indices refer to this list, not to the sorted bone order.
  for (const bone_c* bone : bones) {
    if (bone->parent == nullptr) continue;
    ofs_file_c link;
    link << GetBoneIndex(bone) << GetBoneIndex(dynamic_cast<const bone_c*>(bone->parent));
    WriteSubChunk(_body, parent_link_tag, link);
  }
}

void geom_object_c::ReadBody(ifs_file_c& _body)
{
  ReadNullObjectPart(_body);
  _body >> mesh_box >> shadow_depth;
  bounding_box = mesh_box;
  while (_body.GetRemaining() >= sizeof(uint32)) {
    const uint start = _body.GetPosition();
    // False means that no member reader has moved the position, so the sub-chunk read below starts
    // at the beginning of the same item.
    if (!ReadMember(_body)) {
      uint32 tag;
      ifs_file_c block;
      if (!::ReadSubChunk(_body, tag, block)) break;
      ReadLink(tag, block);
    }
    // A reader that yields without consuming (a foreign material reader
    // gone wrong) would otherwise be asked forever.
    if (_body.GetPosition() == start) break;
  }
  SetFlags(geom_object_shadow_volume_stale | geom_object_collision_model_stale | geom_object_bones_stale);
}

bool geom_object_c::ReadMember(ifs_file_c& _body)
{
  // A member chunk of another version is stepped over whole by its reader,
  // which then yields nothing but has moved on.
  const uint start = _body.GetPosition();
  if (material_c* material = material_c::Read(_body, renderer)) {
    AddMaterial(material);
    return true;
  }
  if (_body.GetPosition() != start) return true;
  if (mesh_c* mesh = mesh_c::Read(_body, renderer)) {
    AddMesh(mesh);
    return true;
  }
  if (_body.GetPosition() != start) return true;
  if (bone_c* bone = bone_c::Read(_body)) {
    AddBone(bone);
    return true;
  }
  return _body.GetPosition() != start;
}

void geom_object_c::ReadLink(uint32 _tag, ifs_file_c& _block)
{
  // A record cut short names nothing: its missing values would otherwise
  // read as 0 and tie the first mesh or bone to something.
  if (_tag == material_link_tag) {
    if (_block.GetRemaining() < 3 * sizeof(uint)) return;
    uint k = 0, set = 0, j = 0;
    _block >> k >> set >> j;
    mesh_c* mesh = k < meshes.size() ? meshes[k] : nullptr;
    // An index past the end of the list gives null, which clears the mesh's entry.
    material_c* material = j < materials.size() ? materials[j] : nullptr;
    if (mesh == nullptr || mesh->GetMaterial(set) == material) return;
    mesh->SetMaterial(set, material);
    SetFlags(geom_object_materials_stale);
  } else if (_tag == parent_link_tag) {
    if (_block.GetRemaining() < 2 * sizeof(int)) return;
    int b = 0, p = 0;
    _block >> b >> p;
    bone_c* bone = GetBone(b);
    bone_c* parent = GetBone(p);
    if (bone == nullptr || bone->parent == parent) return;
    bone->parent = parent;
    SetFlags(geom_object_bone_parents_stale);
  }
}

geom_object_c* geom_object_c::Read(ifs_file_c& _file, renderer_c* _renderer, int _index)
{
  const foreign_model_reader_c* reader = ProbeForeign(foreign_model_layered, _file);
  if (reader == nullptr && _index == 0) reader = ProbeForeign(foreign_model_single, _file);
  if (reader != nullptr) {
    // Held by a unique_ptr so that the object is freed if the reader throws.
    auto object = std::make_unique<geom_object_c>(GetSceneFileTitle(_file.GetPath()).GetData(), _renderer);
    reader->Read(_file, *object, _index, _renderer);
    return object.release();
  }

  std::unique_ptr<geom_object_c> object;
  int index = 0;
  WalkGeomChunks(_file, [&](ifs_file_c& _body) {
    // For _index 2 the chunks 0 and 1 are passed over and the third is read. A negative index
    // matches none, so the walk runs to its end and the result is null.
    if (index++ != _index) return true;
    object = std::make_unique<geom_object_c>(unnamed_object_name, _renderer);
    object->ReadBody(_body);
    return false;
  });
  return object.release();
}

geom_object_c* geom_object_c::Load(const char* _path, renderer_c* _renderer, int _index)
{
  return LoadChunkFile(_path, [&](ifs_file_c& _file) { return Read(_file, _renderer, _index); });
}

string_c geom_object_c::ReadName(ifs_file_c& _file, int _index)
{
  position_keeper_c keeper(_file);
  string_c name;
  if (const foreign_model_reader_c* reader = ProbeForeign(foreign_model_layered, _file)) {
    reader->FindLayer(_file, name, _index);
    return name;
  }
  int index = 0;
  WalkGeomChunks(_file, [&](ifs_file_c& _body) {
    if (index++ != _index) return true;
    ifs_file_c node_part;
    ifs_file_c entity_part;
    // The name is the first value of the entity block, which opens the node block, which opens the
    // body. If either block cannot be read, the name stays empty.
    if (ReadBlock(_body, node_part) && ReadBlock(node_part, entity_part)) entity_part >> name;
    return false;
  });
  return name;
}

int geom_object_c::CountObjects(ifs_file_c& _file)
{
  position_keeper_c keeper(_file);
  int count = 0;
  if (const foreign_model_reader_c* reader = ProbeForeign(foreign_model_layered, _file)) {
    string_c name;
    // An empty name is not counted but does not end the loop either: layers named "body", "" and
    // "wheel" give 2.
    for (int layer = 0; reader->FindLayer(_file, name, layer); ++layer)
      if (name.GetLength() != 0) ++count;
    return count;
  }
  WalkGeomChunks(_file, [&](ifs_file_c& _body) {
    if (_body.GetSize() != 0) ++count;
    return true;
  });
  return count;
}

void geom_object_c::WriteEmpty(ofs_file_c& _file)
{
  WriteChunk(_file, geom_object_chunk, ofs_file_c());
}
