/*
 * Tests a world ray against a node's box, with a cheap sphere check ahead of the exact test in the
 * node's space.
 */
#include "scene/local_ray.h"

#include "scene/entity.h"

bool ReachBox(local_ray_t& _local, const ray_t& _ray, float _max_distance, const bounding_box_c& _box,
              const entity_c& _node)
{
  const vector3_c centre = _box.GetCentre() * _node.GetWorldTransformation();
  // With the centre 10 away, radius 3 and limit 6, 7 is not below 6: false, with _local untouched.
  if (!((_ray.origin - centre).Length() - _box.GetRadius() < _max_distance)) return false;

  const matrix34_c& inverse = _node.GetInverseWorldTransformation();
  _local.ray.origin = _ray.origin * inverse;
  // Subtracting two transformed points cancels the matrix's translation.
  _local.ray.direction = (_ray.origin + _ray.direction) * inverse - _local.ray.origin;
  _local.ray.direction.NormalizeExactly();
  _local.limit = _max_distance >= FLT_MAX
                     ? FLT_MAX
                     : ((_ray.origin + _ray.direction * _max_distance) * inverse - _local.ray.origin).Length();
  const vector3_c& o = _local.ray.origin;
  const bool inside = o.x >= _box.min.x && o.y >= _box.min.y && o.z >= _box.min.z && o.x <= _box.max.x &&
                      o.y <= _box.max.y && o.z <= _box.max.z;
  _local.box_distance = inside ? 0.0f : _box.IntersectRay(_local.ray);
  return _local.box_distance < _local.limit;
}
