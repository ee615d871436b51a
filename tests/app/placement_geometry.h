#pragma once

// A geometry of one mesh whose triangle sets of three vertices each stand
// for the objects "CreateObjectsFromGeometry" places: the first set's
// material names the class and the type "typa", the second the type "typb"
// (with two filler characters between), any further set has no material.
// Sets of more vertices make a heavy model, or many objects.

#include "foundation/ofs_file.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "support/file_bytes.h"

#include <memory>
#include <string>

namespace velmora_test {

inline std::string PlacementGeometry(const std::string& _class, int _sets, int _vertices_per_set = 3)
{
  geometry_def_c definition("points");
  definition.format.has_position = true;
  for (int s = 0; s < _sets; ++s) {
    auto set = std::make_shared<triangle_set_c>();
    for (int v = 0; v < _vertices_per_set; ++v) {
      vertex_t vertex;
      vertex.position = vector3_c(float(v), float(s), 0.0f);
      set->vertices.push_back(vertex);
    }
    set->triangles.push_back({0, 1, 2});
    definition.primitive_sets.push_back(set);
  }
  geom_object_c geometry("layout", nullptr);
  mesh_c* mesh = geometry.CreateMesh("points", definition);
  geometry.SetMeshMaterial(mesh, 0, geometry.AddMaterial(new material_c((_class + "_typa").c_str(), nullptr)));
  geometry.SetMeshMaterial(mesh, 1, geometry.AddMaterial(new material_c((_class + "XYtypb").c_str(), nullptr)));
  ofs_file_c file;
  geometry.Write(file);
  return Bytes(file);
}

} // namespace velmora_test
