#pragma once

// Random triangle soups and the brute-force answers the collision queries
// are checked and measured against. Header-only, so the benchmark shares it.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "platform/collision/collide.h"
#include "platform/collision/triangle_model.h"
#include "platform/collision/triangle_tests.h"

namespace collision_fixture {

using v3 = collision_vector_t;

// Deterministic on every platform: mt19937's sequence is fixed by the
// standard, and the mapping to floats is our own.
class random_source_c {
public:
  explicit random_source_c(unsigned _seed) : engine(_seed) {}
  float Get(float _low, float _high) { return _low + (_high - _low) * float(engine() / 4294967296.0); }
  v3 GetVector(float _low, float _high) { return {Get(_low, _high), Get(_low, _high), Get(_low, _high)}; }

private:
  std::mt19937 engine;
};

struct soup_triangle_t {
  v3 corners[3];
};
using soup_t = std::vector<soup_triangle_t>;

// Small triangles scattered through a cube; every fifth is flattened to a
// segment and every seventh to a point, as sloppy model files have them.
inline soup_t MakeSoup(random_source_c& _random, int _count, float _spread, float _size)
{
  soup_t soup(_count);
  for (int i = 0; i < _count; ++i) {
    const v3 centre = _random.GetVector(-_spread, _spread);
    for (v3& c : soup[i].corners) {
      const v3 offset = _random.GetVector(-_size, _size);
      c = {centre.x + offset.x, centre.y + offset.y, centre.z + offset.z};
    }
    if (i % 5 == 4) {
      const v3& a = soup[i].corners[0];
      const v3& b = soup[i].corners[1];
      soup[i].corners[2] = {a.x + (b.x - a.x) * 0.25f, a.y + (b.y - a.y) * 0.25f, a.z + (b.z - a.z) * 0.25f};
    }
    if (i % 7 == 6)
      soup[i].corners[1] = soup[i].corners[2] = soup[i].corners[0];
  }
  return soup;
}

// A square grid of _cells x _cells unit cells in the plane z = 0, from the
// origin along +x and +y, two triangles a cell.
inline soup_t MakeGrid(int _cells)
{
  soup_t grid;
  for (int y = 0; y < _cells; ++y) {
    for (int x = 0; x < _cells; ++x) {
      const float x0 = float(x), y0 = float(y), x1 = x0 + 1, y1 = y0 + 1;
      grid.push_back({{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}}});
      grid.push_back({{{x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}});
    }
  }
  return grid;
}

// Triangle i gets id _first_id + i.
inline triangle_model_c MakeModel(const soup_t& _soup, triangle_id_t _first_id)
{
  triangle_model_c model;
  for (std::size_t i = 0; i < _soup.size(); ++i)
    model.AddTriangle(_soup[i].corners[0], _soup[i].corners[1], _soup[i].corners[2], _first_id + i);
  model.End();
  return model;
}

// A rotation by _angle about a random axis, with a scale and a translation.
inline collision_transform_t MakeTransform(random_source_c& _random, float _angle, float _scale, v3 _translation)
{
  v3 axis = _random.GetVector(-1, 1);
  const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  axis = {axis.x / length, axis.y / length, axis.z / length};
  const float c = std::cos(_angle), s = std::sin(_angle), t = 1 - c;
  const float rotation[3][3] = {
      {t * axis.x * axis.x + c, t * axis.x * axis.y + s * axis.z, t * axis.x * axis.z - s * axis.y},
      {t * axis.x * axis.y - s * axis.z, t * axis.y * axis.y + c, t * axis.y * axis.z + s * axis.x},
      {t * axis.x * axis.z + s * axis.y, t * axis.y * axis.z - s * axis.x, t * axis.z * axis.z + c}};
  return collision_transform_t::FromRotation(rotation, _translation, _scale);
}

inline void Place(const soup_triangle_t& _t, const collision_transform_t& _place, v3 (&_out)[3])
{
  for (int i = 0; i < 3; ++i)
    _out[i] = TransformPoint(_place, _t.corners[i]);
}

// Every triangle of _a against every triangle of _b, in adding order; ids as
// MakeModel gives them.
inline std::vector<triangle_contact_t> BruteForceContacts(const soup_t& _a, const collision_transform_t& _place_a,
                                                          triangle_id_t _first_id_a, const soup_t& _b,
                                                          const collision_transform_t& _place_b,
                                                          triangle_id_t _first_id_b)
{
  std::vector<triangle_contact_t> contacts;
  std::vector<soup_triangle_t> placed_b(_b.size());
  for (std::size_t j = 0; j < _b.size(); ++j)
    Place(_b[j], _place_b, placed_b[j].corners);
  for (std::size_t i = 0; i < _a.size(); ++i) {
    v3 a[3];
    Place(_a[i], _place_a, a);
    for (std::size_t j = 0; j < _b.size(); ++j) {
      triangle_contact_t contact{_first_id_a + i, _first_id_b + j, {}};
      if (TrianglesIntersect(a, placed_b[j].corners, &contact.point))
        contacts.push_back(contact);
    }
  }
  return contacts;
}

// The nearest hit within [_min, _max] by testing every triangle; of equally
// near hits the first added. Returns the triangle's index, or -1.
inline int BruteForceRay(const soup_t& _soup, const collision_transform_t& _place, v3 _origin, v3 _direction,
                         float _min, float _max, double& _distance)
{
  const double length = std::sqrt(double(_direction.x) * _direction.x + double(_direction.y) * _direction.y +
                                  double(_direction.z) * _direction.z);
  int best = -1;
  for (std::size_t i = 0; i < _soup.size(); ++i) {
    v3 corners[3];
    Place(_soup[i], _place, corners);
    float t;
    if (!IntersectRayTriangle(_origin, _direction, corners, t))
      continue;
    const double distance = t * length;
    if (distance >= _min && distance <= _max && (best < 0 || distance < _distance)) {
      best = int(i);
      _distance = distance;
    }
  }
  return best;
}

} // namespace collision_fixture
