/*
 * Holds triangle shapes and answers whether two of them touch or a ray meets one, by converting to
 * and from the types of the platform collision layer. While a model is being filled, vertices are
 * collected in a list and triangles copy their corners from it into the triangle model. Finalize
 * closes that phase through Build, after which the model is only placed and queried. Collide and
 * RayCollision use the stored transformation, whereas CollidePlaced takes both places from its
 * caller.
 */
#include "world/collision_model.h"

#include <algorithm>
#include <stdexcept>

#include "platform/collision/collide.h"
#include "platform/collision/collision_types.h"
#include "platform/collision/triangle_model.h"

namespace {

collision_vector_t ToCollision(const vector3_c& _v)
{
  return {_v.x, _v.y, _v.z};
}

vector3_c FromCollision(const collision_vector_t& _v)
{
  return {_v.x, _v.y, _v.z};
}

// The world matrix as it stands: its 3×3 rows and its translation.
collision_transform_t ToPlacement(const matrix34_c& _m)
{
  collision_transform_t placement;
  // Rows and columns keep their indexes, so nothing is transposed between the two matrix types.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      placement.rows[row][column] = _m.m[row][column];
  placement.translation = ToCollision(_m.GetTranslation());
  return placement;
}

vector3_c UnitTowards(const vector3_c& _from, const vector3_c& _to)
{
  vector3_c direction = _to - _from;
  return direction.Normalize();
}

} // namespace

// --- collision_model_c --------------------------------------------------------

collision_model_c::collision_model_c(collision_context_c* _context) : context(_context)
{
  transformation.SetIdentity();
}

void collision_model_c::AddVertex(const vector3_c& _v)
{
  // The radius only grows and is measured from the model's origin, not from the middle of the
  // shape: a vertex at (3, 4, 0) raises it to at least 5.
  radius = std::max(radius, _v.Length());
}

// Empty defaults, so a derived model overrides only the steps it needs.
void collision_model_c::SetTransformation(const matrix34_c&) {}
void collision_model_c::Prepare(int, int) {}
void collision_model_c::Build() {}

void collision_model_c::UpdateTransformation(const matrix34_c& _m)
{
  // Stored before the hook is called, so an override of SetTransformation already sees the new
  // placement.
  transformation = _m;
  SetTransformation(_m);
}

void collision_model_c::Finalize()
{
  Build();
  // Set last, so a Build that throws leaves the model marked as not built.
  built = true;
}

// --- coldet_collision_model_c ---------------------------------------------------

coldet_collision_model_c::coldet_collision_model_c(collision_context_c* _context)
    : collision_model_c(_context), kit_model(std::make_unique<triangle_model_c>())
{
}

// Defined here because the header only forward-declares triangle_model_c, which unique_ptr must
// know in full to delete.
coldet_collision_model_c::~coldet_collision_model_c() = default;

void coldet_collision_model_c::AddVertex(const vector3_c& _v)
{
  vertices.push_back(_v);
  // The base call keeps the radius up to date; without it the radius would stay 0.
  collision_model_c::AddVertex(_v);
}

void coldet_collision_model_c::AddTriangle(int _a, int _b, int _c)
{
  // Build empties the vertex list, so a triangle added after it fails this range check and is left
  // out.
  const auto count = static_cast<long long>(vertices.size());
  for (int index : {_a, _b, _c}) {
    if (index < 0 || index >= count)
      return;
  }
  // The corners are copied by value, which is what lets Build free the vertex list. Numbers start
  // at 1, and a rejected triangle uses none.
  kit_model->AddTriangle(ToCollision(vertices[_a]), ToCollision(vertices[_b]), ToCollision(vertices[_c]),
                         ++next_triangle_id);
}

bool coldet_collision_model_c::Collide(collision_model_c* _other, collision_hit_t& _out)
{
  if (_other == nullptr)
    return false;
  matrix34_c other_place;
  _other->GetTransformation(other_place);
  return CollidePlaced(transformation, _other, other_place, _out);
}

bool coldet_collision_model_c::CollidePlaced(const matrix34_c& _place, collision_model_c* _other,
                                             const matrix34_c& _other_place, collision_hit_t& _out)
{
  if (_other == nullptr)
    return false;
  // The test needs the other side's triangle model, which only this class has, hence the cast
  // before anything is compared.
  auto* other = dynamic_cast<coldet_collision_model_c*>(_other);
  if (other == nullptr)
    throw std::runtime_error("Coldet collision model can only collide with objects of the same type.");
  std::vector<triangle_contact_t> contacts;
  if (CollideModels(*kit_model, ToPlacement(_place), *other->kit_model, ToPlacement(_other_place),
                    contact_mode_e::first_contact, contacts) == 0)
    return false;
  // Only the first contact found is reported, and the normals are directions to the model origins
  // rather than face normals. With this model at (0, 0, 0), the other at (10, 0, 0) and a contact
  // at (4, 0, 0), normal is (1, 0, 0) and other_normal is (−1, 0, 0).
  _out.point = FromCollision(contacts[0].point);
  _out.normal = UnitTowards(_out.point, _other_place.GetTranslation());
  _out.other_normal = UnitTowards(_out.point, _place.GetTranslation());
  return true;
}

bool coldet_collision_model_c::RayCollision(const collision_ray_t& _ray, collision_hit_t& _out)
{
  if (_ray.mode == collision_ray_t::mode_off)
    return false;
  const ray_hit_mode_e mode =
      _ray.mode == collision_ray_t::mode_nearest ? ray_hit_mode_e::nearest_hit : ray_hit_mode_e::any_hit;
  triangle_ray_hit_t hit;
  if (!IntersectRayModel(*kit_model, ToPlacement(transformation), ToCollision(_ray.origin),
                         ToCollision(_ray.direction), _ray.min_distance, _ray.max_distance, mode, hit))
    return false;
  _out.point = FromCollision(hit.point);
  // The corners are brought to world space before the normal is formed, so it follows the model's
  // rotation. Its side depends on the corner order: (0, 0, 0), (1, 0, 0), (0, 1, 0) under an
  // identity placement give (0, 0, 1).
  const vector3_c a = FromCollision(hit.corners[0]) * transformation;
  const vector3_c b = FromCollision(hit.corners[1]) * transformation;
  const vector3_c c = FromCollision(hit.corners[2]) * transformation;
  vector3_c normal = (b - a).Cross(c - a);
  normal.Normalize();
  // Only the point and the normals are filled; body, other and time stay as the caller left them.
  _out.normal = normal;
  _out.other_normal = normal;
  return true;
}

void coldet_collision_model_c::Build()
{
  kit_model->End();
  // Swapping with an empty vector gives the memory back, where clear would normally keep the
  // capacity.
  std::vector<vector3_c>().swap(vertices);
}
