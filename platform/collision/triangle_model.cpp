/*
 * Collects triangles and, on ending, arranges them into a binary tree of bounding boxes. Adding
 * only appends and numbers them; End moves the finite ones to the front and hands that range to
 * Build, which reorders it in place while appending nodes. Leaves refer to the triangle array by
 * position, so its order must stay fixed once the tree stands.
 */
#include "platform/collision/triangle_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

bool IsFinite(const triangle_model_c::triangle_t& _t)
{
  for (const collision_vector_t& c : _t.corners) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
      return false;
  }
  return true;
}

float Axis(const collision_vector_t& _v, int _axis) { return _axis == 0 ? _v.x : (_axis == 1 ? _v.y : _v.z); }

// Three times the centroid's coordinate.
double CentroidKey(const triangle_model_c::triangle_t& _t, int _axis)
{
  // Summed in double, so three huge floats cannot overflow; the division by three is skipped
  // because keys are only compared with each other.
  return double(Axis(_t.corners[0], _axis)) + Axis(_t.corners[1], _axis) + Axis(_t.corners[2], _axis);
}

} // namespace

void triangle_model_c::AddTriangle(collision_vector_t _a, collision_vector_t _b, collision_vector_t _c,
                                   triangle_id_t _id)
{
  if (ended)
    throw std::logic_error("triangle added to a collision model that is already ended");
  if (triangles.size() >= std::numeric_limits<uint>::max())
    throw std::length_error("too many triangles in one collision model");
  triangles.push_back({{_a, _b, _c}, _id, static_cast<uint>(triangles.size())});
}

void triangle_model_c::End()
{
  if (ended)
    return;
  ended = true;
  const auto placed = std::stable_partition(triangles.begin(), triangles.end(), IsFinite);
  const uint count = static_cast<uint>(placed - triangles.begin());
  if (count > 0) {
    nodes.reserve(2 * (count / max_leaf_size + 1));
    Build(0, count);
  }
  triangles.shrink_to_fit();
  nodes.shrink_to_fit();
}

uint triangle_model_c::Build(uint _first, uint _count)
{
  const auto begin = triangles.begin() + _first;
  const auto end = begin + _count;
  // The box grows from a real corner, so _count must be at least 1; End skips the call when no
  // triangle is finite.
  node_t node{triangles[_first].corners[0], triangles[_first].corners[0], _first, _count};
  double centre_low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double centre_high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (auto t = begin; t != end; ++t) {
    for (const collision_vector_t& c : t->corners) {
      node.low = {std::min(node.low.x, c.x), std::min(node.low.y, c.y), std::min(node.low.z, c.z)};
      node.high = {std::max(node.high.x, c.x), std::max(node.high.y, c.y), std::max(node.high.z, c.z)};
    }
    for (int k = 0; k < 3; ++k) {
      const double key = CentroidKey(*t, k);
      centre_low[k] = std::min(centre_low[k], key);
      centre_high[k] = std::max(centre_high[k], key);
    }
  }

  // The node takes its place before its children are built, which puts the first child at index +
  // 1.
  const uint index = static_cast<uint>(nodes.size());
  nodes.push_back(node);
  if (_count <= max_leaf_size) {
    // Leaf contents in adding order, so the tree (and with it the order of
    // reported contacts) depends only on the triangles, never on how the
    // standard library happens to partition.
    std::sort(begin, end, [](const triangle_t& _a, const triangle_t& _b) { return _a.index < _b.index; });
    return index;
  }

  // Halve at the median centroid along the axis the centroids spread most;
  // ties go by adding order so that the halves are fully determined.
  int axis = 0;
  for (int k = 1; k < 3; ++k) {
    if (centre_high[k] - centre_low[k] > centre_high[axis] - centre_low[axis])
      axis = k;
  }
  // Nine triangles split into 4 and 5, and the 5 into 2 and 3. Even when all centroids coincide,
  // the split is by count, so the recursion ends.
  const uint half = _count / 2;
  std::nth_element(begin, begin + half, end, [axis](const triangle_t& _a, const triangle_t& _b) {
    const double a = CentroidKey(_a, axis), b = CentroidKey(_b, axis);
    return a < b || (a == b && _a.index < _b.index);
  });
  Build(_first, half);
  const uint second = Build(_first + half, _count - half);
  // Written through the index because the recursive calls append to nodes and may reallocate it,
  // which would invalidate a reference taken earlier.
  nodes[index].first = second;
  nodes[index].count = 0;
  return index;
}
