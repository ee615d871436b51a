/*
 * Finds where a ray first meets a geometry object and which triangles of two geometry objects
 * touch. A ray test checks flags, then the bounding box, then the triangle sets of one mesh, with
 * corners taken as stored, skinned or morphed before a shared search keeps the nearest hit.
 * Collisions use a separate model of stored positions, rebuilt while its flag is stale. Its
 * triangle ids are addresses, so a contact is traced back by searching the object's sets, and
 * those triangle arrays must stay in place as long as the model is used.
 */
#include <cfloat>
#include <functional>
#include <stdexcept>

#include "platform/collision/collide.h"
#include "platform/collision/triangle_model.h"
#include "scene/geom_object.h"
#include "scene/local_ray.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"

namespace {

// --- Triangle-set tests.

bool IndicesFit(const triangle_t& _triangle, size_t _vertex_count)
{
  return _triangle.a < _vertex_count && _triangle.b < _vertex_count && _triangle.c < _vertex_count;
}

// Tests every triangle whose corners _place gives (false passes it over)
// and keeps the strictly nearest hit.
template <typename place_t>
bool FindNearest(const triangle_set_c& _set, float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                 const ray_t& _ray, bool _two_sided, place_t&& _place)
{
  if (_set.vertices.empty() || _set.triangles.empty()) return false;
  float best = FLT_MAX;
  vector3_c best_corners[3];
  const triangle_t* best_triangle = nullptr;
  for (size_t k = 0; k < _set.triangles.size(); ++k) {
    const triangle_t& triangle = _set.triangles[k];
    vector3_c p[3];
    if (!IndicesFit(triangle, _set.vertices.size()) || !_place(k, triangle, p)) continue;
    const float t = _two_sided ? IntersectTriangle(_ray, p[0], p[1], p[2])
                               : IntersectOneSidedTriangle(_ray, p[0], p[1], p[2]);
    // Negated so that a NaN distance is passed over too. On equal distances the earlier triangle
    // stays, and a result of FLT_MAX never counts as a hit.
    if (!(t < best)) continue;
    best = t;
    best_triangle = &triangle;
    // The placed corners are copied because the normal must come from the positions that were hit,
    // which differ from the stored vertices in skinned and morphed sets.
    for (int i = 0; i < 3; ++i) best_corners[i] = p[i];
  }
  if (best_triangle == nullptr) return false;
  _distance = best;
  _normal = GetFacingNormal(_ray, best_corners[0], best_corners[1], best_corners[2]);
  // The reported corners are the stored vertices, even when the hit was on skinned or morphed
  // positions. They point into the vertex array and hold only until it is reallocated or freed.
  _corners[0] = &_set.vertices[best_triangle->a];
  _corners[1] = &_set.vertices[best_triangle->b];
  _corners[2] = &_set.vertices[best_triangle->c];
  return true;
}

// Blends the position through up to four palette matrices. The first w weights are stored and the
// last matrix takes what is left of 1: with two weights 0.5 and 0.3 the third matrix gets 0.2.
// With a weight count of 0 the matrix of the first index gets the full weight.
vector3_c SkinnedPosition(const vertex_t& _vertex, const matrix34_c** _palette, unsigned _palette_size,
                          unsigned _weight_count)
{
  const unsigned w = _weight_count < 3 ? _weight_count : 3;
  vector3_c sum;
  float rest = 1.0f;
  for (unsigned i = 0; i <= w; ++i) {
    // An index past the palette falls back to entry 0, so the palette needs at least one entry;
    // the skinned ray test checks that before it searches.
    const unsigned index = _vertex.blend_indices[i] < _palette_size ? _vertex.blend_indices[i] : 0;
    const float weight = i < w ? _vertex.blend_weights[i] : rest;
    if (i < w) rest -= _vertex.blend_weights[i];
    sum += (_vertex.position * *_palette[index]) * weight;
  }
  return sum;
}

const char* const morph_mismatch =
    "a morph target's primitive set has other vertices or triangles than the set it morphs";
const char* const morph_sets_mismatch = "a morph target has another number of primitive sets than the mesh it morphs";
const char* const scale_refused = "a collision of models needs uniform scales: one of two colliding models is scaled "
                                  "unevenly";

collision_vector_t ToCollision(const vector3_c& _v)
{
  return {_v.x, _v.y, _v.z};
}

// The world transformation as the collision layer takes it: rotation rows
// as stored, translation and a uniform scale.
collision_transform_t GetPlacement(const geom_object_c& _object, bool _unit_scale)
{
  const matrix34_c& world = _object.GetWorldTransformation();
  float scale = 1.0f;
  if (!_unit_scale) {
    // The third row's length stands for the scale of the whole matrix, which holds only for
    // uniform scales; DetectCollision refuses others first. With a third row of (0, 0, 2) the
    // scale is 2, and a first row of (2, 0, 0) is handed on as (1, 0, 0).
    scale = vector3_c(world.m[2][0], world.m[2][1], world.m[2][2]).Length();
  }
  float rotation[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rotation[i][j] = _unit_scale ? world.m[i][j] : world.m[i][j] * (1.0f / scale);
  return collision_transform_t::FromRotation(rotation, ToCollision(world.GetTranslation()), scale);
}

// The triangle of the set whose collision id (its address) is _id, or null:
// the id is matched against the set's range and turned back into an index,
// so no integer becomes a pointer.
const triangle_t* FindInSet(const triangle_set_c& _set, triangle_id_t _id)
{
  if (_set.triangles.empty()) return nullptr;
  const auto first = reinterpret_cast<triangle_id_t>(_set.triangles.data());
  if (_id < first) return nullptr;
  const triangle_id_t offset = _id - first;
  // An id that falls inside a record names no triangle. An id 2 * sizeof(triangle_t) above the
  // first gives index 2, which needs a set of at least 3 triangles.
  if (offset % sizeof(triangle_t) != 0) return nullptr;
  const size_t index = offset / sizeof(triangle_t);
  return index < _set.triangles.size() ? &_set.triangles[index] : nullptr;
}

} // namespace

bool triangle_set_c::FindNearestIntersection(float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                                             const ray_t& _ray, bool _two_sided) const
{
  return FindNearest(*this, _distance, _normal, _corners, _ray, _two_sided,
                     [this](size_t, const triangle_t& _triangle, vector3_c(&_p)[3]) {
                       _p[0] = vertices[_triangle.a].position;
                       _p[1] = vertices[_triangle.b].position;
                       _p[2] = vertices[_triangle.c].position;
                       return true;
                     });
}

bool triangle_set_c::FindNearestIntersection(float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                                             const ray_t& _ray, bool _two_sided, const matrix34_c** _palette,
                                             unsigned _palette_size, unsigned _weight_count) const
{
  if (_palette == nullptr || _palette_size == 0) return false;
  return FindNearest(*this, _distance, _normal, _corners, _ray, _two_sided,
                     [&](size_t, const triangle_t& _triangle, vector3_c(&_p)[3]) {
                       const uint32 indices[3] = {_triangle.a, _triangle.b, _triangle.c};
                       for (int i = 0; i < 3; ++i)
                         _p[i] = SkinnedPosition(vertices[indices[i]], _palette, _palette_size, _weight_count);
                       return true;
                     });
}

bool triangle_set_c::FindNearestIntersection(float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                                             const ray_t& _ray, bool _two_sided, const triangle_set_c& _target,
                                             float _factor) const
{
  // Clamped to 0..1, with NaN becoming 0, so the blend stays between the two shapes: at 0.25 a
  // coordinate of 0 that morphs to 4 is tested at 1.
  const float f = _factor > 0.0f ? (_factor < 1.0f ? _factor : 1.0f) : 0.0f;
  if (_target.vertices.size() != vertices.size() || _target.triangles.size() != triangles.size())
    throw std::invalid_argument(morph_mismatch);
  return FindNearest(*this, _distance, _normal, _corners, _ray, _two_sided,
                     [&](size_t _k, const triangle_t& _triangle, vector3_c(&_p)[3]) {
                       const triangle_t& other = _target.triangles[_k];
                       // FindNearest has checked only this set's indices; the target's triangle
                       // has its own.
                       if (!IndicesFit(other, _target.vertices.size())) return false;
                       const uint32 own[3] = {_triangle.a, _triangle.b, _triangle.c};
                       const uint32 target[3] = {other.a, other.b, other.c};
                       for (int i = 0; i < 3; ++i)
                         _p[i] = vertices[own[i]].position * (1.0f - f) + _target.vertices[target[i]].position * f;
                       return true;
                     });
}

// --- Geometry objects.

bool geom_object_c::FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool _include_translucent,
                                            bool _precise, float _max_distance)
{
  if (!HasFlag(object_ray_testable) || !(dissolve < 1.0f) || meshes.empty()) return false;
  // Nonzero clip flags are taken to mean that the skeleton is already placed for this frame.
  // Otherwise the bones are animated and computed here, before the box and the skin matrices are
  // needed.
  const bool placed_this_frame = GetClipFlags() != 0;
  if (!placed_this_frame) {
    AnimateBones();
    CalculateBoneTransformations();
  }
  UpdateBoundingBox();
  // Must follow UpdateBoundingBox, because it widens the box which that call brings up to date;
  // ReachBox then tests the widened one.
  UpdateSkinnedBox();

  local_ray_t reach;
  if (!ReachBox(reach, _ray, _max_distance, bounding_box, *this)) return false;
  const matrix34_c& world = GetWorldTransformation();
  const ray_t& local = reach.ray;
  const float limit = reach.limit;

  const float direction_length = _ray.direction.Length();
  if (!_precise) {
    const vector3_c q = local.origin + local.direction * reach.box_distance;
    _hit = intersection_t();
    _hit.object = this;
    // Distances are reported in lengths of the ray's direction: a point 10 world units away along
    // a direction of length 2 is at distance 5. Measuring in world space keeps the object's scale
    // out of the result.
    _hit.distance = (q * world - _ray.origin).Length() / direction_length;
    _hit.normal = vector3_c(0.0f, 0.0f, 0.0f);
    return true;
  }

  // The finest mesh: the one level-of-detail selection at distance 0 picks.
  mesh_c* finest = nullptr;
  // Only meshes with a positive lod_distance compete: of 0, 50 and 20 the mesh at 20 wins, and on
  // a tie the first in the list. If none competes, the current mesh is tested.
  for (mesh_c* mesh : meshes)
    if (mesh->lod_distance > 0.0f && (finest == nullptr || mesh->lod_distance < finest->lod_distance))
      finest = mesh;
  mesh_c* tested = finest != nullptr ? finest : current_mesh;
  if (tested == nullptr) return false;
  ValidateMaterials();
  if (!placed_this_frame) {
    // Comes before the morph target is picked, so that the choice and its factor use the morph
    // values as animation leaves them.
    for (mesh_c* mesh : meshes) mesh->Animate(local_time);
    for (material_c* material : materials) material->Animate(local_time);
  }
  const mesh_c* morph_target = GetMorphTarget();

  const std::vector<primitive_set_ptr_c>& sets = tested->GetGeometry().primitive_sets;
  auto taking_part = [&](uint _index, bool& _two_sided) {
    // A set's place in the mesh is also its material index. A set without a material counts as
    // opaque and one-sided.
    const material_c* material = tested->GetMaterial(_index);
    _two_sided = material != nullptr && (material->GetFlags() & material_double_sided) != 0;
    return _include_translucent || material == nullptr || material->IsOpaque();
  };
  auto as_triangles = [](const primitive_set_ptr_c& _set) {
    return _set != nullptr && _set->GetIndicesPerPrimitive() == 3 ? static_cast<const triangle_set_c*>(_set.get())
                                                                   : nullptr;
  };

  float nearest = FLT_MAX;
  vector3_c normal;
  const vertex_t* corners[3] = {};
  auto keep = [&](float _t, const vector3_c& _normal, const vertex_t* const (&_corners)[3]) {
    if (!(_t < nearest)) return;
    nearest = _t;
    normal = _normal;
    for (int i = 0; i < 3; ++i) corners[i] = _corners[i];
  };

  // Tests every taking part triangle set of the tested mesh (paired with
  // the morph target's set of the same place when there is one).
  auto test_sets = [&](auto&& _test) {
    for (uint k = 0; k < sets.size(); ++k) {
      const triangle_set_c* set = as_triangles(sets[k]);
      bool two_sided = false;
      if (set == nullptr || !taking_part(k, two_sided)) continue;
      float t;
      vector3_c n;
      const vertex_t* c[3];
      // The three results are unset until a test succeeds, so they may be read only after _test
      // returns true.
      if (_test(k, *set, two_sided, t, n, c)) keep(t, n, c);
    }
  };

  const matrix34_c* palette[skin_palette_size];
  if (morph_target != nullptr) {
    const std::vector<primitive_set_ptr_c>& target_sets = morph_target->GetGeometry().primitive_sets;
    // Sets are paired by place, so both meshes need the same number of them.
    if (target_sets.size() != sets.size()) throw std::length_error(morph_sets_mismatch);
    test_sets([&](uint _k, const triangle_set_c& _set, bool _two_sided, float& _t, vector3_c& _n,
                  const vertex_t* (&_c)[3]) {
      const triangle_set_c* target = as_triangles(target_sets[_k]);
      return target != nullptr &&
             _set.FindNearestIntersection(_t, _n, _c, local, _two_sided, *target, morph_target->morph_value);
    });
    // Without a hit nearest is still FLT_MAX, so with a finite limit this rejects misses as well
    // as hits out of reach.
    if (!(nearest < limit)) return false;
  } else if (GetSkinMatrices(palette, skin_palette_size)) {
    const uint weight_count = tested->GetGeometry().format.blend_weight_count;
    test_sets([&](uint, const triangle_set_c& _set, bool _two_sided, float& _t, vector3_c& _n,
                  const vertex_t* (&_c)[3]) {
      // The palette carries vertices straight to world space, so the world ray is tested here, and
      // the result is compared with _max_distance instead of the local limit. Distance and normal
      // are stored as they come, without the conversion the other two branches share at the end.
      return _set.FindNearestIntersection(_t, _n, _c, _ray, _two_sided, palette, skin_palette_size, weight_count);
    });
    if (!(_max_distance > nearest)) return false;
    _hit = intersection_t();
    _hit.distance = nearest;
    _hit.normal = normal;
    for (int i = 0; i < 3; ++i) _hit.corners[i] = corners[i];
    _hit.object = this;
    return true;
  } else {
    test_sets([&](uint, const triangle_set_c& _set, bool _two_sided, float& _t, vector3_c& _n,
                  const vertex_t* (&_c)[3]) { return _set.FindNearestIntersection(_t, _n, _c, local, _two_sided); });
    if (!(nearest < limit)) return false;
  }

  const vector3_c q = local.origin + local.direction * nearest;
  const vector3_c w = q * world;
  _hit = intersection_t();
  for (int i = 0; i < 3; ++i) _hit.corners[i] = corners[i];
  _hit.object = this;
  _hit.distance = (w - _ray.origin).Length() / direction_length;
  // Transforming both the point and the tip of its normal and then subtracting cancels the
  // translation. What is left is the turned and scaled direction, which is then normalized.
  _hit.normal = (q + normal) * world - w;
  _hit.normal.Normalize();
  return true;
}

void geom_object_c::BuildCollisionModel()
{
  if (!HasFlag(geom_object_collision_model_stale)) return;
  // Drops only this object's reference. A new model is made below instead of refilling the old
  // one, so copies that share the old one keep it unchanged.
  collision_model.reset();
  if (collision_mask != 0) {
    auto model = std::make_shared<triangle_model_c>();
    for (const mesh_c* mesh : meshes) {
      for (const primitive_set_ptr_c& set : mesh->GetGeometry().primitive_sets) {
        if (set == nullptr || set->GetIndicesPerPrimitive() != 3) continue;
        const auto& triangles = static_cast<const triangle_set_c&>(*set);
        for (const triangle_t& triangle : triangles.triangles) {
          if (!IndicesFit(triangle, triangles.vertices.size())) continue;
          // Triangles of every mesh go in, whichever one is current. The address passed as the id
          // is what FindInSet later matches against the set's array.
          model->AddTriangle(ToCollision(triangles.vertices[triangle.a].position),
                             ToCollision(triangles.vertices[triangle.b].position),
                             ToCollision(triangles.vertices[triangle.c].position),
                             reinterpret_cast<triangle_id_t>(&triangle));
        }
      }
    }
    model->End();
    collision_model = std::move(model);
  }
  ClearFlags(geom_object_collision_model_stale);
}

// Returns at the first set that holds the id. When there is no triangle set to search, _triangle
// keeps the caller's value, so the returned set is what tells success.
const triangle_set_c* geom_object_c::FindTriangle(triangle_id_t _id, const triangle_t*& _triangle) const
{
  for (const mesh_c* mesh : meshes)
    for (const primitive_set_ptr_c& set : mesh->GetGeometry().primitive_sets) {
      if (set == nullptr || set->GetIndicesPerPrimitive() != 3) continue;
      const auto* triangles = static_cast<const triangle_set_c*>(set.get());
      _triangle = FindInSet(*triangles, _id);
      if (_triangle != nullptr) return triangles;
    }
  return nullptr;
}

uint geom_object_c::DetectCollision(std::vector<collision_c>& _collision_array, null_object_c* _object,
                                    bool _all_contacts)
{
  auto* other = dynamic_cast<geom_object_c*>(_object);
  // The masks must share a bit: 1 and 3 do, 1 and 2 do not. Because this comes before the scale
  // check, an uneven scale raises the exception only for objects that may collide.
  if (other == nullptr || (collision_mask & other->collision_mask) == 0) return 0;
  if (!IsUniformScale() || !other->IsUniformScale()) throw std::domain_error(scale_refused);
  BuildCollisionModel();
  other->BuildCollisionModel();
  if (collision_model == nullptr || other->collision_model == nullptr) return 0;

  const bool unit_scale = IsUnitScale() && other->IsUnitScale();
  std::vector<triangle_contact_t> contacts;
  const uint found =
      CollideModels(*collision_model, GetPlacement(*this, unit_scale), *other->collision_model,
                    GetPlacement(*other, unit_scale),
                    _all_contacts ? contact_mode_e::all_contacts : contact_mode_e::first_contact, contacts);
  if (found == 0) return 0;
  // Counts the records added, which can be fewer than the contacts found. Entries already in
  // _collision_array are kept.
  uint appended = 0;
  for (const triangle_contact_t& contact : contacts) {
    // A copy whose sets are its own (a dynamic geometry) cannot name the
    // triangles of a model built by another copy; such a contact is left
    // out rather than read through a stranger's records.
    const triangle_t* triangle_a = nullptr;
    const triangle_t* triangle_b = nullptr;
    const triangle_set_c* set_a = FindTriangle(contact.id_a, triangle_a);
    const triangle_set_c* set_b = other->FindTriangle(contact.id_b, triangle_b);
    if (set_a == nullptr || set_b == nullptr || !IndicesFit(*triangle_a, set_a->vertices.size()) ||
        !IndicesFit(*triangle_b, set_b->vertices.size()))
      continue;
    collision_c record;
    record.object_a = this;
    record.object_b = other;
    record.triangle_a[0] = &set_a->vertices[triangle_a->a];
    record.triangle_a[1] = &set_a->vertices[triangle_a->b];
    record.triangle_a[2] = &set_a->vertices[triangle_a->c];
    record.triangle_b[0] = &set_b->vertices[triangle_b->a];
    record.triangle_b[1] = &set_b->vertices[triangle_b->b];
    record.triangle_b[2] = &set_b->vertices[triangle_b->c];
    _collision_array.push_back(record);
    ++appended;
  }
  return appended;
}
