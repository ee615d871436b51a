/*
 * Binds a copy of a geometry definition to at most one renderer at a time and stores it as a
 * chunk. Construction, copying and SetRenderer all obtain the handle through Acquire and give it
 * back through Release, so a held handle belongs to the renderer stored beside it. Read gathers
 * the name and geometry first, since the constructor needs both and acquires at once, then fills
 * in the rest in the order Write uses.
 */
#include "scene/mesh.h"

#include <memory>

#include "scene/chunk.h"
#include "scene/renderer.h"

namespace {

constexpr uint32 weight_map_tag = ChunkTag("wmap");

} // namespace

// The sizes of the material and weight-map lists are fixed here; SetMaterial and SetWeightMapName
// never grow them.
mesh_c::mesh_c(const char* _name, const geometry_def_c& _geometry, renderer_c* _renderer)
    : name_c(_name), geometry(_geometry), renderer(_renderer), materials(_geometry.primitive_sets.size(), nullptr),
      weight_map_names(_geometry.weight_map_count)
{
  if (renderer != nullptr) Acquire();
}

mesh_c::mesh_c(const mesh_c& _other)
    : channel_animation_c(_other), name_c(_other), renderer(_other.renderer)
{
  CopyFrom(_other);
}

mesh_c& mesh_c::operator=(const mesh_c& _other)
{
  // Without this, self-assignment would null the mesh's own materials in CopyFrom.
  if (this == &_other) return *this;
  // Must precede the change of renderer, as the handle has to go back to the renderer it came
  // from.
  Release();
  channel_animation_c::operator=(_other);
  name_c::operator=(_other);
  renderer = _other.renderer;
  CopyFrom(_other);
  return *this;
}

mesh_c::~mesh_c()
{
  Release();
}

// Expects renderer to be set already and no handle to be held, because Acquire overwrites
// geometry_handle.
void mesh_c::CopyFrom(const mesh_c& _other)
{
  morph_value = _other.morph_value;
  lod_distance = _other.lod_distance;
  geometry = _other.geometry;
  // Cloned before Acquire, so that the renderer is given this mesh's own sets and not those shared
  // with the source.
  if (geometry.dynamic)
    for (primitive_set_ptr_c& set : geometry.primitive_sets) set.reset(set->Clone());
  materials.assign(_other.materials.size(), nullptr);
  weight_map_names = _other.weight_map_names;
  if (renderer != nullptr) Acquire();
}

// Needs a non-null renderer, which callers check.
void mesh_c::Acquire()
{
  // Until the renderer has answered the mesh holds nothing of it, so a
  // refusal leaves a mesh without renderer rather than one that would
  // release what it never got.
  renderer_c* target = renderer;
  renderer = nullptr;
  geometry_handle = target->AcquireGeometry(geometry);
  renderer = target;
}

// Leaves renderer in place, so a caller must replace it or be destroying the mesh; a second call
// would pass the renderer a null handle.
void mesh_c::Release()
{
  if (renderer != nullptr) renderer->ReleaseGeometry(geometry_handle);
  geometry_handle = nullptr;
}

void mesh_c::SetRenderer(renderer_c* _renderer)
{
  // The null test keeps a mesh without a renderer from taking the rebuild path when it is given
  // null again.
  if (_renderer != nullptr && _renderer == renderer) {
    renderer->RebuildGeometry(geometry_handle);
    return;
  }
  Release();
  renderer = _renderer;
  if (renderer != nullptr) Acquire();
}

void mesh_c::UpdateGeometry()
{
  if (renderer != nullptr && geometry.dynamic) renderer->UpdateGeometry(geometry_handle);
}

void mesh_c::SetMaterial(uint _index, material_c* _material)
{
  if (_index < materials.size()) materials[_index] = _material;
}

material_c* mesh_c::GetMaterial(uint _index) const
{
  return _index < materials.size() ? materials[_index] : nullptr;
}

void mesh_c::SetWeightMapName(uint _index, const char* _name)
{
  if (_index < weight_map_names.size()) weight_map_names[_index] = string_c(_name);
}

const string_c& mesh_c::GetWeightMapName(uint _index) const
{
  // Static, so that the returned reference outlives the call.
  static const string_c none;
  return _index < weight_map_names.size() ? weight_map_names[_index] : none;
}

float* mesh_c::GetChannel(uint _index)
{
  switch (_index) {
  case morph_value_channel: return &morph_value;
  case lod_distance_channel: return &lod_distance;
  default: return channel_animation_c::GetChannel(_index);
  }
}

void mesh_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  body << name;
  geometry.Write(body);
  WriteChannelPart(body);
  body << morph_value << lod_distance;
  for (uint index = 0; index < weight_map_names.size(); ++index) {
    // The index is stored with each name, so gaps survive: of the names "" and "arm" only the
    // second is written, with index 1.
    if (weight_map_names[index].GetLength() == 0) continue;
    ofs_file_c content;
    content << index << weight_map_names[index];
    WriteSubChunk(body, weight_map_tag, content);
  }
  WriteChunk(_file, mesh_chunk, body);
}

void mesh_c::Save(const char* _path) const
{
  ofs_file_c file(_path);
  Write(file);
}

mesh_c* mesh_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, mesh_chunk, body) != chunk_open_e::opened) return nullptr;
  string_c name(unnamed_object_name);
  body >> name;
  geometry_def_c geometry;
  geometry.Read(body);
  // From here an exception while reading destroys the mesh, and its destructor returns the handle.
  auto mesh = std::make_unique<mesh_c>(name.GetData(), geometry, _renderer);
  mesh->ReadChannelPart(body);
  body >> mesh->morph_value >> mesh->lod_distance;
  uint32 tag;
  ifs_file_c block;
  while (ReadSubChunk(body, tag, block)) {
    if (tag != weight_map_tag) continue;
    uint index = 0;
    string_c weight_map_name;
    block >> index >> weight_map_name;
    // The index comes from the file, so it is checked against the count the geometry gave; a name
    // outside it is dropped.
    if (index < mesh->weight_map_names.size()) mesh->weight_map_names[index] = weight_map_name;
  }
  return mesh.release();
}

mesh_c* mesh_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}
