#pragma once

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/path.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "image/format.h"
#include "scene/envelope.h"
#include "scene/folded_name_map.h"
#include "scene/material.h"
#include "scene/uv_projection.h"
#include "scenefiles/iff_reader.h"

class geom_object_c;
class geometry_def_c;
class renderer_c;

// The part of a file name after its last backslash: images are named to
// materials by their file name alone.
inline const char* LastPathComponent(const char* _path)
{
  const char* slash = std::strrchr(_path, '\\');
  return slash != nullptr ? slash + 1 : _path;
}

// The folder of the file (drive and folder of its path), made current by
// the object readers while they read.
path_c FolderOf(const ifs_file_c& _file);

// A surface of a LightWave object as the faces name it: the material the
// surface chunk configures and what the geometry builder needs to lay out
// texture coordinates. The version-1 reader uses the same record.
struct lwo2_surface_t {
  lwo2_surface_t(const char* _name, renderer_c* _renderer) : name(_name), material(_name, _renderer) {}

  string_c name;
  material_c material;
  uv_projection_t projections[3];
  string_c uv_map_names[3];
  int coordinate_set_count = 0;
  string_c vertex_color_map;
  int point_count = 0;
  int line_count = 0;
  int triangle_count = 0;
  // Faces whose normals lie closer than this share their corner normals.
  float smoothing_cosine = 0.0f;

  bool IsUsed() const { return point_count + line_count + triangle_count > 0; }
};

// One face of the chosen layer: a point, a line or a triangle (count 1 to
// 3), or a face of another size that was passed over (count 0) and keeps
// its place so later polygon indices still match. What its corners carry
// (normals, colours, texture coordinates, weights) is worked out as the
// geometry builder writes them.
struct lwo2_polygon_t {
  uint32 vertices[3] = {0, 0, 0};
  int32 smoothing_group = -1;
  lwo2_surface_t* surface = nullptr;
  int count = 0;
};

// A string of a TAGS chunk, left in the file's bytes (which outlive the read).
struct lwo2_tag_t {
  const char* name = "";
  lwo2_surface_t* surface = nullptr;
};

// An entry of a vertex map as decoded: continuous entries have polygon 0.
struct lwo2_vmap_entry_t {
  uint point = 0;
  uint polygon = 0;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The entries of one VMAP or VMAD chunk, left in the file's bytes (which
// outlive the read) and decoded where they are used.
struct lwo2_vmap_block_t {
  const uint8* data = nullptr;
  uint size = 0;
  // Values per entry (2 UV, 1 weight, 3 RGB and morph, 4 RGBA): one list
  // may hold RGB and RGBA chunks.
  uint dimension = 0;
  // UV maps store v flipped.
  bool flip_v = false;
};

// UV (u, 1 − v), weight (w), colour (r, g, b, a) and morph (x, y, z) maps.
struct lwo2_vertex_map_t {
  string_c name;
  std::vector<lwo2_vmap_block_t> continuous;
  std::vector<lwo2_vmap_block_t> discontinuous;
  // Morph maps: offsets added to the points (MORF) rather than new places (SPOT).
  bool relative = false;

  // Calls _use(const lwo2_vmap_entry_t&) for every entry in file order.
  template <typename use_t>
  void ForEachEntry(bool _discontinuous, use_t&& _use) const;
};
template <typename use_t>
void lwo2_vertex_map_t::ForEachEntry(bool _discontinuous, use_t&& _use) const
{
  // The reader keeps a block only after checking that its entries fill it
  // exactly, so the entries are decoded without further bounds checks.
  for (const lwo2_vmap_block_t& block : _discontinuous ? discontinuous : continuous) {
    const uint8* at = block.data;
    const uint8* end = block.data + block.size;
    while (at < end) {
      lwo2_vmap_entry_t entry;
      entry.point = iff_chunk_c::DecodeVX(at);
      at += iff_chunk_c::GetVXSize(at);
      if (_discontinuous) {
        entry.polygon = iff_chunk_c::DecodeVX(at);
        at += iff_chunk_c::GetVXSize(at);
      }
      for (uint i = 0; i < block.dimension; ++i, at += 4) entry.values[i] = iff_chunk_c::DecodeF4(at);
      if (block.flip_v) entry.values[1] = 1.0f - entry.values[1];
      _use(static_cast<const lwo2_vmap_entry_t&>(entry));
    }
  }
}

struct lwo2_envelope_t {
  int index = 0;
  std::unique_ptr<envelope_c> envelope;
};

struct lwo2_clip_t {
  int index = 0;
  string_c still;
  int digits = 0;
  int looping = 0;
  int offset = 0;
  int start = 0;
  int end = 0;
  string_c prefix;
  string_c suffix;
  int reference = 0;
  float start_time = 0.0f;
  float duration = 3.4028235e38f;
  float frame_rate = 30.0f;
};

// One image-map texture block of a surface.
struct lwo2_texture_t {
  int clip = 0;
  uv_projection_t projection;
  string_c uv_map_name;
  bool filtering = false;
  bool clamping = false;
  int blend_mode = 0;
  float amplitude = 0.0f;
  string_c reference_object;
};

// Runs a surface comment as a script with the material as "this"; returns
// the empty string on success, else the script's error text. The program
// installs the Lua scene binding's runner with the readers; without a
// runner, comments are not run.
using surface_comment_runner_t = std::string (*)(const char* _script, material_c* _material);
void SetSurfaceCommentRunner(surface_comment_runner_t _runner);

// Reads one layer of a LightWave object of the LWO2 format into a geometry
// object. Data it cannot use never stop it: each problem becomes a warning
// line "[path] text" in the renderer's log. Only a value read past the end
// of its chunk raises file_error_c cause 10.
//
// Lives on the caller's stack for one call; while it exists the file's
// folder is current, so images named by the file load next to it.
class lwo2_reader_c {
public:
  explicit lwo2_reader_c(const ifs_file_c& _file);
  ~lwo2_reader_c() noexcept(false) = default;
  lwo2_reader_c(const lwo2_reader_c&) = delete;
  lwo2_reader_c& operator=(const lwo2_reader_c&) = delete;

  // An IFF form of type "LWO2".
  bool CanRead();
  // Copies the name of layer _layer into _name (empty when there is none);
  // true while some layer has a number at or above _layer.
  bool FindLayer(string_c& _name, int _layer);
  // Layer _layer into the object (already named after the file); the
  // renderer takes the warnings and every material and mesh made; it may
  // be null.
  void Read(geom_object_c* _object, int _layer, renderer_c* _renderer);

  // The frame file names of an image sequence.
  static void MakeSequenceNames(const lwo2_clip_t& _clip, std::vector<string_c>& _names);
  // Runs a surface comment through the installed runner.
  static std::string RunSurfaceComment(const char* _text, material_c* _material);

  // Over every Read: the surfaces and the vertex maps looked up by name,
  // and the names of surfaces and maps that the lookups compared a name
  // with.
  size_t GetSurfaceFinds() const { return surface_names.GetFinds(); }
  size_t GetMapFinds() const
  {
    return uv_names.GetFinds() + weight_names.GetFinds() + morph_names.GetFinds() + color_names.GetFinds();
  }
  size_t GetNameComparisons() const
  {
    return surface_names.GetComparisons() + uv_names.GetComparisons() + weight_names.GetComparisons() +
           morph_names.GetComparisons() + color_names.GetComparisons();
  }

  // Points plus corners over all morph targets of a layer beyond which
  // further targets are dropped (their copies grow with the product of
  // target count and layer size).
  static constexpr size_t morph_budget = size_t(1) << 22;

private:
  using warning_t = std::string;

  void Reset();
  void Log(const warning_t& _warning);
  // The layer's number, pivot and name as stored (in the file's bytes).
  void ReadLayer(iff_chunk_c& _chunk, int& _number, vector3_c& _pivot, const char*& _name);
  // The stored name, or "Layer<number + 1>" for an empty one.
  static string_c MakeLayerName(const char* _name, int _number);
  void ReadPoints(iff_chunk_c& _chunk);
  warning_t ReadPolygons(iff_chunk_c& _chunk);
  warning_t ReadPolygonTags(iff_chunk_c& _chunk);
  void ReadTags(iff_chunk_c& _chunk);
  lwo2_surface_t* FindSurface(const char* _name);

  // Vertex maps, morph targets and normals (lwo_vmaps.cpp).
  warning_t ReadVertexMap(iff_chunk_c& _chunk, bool _discontinuous);
  // Chooses the morph maps that become targets; the builder makes their
  // points one at a time.
  warning_t MakeMorphTargets();
  void MakeMorphPoints(const lwo2_vertex_map_t& _map, std::vector<vector3_c>& _points) const;
  warning_t ComputeNormals();

  // Envelopes and clips (lwo_envelopes.cpp).
  warning_t ReadEnvelope(iff_chunk_c& _chunk);
  warning_t ReadClip(iff_chunk_c& _chunk);
  lwo2_envelope_t* FindEnvelope(int _index);
  bool ResolveClip(int _index, lwo2_clip_t& _out, int _depth = 0) const;

  // Surfaces (lwo_surfaces.cpp).
  warning_t ReadSurface(iff_chunk_c& _chunk);
  warning_t ReadTextureBlock(iff_chunk_c& _chunk, lwo2_texture_t& _texture, uint32& _channel);
  void BindEnvelope(uint _index, float& _value, material_c& _material);
  // A colour layer (0, 1) or the bump map from a texture slot at set _set;
  // true when a map was asked for.
  bool ApplyTexture(lwo2_surface_t& _surface, const lwo2_texture_t& _texture, int _role, int _set);

  // Meshes (lwo_geometry_builder.cpp).
  warning_t BuildMeshes(geom_object_c* _object, renderer_c* _renderer);

  iff_chunk_c chunk;
  directory_cache_c directory;
  renderer_c* renderer = nullptr;

  std::vector<lwo2_tag_t> tags;
  std::list<lwo2_surface_t> surfaces;
  folded_name_map_c<lwo2_surface_t*> surface_names;
  // The layer's points and faces; morph targets share the faces.
  std::vector<vector3_c> points;
  std::vector<lwo2_polygon_t> polygons;
  std::vector<const lwo2_vertex_map_t*> morph_targets;
  std::vector<lwo2_vertex_map_t> uv_maps;
  std::vector<lwo2_vertex_map_t> weight_maps;
  std::vector<lwo2_vertex_map_t> morph_maps;
  std::vector<lwo2_vertex_map_t> color_maps;
  // Where each map of a name stands in its list.
  folded_name_map_c<size_t> uv_names;
  folded_name_map_c<size_t> weight_names;
  folded_name_map_c<size_t> morph_names;
  folded_name_map_c<size_t> color_names;
  std::vector<lwo2_envelope_t> envelopes;
  std::vector<lwo2_clip_t> clips;
  // Where the first envelope and clip of each index stand in their lists.
  std::unordered_map<int, size_t> envelope_numbers;
  std::unordered_map<int, size_t> clip_numbers;
  string_c layer_name;
  int current_layer = 0;
  uint32 polygon_type = 0;
  // One past the largest point index of the faces kept (0 without faces).
  size_t point_bound = 0;
};
