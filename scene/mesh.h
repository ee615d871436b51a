#pragma once

#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "scene/channel.h"
#include "scene/geometry_def.h"
#include "scene/name.h"
#include "scene/primitive_set.h"

class geometry_handle_c;
class material_c;
class renderer_c;

// A named geometry definition bound to a renderer: its own copy of the
// definition (sharing the primitive sets), the renderer's handle for it,
// one material per primitive set and the weight-map names that bind blend
// indices to bones. The unit a geometry object chooses between for level of
// detail and morphing.
//
// While it lives it holds exactly one acquisition of its geometry from its
// current renderer (none without one). The renderer and the materials are
// not owned.
//
// Channel table: 4 time offset, 8 morph_value, 9 lod_distance.
class mesh_c : public channel_animation_c, public name_c {
public:
  // Copies the definition and, with a renderer, acquires it. One null
  // material per primitive set, weight_map_count empty weight-map names.
  mesh_c(const char* _name, const geometry_def_c& _geometry, renderer_c* _renderer);
  // Controllers cloned, values and weight-map names copied; the sets are
  // shared, except that a dynamic geometry gets clones of its own (its owner
  // rewrites them each frame). Acquires its own handle from the same
  // renderer; no materials until the owner assigns them.
  mesh_c(const mesh_c& _other);
  // Releases the current handle, then copies as the copy constructor does.
  mesh_c& operator=(const mesh_c& _other);
  ~mesh_c() override;

  // First renderer: acquire; the same again: rebuild; another: release from
  // the old and acquire from the new; null: release. Stored in every case.
  void SetRenderer(renderer_c* _renderer);
  renderer_c* GetRenderer() const { return renderer; }
  geometry_handle_c* GetGeometryHandle() const { return geometry_handle; }
  // The sets are reachable (and writable) through it; the list of sets
  // stays as the mesh was made.
  const geometry_def_c& GetGeometry() const { return geometry; }
  // Sends the current vertices and indices of a dynamic geometry to the
  // renderer again; nothing otherwise.
  void UpdateGeometry();

  // The material of a primitive set; indices outside the array are ignored
  // (null when asked).
  void SetMaterial(uint _index, material_c* _material);
  material_c* GetMaterial(uint _index) const;
  uint GetMaterialCount() const { return static_cast<uint>(materials.size()); }

  // The name of the weight map behind blend index _index + 1; indices
  // outside the array are ignored (empty when asked).
  void SetWeightMapName(uint _index, const char* _name);
  const string_c& GetWeightMapName(uint _index) const;
  uint GetWeightMapCount() const { return static_cast<uint>(weight_map_names.size()); }

  float* GetChannel(uint _index) override;
  uint GetChannelCount() const override { return mesh_channel_count; }

  // Chunk "MESH": a block of the name, the geometry block, the channel
  // block, morph_value, lod_distance, and a "wmap" sub-chunk (index, name)
  // for every weight-map name that is not empty. Materials are recorded by
  // the geometry object.
  void Write(ofs_file_c& _file) const;
  void Save(const char* _path) const;
  // A "MESH" chunk of its version gives a mesh on the renderer; another
  // version null with the chunk consumed; other data null with nothing
  // consumed. A geometry block that does not hold what its counts promise,
  // or whose sets do not validate, raises file_error_c (geometry_def_c::Read).
  static mesh_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static mesh_c* Load(const char* _path, renderer_c* _renderer);

  static constexpr uint morph_value_channel = 8;
  static constexpr uint lod_distance_channel = 9;
  // No float of a mesh lies past lod_distance.
  static constexpr uint mesh_channel_count = 10;

  // Weight of this mesh as a morph target.
  float morph_value = 0.0f;
  // Level-of-detail distance; 0 keeps the mesh out of level-of-detail
  // selection.
  float lod_distance = 0.0f;

private:
  void Acquire();
  void Release();
  void CopyFrom(const mesh_c& _other);

  geometry_def_c geometry;
  geometry_handle_c* geometry_handle = nullptr;
  renderer_c* renderer;
  std::vector<material_c*> materials;
  std::vector<string_c> weight_map_names;
};
