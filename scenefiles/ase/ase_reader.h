#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/memory_ceiling.h"
#include "foundation/math_functions.h"
#include "foundation/matrix.h"
#include "foundation/path.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scene/material.h"

class geom_object_c;
class renderer_c;
class scene_c;

// One map block of a material or of the scene's environment.
struct ase_map_t {
  string_c map_class;
  // The file name without its folders.
  string_c bitmap;
  float amount = 1.0f;
  float u_offset = 0.0f;
  float v_offset = 0.0f;
  float u_tiling = 1.0f;
  float v_tiling = 1.0f;
  float angle = 0.0f;  // radians
  bool filtering = true;
  std::vector<ase_map_t> sub_maps;
};

// A material of the material list, with its numbered sub-materials.
struct ase_material_t {
  explicit ase_material_t(renderer_c* _renderer) : material(unnamed_object_name, _renderer) {}

  material_c material;
  std::vector<ase_material_t> sub_materials;
};

// One "*NODE_TM" block, with the file's second and third axes swapped.
struct ase_node_tm_t {
  string_c name;
  vector3_c rows[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  vector3_c translation;
  vector3_c position;
  float rotation_angle = 0.0f;
  vector3_c rotation_axis;
  vector3_c scale;
  float scale_axis_angle = 0.0f;
  vector3_c scale_axis;
};

// One triangle, its corners in the reverse of the file's order.
struct ase_face_t {
  uint32 vertex[3] = {0, 0, 0};
  uint32 texture[3] = {0, 0, 0};
  uint32 color[3] = {0, 0, 0};
  vector3_c face_normal;
  vector3_c vertex_normal[3];
  int material_id = 0;
  int smoothing = 0;
};

// The lists of a "*MESH" block as read.
struct ase_mesh_t {
  std::vector<vector3_c> vertices;
  std::vector<vector2_c> texture_vertices;
  std::vector<vector3_c> color_vertices;
  std::vector<ase_face_t> faces;
};

// Reads an ASCII scene export of 3ds Max (version 200) into a scene: the
// scene block, the material list, and geometry, camera and light objects.
// The file is Z-up; every position, direction and matrix has its second and
// third components swapped, and triangles reverse their corners so that
// they keep their front side.
//
// Every block follows one rule: the "{" after its keyword opens it, its own
// keywords count only at its first level, deeper words are skipped, and it
// ends at its matching "}". A keyword followed by anything but "{" has no
// block. The end of the text inside a block raises file_error_c cause 10;
// at the top level it ends the file. Unknown keywords and values out of
// order are skipped; numbers that are not numbers read as 0.
//
// While the reader exists the file's folder is the current directory, so
// map file names resolve next to the file.
class ase_reader_c {
public:
  // Keeps a view of the file's bytes from its read position (the file must
  // outlive the reader).
  explicit ase_reader_c(const ifs_file_c& _file);
  ~ase_reader_c();
  ase_reader_c(const ase_reader_c&) = delete;
  ase_reader_c& operator=(const ase_reader_c&) = delete;

  // The bytes from the read position begin "*3DSMAX_ASCIIEXPORT", a tab and
  // "200".
  static bool CanRead(const ifs_file_c& _file);
  void Read(scene_c* _scene, renderer_c* _renderer);

  // Words of at most 255 characters between white space; a longer run
  // continues as the next word. TryReadWord is false at the end of the
  // text, ReadWord raises cause 10 there. The word stays valid until the
  // next read.
  bool TryReadWord();
  std::string_view ReadWord();
  int ReadInt();
  float ReadFloat();
  vector3_c ReadColor();
  // x, y, z stored as (x, z, y).
  vector3_c ReadVector();
  // u, v, w stored as (u, 1 - v).
  vector2_c ReadUV();
  // Skips every character up to a double quote and takes the text up to
  // the next one (at most 255 characters are kept).
  string_c ReadQuoted();
  // The same for a text that names a file: one that holds a NUL byte is
  // refused as every name from outside is (CheckFileName), with the file
  // and the line, rather than read with its halves joined.
  string_c ReadQuotedFileName();

private:
  static constexpr size_t max_word_length = 255;
  // The bytes between the next two double quotes, as the file holds them.
  std::string_view ReadQuotedBytes();
  // Those bytes as a text: the absent ones left out, at most
  // max_word_length kept.
  static string_c KeptText(std::string_view _bytes);
  // Sub-materials and sub-maps nest no deeper than this; deeper ones are
  // skipped like unknown blocks, so no file can exhaust the stack.
  static constexpr int max_nesting = 16;

  struct nesting_guard_t {
    explicit nesting_guard_t(int& _nesting) : nesting(_nesting) { ++nesting; }
    ~nesting_guard_t() { --nesting; }
    int& nesting;
  };

  // Calls _keyword with each word at the first level of the block that
  // follows (see the class comment); false when there was no block.
  template <typename keyword_t>
  bool ReadBlock(keyword_t&& _keyword);
  void SkipBlock()
  {
    ReadBlock([](std::string_view) {});
  }
  // Makes the word the next one read again.
  void PutBack() { put_back = true; }
  std::string_view Word() const { return std::string_view(word_start, word_length); }
  // The decimal value the current word begins with (0 when none).
  int WordAsInt() const;
  // Characters left in the text: an upper bound for any count it states.
  size_t GetRemaining() const { return size_t(text_end - cursor); }
  [[noreturn]] void ThrowEnd() const;

  void ReadScene(scene_c* _scene);
  void ReadMap(ase_map_t& _map);
  void ReadMaterialList(renderer_c* _renderer);
  void ReadMaterial(ase_material_t& _material, renderer_c* _renderer);

  void ReadNodeTM(ase_node_tm_t& _node);
  void ReadMesh(ase_mesh_t& _mesh);
  void ReadFaceList(ase_mesh_t& _mesh);
  void ReadNormals(ase_mesh_t& _mesh);
  void ReadGeomObject(scene_c* _scene, renderer_c* _renderer);
  void ReadCameraObject(scene_c* _scene);
  void ReadLightObject(scene_c* _scene);
  void ComputeNormals(const std::vector<vector3_c>& _vertices, std::vector<ase_face_t>& _faces,
                      const ase_material_t& _material, const matrix33_c& _node);
  void BuildMesh(geom_object_c* _object, const ase_mesh_t& _mesh, const ase_material_t& _material,
                 renderer_c* _renderer);

  // The file's bytes from its read position, read in place. NUL and
  // carriage-return bytes count as absent wherever they stand (a word or a
  // quoted text runs on across them), as if the text were copied without
  // them; scanning in place spares that copy and a stream's per-character
  // calls.
  const char* cursor = nullptr;
  const char* text_end = nullptr;
  // Where the text starts, for the line a message names.
  const char* text_start = nullptr;
  string_c path;
  directory_cache_c directory;
  std::vector<ase_material_t> materials;

  // The current word: in place in the text when it has no absent byte,
  // else gathered in `gathered`.
  const char* word_start = nullptr;
  size_t word_length = 0;
  char gathered[max_word_length] = {};
  bool put_back = false;
  int nesting = 0;
};

template <typename keyword_t>
bool ase_reader_c::ReadBlock(keyword_t&& _keyword)
{
  if (ReadWord() != "{") return false;
  int depth = 1;
  for (;;) {
    const std::string_view next = ReadWord();
    if (next == "{") {
      ++depth;
    } else if (next == "}") {
      if (--depth < 1) return true;
    } else if (depth == 1) {
      _keyword(next);
    }
  }
}
