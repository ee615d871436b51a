#pragma once

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/path.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "image/format.h"
#include "scene/envelope.h"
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
// its place so later polygon indices still match.
struct lwo2_polygon_t {
  uint32 vertices[3] = {0, 0, 0};
  int count = 0;
  vector3_c normal;
  vector3_c vertex_normals[3];
  bgra_c colors[3];
  // [set][corner]
  vector2_c uvs[3][3];
  // [slot][corner]; map numbers count from 1, 0 is none.
  float weights[4][3] = {};
  uint32 weight_maps[4][3] = {};
  lwo2_surface_t* surface = nullptr;
  int32 smoothing_group = -1;
};

struct lwo2_tag_t {
  string_c name;
  lwo2_surface_t* surface = nullptr;
};

// An entry of a vertex map: continuous entries have polygon 0.
struct lwo2_vmap_entry_t {
  uint point = 0;
  uint polygon = 0;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// UV (u, 1 − v), weight (w), colour (r, g, b, a) and morph (x, y, z) maps.
struct lwo2_vertex_map_t {
  string_c name;
  std::vector<lwo2_vmap_entry_t> continuous;
  std::vector<lwo2_vmap_entry_t> discontinuous;
  // Morph maps: offsets added to the points (MORF) rather than new places (SPOT).
  bool relative = false;
};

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

struct lwo2_point_node_t {
  string_c name;
  std::vector<vector3_c> points;
};

struct lwo2_polygon_node_t {
  string_c name;
  std::vector<lwo2_polygon_t> polygons;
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

  // Points plus corners over all morph targets of a layer beyond which
  // further targets are dropped (their copies grow with the product of
  // target count and layer size).
  static constexpr size_t morph_budget = size_t(1) << 22;

private:
  using warning_t = std::string;

  void Reset();
  void Log(const warning_t& _warning);
  void ReadLayer(iff_chunk_c& _chunk, int& _number, vector3_c& _pivot, string_c& _name);
  warning_t ReadPolygons(iff_chunk_c& _chunk);
  warning_t ReadPolygonTags(iff_chunk_c& _chunk);
  void ReadTags(iff_chunk_c& _chunk);
  lwo2_surface_t* FindSurface(const string_c& _name);

  // Vertex maps, morph targets and normals (lwo_vmaps.cpp).
  warning_t ReadVertexMap(iff_chunk_c& _chunk, bool _discontinuous);
  warning_t MakeMorphTargets();
  warning_t ComputeNormals();
  warning_t ResolveWeights(std::vector<lwo2_polygon_t>& _polygons, const std::vector<vector3_c>& _points,
                           int& _most);
  warning_t ResolveTextureCoordinates(const std::vector<vector3_c>& _points, std::vector<lwo2_polygon_t>& _polygons,
                                      const lwo2_surface_t& _surface);
  warning_t ResolveColors(const std::vector<vector3_c>& _points, std::vector<lwo2_polygon_t>& _polygons,
                          const lwo2_surface_t& _surface);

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
  std::list<lwo2_point_node_t> point_nodes;
  std::list<lwo2_polygon_node_t> polygon_nodes;
  std::vector<lwo2_vertex_map_t> uv_maps;
  std::vector<lwo2_vertex_map_t> weight_maps;
  std::vector<lwo2_vertex_map_t> morph_maps;
  std::vector<lwo2_vertex_map_t> color_maps;
  std::vector<lwo2_envelope_t> envelopes;
  std::vector<lwo2_clip_t> clips;
  string_c layer_name;
  int current_layer = 0;
  uint32 polygon_type = 0;
};
