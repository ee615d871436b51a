/*
 * Turns a material block into a material of the reader's list. ReadMaterial first gathers all
 * chunks in a material_block_t and writes the material after the loop, so the name may come after
 * the values it belongs to. ReadMap fills one map_t for each texture, reflection or bump block,
 * and PlaceMap gives a texture or bump map its placement. Meshes find these materials by name and
 * copy them as they are built, so a block has to precede the objects that use it.
 */
#include <memory>
#include <string_view>

#include "foundation/file_error.h"
#include "foundation/file_name.h"
#include "scene/map.h"
#include "scenefiles/3ds/three_ds_chunks.h"
#include "scenefiles/3ds/three_ds_reader.h"
#include "scenefiles/texture_transformation.h"

namespace tds = three_ds_chunk;

// One map block of a material.
struct three_ds_reader_c::map_t {
  // Stays 0 for a map the block lacks, which makes GetFile return null and GetAmount return 0.
  int percentage = 0;
  string_c file;
  texture_placement_t placement;

  // 30 percent gives 0.3. A negative percentage gives a negative amount, which the tests for more
  // than 0 in ReadMaterial turn away.
  float GetAmount() const { return float(percentage) * 0.01f; }
  // The file name counts only for a map of at least 1 percent.
  const char* GetFile() const { return percentage >= 1 && file.GetLength() > 0 ? file.GetData() : nullptr; }
};

// What a material block states before it becomes a material_c.
struct three_ds_reader_c::material_block_t {
  int target = -1;  // the material named by the block
  vector3_c diffuse;
  vector3_c specular;
  // Kept in percent as the file has it, while the strengths below are scaled to fractions: 50
  // stays 50 here but becomes 0.5 there.
  float shininess = 0.0f;
  float shine_strength = 0.0f;
  float transparency = 0.0f;
  float self_illumination = 0.0f;
  bool double_sided = false;
  bool additive = false;
  bool smoothing = false;
  bool texture_read = false;
  bool automatic_reflection = false;
  map_t texture;
  map_t reflection;
  map_t bump;
};

namespace {

// The 3DS placement states how often the texture repeats; the matrix takes
// its inverse. A scale of 0 repeats nothing and leaves the axis as it is.
void PlaceMap(map_c* _map, const texture_placement_t& _placement)
{
  if (_map == nullptr) return;
  texture_placement_t inverted = _placement;
  // A scale of 4 becomes 0.25; the offsets and the angle go on unchanged.
  inverted.u_scale = _placement.u_scale != 0.0f ? 1.0f / _placement.u_scale : 1.0f;
  inverted.v_scale = _placement.v_scale != 0.0f ? 1.0f / _placement.v_scale : 1.0f;
  matrix34_c transformation;
  if (MakeTextureTransformation(inverted, transformation)) _map->SetTransformation(transformation);
}

} // namespace

// Overwrites just the values the block states; the others keep what the caller put in _map. The
// span is a copy, so the caller's own span does not move.
void three_ds_reader_c::ReadMap(span_t _body, map_t& _map) const
{
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    switch (chunk.id) {
    case 0: return;
    case tds::int_percentage:
    // Read as signed: 0xFFFF is -1, which counts as no map, not as 65535 percent.
    case tds::map_percentage: _map.percentage = int16(ReadWord(chunk.body)); break;
    case tds::map_file_name: {
      // The chunk holds the name alone: a NUL before its end is in it.
      CheckTerminatedFileName(std::string_view(reinterpret_cast<const char*>(chunk.body.data), chunk.body.size),
                              path.GetData());
      // An empty name does not wipe out a name read earlier in the same block.
      const string_c file = ReadText(chunk.body);
      if (file.GetLength() > 0) _map.file = file;
      break;
    }
    case tds::map_u_scale: _map.placement.u_scale = ReadFloat(chunk.body); break;
    case tds::map_v_scale: _map.placement.v_scale = ReadFloat(chunk.body); break;
    case tds::map_u_offset: _map.placement.u_offset = ReadFloat(chunk.body); break;
    case tds::map_v_offset: _map.placement.v_offset = ReadFloat(chunk.body); break;
    case tds::map_angle: _map.placement.angle = ReadFloat(chunk.body) * tds::radians_per_degree; break;
    default: break;
    }
  }
}

void three_ds_reader_c::ReadMaterial(span_t _body, renderer_c* _renderer)
{
  material_block_t block;
  // Starts from a fresh map_t, so a repeated map chunk replaces the earlier one instead of mixing
  // with it. The default percentage stands when the block states none: 100 for texture and
  // reflection, 30 for bump.
  auto read_map = [&](span_t _map_body, map_t& _map, int _default_percentage) {
    _map = map_t();
    _map.percentage = _default_percentage;
    ReadMap(_map_body, _map);
  };
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == 0) break;
    switch (chunk.id) {
    case tds::material_name: {
      const string_c name = ReadText(chunk.body);
      // A name already in the list is reused, so a second block of that name rewrites the same
      // material and its index stays valid for faces that hold it.
      block.target = FindMaterial(name);
      if (block.target < 0) block.target = AddMaterial(std::make_unique<tds_material_t>(name.GetData(), _renderer));
      break;
    }
    case tds::material_diffuse: block.diffuse = ReadColorChunk(chunk.body); break;
    case tds::material_specular: block.specular = ReadColorChunk(chunk.body); break;
    case tds::material_shininess: block.shininess = float(ReadPercentage(chunk.body)); break;
    case tds::material_shine_strength: block.shine_strength = float(ReadPercentage(chunk.body)) * 0.01f; break;
    case tds::material_transparency: block.transparency = float(ReadPercentage(chunk.body)) * 0.01f; break;
    case tds::material_double_sided_chunk: block.double_sided = true; break;
    case tds::material_additive_chunk: block.additive = true; break;
    case tds::material_self_illumination: block.self_illumination = float(ReadPercentage(chunk.body)) * 0.01f; break;
    // 2 turns smoothing on and 1 leaves it off. ComputeNormals later reads the resulting flag to
    // choose between smoothed and flat normals.
    case tds::material_shading: block.smoothing = ReadWord(chunk.body) > 1; break;
    case tds::material_texture_map:
      read_map(chunk.body, block.texture, 100);
      block.texture_read = true;
      break;
    case tds::material_second_texture_map:
      // The second map only fills in for a missing first one. A first map that comes later still
      // replaces it, since its case does not test the flag.
      if (!block.texture_read) {
        read_map(chunk.body, block.texture, 100);
        block.texture_read = true;
      }
      break;
    case tds::material_reflection_map: read_map(chunk.body, block.reflection, 100); break;
    case tds::material_auto_reflection: block.automatic_reflection = true; break;
    case tds::material_bump_map: read_map(chunk.body, block.bump, 30); break;
    default: break;
    }
  }
  // A block without a name has no material to write to; its values are dropped, though errors in
  // its chunks have been raised by now.
  if (block.target < 0) return;

  material_c& material = materials[size_t(block.target)]->material;
  material.color = block.diffuse;
  material.luminosity = block.self_illumination;
  material.diffusion = 1.0f;
  material.shine_color = block.specular;
  material.shininess = block.shininess;
  material.specularity = block.shine_strength;
  material.SetFlag(material_double_sided, block.double_sided);
  material.SetFlag(material_smoothing, block.smoothing);
  // The material may come from an earlier block of the same name, so an additive flag left from
  // that block has to go first.
  material.ClearFlags(material_additive);
  // With both chunks present the additive flag takes the place of the transparency value. At a
  // transparency of 0 the additive chunk has no effect.
  if (block.transparency > 0.0f) {
    if (block.additive)
      material.SetFlags(material_additive);
    else
      material.transparency = block.transparency;
  }
  // Maps of an earlier block with the same name must not outlive this one, which may state none.
  material.SetColorMap(0, nullptr);
  material.SetColorMap(1, nullptr);
  material.SetReflectionMap(nullptr);
  material.SetBumpMap(nullptr);
  if (const char* file = block.texture.GetFile()) {
    material.SetColorMap(0, file);
    PlaceMap(material.GetColorMap(0), block.texture.placement);
  }
  // The reflectivity is set even when no file follows, since an automatic reflection needs the
  // amount but has no file to load.
  if (block.reflection.GetAmount() > 0.0f) {
    material.reflectivity = block.reflection.GetAmount();
    // An automatic cubic reflection is rendered, not read from a file.
    if (const char* file = block.automatic_reflection ? nullptr : block.reflection.GetFile())
      material.SetReflectionMap(file);
  }
  if (block.bump.GetAmount() > 0.0f) {
    // The sign is turned: a bump of 30 percent is stored as -0.3.
    material.bumpiness = -block.bump.GetAmount();
    if (const char* file = block.bump.GetFile()) {
      material.SetBumpMap(file);
      PlaceMap(material.GetBumpMap(), block.bump.placement);
    }
  }
}
