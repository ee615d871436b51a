#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <memory>

#include "foundation/file_error.h"
#include "scene/geom_object.h"
#include "scene/geometry_def.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/lwo2_reader.h"
#include "scenefiles/lwo_corner_data.h"
#include "scenefiles/lwo_geometry.h"

namespace {


// The corners of the faces of _kind corners, in face order, written into
// vertices made zero beforehand; morph targets carry positions and normals
// only. Each vertex is written in place: one built aside and copied in is
// read back in wider pieces than it was written in, which stalls every
// copy. What the loop reads stays in locals, so that the writes, which may
// alias anything through the byte-sized blend indices, do not reload it.
void WriteCorners(vertex_t* _vertices, const lwo_surface_faces_t& _faces, int _kind,
                  const lwo_corner_attributes_c* _attributes, bool _texture_coordinates)
{
  const uint32* const faces = _faces.faces;
  const size_t face_count = _faces.count;
  const lwo2_polygon_t* const polygons = _faces.polygons->data();
  const vector3_c* const points = _faces.points->data();
  const size_t point_count = _faces.points->size();
  const lwo_corner_normals_c& normals = *_faces.normals;
  vertex_t* vertex = _vertices;
  for (size_t i = 0; i < face_count; ++i) {
    const uint32 polygon = faces[i];
    if (polygons[polygon].count != _kind) continue;
    for (int corner = 0; corner < _kind; ++corner, ++vertex) {
      const uint32 point = polygons[polygon].vertices[corner];
      if (point < point_count) vertex->position = points[point];
      vertex->normal = normals.GetCornerNormal(polygon, corner);
      if (_attributes != nullptr) _attributes->Fill(*vertex, polygon, corner, _texture_coordinates);
    }
  }
}

// Set _index of the triangles (made from _faces' triangles in order) as
// triangle_set_c::ProjectTextureCoordinates computes it, but with each
// point projected once per axis and shared by the corners on it: the
// corners of a point have its position bit for bit.
void ProjectCorners(triangle_set_c& _set, uint _index, const uv_projection_t& _projection,
                               const lwo_surface_faces_t& _faces)
{
  if (_projection.mode == uv_projection_none || _set.triangles.empty() || _index >= render_op_t::max_texture_sets)
    return;
  const std::vector<vector3_c>& points = *_faces.points;
  const std::vector<lwo2_polygon_t>& polygons = *_faces.polygons;
  const size_t axes = _projection.mode == uv_projection_cubic ? 3 : 1;
  // The shared projections cost the layer's points: only a surface with a
  // good part of them takes them, lest many small surfaces cost the points
  // each. The others project every corner, which gives the same bits.
  const bool shared = 12 * _set.triangles.size() >= points.size();
  std::vector<vector2_c> projected(shared ? points.size() * axes : 0);
  std::vector<bool> done(shared ? points.size() * axes : 0, false);
  size_t made = 0;
  for (size_t i = 0; i < _faces.count; ++i) {
    const lwo2_polygon_t& polygon = polygons[_faces.faces[i]];
    if (polygon.count != 3) continue;
    vertex_t* corners = &_set.vertices[3 * made++];
    const uint axis = _projection.GetPolygonAxis(corners[0].position, corners[1].position, corners[2].position);
    const size_t slot = axes == 1 ? 0 : axis;
    vector2_c* coordinates[3];
    for (int corner = 0; corner < 3; ++corner) {
      coordinates[corner] = &corners[corner].texture_coordinates[_index];
      const uint32 point = polygon.vertices[corner];
      if (point >= points.size() || !shared) {
        *coordinates[corner] = _projection.ProjectPoint(corners[corner].position, axis);
        continue;
      }
      const size_t at = point * axes + slot;
      if (!done[at]) {
        projected[at] = _projection.ProjectPoint(points[point], axis);
        done[at] = true;
      }
      *coordinates[corner] = projected[at];
    }
    _projection.CorrectSeams(coordinates, 3);
  }
}

} // namespace

void NormalizeFaceNormals(lwo_face_normal_t* _records, size_t _count)
{
  // vector3_c::Normalize: r = FastInvSqrt(x * x + y * y + z * z), three
  // Newton steps in double from a guess made of the float's bits, then
  // each component times r unless r is above FLT_MAX (zero, NaN).
  const __m128i exponent_one = _mm_set1_epi32(0x00800000);
  const __m128i magic = _mm_set1_epi32(int(0xBE6EB508u));
  const __m128d three_halves = _mm_set1_pd(1.5);
  const __m128 largest = _mm_set1_ps(FLT_MAX);
  size_t i = 0;
  for (; i + 4 <= _count; i += 4) {
    float* const first = &_records[i].normal.x;
    __m128 x = _mm_loadu_ps(first), y = _mm_loadu_ps(first + 4), z = _mm_loadu_ps(first + 8),
           group = _mm_loadu_ps(first + 12);
    _MM_TRANSPOSE4_PS(x, y, z, group);
    const __m128 square = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128i bits = _mm_castps_si128(square);
    const __m128 half = _mm_castsi128_ps(_mm_sub_epi32(bits, exponent_one));
    const __m128 guess = _mm_castsi128_ps(_mm_srli_epi32(_mm_sub_epi32(magic, bits), 1));
    __m128d half_low = _mm_cvtps_pd(half), half_high = _mm_cvtps_pd(_mm_movehl_ps(half, half));
    __m128d low = _mm_cvtps_pd(guess), high = _mm_cvtps_pd(_mm_movehl_ps(guess, guess));
    for (int step = 0; step < 3; ++step) {
      low = _mm_mul_pd(low, _mm_sub_pd(three_halves, _mm_mul_pd(_mm_mul_pd(half_low, low), low)));
      high = _mm_mul_pd(high, _mm_sub_pd(three_halves, _mm_mul_pd(_mm_mul_pd(half_high, high), high)));
    }
    const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    const __m128 scaled = _mm_cmple_ps(r, largest);
    auto scale = [&](__m128 _value) {
      return _mm_or_ps(_mm_and_ps(scaled, _mm_mul_ps(_value, r)), _mm_andnot_ps(scaled, _value));
    };
    x = scale(x), y = scale(y), z = scale(z);
    _MM_TRANSPOSE4_PS(x, y, z, group);
    _mm_storeu_ps(first, x), _mm_storeu_ps(first + 4, y), _mm_storeu_ps(first + 8, z), _mm_storeu_ps(first + 12, group);
  }
  for (; i < _count; ++i) _records[i].normal.Normalize();
}

bool lwo_corner_normals_c::Compute(const std::vector<vector3_c>& _points, const std::vector<lwo2_polygon_t>& _polygons)
{
  points = &_points;
  polygons = &_polygons;
  bool all_found = true;
  bool any_smoothed = false;
  // The strictest smoothing angle of the smoothed triangles: a corner
  // compares its neighbours with its own surface's.
  double limit = -2.0;
  faces.resize(_polygons.size());
  for (size_t p = 0; p < _polygons.size(); ++p) {
    const lwo2_polygon_t& polygon = _polygons[p];
    faces[p] = {vector3_c(), polygon.smoothing_group};
    if (!IsInside(polygon)) {
      all_found = false;
      continue;
    }
    const uint32* v = polygon.vertices;
    switch (polygon.count) {
    case 1:
      faces[p].normal = _points[v[0]];
      break;
    case 2:
      faces[p].normal = (_points[v[0]] + _points[v[1]]) * 0.5f;
      break;
    case 3:
      faces[p].normal = (_points[v[1]] - _points[v[0]]).Cross(_points[v[2]] - _points[v[0]]);
      if (lwo_corner_normals_c::IsSmoothed(polygon)) {
        any_smoothed = true;
        limit = std::max(limit, double(polygon.surface->smoothing_cosine));
      }
      break;
    default:
      break;
    }
  }
  // Normalised in a pass of their own, without branches between them, so
  // that the long chains of the normalisations of neighbouring faces
  // overlap. The zero vector of a face without a normal stays zero.
  NormalizeFaceNormals(faces.data(), faces.size());
  // The triangles at each point serve smoothed corners alone.
  if (!any_smoothed) {
    std::vector<uint32>().swap(start);
    std::vector<uint32>().swap(at_point);
    std::vector<uint8>().swap(even_point);
    std::vector<lwo_face_normal_t>().swap(point_normals);
    std::vector<vector3_c>().swap(sums);
    std::vector<uint32>().swap(corner_sums);
    return all_found;
  }
  std::vector<uint32>(_points.size() + 1, 0).swap(start);
  for (const lwo2_polygon_t& polygon : _polygons)
    if (polygon.count == 3 && IsInside(polygon))
      for (int corner = 0; corner < 3; ++corner) ++start[polygon.vertices[corner] + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<uint32>(start.back()).swap(at_point);
  FillBuckets(start, [&](uint32* _cursors) {
    for (size_t p = 0; p < _polygons.size(); ++p) {
      const lwo2_polygon_t& polygon = _polygons[p];
      if (polygon.count == 3 && IsInside(polygon))
        for (int corner = 0; corner < 3; ++corner) at_point[_cursors[polygon.vertices[corner]]++] = uint32(p);
    }
  });
  FindEvenPoints(limit);
  SumUnevenPoints();
  std::vector<uint32>().swap(start);
  std::vector<uint32>().swap(at_point);
  return all_found;
}

void lwo_corner_normals_c::FindEvenPoints(double _limit)
{
  const size_t point_count = start.size() - 1;
  std::vector<uint8>(point_count, 0).swap(even_point);
  // Zero for the points that are not even, which normalising keeps.
  std::vector<lwo_face_normal_t>(point_count).swap(point_normals);
  constexpr double margin = 1e-5;
  for (size_t k = 0; k < point_count; ++k) {
    const uint32* const first = at_point.data() + start[k];
    const uint32* const last = at_point.data() + start[k + 1];
    if (first == last) continue;
    const face_t& reference = faces[*first];
    const double rx = reference.normal.x, ry = reference.normal.y, rz = reference.normal.z;
    double least_square = 2.0, most_square = 0.0, least_dot = HUGE_VAL;
    bool even = true;
    // The same sum, in the same order, as the corner's own loop makes.
    vector3_c normal_sum;
    for (const uint32* at = first; at != last; ++at) {
      const face_t& face = faces[*at];
      const double x = face.normal.x, y = face.normal.y, z = face.normal.z;
      const double square = x * x + y * y + z * z;
      const double dot = x * rx + y * ry + z * rz;
      // Far from unit length (a face without area, values out of range):
      // the corner sums take it pairwise. NaN fails every test.
      even = even && face.smoothing_group == reference.smoothing_group && square > 0.999 && square < 1.001;
      least_square = std::min(least_square, square);
      most_square = std::max(most_square, square);
      if (!(dot >= least_dot)) least_dot = dot;
      normal_sum += face.normal;
    }
    if (!even) continue;
    // Every normal lies within the angle b of the first one (cos b at least
    // nearest), so any two lie within 2b of each other; their float dot
    // product, off the exact one by far less than the margin, then passes
    // every limit at or below the bound.
    double nearest = least_dot / most_square;
    if (!(nearest > 0.0)) continue;
    nearest = std::min(nearest, 1.0);
    const double twice = 2.0 * nearest * nearest - 1.0;
    const double bound = twice >= 0.0 ? least_square * twice : most_square * twice;
    if (!(bound >= _limit + margin)) continue;
    point_normals[k].normal = normal_sum;
    even_point[k] = 1;
  }
  NormalizeFaceNormals(point_normals.data(), point_normals.size());
}

void lwo_corner_normals_c::SumUnevenPoints()
{
  std::vector<vector3_c>().swap(sums);
  std::vector<uint32>().swap(corner_sums);
  const std::vector<lwo2_polygon_t>& all = *polygons;
  // What a smoothed corner's sum depends on, bit for bit.
  struct key_t {
    int32 group;
    uint32 x, y, z, limit;
    auto operator<=>(const key_t&) const = default;
  };
  auto key_of = [&](uint32 _triangle) {
    const vector3_c& normal = faces[_triangle].normal;
    return key_t{faces[_triangle].smoothing_group, std::bit_cast<uint32>(normal.x), std::bit_cast<uint32>(normal.y),
                 std::bit_cast<uint32>(normal.z), std::bit_cast<uint32>(all[_triangle].surface->smoothing_cosine)};
  };
  auto by_group = [](const face_t& _a, const face_t& _b) { return _a.smoothing_group < _b.smoothing_group; };
  std::vector<key_t> keys;
  // The triangles at the point by smoothing group, each group in triangle
  // order: a sum goes over its own group's run in the order the pairwise
  // sum took.
  std::vector<face_t> around;
  const size_t point_count = start.size() - 1;
  for (size_t k = 0; k < point_count; ++k) {
    if (even_point[k] != 0 || start[k] == start[k + 1]) continue;
    const uint32* const first = at_point.data() + start[k];
    const uint32* const last = at_point.data() + start[k + 1];
    keys.clear();
    for (const uint32* at = first; at != last; ++at)
      if (IsSmoothed(all[*at])) keys.push_back(key_of(*at));
    if (keys.empty()) continue;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    around.clear();
    for (const uint32* at = first; at != last; ++at) around.push_back(faces[*at]);
    std::stable_sort(around.begin(), around.end(), by_group);

    // Measured before any is made, so that a point past the bound costs
    // no more than this.
    size_t work = 0;
    for (const key_t& key : keys) {
      const auto run = std::equal_range(around.begin(), around.end(), face_t{vector3_c(), key.group}, by_group);
      work += size_t(run.second - run.first);
    }
    if (work > max_comparisons - comparisons)
      throw file_error_c(path, file_error_c::cause_invalid_data, "Too many differing smoothed faces meet at a point");

    if (corner_sums.empty()) corner_sums.assign(3 * all.size(), 0);
    const size_t base = sums.size();
    for (const key_t& key : keys) {
      const vector3_c normal(std::bit_cast<float>(key.x), std::bit_cast<float>(key.y), std::bit_cast<float>(key.z));
      const float limit = std::bit_cast<float>(key.limit);
      const auto run = std::equal_range(around.begin(), around.end(), face_t{vector3_c(), key.group}, by_group);
      vector3_c sum;
      for (auto other = run.first; other != run.second; ++other) {
        ++comparisons;
        if (other->normal.Dot(normal) >= limit) sum += other->normal;
      }
      sums.push_back(sum.Normalize());
    }
    for (const uint32* at = first; at != last; ++at) {
      const lwo2_polygon_t& polygon = all[*at];
      if (!IsSmoothed(polygon)) continue;
      const uint32 sum = uint32(base + size_t(std::lower_bound(keys.begin(), keys.end(), key_of(*at)) - keys.begin()));
      for (int corner = 0; corner < 3; ++corner)
        if (polygon.vertices[corner] == k) corner_sums[3 * size_t(*at) + size_t(corner)] = sum;
    }
  }
}

void GroupFacesBySurface(const std::list<lwo2_surface_t>& _surfaces, const std::vector<lwo2_polygon_t>& _polygons,
                         std::vector<uint32>& _faces, std::vector<uint32>& _begin)
{
  // Surfaces by address, for the face's number of its surface.
  std::vector<std::pair<const lwo2_surface_t*, uint32>> numbers;
  for (const lwo2_surface_t& surface : _surfaces) numbers.emplace_back(&surface, uint32(numbers.size()));
  std::sort(numbers.begin(), numbers.end());
  const lwo2_surface_t* last = nullptr;
  uint32 last_number = 0;
  auto number_of = [&](const lwo2_surface_t* _surface) {
    if (_surface != last) {
      last = _surface;
      last_number = std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(_surface, uint32(0)))->second;
    }
    return last_number;
  };
  auto grouped = [](const lwo2_polygon_t& _polygon) {
    return _polygon.surface != nullptr && _polygon.count >= 1 && _polygon.count <= 3;
  };

  std::vector<uint32>(numbers.size() + 1, 0).swap(_begin);
  for (const lwo2_polygon_t& polygon : _polygons)
    if (grouped(polygon)) ++_begin[number_of(polygon.surface) + 1];
  for (size_t i = 1; i < _begin.size(); ++i) _begin[i] += _begin[i - 1];
  std::vector<uint32>(_begin.back()).swap(_faces);
  FillBuckets(_begin, [&](uint32* _cursors) {
    for (size_t p = 0; p < _polygons.size(); ++p)
      if (grouped(_polygons[p])) _faces[_cursors[number_of(_polygons[p].surface)]++] = uint32(p);
  });
}

void ResetSurfaceMaterial(material_c& _material)
{
  _material.color = vector3_c(0.78431f, 0.78431f, 0.78431f);
  _material.luminosity = 0.0f;
  _material.diffusion = 1.0f;
  _material.shine_color = vector3_c(1.0f, 1.0f, 1.0f);
  _material.shininess = 64.0f;
  _material.specularity = 0.0f;
  _material.transparency = 0.0f;
  _material.reflectivity = 0.0f;
  _material.bumpiness = 1.0f;
  _material.ClearFlags(material_double_sided | material_smoothing | material_additive);
  _material.SetColorMap(0, nullptr);
  _material.SetColorMap(1, nullptr);
  _material.SetReflectionMap(nullptr);
  _material.SetBumpMap(nullptr);
}

material_c* MakeSetMaterial(const material_c& _surface_material, int _kind)
{
  auto material = std::make_unique<material_c>(_surface_material);
  if (_kind == 1) {
    material->SetBumpMap(nullptr);
    material->SetReflectionMap(nullptr);
    material->SetColorMap(1, nullptr);
    material->ClearFlags(material_smoothing);
    material->SetFlags(material_double_sided);
  } else if (_kind == 2) {
    material->SetBumpMap(nullptr);
    material->SetReflectionMap(nullptr);
    material->SetColorMap(0, nullptr);
    material->SetColorMap(1, nullptr);
    material->SetFlags(material_double_sided);
  }
  return material.release();
}

void AppendSurfaceSets(geometry_def_c& _geometry, const lwo2_surface_t& _surface, const lwo_surface_faces_t& _faces,
                       const lwo_corner_attributes_c* _attributes, geom_object_c* _object,
                       std::vector<material_c*>* _materials)
{
  const bool full = _object != nullptr;
  if (!full) _attributes = nullptr;
  auto add_material = [&](int _kind) {
    if (!full) return;
    material_c* material = _object->AddMaterial(MakeSetMaterial(_surface.material, _kind));
    if (_materials != nullptr) _materials->push_back(material);
  };
  // The faces of a kind; a surface's counts may name faces that a later
  // tag gave to another surface, so the sets take the faces that remain.
  size_t of_kind[4] = {0, 0, 0, 0};
  const std::vector<lwo2_polygon_t>& polygons = *_faces.polygons;
  for (size_t i = 0; i < _faces.count; ++i) ++of_kind[polygons[_faces.faces[i]].count];

  if (_surface.point_count > 0) {
    auto set = std::make_shared<point_set_c>();
    memory_ceiling_c::AskFor(of_kind[1], sizeof(vertex_t));
    set->vertices.resize(of_kind[1]);
    set->indices.resize(of_kind[1]);
    for (size_t i = 0; i < of_kind[1]; ++i) set->indices[i] = static_cast<uint32>(i);
    WriteCorners(set->vertices.data(), _faces, 1, _attributes, false);
    _geometry.primitive_sets.push_back(set);
    add_material(1);
  }
  if (_surface.line_count > 0) {
    auto set = std::make_shared<line_set_c>();
    memory_ceiling_c::AskFor(2 * of_kind[2], sizeof(vertex_t));
    set->vertices.resize(2 * of_kind[2]);
    set->lines.resize(of_kind[2]);
    for (size_t i = 0; i < of_kind[2]; ++i) set->lines[i] = {static_cast<uint32>(2 * i), static_cast<uint32>(2 * i + 1)};
    WriteCorners(set->vertices.data(), _faces, 2, _attributes, false);
    _geometry.primitive_sets.push_back(set);
    add_material(2);
  }
  if (_surface.triangle_count > 0) {
    auto set = std::make_shared<triangle_set_c>();
    memory_ceiling_c::AskFor(3 * of_kind[3], sizeof(vertex_t));
    set->vertices.resize(3 * of_kind[3]);
    set->triangles.resize(of_kind[3]);
    for (size_t i = 0; i < of_kind[3]; ++i) {
      const uint32 first = static_cast<uint32>(3 * i);
      set->triangles[i] = {first, first + 1, first + 2};
    }
    WriteCorners(set->vertices.data(), _faces, 3, _attributes, true);
    _geometry.primitive_sets.push_back(set);
    add_material(3);
    if (full) {
      const int sets = std::min(_surface.coordinate_set_count, 3);
      for (int i = 0; i < sets; ++i)
        if (_surface.uv_map_names[i].GetLength() == 0)
          ProjectCorners(*set, uint(i), _surface.projections[i], _faces);
      _geometry.format.texture_set_count = std::max<uint32>(_geometry.format.texture_set_count, uint32(sets));
    }
  }
}

lwo2_reader_c::warning_t lwo2_reader_c::BuildMeshes(geom_object_c* _object, renderer_c* _renderer)
{
  warning_t warning;
  auto note = [&warning](const warning_t& _found) {
    if (!_found.empty()) warning = _found;
  };
  const bool has_morphs = !morph_targets.empty();
  const string_c prefix = Format("%s:%s:", _object->name.GetData(), layer_name.GetData());
  const uint32 weight_map_count = static_cast<uint32>(std::min<size_t>(weight_maps.size(), 255));

  lwo2_weights_c weights;
  note(weights.Build(weight_maps, points.size(), polygons));
  const int most = weights.FindMostSlots();
  geometry_def_c geometry((prefix + "(Base)").GetData());
  const uint32 blend_weights = most > 1 ? uint32(most - 1) : uint32(most);
  geometry.format = render_op_t(true, blend_weights, blend_weights == 0 ? 0 : blend_weights + 1, true, false, 0);
  geometry.morph = has_morphs;
  geometry.weight_map_count = weight_map_count;
  geometry.weld = !has_morphs;

  std::vector<uint32> faces;
  std::vector<uint32> begin;
  GroupFacesBySurface(surfaces, polygons, faces, begin);
  lwo_corner_normals_c normals(chunk.path);
  normals.Compute(points, polygons);
  auto faces_of = [&](size_t _surface, const std::vector<vector3_c>& _points) {
    return FacesOfSurface(faces, begin, _surface, polygons, _points, normals);
  };

  std::vector<material_c*> materials;
  lwo2_map_tables_c tables(uv_maps, uv_names, color_maps, color_names, points.size(), polygons);
  size_t number = 0;
  for (lwo2_surface_t& surface : surfaces) {
    const size_t this_number = number++;
    if (!surface.IsUsed()) continue;
    lwo2_corner_data_c corners(weights);
    note(corners.ResolveTextureCoordinates(tables, polygons, surface));
    note(corners.ResolveColors(tables, polygons, surface));
    AppendSurfaceSets(geometry, surface, faces_of(this_number, points), corners.HasValues() ? &corners : nullptr,
                      _object, &materials);
    if (surface.vertex_color_map.GetLength() != 0) geometry.format.has_color = true;
  }
  mesh_c* mesh = _object->AddMesh(new mesh_c("(Base)", geometry, _renderer));
  for (size_t j = 0; j < materials.size(); ++j) _object->SetMeshMaterial(mesh, uint(j), materials[j]);
  for (uint32 k = 0; k < weight_map_count; ++k) mesh->SetWeightMapName(k, weight_maps[k].name.GetData());

  // Each target's points exist while its mesh is built.
  std::vector<vector3_c> target_points;
  for (const lwo2_vertex_map_t* target : morph_targets) {
    MakeMorphPoints(*target, target_points);
    normals.Compute(target_points, polygons);
    geometry_def_c definition((prefix + target->name).GetData());
    definition.format = render_op_t(true, 0, 0, true, false, 0);
    definition.morph = true;
    number = 0;
    for (const lwo2_surface_t& surface : surfaces) {
      const size_t this_number = number++;
      if (surface.IsUsed())
        AppendSurfaceSets(definition, surface, faces_of(this_number, target_points), nullptr, nullptr, nullptr);
    }
    _object->AddMesh(new mesh_c(target->name.GetData(), definition, _renderer));
  }
  return warning;
}
