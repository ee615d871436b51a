#pragma once

#include <list>
#include <vector>

#include "foundation/vector.h"
#include "scene/geometry_def.h"
#include "scenefiles/lwo2_reader.h"

class geom_object_c;
class material_c;

// What the two LightWave object readers share once their faces are read.

// Fills buckets laid out by _start (bucket k from _start[k] up to
// _start[k + 1], the last entry the total): _fill(cursors) takes entry
// cursors[k]++ for each item of bucket k, the items of a bucket in order;
// the cursors are _start itself, set back afterwards, so no copy is made.
template <typename fill_t>
void FillBuckets(std::vector<uint32>& _start, fill_t&& _fill)
{
  _fill(_start.data());
  // Each cursor now stands at its bucket's end, the next bucket's start.
  for (size_t k = _start.size() - 1; k > 0; --k) _start[k] = _start[k - 1];
  _start[0] = 0;
}

// A face's normal with its smoothing group beside it: the sums over the
// triangles at a point read both.
struct lwo_face_normal_t {
  vector3_c normal;
  int32 smoothing_group = -1;
};
static_assert(sizeof(lwo_face_normal_t) == 16, "face records are four 32-bit words");

// Normalises the normal of every record bit for bit as vector3_c::Normalize
// does (the same operations in the same order), four records at a time
// with SSE2; the groups stay as they are.
void NormalizeFaceNormals(lwo_face_normal_t* _records, size_t _count);

// Face normals, then corner normals: a triangle of a smoothed surface sums
// the normals of the triangles of its smoothing group that share the
// corner's point and lie within the surface's angle. The corner normals are
// worked out as the vertices are written, from the face normals and a sum
// per point made beforehand where the point needs one.
//
// At a point whose triangles do not all lie within every angle, the sums
// are made per distinct (smoothing group, face normal, angle) of the
// smoothed triangles there, each over the triangles of its group in
// triangle order, so that triangles of one normal share their sum and the
// result is the pairwise one bit for bit. What remains (sums times the
// triangles each goes over, over all points and every Compute of the
// object) is bounded: past max_comparisons the file is refused.
class lwo_corner_normals_c {
public:
  // Comparisons of two face normals the sums of one object may take: well
  // under a second's work.
  static constexpr size_t max_comparisons = size_t(1) << 28;

  // _path names the file in the refusal.
  explicit lwo_corner_normals_c(const char* _path) : path(_path) {}

  // Over the points and faces, which must outlive the calls that follow.
  // False when some face names a point outside the points (its normals
  // are zero). A point whose sums would take the comparisons past
  // max_comparisons raises file_error_c cause 12 naming the file.
  bool Compute(const std::vector<vector3_c>& _points, const std::vector<lwo2_polygon_t>& _polygons);
  vector3_c GetCornerNormal(uint32 _polygon, int _corner) const;
  // The comparisons the sums made so far, over every Compute.
  size_t GetComparisons() const { return comparisons; }

  static bool IsSmoothed(const lwo2_polygon_t& _polygon)
  {
    return _polygon.surface != nullptr && (_polygon.surface->material.GetFlags() & material_smoothing) != 0;
  }

private:
  bool IsInside(const lwo2_polygon_t& _polygon) const
  {
    const size_t count = points->size();
    for (int corner = 0; corner < _polygon.count; ++corner)
      if (_polygon.vertices[corner] >= count) return false;
    return true;
  }

  const char* path;
  const std::vector<vector3_c>* points = nullptr;
  const std::vector<lwo2_polygon_t>* polygons = nullptr;
  using face_t = lwo_face_normal_t;
  std::vector<face_t> faces;
  // The triangles at point k, as triangle numbers in triangle order, are
  // at_point[start[k]] up to at_point[start[k + 1]]; a triangle that uses a
  // point twice is listed twice. Only made when some triangle is smoothed,
  // and only while Compute runs.
  std::vector<uint32> start;
  std::vector<uint32> at_point;
  // Point k whose triangles all share one smoothing group and lie surely
  // within every smoothing angle of each other (even_point[k]): every
  // smoothed corner there takes the sum of them all, worked out once.
  std::vector<uint8> even_point;
  std::vector<lwo_face_normal_t> point_normals;
  // The normalised sums of the other points, and the one each corner of a
  // smoothed triangle there takes (sums[corner_sums[3 * triangle + corner]]);
  // empty when every point is even.
  std::vector<vector3_c> sums;
  std::vector<uint32> corner_sums;
  size_t comparisons = 0;

  // _limit: the largest smoothing cosine of the smoothed triangles.
  void FindEvenPoints(double _limit);
  // The sums of the points that are not even.
  void SumUnevenPoints();
};

// Called for every corner written: the usual answers are worked out here.
inline vector3_c lwo_corner_normals_c::GetCornerNormal(uint32 _polygon, int _corner) const
{
  const lwo2_polygon_t& polygon = (*polygons)[_polygon];
  const vector3_c& normal = faces[_polygon].normal;
  if (polygon.count == 1 || !IsSmoothed(polygon)) return normal;
  if (!IsInside(polygon)) return vector3_c();
  const uint32 point = polygon.vertices[_corner];
  if (polygon.count == 2) return vector3_c((*points)[point]).Normalize();
  if (even_point[point] != 0) return point_normals[point].normal;
  return sums[corner_sums[3 * size_t(_polygon) + size_t(_corner)]];
}

// What a corner's vertex carries besides its position and normal: blend
// weights and indices, colour and (when asked) texture coordinates. Without
// it they stay 0.
class lwo_corner_attributes_c {
public:
  virtual ~lwo_corner_attributes_c() = default;
  virtual void Fill(vertex_t& _vertex, uint32 _polygon, int _corner, bool _texture_coordinates) const = 0;
};

// The faces (of one to three corners) that name a surface, grouped by
// surface in list order, each group in face order: the faces of the k-th
// surface of the list are _faces[_begin[k]] up to _faces[_begin[k + 1]].
void GroupFacesBySurface(const std::list<lwo2_surface_t>& _surfaces, const std::vector<lwo2_polygon_t>& _polygons,
                         std::vector<uint32>& _faces, std::vector<uint32>& _begin);

// The faces of one surface (from GroupFacesBySurface) and what their
// vertices are made from.
struct lwo_surface_faces_t {
  const uint32* faces = nullptr;
  size_t count = 0;
  const std::vector<lwo2_polygon_t>* polygons = nullptr;
  const std::vector<vector3_c>* points = nullptr;
  const lwo_corner_normals_c* normals = nullptr;
};

// The faces of the k-th surface of the groups, over the points, faces and
// normals given.
inline lwo_surface_faces_t FacesOfSurface(const std::vector<uint32>& _faces, const std::vector<uint32>& _begin,
                                          size_t _surface, const std::vector<lwo2_polygon_t>& _polygons,
                                          const std::vector<vector3_c>& _points, const lwo_corner_normals_c& _normals)
{
  return {_faces.data() + _begin[_surface], size_t(_begin[_surface + 1] - _begin[_surface]), &_polygons, &_points,
          &_normals};
}

// Appends the point, line and triangle sets of the surface's faces to the
// definition, one vertex per corner. With _object, every set also gets its
// own prepared copy of the surface's material, added to the object and
// appended to _materials, the vertices take the attributes (when given) and
// the triangles are given the surface's projected texture-coordinate sets;
// without it (morph targets) the vertices hold positions and normals only.
void AppendSurfaceSets(geometry_def_c& _geometry, const lwo2_surface_t& _surface, const lwo_surface_faces_t& _faces,
                       const lwo_corner_attributes_c* _attributes, geom_object_c* _object,
                       std::vector<material_c*>* _materials);

// The material copy of a set of faces of one kind (1 points, 2 lines,
// 3 triangles).
material_c* MakeSetMaterial(const material_c& _surface_material, int _kind);

// The values a LightWave surface starts from: grey, fully diffuse,
// shininess 64, bump strength 1, nothing else; no maps, and neither
// double-sided, smoothed nor additive (other flags are kept).
void ResetSurfaceMaterial(material_c& _material);
