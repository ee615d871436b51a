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

// A placement in double, with the magnitudes the box allowance needs.
struct placement_t {
  double rows[3][3];
  double abs_rows[3][3];
  double translation[3];

  explicit placement_t(const collision_transform_t& _place)
  {
    const float t[3] = {_place.translation.x, _place.translation.y, _place.translation.z};
    for (int i = 0; i < 3; ++i) {
      translation[i] = t[i];
      for (int j = 0; j < 3; ++j) {
        rows[i][j] = _place.rows[i][j];
        abs_rows[i][j] = std::fabs(rows[i][j]);
      }
    }
  }
};

// A tree node's box carried into the world: the placed box (its centre and
// the model half-extents along the placed axes), the axis-aligned box around
// it, and the allowance for rounding, all in double.
struct world_box_t {
  double centre[3];
  double half[3]; // of the axis-aligned box, allowance included
  double model_half[3];
  double allowance[3];
};

world_box_t PlaceBox(const node_t& _node, const placement_t& _place)
{
  const double centre[3] = {(double(_node.low.x) + _node.high.x) * 0.5, (double(_node.low.y) + _node.high.y) * 0.5,
                            (double(_node.low.z) + _node.high.z) * 0.5};
  world_box_t box;
  box.model_half[0] = (double(_node.high.x) - _node.low.x) * 0.5;
  box.model_half[1] = (double(_node.high.y) - _node.low.y) * 0.5;
  box.model_half[2] = (double(_node.high.z) - _node.low.z) * 0.5;
  for (int j = 0; j < 3; ++j) {
    double place = _place.translation[j], half = 0, magnitude = std::fabs(_place.translation[j]);
    for (int i = 0; i < 3; ++i) {
      place += centre[i] * _place.rows[i][j];
      half += box.model_half[i] * _place.abs_rows[i][j];
      magnitude += (std::fabs(centre[i]) + box.model_half[i]) * _place.abs_rows[i][j];
    }
    // Triangles are placed in float (TransformPoint), a few roundings of
    // the magnitude away from the exact place; the box allows for them so
    // that it never cuts a touching pair the exact tests would report.
    box.centre[j] = place;
    box.allowance[j] = 1e-6 * magnitude;
    box.half[j] = half + box.allowance[j];
  }
  return box;
}

// The face directions of both models' placed boxes, which the axis-aligned
// boxes around them miss once a model is turned. For each direction n and
// each placed box axis r (a row of a placement), |n . r| is kept, so a box's
// reach along n is the sum of its model half-extents times these.
class face_axes_c {
public:
  face_axes_c(const placement_t& _place_a, const placement_t& _place_b)
  {
    const placement_t* places[2] = {&_place_a, &_place_b};
    for (int m = 0; m < 2; ++m) {
      const auto& r = places[m]->rows;
      for (int k = 0; k < 3; ++k) {
        const auto& r1 = r[(k + 1) % 3];
        const auto& r2 = r[(k + 2) % 3];
        double* n = axes[m * 3 + k];
        n[0] = r1[1] * r2[2] - r1[2] * r2[1];
        n[1] = r1[2] * r2[0] - r1[0] * r2[2];
        n[2] = r1[0] * r2[1] - r1[1] * r2[0];
        for (int j = 0; j < 3; ++j)
          abs_axes[m * 3 + k][j] = std::fabs(n[j]);
      }
    }
    for (int i = 0; i < 6; ++i) {
      for (int m = 0; m < 2; ++m) {
        const auto& r = places[m]->rows;
        for (int k = 0; k < 3; ++k)
          reach[i][m][k] = std::fabs(axes[i][0] * r[k][0] + axes[i][1] * r[k][1] + axes[i][2] * r[k][2]);
      }
    }
  }

  // False when one of the directions separates the two placed boxes. A
  // flattened placement gives a zero direction, which separates nothing.
  bool Overlap(const world_box_t& _a, const world_box_t& _b) const
  {
    double between[3], allowance[3];
    for (int j = 0; j < 3; ++j) {
      between[j] = _b.centre[j] - _a.centre[j];
      allowance[j] = _a.allowance[j] + _b.allowance[j];
    }
    for (int i = 0; i < 6; ++i) {
      double distance = 0, limit = 0;
      for (int j = 0; j < 3; ++j) {
        distance += axes[i][j] * between[j];
        limit += _a.model_half[j] * reach[i][0][j] + _b.model_half[j] * reach[i][1][j] + abs_axes[i][j] * allowance[j];
      }
      if (std::fabs(distance) > limit)
        return false;
    }
    return true;
  }

private:
  double axes[6][3];
  double abs_axes[6][3];
  double reach[6][2][3];
};

bool Overlap(const world_box_t& _a, const world_box_t& _b)
{
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(_a.centre[k] - _b.centre[k]) > _a.half[k] + _b.half[k])
      return false;
  }
  return true;
}

double Size(const world_box_t& _box) { return _box.half[0] + _box.half[1] + _box.half[2]; }

void PlaceTriangle(const triangle_t& _t, const collision_transform_t& _place, collision_vector_t (&_out)[3])
{
  for (int i = 0; i < 3; ++i)
    _out[i] = TransformPoint(_place, _t.corners[i]);
}

bool IsFinite(const collision_transform_t& _place)
{
  const collision_vector_t& t = _place.translation;
  bool finite = std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z);
  for (const auto& row : _place.rows)
    finite = finite && std::isfinite(row[0]) && std::isfinite(row[1]) && std::isfinite(row[2]);
  return finite;
}

void RequireEnded(const triangle_model_c& _model)
{
  if (!_model.IsEnded())
    throw std::logic_error("collision model queried before it was ended");
}

// A placed triangle with the box around it, which turns most pairs of a
// leaf pair away before the exact test.
struct placed_triangle_t {
  collision_vector_t corners[3];
  collision_vector_t low;
  collision_vector_t high;
};

void PlaceTriangle(const triangle_t& _t, const collision_transform_t& _place, placed_triangle_t& _out)
{
  PlaceTriangle(_t, _place, _out.corners);
  const collision_vector_t* c = _out.corners;
  _out.low = {std::min({c[0].x, c[1].x, c[2].x}), std::min({c[0].y, c[1].y, c[2].y}),
              std::min({c[0].z, c[1].z, c[2].z})};
  _out.high = {std::max({c[0].x, c[1].x, c[2].x}), std::max({c[0].y, c[1].y, c[2].y}),
               std::max({c[0].z, c[1].z, c[2].z})};
}

bool BoxesApart(const placed_triangle_t& _a, const placed_triangle_t& _b)
{
  return _a.high.x < _b.low.x || _b.high.x < _a.low.x || _a.high.y < _b.low.y || _b.high.y < _a.low.y ||
         _a.high.z < _b.low.z || _b.high.z < _a.low.z;
}

// The leaf pair's exact tests; false once a first-contact query is answered.
bool CollideLeaves(const triangle_model_c& _a, const node_t& _leaf_a, const collision_transform_t& _place_a,
                   const triangle_model_c& _b, const node_t& _leaf_b, const collision_transform_t& _place_b,
                   contact_mode_e _mode, std::vector<triangle_contact_t>& _contacts)
{
  placed_triangle_t placed_b[triangle_model_c::max_leaf_size];
  const triangle_t* b_first = &_b.GetTriangles()[_leaf_b.first];
  for (uint j = 0; j < _leaf_b.count; ++j)
    PlaceTriangle(b_first[j], _place_b, placed_b[j]);
  for (uint i = 0; i < _leaf_a.count; ++i) {
    const triangle_t& ta = _a.GetTriangles()[_leaf_a.first + i];
    placed_triangle_t placed_a;
    PlaceTriangle(ta, _place_a, placed_a);
    for (uint j = 0; j < _leaf_b.count; ++j) {
      if (BoxesApart(placed_a, placed_b[j]))
        continue;
      triangle_contact_t contact{ta.id, b_first[j].id, {}};
      if (TrianglesIntersect(placed_a.corners, placed_b[j].corners, &contact.point)) {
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
  // A placement that is not finite puts the model nowhere.
  if (nodes_a.empty() || nodes_b.empty() || !IsFinite(_place_a) || !IsFinite(_place_b))
    return 0;

  // Pairs whose boxes overlap, with the boxes placed; each child box is
  // placed once, when its node is opened.
  struct pending_pair_t {
    uint a, b;
    world_box_t box_a, box_b;
  };
  const placement_t place_a(_place_a), place_b(_place_b);
  const face_axes_c faces(place_a, place_b);
  std::vector<pending_pair_t> pending;
  auto consider = [&](uint _ia, const world_box_t& _box_a, uint _ib, const world_box_t& _box_b) {
    if (Overlap(_box_a, _box_b) && faces.Overlap(_box_a, _box_b))
      pending.push_back({_ia, _ib, _box_a, _box_b});
  };
  consider(0, PlaceBox(nodes_a[0], place_a), 0, PlaceBox(nodes_b[0], place_b));
  while (!pending.empty()) {
    const pending_pair_t pair = pending.back();
    pending.pop_back();
    const node_t& na = nodes_a[pair.a];
    const node_t& nb = nodes_b[pair.b];
    if (na.count > 0 && nb.count > 0) {
      if (!CollideLeaves(_a, na, _place_a, _b, nb, _place_b, _mode, _contacts))
        break;
      continue;
    }
    // Open the larger box; the first child goes last so it is taken first.
    if (nb.count > 0 || (na.count == 0 && Size(pair.box_a) >= Size(pair.box_b))) {
      consider(na.first, PlaceBox(nodes_a[na.first], place_a), pair.b, pair.box_b);
      consider(pair.a + 1, PlaceBox(nodes_a[pair.a + 1], place_a), pair.b, pair.box_b);
    } else {
      consider(pair.a, pair.box_a, nb.first, PlaceBox(nodes_b[nb.first], place_b));
      consider(pair.a, pair.box_a, pair.b + 1, PlaceBox(nodes_b[pair.b + 1], place_b));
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
  if (nodes.empty() || !IsFinite(_place) || !IsFinite(origin) || !(length > 0) || !std::isfinite(length) ||
      !(_min_distance <= _max_distance))
    return false;
  const double t_low = std::max(0.0, double(_min_distance) / length);
  const double t_high = double(_max_distance) / length;

  const triangle_t* best = nullptr;
  double best_distance = HUGE_VAL;
  float best_t = 0;
  std::vector<std::pair<uint, double>> pending;
  double entry;
  const placement_t place(_place);
  if (EnterBox(PlaceBox(nodes[0], place), origin, direction, t_low, t_high, entry))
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
      enters[c] = EnterBox(PlaceBox(nodes[children[c]], place), origin, direction, t_low, t_high, entries[c]);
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
