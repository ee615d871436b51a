#include "scene/node_bytes.h"

#include <vector>

#include "scene/aggregate.h"
#include "scene/emitter.h"
#include "scene/forest.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/terrain.h"
#include "scene/water.h"

namespace {

// A node's own record with its name, channels and controllers, and the
// bookkeeping of the scene around it; a mesh's with its handle and
// materials. Rounded up from what a plain node and a small mesh take.
constexpr size_t node_record_bytes = 1024;
constexpr size_t mesh_record_bytes = 512;

size_t EstimateMeshBytes(const mesh_c& _mesh)
{
  size_t bytes = mesh_record_bytes;
  for (const primitive_set_ptr_c& set : _mesh.GetGeometry().primitive_sets) {
    if (!set)
      continue;
    bytes += set->vertices.size() * sizeof(vertex_t);
    if (set->GetIndices() != nullptr) {
      const int per_primitive = set->GetIndicesPerPrimitive();
      bytes += size_t(set->GetPrimitiveCount(per_primitive)) * size_t(per_primitive) * sizeof(uint32);
    }
  }
  return bytes;
}

} // namespace

size_t EstimateNodeBytes(const null_object_c* _node)
{
  if (_node == nullptr)
    return 0;
  // Groups nest; walked with a list of its own so that a deep one cannot
  // exhaust the stack.
  size_t bytes = 0;
  std::vector<const null_object_c*> pending{_node};
  while (!pending.empty()) {
    const null_object_c* node = pending.back();
    pending.pop_back();
    bytes += node_record_bytes;
    if (const auto* geometry = dynamic_cast<const geom_object_c*>(node)) {
      for (int m = 0; m < geometry->GetMeshCount(); ++m) {
        if (const mesh_c* mesh = geometry->GetMesh(m))
          bytes += EstimateMeshBytes(*mesh);
      }
    } else if (const auto* terrain = dynamic_cast<const terrain_c*>(node)) {
      if (const mesh_c* mesh = terrain->GetMesh())
        bytes += EstimateMeshBytes(*mesh);
      for (int k = 0; k < terrain_c::child_count; ++k) {
        if (const terrain_c* child = terrain->GetQuad(uint32(k)))
          pending.push_back(child);
      }
    } else if (const auto* forest = dynamic_cast<const forest_c*>(node)) {
      for (const mesh_c* mesh : forest->GetMeshes()) {
        if (mesh != nullptr)
          bytes += EstimateMeshBytes(*mesh);
      }
    } else if (const auto* water = dynamic_cast<const water_c*>(node)) {
      if (const mesh_c* mesh = water->GetMesh())
        bytes += EstimateMeshBytes(*mesh);
    } else if (const auto* emitter = dynamic_cast<const emitter_c*>(node)) {
      if (const mesh_c* mesh = emitter->GetMesh())
        bytes += EstimateMeshBytes(*mesh);
    } else if (const auto* group = dynamic_cast<const aggregate_c*>(node)) {
      bytes += (group->GetLights().size() + group->GetCameras().size()) * node_record_bytes;
      for (const null_object_c* child : group->GetObjects()) {
        if (child != nullptr)
          pending.push_back(child);
      }
    }
  }
  return bytes;
}
