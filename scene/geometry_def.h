#pragma once

#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "image/format.h"

class primitive_set_c;

// The vertex format: which components of a vertex_t are meaningful. The
// renderer uses the same record for its own built-in geometry.
struct render_op_t {
  static constexpr uint max_blend_weights = 3;
  static constexpr uint max_blend_indices = 4;
  static constexpr uint max_texture_sets = 3;

  // Every scene geometry sets it; without it positions are neither written
  // to nor read from files.
  bool has_position = false;
  // Stored weights; the last matrix takes 1 minus their sum.
  uint32 blend_weight_count = 0;
  // 0, or blend_weight_count + 1.
  uint32 blend_index_count = 0;
  bool has_normal = false;
  bool has_color = false;
  uint32 texture_set_count = 0;

  render_op_t() = default;
  render_op_t(bool _has_position, uint32 _blend_weight_count, uint32 _blend_index_count, bool _has_normal,
              bool _has_color, uint32 _texture_set_count)
      : has_position(_has_position), blend_weight_count(_blend_weight_count),
        blend_index_count(_blend_index_count), has_normal(_has_normal), has_color(_has_color),
        texture_set_count(_texture_set_count)
  {
  }

  bool operator==(const render_op_t& _other) const = default;

  // At most 3 weights, 0 indices or one more than the weights (at most 4),
  // at most 3 texture-coordinate sets.
  bool Validate() const;
};

static_assert(sizeof(render_op_t) == 20, "the vertex format record is 20 bytes");

// One vertex with room for every component; the format says which count.
// Seventeen 32-bit words without padding, so vertices compare and hash as
// plain bytes.
struct vertex_t {
  vector3_c position;
  float blend_weights[3] = {0.0f, 0.0f, 0.0f};
  // Palette entries: 0 the object itself, k ≥ 1 the bone of the mesh's
  // weight-map name k − 1.
  uint8 blend_indices[4] = {0, 0, 0, 0};
  vector3_c normal;
  bgra_c color;
  vector2_c texture_coordinates[3];

  // All seventeen words equal bit for bit (so 0.0 and −0.0 differ, and a
  // NaN equals the same NaN): the identity the weld merges by.
  bool IsIdentical(const vertex_t& _other) const;
};

static_assert(sizeof(vertex_t) == 68, "a vertex is seventeen 32-bit words");

// Sets are shared, not copied, among copies of a definition: writing into a
// vertex through one writes into all; the last owner deletes the set.
using primitive_set_ptr_c = std::shared_ptr<primitive_set_c>;

// The complete description of one piece of renderable geometry and the
// identity of its device resource: two definitions whose keys are equal
// without regard to letter case share one device geometry, unless `dynamic`
// or `vertex_shader` forbids sharing. A definition is a value; copying it
// copies everything but shares the primitive sets.
class geometry_def_c {
public:
  // A null name gives "(Unnamed)".
  explicit geometry_def_c(const char* _name = nullptr);

  // "Geometry={"name" {position weights indices normal color sets} dynamic
  // vertex_shader morph weight_map_count}"; the weld flag is not part of it.
  string_c GetKey() const;
  // The format is valid and every set validates.
  bool Validate() const;
  // With the weld flag: every set merges its identical vertices (the first
  // of each kind survives, in order), then the flag is cleared. Sets shared
  // with other definitions are welded for them too. A renderer welds the
  // definition it is handed, which it sees as const: the sets are shared
  // anyway, and the flag only records that the work is done.
  void Weld() const;
  // Sums over the sets.
  int GetVertexCount() const;
  int GetPrimitiveCount(int _kind) const;

  // The geometry block: a nested block of the name, the format, the flags
  // and every set with its vertices (declared components only) and indices.
  // A line or triangle set drawn as a strip is written without primitives,
  // which reads back as the same strip.
  void Write(ofs_file_c& _file) const;
  // Replaces this definition by the next geometry block. Values that the
  // block does not hold keep what they held; the sets, once begun, must be
  // whole and consistent. Raises file_error_c with cause 10 when counts ask
  // for more data than the block holds (a format that stores nothing per
  // vertex counts a byte per vertex), cause 12 for a format that does not
  // validate, an unknown set kind, too many weight maps or a set that does
  // not validate; the definition is then unchanged.
  void Read(ifs_file_c& _file);

  // Blend indices are bytes and index k ≥ 1 names weight map k − 1.
  static constexpr uint32 max_weight_map_count = 255;

  render_op_t format;
  string_c name;
  std::vector<primitive_set_ptr_c> primitive_sets;
  // Vertex or index data are rewritten after creation; never shared, and
  // UpdateGeometry sends the data again.
  bool dynamic = false;
  // Drawn through one of the renderer's vertex shaders; never shared.
  bool vertex_shader = false;
  // Drawn blended with a morph target of the same layout.
  bool morph = false;
  // Bone matrices beyond the object's own that blend indices may address;
  // the number of the mesh's weight-map names.
  uint32 weight_map_count = 0;
  // Identical vertices are merged before the device geometry is built.
  mutable bool weld = false;
};
