#include "platform/collision/collide.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/collision/double_vector.h"
#include "platform/collision/triangle_tests.h"

namespace {

using node_t = triangle_model_c::node_t;
using triangle_t = triangle_model_c::triangle_t;

// A tree node's box carried into the world: an axis-aligned box around the
// placed box, in double.
struct world_box_t {
  dvector_t centre;
  dvector_t half;
};

world_box_t PlaceBox(const node_t& _node, const collision_transform_t& _place)
{
  const dvector_t low = ToDouble(_node.low), high = ToDouble(_node.high);
  const dvector_t centre = (low + high) * 0.5, half = (high - low) * 0.5;
  world_box_t box;
  for (int j = 0; j < 3; ++j) {
    double magnitude = std::fabs(ToDouble(_place.translation)[j]);
    box.centre[j] = ToDouble(_place.translation)[j];
    for (int i = 0; i < 3; ++i) {
      const double r = _place.rows[i][j];
      box.centre[j] += centre[i] * r;
      box.half[j] += half[i] * std::fabs(r);
      magnitude += (std::fabs(centre[i]) + half[i]) * std::fabs(r);
    }
    // Triangles are placed in float (TransformPoint), a few roundings of
    // the magnitude away from the exact place; the box allows for them so
    // that it never cuts a touching pair the exact tests would report.
    box.half[j] += 1e-6 * magnitude;
  }
  return box;
}

bool Overlap(const world_box_t& _a, const world_box_t& _b)
{
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(_a.centre[k] - _b.centre[k]) > _a.half[k] + _b.half[k])
      return false;
  }
  return true;
}

double Size(const world_box_t& _box) { return _box.half.x + _box.half.y + _box.half.z; }

void PlaceTriangle(const triangle_t& _t, const collision_transform_t& _place, collision_vector_t (&_out)[3])
{
  for (int i = 0; i < 3; ++i)
    _out[i] = TransformPoint(_place, _t.corners[i]);
}

void RequireEnded(const triangle_model_c& _model)
{
  if (!_model.IsEnded())
    throw std::logic_error("collision model queried before it was ended");
}

// The leaf pair's exact tests; false once a first-contact query is answered.
bool CollideLeaves(const triangle_model_c& _a, const node_t& _leaf_a, const collision_transform_t& _place_a,
                   const triangle_model_c& _b, const node_t& _leaf_b, const collision_transform_t& _place_b,
                   contact_mode_e _mode, std::vector<triangle_contact_t>& _contacts)
{
  collision_vector_t placed_b[triangle_model_c::max_leaf_size][3];
  const triangle_t* b_first = &_b.GetTriangles()[_leaf_b.first];
  for (uint j = 0; j < _leaf_b.count; ++j)
    PlaceTriangle(b_first[j], _place_b, placed_b[j]);
  for (uint i = 0; i < _leaf_a.count; ++i) {
    const triangle_t& ta = _a.GetTriangles()[_leaf_a.first + i];
    collision_vector_t placed_a[3];
    PlaceTriangle(ta, _place_a, placed_a);
    for (uint j = 0; j < _leaf_b.count; ++j) {
      triangle_contact_t contact{ta.id, b_first[j].id, {}};
      if (TrianglesIntersect(placed_a, placed_b[j], &contact.point)) {
        _contacts.push_back(contact);
        if (_mode == contact_mode_e::first_contact)
          return false;
      }
    }
  }
  return true;
}

} // namespace

uint CollideModels(const triangle_model_c& _a, const collision_transform_t& _place_a, const triangle_model_c& _b,
                   const collision_transform_t& _place_b, contact_mode_e _mode,
                   std::vector<triangle_contact_t>& _contacts)
{
  RequireEnded(_a);
  RequireEnded(_b);
  _contacts.clear();
  const std::vector<node_t>& nodes_a = _a.GetNodes();
  const std::vector<node_t>& nodes_b = _b.GetNodes();
  if (nodes_a.empty() || nodes_b.empty())
    return 0;

  std::vector<std::pair<uint, uint>> pending{{0, 0}};
  while (!pending.empty()) {
    const auto [ia, ib] = pending.back();
    pending.pop_back();
    const node_t& na = nodes_a[ia];
    const node_t& nb = nodes_b[ib];
    const world_box_t box_a = PlaceBox(na, _place_a);
    const world_box_t box_b = PlaceBox(nb, _place_b);
    if (!Overlap(box_a, box_b))
      continue;
    if (na.count > 0 && nb.count > 0) {
      if (!CollideLeaves(_a, na, _place_a, _b, nb, _place_b, _mode, _contacts))
        break;
      continue;
    }
    // Open the larger box; the first child goes last so it is taken first.
    if (nb.count > 0 || (na.count == 0 && Size(box_a) >= Size(box_b))) {
      pending.emplace_back(na.first, ib);
      pending.emplace_back(ia + 1, ib);
    } else {
      pending.emplace_back(ia, nb.first);
      pending.emplace_back(ia, ib + 1);
    }
  }
  return static_cast<uint>(_contacts.size());
}

namespace {

// Where the ray (parameter t along the unscaled direction) enters _box
// within [_low, _high]; false when it misses the box there.
bool EnterBox(const world_box_t& _box, const dvector_t& _origin, const dvector_t& _direction, double _low,
              double _high, double& _entry)
{
  for (int k = 0; k < 3; ++k) {
    const double from = _box.centre[k] - _box.half[k] - _origin[k];
    const double to = _box.centre[k] + _box.half[k] - _origin[k];
    if (_direction[k] == 0) {
      if (from > 0 || to < 0)
        return false;
      continue;
    }
    double t0 = from / _direction[k], t1 = to / _direction[k];
    if (t0 > t1)
      std::swap(t0, t1);
    _low = std::max(_low, t0);
    _high = std::min(_high, t1);
    if (_low > _high)
      return false;
  }
  _entry = _low;
  return true;
}

} // namespace

bool IntersectRayModel(const triangle_model_c& _model, const collision_transform_t& _place,
                       collision_vector_t _origin, collision_vector_t _direction, float _min_distance,
                       float _max_distance, ray_hit_mode_e _mode, triangle_ray_hit_t& _hit)
{
  RequireEnded(_model);
  const std::vector<node_t>& nodes = _model.GetNodes();
  const dvector_t origin = ToDouble(_origin), direction = ToDouble(_direction);
  const double length = Length(direction);
  if (nodes.empty() || !(length > 0) || !std::isfinite(length) || !(_min_distance <= _max_distance))
    return false;
  const double t_low = std::max(0.0, double(_min_distance) / length);
  const double t_high = double(_max_distance) / length;

  const triangle_t* best = nullptr;
  double best_distance = HUGE_VAL;
  float best_t = 0;
  std::vector<std::pair<uint, double>> pending;
  double entry;
  if (EnterBox(PlaceBox(nodes[0], _place), origin, direction, t_low, t_high, entry))
    pending.emplace_back(0, entry);
  while (!pending.empty()) {
    const auto [index, node_entry] = pending.back();
    pending.pop_back();
    // A box entered beyond the best hit holds nothing nearer; one entered at
    // the same distance may still hold an earlier-added triangle there.
    if (best != nullptr && node_entry * length > best_distance)
      continue;
    const node_t& node = nodes[index];
    if (node.count > 0) {
      for (uint i = 0; i < node.count; ++i) {
        const triangle_t& t = _model.GetTriangles()[node.first + i];
        collision_vector_t corners[3];
        PlaceTriangle(t, _place, corners);
        float hit_t;
        if (!IntersectRayTriangle(_origin, _direction, corners, hit_t))
          continue;
        const double distance = hit_t * length;
        if (distance < _min_distance || distance > _max_distance)
          continue;
        if (best == nullptr || distance < best_distance || (distance == best_distance && t.index < best->index)) {
          best = &t;
          best_distance = distance;
          best_t = hit_t;
        }
        if (_mode == ray_hit_mode_e::any_hit)
          break;
      }
      if (best != nullptr && _mode == ray_hit_mode_e::any_hit)
        break;
      continue;
    }
    // The nearer child goes last so that it is searched first.
    const uint children[2] = {index + 1, node.first};
    double entries[2];
    bool enters[2];
    for (int c = 0; c < 2; ++c)
      enters[c] = EnterBox(PlaceBox(nodes[children[c]], _place), origin, direction, t_low, t_high, entries[c]);
    const int near = enters[1] && (!enters[0] || entries[1] < entries[0]) ? 1 : 0;
    if (enters[1 - near])
      pending.emplace_back(children[1 - near], entries[1 - near]);
    if (enters[near])
      pending.emplace_back(children[near], entries[near]);
  }
  if (best == nullptr)
    return false;
  _hit.distance = static_cast<float>(best_distance);
  _hit.point = ToFloat(origin + direction * double(best_t));
  _hit.id = best->id;
  _hit.index = best->index;
  for (int i = 0; i < 3; ++i)
    _hit.corners[i] = best->corners[i];
  return true;
}
