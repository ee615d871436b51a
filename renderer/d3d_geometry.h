#pragma once

#include <memory>
#include <vector>

#include "foundation/string.h"
#include "platform/graphics/device.h"
#include "scene/geometry_def.h"
#include "scene/renderer.h"

// Where one primitive set of a geometry lies in its buffers.
struct geometry_range_t {
  // Primitive type of the device, or not_drawn for a set without vertices
  // or primitives (it keeps its place so range numbers equal set numbers).
  static constexpr uint32 not_drawn = 0x7FFFFFFF;
  uint32 type = not_drawn;
  uint32 indices_per_primitive = 0;
  uint32 first_vertex = 0;
  uint32 vertex_count = 0;
  uint32 first_primitive = 0;
  uint32 primitive_count = 0;
  uint32 first_index = 0;
  // 0: drawn without indices.
  uint32 index_count = 0;
  bool operator==(const geometry_range_t&) const = default;
};

// A geometry definition in device buffers: the packed vertices and indices
// of every primitive set in one vertex and one index buffer of the default
// pool, one range per set. The renderer shares records by key; the sets are
// shared with the caller's definition, so Refill sees their later changes.
class d3d_geometry_c : public geometry_handle_c {
public:
  // Throws d3d_error_c: cause 3 for an invalid definition, a size beyond the
  // device's buffers or a refused buffer, cause 4 when the upload fails.
  d3d_geometry_c(gfx_device_c* _device, const string_c& _key, const geometry_def_c& _definition, bool _software_processing);
  // Shares the other record's buffers; the count starts at 0.
  d3d_geometry_c(const d3d_geometry_c& _other);
  d3d_geometry_c& operator=(const d3d_geometry_c& _other);
  ~d3d_geometry_c() override;

  // Draws primitives _first .. _first + _count - 1 of range _set (a count of
  // -1 draws the rest of the set); the buffers and the vertex format must
  // be bound. Nothing without buffers or for an undrawn set. True only when
  // the device took the draw, so that callers count what was drawn.
  bool Draw(uint _set, int _first, int _count) const;
  // Uploads the definition's current sets again into the existing buffers,
  // or makes the missing ones. Data beyond the buffers' first sizes leaves
  // the geometry without buffers (it draws nothing); never throws.
  void Refill();
  void ReleaseBuffers();
  int GetMemorySize() const;

  // Bytes of a packed vertex of the format.
  static int GetVertexSize(const render_op_t& _format);

  string_c key;
  int count = 0;
  gfx_device_c* device = nullptr;
  geometry_def_c definition;
  bool software_processing = false;
  std::vector<geometry_range_t> ranges;
  int primitive_count = 0;
  bool points = false;
  std::shared_ptr<gfx_vertex_buffer_c> vertex_buffer;
  int vertex_size = 0;
  int vertex_count = 0;
  int vertex_limit = 0;
  std::shared_ptr<gfx_index_buffer_c> index_buffer;
  int index_size = 2;
  int index_count = 0;
  int index_limit = 0;

private:
  // False when the totals do not fit the device's buffers.
  bool BuildRanges();
  bool CreateVertexBuffer();
  bool CreateIndexBuffer();
  uint GetUsage() const;
  bool WriteVertices();
  bool WriteIndices();
};

// The vertex declaration of a packed layout (and of the second stream of a
// morph target); null when the device refuses it.
std::shared_ptr<gfx_vertex_declaration_c> BuildVertexDeclaration(gfx_device_c* _device, int _blend_weights, bool _blend_indices,
                                                                  bool _normal, bool _color, int _texture_sets, bool _position2,
                                                                  bool _normal2, bool _ubyte4);
// The elements BuildVertexDeclaration asks for.
std::vector<gfx_vertex_element_t> MakeVertexElements(int _blend_weights, bool _blend_indices, bool _normal, bool _color,
                                                     int _texture_sets, bool _position2, bool _normal2, bool _ubyte4);
// The place of a layout in the renderer's table of 512 declarations.
uint GetVertexDeclarationIndex(const render_op_t& _format, const render_op_t& _second);
