#include "scene/triangle_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/primitive_set.h"

namespace {

// A box wider than the coordinates' rounding by far: the exact test's
// errors grow with the size of the coordinates, so the margin does too.
constexpr float relative_margin = 1e-4f;
// The exact test's distance can differ from where the ray meets a box by
// its rounding; a box is passed over only when it starts this much (in
// parts of the distance) beyond the nearest hit so far.
constexpr double relative_slack = 1e-3;
// Deeper than any tree of 2^32 entries split at the median.
constexpr int max_depth = 64;

const triangle_set_c* AsTriangleSet(const primitive_set_ptr_c& _set)
{
  return _set != nullptr && _set->GetIndicesPerPrimitive() == 3 ? static_cast<const triangle_set_c*>(_set.get())
                                                                 : nullptr;
}

bool IsFinite(const vector3_c& _v)
{
  return std::isfinite(_v.x) && std::isfinite(_v.y) && std::isfinite(_v.z);
}

float& Axis(vector3_c& _v, int _axis)
{
  return _axis == 0 ? _v.x : _axis == 1 ? _v.y : _v.z;
}

float Axis(const vector3_c& _v, int _axis)
{
  return _axis == 0 ? _v.x : _axis == 1 ? _v.y : _v.z;
}

// The ray in the form the box test wants it, in double so that even the
// tiniest direction component has a finite reciprocal.
struct box_ray_t {
  explicit box_ray_t(const ray_t& _ray)
  {
    for (int i = 0; i < 3; ++i) {
      origin[i] = Axis(_ray.origin, i);
      const double d = Axis(_ray.direction, i);
      parallel[i] = d == 0.0;
      inverse[i] = parallel[i] ? 0.0 : 1.0 / d;
    }
  }

  // Where the ray enters the box (0 from inside); infinity when it misses
  // the box or meets it only behind the origin.
  double Enter(const vector3_c& _low, const vector3_c& _high) const
  {
    double enter = 0.0, leave = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
      const double low = Axis(_low, i), high = Axis(_high, i);
      if (parallel[i]) {
        if (!(low <= origin[i] && origin[i] <= high)) return std::numeric_limits<double>::infinity();
        continue;
      }
      double t0 = (low - origin[i]) * inverse[i], t1 = (high - origin[i]) * inverse[i];
      if (t0 > t1) std::swap(t0, t1);
      enter = std::max(enter, t0);
      leave = std::min(leave, t1);
    }
    // A NaN anywhere (a ray that is not finite) fails this too.
    return enter <= leave ? enter : std::numeric_limits<double>::infinity();
  }

  double origin[3];
  double inverse[3];
  bool parallel[3];
};

} // namespace

triangle_tree_c::triangle_tree_c(const std::vector<primitive_set_ptr_c>& _sets)
{
  std::vector<item_t> items;
  float extent = 1.0f;
  uint32 order = 0;
  for (size_t s = 0; s < _sets.size(); ++s) {
    const primitive_set_ptr_c& set = _sets[s];
    const triangle_set_c* triangles = AsTriangleSet(set);
    sources.push_back({set, triangles != nullptr ? triangles->triangles.size() : 0,
                       set != nullptr ? set->vertices.size() : 0});
    if (triangles == nullptr) continue;
    const size_t vertex_count = triangles->vertices.size();
    for (size_t k = 0; k < triangles->triangles.size(); ++k, ++order) {
      const triangle_t& triangle = triangles->triangles[k];
      if (triangle.a >= vertex_count || triangle.b >= vertex_count || triangle.c >= vertex_count) continue;
      const vector3_c p[3] = {triangles->vertices[triangle.a].position, triangles->vertices[triangle.b].position,
                              triangles->vertices[triangle.c].position};
      if (!IsFinite(p[0]) || !IsFinite(p[1]) || !IsFinite(p[2])) continue;
      item_t item{{static_cast<uint32>(s), static_cast<uint32>(k), order}, {}, p[0], p[0]};
      for (int i = 0; i < 3; ++i) {
        for (int c = 1; c < 3; ++c) {
          Axis(item.low, i) = std::min(Axis(item.low, i), Axis(p[c], i));
          Axis(item.high, i) = std::max(Axis(item.high, i), Axis(p[c], i));
        }
        extent = std::max(extent, std::max(std::fabs(Axis(item.low, i)), std::fabs(Axis(item.high, i))));
      }
      item.centre = (item.low + item.high) * 0.5f;
      items.push_back(item);
    }
  }
  margin = extent * relative_margin;
  if (items.empty()) return;
  nodes.reserve(2 * items.size() / max_leaf_size + 1);
  Build(items, 0, static_cast<uint32>(items.size()));
  entries.reserve(items.size());
  for (const item_t& item : items) entries.push_back(item.entry);
}

uint32 triangle_tree_c::Build(std::vector<item_t>& _items, uint32 _first, uint32 _count)
{
  const uint32 index = static_cast<uint32>(nodes.size());
  nodes.push_back({});
  const auto begin = _items.begin() + _first, end = begin + _count;
  vector3_c low = begin->low, high = begin->high, centre_low = begin->centre, centre_high = begin->centre;
  for (auto item = begin; item != end; ++item)
    for (int i = 0; i < 3; ++i) {
      Axis(low, i) = std::min(Axis(low, i), Axis(item->low, i));
      Axis(high, i) = std::max(Axis(high, i), Axis(item->high, i));
      Axis(centre_low, i) = std::min(Axis(centre_low, i), Axis(item->centre, i));
      Axis(centre_high, i) = std::max(Axis(centre_high, i), Axis(item->centre, i));
    }
  const vector3_c widen(margin, margin, margin);
  nodes[index].low = low - widen;
  nodes[index].high = high + widen;
  if (_count <= max_leaf_size) {
    nodes[index].first = _first;
    nodes[index].count = _count;
    return index;
  }
  // Halved at the median along the axis the centres spread most on.
  const vector3_c spread = centre_high - centre_low;
  const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
  const uint32 half = _count / 2;
  std::nth_element(begin, begin + half, end, [axis](const item_t& _a, const item_t& _b) {
    const float a = Axis(_a.centre, axis), b = Axis(_b.centre, axis);
    return a < b || (a == b && _a.entry.order < _b.entry.order);
  });
  Build(_items, _first, half);
  nodes[index].first = Build(_items, _first + half, _count - half);
  nodes[index].count = 0;
  return index;
}

bool triangle_tree_c::Describes(const std::vector<primitive_set_ptr_c>& _sets) const
{
  if (_sets.size() != sources.size()) return false;
  for (size_t s = 0; s < _sets.size(); ++s) {
    const triangle_set_c* triangles = AsTriangleSet(_sets[s]);
    if (_sets[s] != sources[s].set || (triangles != nullptr ? triangles->triangles.size() : 0) != sources[s].triangle_count ||
        (_sets[s] != nullptr ? _sets[s]->vertices.size() : 0) != sources[s].vertex_count)
      return false;
  }
  return true;
}

void triangle_tree_c::GetCorners(const entry_t& _entry, vector3_c (&_p)[3]) const
{
  const auto& set = static_cast<const triangle_set_c&>(*sources[_entry.set].set);
  const triangle_t& triangle = set.triangles[_entry.triangle];
  _p[0] = set.vertices[triangle.a].position;
  _p[1] = set.vertices[triangle.b].position;
  _p[2] = set.vertices[triangle.c].position;
}

bool triangle_tree_c::FindNearestIntersection(float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                                              const ray_t& _ray, bool _two_sided, float _limit) const
{
  if (nodes.empty()) return false;
  const box_ray_t box_ray(_ray);
  float best = FLT_MAX;
  const entry_t* best_entry = nullptr;
  vector3_c best_corners[3];
  // How far a box may start and still hold a hit worth testing.
  auto cutoff = [&]() {
    const double bound = std::min(best, _limit);
    return bound + relative_slack * std::fabs(bound);
  };

  struct pending_t {
    uint32 node;
    double enter;
  };
  pending_t stack[max_depth];
  int depth = 0;
  stack[depth++] = {0, box_ray.Enter(nodes[0].low, nodes[0].high)};
  while (depth > 0) {
    const pending_t pending = stack[--depth];
    // A hit found since the box was put aside may leave it too far.
    if (!(pending.enter <= cutoff())) continue;
    const node_t& node = nodes[pending.node];
    if (node.count > 0) {
      for (uint32 e = node.first; e < node.first + node.count; ++e) {
        const entry_t& entry = entries[e];
        vector3_c p[3];
        GetCorners(entry, p);
        const float t = _two_sided ? IntersectTriangle(_ray, p[0], p[1], p[2])
                                   : IntersectOneSidedTriangle(_ray, p[0], p[1], p[2]);
        if (!(t < _limit) || !(t < best || (t == best && entry.order < best_entry->order))) continue;
        best = t;
        best_entry = &entry;
        for (int i = 0; i < 3; ++i) best_corners[i] = p[i];
      }
      continue;
    }
    // The nearer child is looked at first, so the farther one is more
    // often passed over.
    const uint32 children[2] = {pending.node + 1, node.first};
    const double enter[2] = {box_ray.Enter(nodes[children[0]].low, nodes[children[0]].high),
                             box_ray.Enter(nodes[children[1]].low, nodes[children[1]].high)};
    const int nearer = enter[1] < enter[0] ? 1 : 0;
    const double bound = cutoff();
    for (int c : {1 - nearer, nearer})
      if (enter[c] <= bound && depth < max_depth) stack[depth++] = {children[c], enter[c]};
  }
  if (best_entry == nullptr) return false;
  const auto& set = static_cast<const triangle_set_c&>(*sources[best_entry->set].set);
  const triangle_t& triangle = set.triangles[best_entry->triangle];
  _distance = best;
  _normal = GetFacingNormal(_ray, best_corners[0], best_corners[1], best_corners[2]);
  _corners[0] = &set.vertices[triangle.a];
  _corners[1] = &set.vertices[triangle.b];
  _corners[2] = &set.vertices[triangle.c];
  return true;
}
