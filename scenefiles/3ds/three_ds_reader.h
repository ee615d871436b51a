#pragma once

#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/memory_ceiling.h"
#include "foundation/path.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "scene/folded_name_map.h"
#include "scene/material.h"

class aggregate_c;
class camera_c;
class geom_object_c;
class light_c;
class renderer_c;

// A material of the file, made by its material chunks.
struct tds_material_t {
  tds_material_t(const char* _name, renderer_c* _renderer) : name(_name), material(_name, _renderer) {}

  string_c name;
  material_c material;
};

// One triangle while an object is read, its corners in the reverse of the
// file's order.
struct tds_face_t {
  uint32 vertex[3] = {0, 0, 0};
  vector3_c face_normal;
  vector3_c vertex_normal[3];
  // Index into the reader's materials, or -1 for none.
  int material = -1;
  uint32 smoothing = 0;
  // The face's texture wraps around in u (the file's flag 0x08).
  bool wrap_u = false;
};

// Reads a binary 3D Studio file into an aggregate (in practice a scene): the
// background and ambient colours, the materials, and the named objects that
// are triangle meshes, lights or cameras. The file is a tree of chunks, each
// a little-endian 16-bit id and a 32-bit length that includes its 6-byte
// header; chunks the reader does not know are skipped by their length. The
// file is Z-up: points are stored as (x, z, y) and triangles reverse their
// corners.
//
// A chunk shorter than its header or longer than what is left of its parent,
// and a value that does not fit its chunk, raise file_error_c cause 10; a
// version other than 3 cause 11; a material group naming an unknown material
// or a face, and a face corner outside the points, cause 12. The tree is
// read by one function per level, so its nesting never goes deeper than the
// levels the format has.
//
// While the reader exists the file's folder is the current directory, so
// map file names resolve next to the file.
class three_ds_reader_c {
public:
  // Keeps a view of the file's bytes from its read position (the file must
  // outlive the reader).
  explicit three_ds_reader_c(const ifs_file_c& _file);
  ~three_ds_reader_c();
  three_ds_reader_c(const three_ds_reader_c&) = delete;
  three_ds_reader_c& operator=(const three_ds_reader_c&) = delete;

  // More than 5 bytes remain and the first 16-bit value is 0x4D4D.
  static bool CanRead(const ifs_file_c& _file);
  void Read(aggregate_c* _scene, renderer_c* _renderer);

private:
  // A run of bytes: a chunk's body, or what is left of it.
  struct span_t {
    const uint8* data = nullptr;
    uint32 size = 0;
  };
  struct chunk_t {
    uint16 id = 0;
    span_t body;
  };
  struct mesh_t;
  struct map_t;
  struct material_block_t;

  // The next chunk of the span, moving past it; false when the span is
  // empty. A header that does not fit, or a length below 6 or beyond the
  // span, raises cause 10.
  bool NextChunk(span_t& _span, chunk_t& _chunk) const;
  [[noreturn]] void Throw(int _cause) const;
  // Value readers: each takes bytes from the front of the span and raises
  // cause 10 when it is too short.
  uint16 ReadWord(span_t& _span) const;
  uint32 ReadDword(span_t& _span) const;
  float ReadFloat(span_t& _span) const;
  // Three floats x, y, z stored as (x, z, y).
  vector3_c ReadPoint(span_t& _span) const;
  vector3_c ReadColor24(span_t& _span) const;
  // A NUL-terminated text; cause 10 when the span holds no NUL.
  string_c ReadText(span_t& _span) const;

  vector3_c ReadColorChunk(span_t _body) const;
  int ReadPercentage(span_t _body) const;
  void ReadMain(span_t _body, aggregate_c* _scene, renderer_c* _renderer);
  void ReadEditor(span_t _body, aggregate_c* _scene, renderer_c* _renderer);
  void ReadNamedObject(span_t _body, aggregate_c* _scene, renderer_c* _renderer);
  bool ReadMesh(span_t _body, geom_object_c* _object, renderer_c* _renderer);
  void ReadFaces(span_t _body, mesh_t& _mesh);
  void ReadLight(span_t _body, light_c* _light) const;
  void ReadSpotLight(span_t _body, light_c* _light) const;
  void ReadCamera(span_t _body, camera_c* _camera) const;
  void ReadMaterial(span_t _body, renderer_c* _renderer);
  void ReadMap(span_t _body, map_t& _map) const;
  // The material of that name (without regard to case), or -1.
  int FindMaterial(const string_c& _name) const;
  // Appends a material of that name; returns its index.
  int AddMaterial(std::unique_ptr<tds_material_t> _material);

  void ComputeNormals(mesh_t& _mesh) const;
  void BuildMesh(geom_object_c* _object, mesh_t& _mesh, renderer_c* _renderer);

  const uint8* data;
  uint32 size;
  string_c path;
  directory_cache_c directory;
  // Owned one by one, so that a material keeps its address as the list grows.
  std::vector<std::unique_ptr<tds_material_t>> materials;
  // Index into materials by name, the first of names equal as string_c
  // compares them.
  folded_name_map_c<int> material_index;
};
