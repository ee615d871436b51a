/*
 * Turns a triangle mesh chunk into a mesh of a geom_object_c. ReadMesh collects points, faces and
 * texture vertices in a mesh_t in whatever order they come, then gives faces without a material
 * the default one. ComputeNormals checks the corner indices and works out the normals, and
 * BuildMesh makes one primitive set for each material in use. The three steps must keep this
 * order: the normals look up each face's material, and BuildMesh indexes the points without a
 * check of its own.
 */
#include <algorithm>
#include <cmath>
#include <numeric>
#include <memory>

#include "foundation/file_error.h"
#include "scene/geom_object.h"
#include "scene/geometry_def.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/3ds/three_ds_chunks.h"
#include "scenefiles/3ds/three_ds_reader.h"
#include "scenefiles/smoothing_groups.h"
#include "scenefiles/lightwave/lws_assembly.h"

namespace tds = three_ds_chunk;

// The lists of a triangle mesh as read.
struct three_ds_reader_c::mesh_t {
  std::vector<vector3_c> points;
  std::vector<tds_face_t> faces;
  // Indexed by the same corner numbers as the points, but may be shorter than that list.
  std::vector<vector2_c> texture_vertices;
};

namespace {

// A corner of a wrapped face lies on the other side of the seam from the
// corner it pairs with when their u differs by this much or more.
constexpr float wrap_distance = 0.8125f;

// Moves corners by a whole texture width until the triangle lies on one side of the seam. The
// pairs run in order and see earlier changes: u of 0.05, 0.95, 0.9 becomes 0.05, -0.05, 0.9 after
// the first pair, then 0.05, -0.05, -0.1 after the second, and the third finds a difference of
// 0.15 and changes nothing. The corners must belong to this face alone, as a shared vertex would
// drag its neighbours along.
void MendWrappedU(vertex_t* _corners)
{
  static constexpr int pairs[3][2] = {{1, 0}, {2, 1}, {0, 2}};
  for (const auto& pair : pairs) {
    float& first = _corners[pair[0]].texture_coordinates[0].x;
    const float difference = first - _corners[pair[1]].texture_coordinates[0].x;
    if (std::fabs(difference) >= wrap_distance) first += difference < 0.0f ? 1.0f : -1.0f;
  }
}

} // namespace

// Returns false when the points or the faces are missing; the caller then discards the object.
bool three_ds_reader_c::ReadMesh(span_t _body, geom_object_c* _object, renderer_c* _renderer)
{
  mesh_t mesh;
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == 0) break;
    if (chunk.id == tds::points_chunk) {
      const uint32 count = ReadWord(chunk.body);
      // Twelve bytes hold one point of three floats. Testing the count against the body before the
      // resize keeps a short chunk from claiming room for points it does not hold.
      if (chunk.body.size < uint64(count) * 12) Throw(file_error_c::cause_unexpected_end_of_file);
      memory_ceiling_c::AskFor(count, sizeof(vector3_c));
      mesh.points.resize(count);
      for (vector3_c& point : mesh.points) point = ReadPoint(chunk.body);
    } else if (chunk.id == tds::faces_chunk) {
      // Corner numbers are not checked here, because the points may follow the faces;
      // ComputeNormals does it once both are in.
      ReadFaces(chunk.body, mesh);
    } else if (chunk.id == tds::texture_vertices_chunk) {
      const uint32 count = ReadWord(chunk.body);
      if (chunk.body.size < uint64(count) * 8) Throw(file_error_c::cause_unexpected_end_of_file);
      memory_ceiling_c::AskFor(count, sizeof(vector2_c));
      mesh.texture_vertices.resize(count);
      for (vector2_c& uv : mesh.texture_vertices) {
        // Read in its own statement, because C++ leaves the order of evaluating arguments open.
        // The v axis is turned over: 0.25 in the file becomes 0.75.
        const float u = ReadFloat(chunk.body);
        uv = vector2_c(u, 1.0f - ReadFloat(chunk.body));
      }
    }
  }
  if (mesh.points.empty() || mesh.faces.empty()) return false;

  int default_material = -1;
  for (tds_face_t& face : mesh.faces) {
    if (face.material >= 0) continue;
    // Looked up at the first face that needs it and then reused. A material the file itself names
    // so is preferred; one made here joins the list, so later objects find it too.
    if (default_material < 0) default_material = FindMaterial("Default");
    if (default_material < 0) {
      auto fallback = std::make_unique<tds_material_t>("Default", _renderer);
      fallback->material.color = ColorFromRgb(0xB2B2B2);
      fallback->material.diffusion = 1.0f;
      fallback->material.SetFlags(material_smoothing);
      default_material = AddMaterial(std::move(fallback));
    }
    face.material = default_material;
  }
  ComputeNormals(mesh);
  BuildMesh(_object, mesh, _renderer);
  return true;
}

// The body starts with a count and records of four words, three corners and the flags. Material
// groups and smoothing values follow as chunks in what is left of the same span.
void three_ds_reader_c::ReadFaces(span_t _body, mesh_t& _mesh)
{
  const uint32 count = ReadWord(_body);
  if (_body.size < uint64(count) * 8) Throw(file_error_c::cause_unexpected_end_of_file);
  // A face takes many times its eight bytes in memory.
  memory_ceiling_c::AskFor(count, sizeof(tds_face_t));
  // A further faces chunk replaces the earlier faces, along with their materials and smoothing.
  _mesh.faces.assign(count, tds_face_t());
  for (tds_face_t& face : _mesh.faces) {
    uint16 corners[3];
    for (uint16& corner : corners) corner = ReadWord(_body);
    const uint16 flags = ReadWord(_body);
    // Corners 5, 6, 7 are stored as 7, 6, 5. ReadPoint's exchange of y and z mirrors the space,
    // and the reversal keeps the front of the triangle in front.
    for (int corner = 0; corner < 3; ++corner) face.vertex[corner] = corners[2 - corner];
    face.wrap_u = (flags & 0x08) != 0;
  }
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == tds::face_material_chunk) {
      const string_c name = ReadText(chunk.body);
      const int material = FindMaterial(name);
      // The group refers to a material by name, so its block must already have been read.
      if (material < 0) Throw(file_error_c::cause_invalid_data);
      const uint32 listed = ReadWord(chunk.body);
      if (chunk.body.size < uint64(listed) * 2) Throw(file_error_c::cause_unexpected_end_of_file);
      for (uint32 i = 0; i < listed; ++i) {
        const uint16 face = ReadWord(chunk.body);
        if (face >= _mesh.faces.size()) Throw(file_error_c::cause_invalid_data);
        // A face listed in several groups ends up with the last one.
        _mesh.faces[face].material = material;
      }
    } else if (chunk.id == tds::smoothing_groups_chunk) {
      // One 32-bit value for each face in face order, with no count of its own, so the number of
      // faces sets the size needed.
      if (chunk.body.size < uint64(_mesh.faces.size()) * 4) Throw(file_error_c::cause_unexpected_end_of_file);
      for (tds_face_t& face : _mesh.faces) face.smoothing = ReadDword(chunk.body);
    }
  }
}

// Works in two passes, because a smoothed corner needs the normals of other faces as well as its
// own. The material index of each face must be 0 or more by now.
void three_ds_reader_c::ComputeNormals(mesh_t& _mesh) const
{
  const size_t point_count = _mesh.points.size();
  for (tds_face_t& face : _mesh.faces) {
    // Must precede the lookups below, which take the corner as an index unchecked.
    for (uint32 vertex : face.vertex)
      if (vertex >= point_count) Throw(file_error_c::cause_invalid_data);
    const vector3_c& p0 = _mesh.points[face.vertex[0]];
    face.face_normal = (_mesh.points[face.vertex[1]] - p0).Cross(_mesh.points[face.vertex[2]] - p0).Normalize();
  }
  const smoothing_sums_c sums(_mesh.faces);
  for (tds_face_t& face : _mesh.faces) {
    // Smoothing takes both a nonzero smoothing value on the face and the flag on its material;
    // otherwise all three corners get the flat face normal.
    const bool smoothed =
        face.smoothing != 0 && (materials[size_t(face.material)]->material.GetFlags() & material_smoothing) != 0;
    for (int corner = 0; corner < 3; ++corner) {
      if (!smoothed) {
        face.vertex_normal[corner] = face.face_normal;
        continue;
      }
      face.vertex_normal[corner] = sums.GetSum(face.vertex[corner], face.smoothing).Normalize();
    }
  }
}

void three_ds_reader_c::BuildMesh(geom_object_c* _object, mesh_t& _mesh, renderer_c* _renderer)
{
  const bool textures = !_mesh.texture_vertices.empty();
  geometry_def_c geometry(_object->name.GetData());
  geometry.format = render_op_t(true, 0, 0, true, false, textures ? 1 : 0);
  geometry.weld = true;

  // The faces of each material, in face order, the materials in list order;
  // only the materials the object uses are visited.
  std::vector<uint32> ordered(_mesh.faces.size());
  std::iota(ordered.begin(), ordered.end(), 0u);
  // Stable, so faces of one material keep their file order. Faces with materials 2, 0, 2, 0 give
  // the order 1, 3, 0, 2.
  std::stable_sort(ordered.begin(), ordered.end(), [&_mesh](uint32 _a, uint32 _b) {
    return _mesh.faces[_a].material < _mesh.faces[_b].material;
  });

  std::vector<material_c*> set_materials;
  // Each pass takes one run of equal materials; in that example positions 0 to 1 form the first
  // set and 2 to 3 the second. The inner loop moves run to run_end, which is why the outer loop
  // has no step.
  for (size_t run = 0; run < ordered.size();) {
    const int material = _mesh.faces[ordered[run]].material;
    size_t run_end = run;
    while (run_end < ordered.size() && _mesh.faces[ordered[run_end]].material == material) ++run_end;
    auto set = std::make_shared<triangle_set_c>();
    memory_ceiling_c::AskFor((run_end - run) * 3, sizeof(vertex_t));
    set->vertices.reserve((run_end - run) * 3);
    for (; run < run_end; ++run) {
      const tds_face_t& face = _mesh.faces[ordered[run]];
      // Every face adds three vertices of its own, so the second triangle of a set has corners 3,
      // 4 and 5.
      const uint32 first = uint32(set->vertices.size());
      for (int corner = 0; corner < 3; ++corner) {
        vertex_t vertex;
        const uint32 point = face.vertex[corner];
        vertex.position = _mesh.points[point];
        // A point beyond the end of the texture list keeps the coordinates a new vertex_t starts
        // with.
        if (point < _mesh.texture_vertices.size()) vertex.texture_coordinates[0] = _mesh.texture_vertices[point];
        vertex.normal = face.vertex_normal[corner];
        set->vertices.push_back(vertex);
      }
      set->triangles.push_back({first, first + 1, first + 2});
      // Needs all three corners in place, since it compares them with one another.
      if (face.wrap_u) MendWrappedU(&set->vertices[first]);
    }
    geometry.primitive_sets.push_back(set);
    // The object gets its own copy, so a later block of the same name does not change it. Pushed
    // together with the set, so entry l of both lists belongs together.
    set_materials.push_back(_object->AddMaterial(new material_c(materials[size_t(material)]->material)));
  }
  mesh_c* mesh = _object->AddMesh(new mesh_c(_object->name.GetData(), geometry, _renderer));
  for (size_t l = 0; l < set_materials.size(); ++l) _object->SetMeshMaterial(mesh, uint(l), set_materials[l]);
}
