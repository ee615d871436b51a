#pragma once

#include <vector>

#include "foundation/vector.h"
#include "scenefiles/lwo2_reader.h"

class geom_object_c;
class geometry_def_c;
class material_c;

// What the two LightWave object readers share once their faces are read.

// Face normals, then corner normals: a triangle of a smoothed surface sums
// the normals of the triangles of its smoothing group that share the
// corner's point and lie within the surface's angle. False when some face
// names a point outside the points (its normals stay zero).
bool ComputePolygonNormals(const std::vector<vector3_c>& _points, std::vector<lwo2_polygon_t>& _polygons);

// Appends the point, line and triangle sets of the surface's faces to the
// definition, one vertex per corner. With _object, every set also gets its
// own prepared copy of the surface's material, added to the object and
// appended to _materials, and the triangles are given the surface's
// projected texture-coordinate sets; without it (morph targets) the
// vertices hold positions and normals only.
void AppendSurfaceSets(geometry_def_c& _geometry, const lwo2_surface_t& _surface,
                       const std::vector<lwo2_polygon_t>& _polygons, const std::vector<vector3_c>& _points,
                       geom_object_c* _object, std::vector<material_c*>* _materials);

// The material copy of a set of faces of one kind (1 points, 2 lines,
// 3 triangles).
material_c* MakeSetMaterial(const material_c& _surface_material, int _kind);

// The values a LightWave surface starts from: grey, fully diffuse,
// shininess 64, bump strength 1, nothing else; no maps, and neither
// double-sided, smoothed nor additive (other flags are kept).
void ResetSurfaceMaterial(material_c& _material);
