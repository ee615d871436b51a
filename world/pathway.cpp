/*
 * Measures a route of straight segments both ways: from a point to its nearest place on the route,
 * and from a distance to a point. The constructor works out each segment's direction and length
 * once, and the queries walk those arrays from entry 1.
 */
#include "world/pathway.h"

#include <cfloat>
#include <cmath>

polyline_pathway_c::polyline_pathway_c(unsigned _count, const vector3_c* _points, float _radius,
                                       bool _cyclic)
    : radius(_radius), cyclic(_cyclic)
{
  if (_points != nullptr && _count > 0) {
    points.assign(_points, _points + _count);
    // The repeated first point turns the closing stretch into an ordinary segment: (0,0,0),
    // (3,0,0), (3,0,4) gets lengths 3, 4 and 5, in total 12.
    if (cyclic) points.push_back(_points[0]);
  }
  directions.resize(points.size());
  lengths.resize(points.size());
  for (size_t i = 1; i < points.size(); ++i) {
    const vector3_c segment = points[i] - points[i - 1];
    lengths[i] = segment.Length();
    directions[i] = segment;
    directions[i].Normalize();
    total_length += lengths[i];
  }
}

polyline_pathway_c::nearest_t polyline_pathway_c::FindNearest(const vector3_c& _point) const
{
  nearest_t nearest;
  float nearest_distance = FLT_MAX;
  for (unsigned i = 1; i < points.size(); ++i) {
    const vector3_c& start = points[i - 1];
    // The projection gives the distance along the segment, clamped to its ends: from (0,0,0) to
    // (10,0,0), the point (4,3,0) gives 4 and (12,3,0) gives 10.
    float along = (_point - start).Dot(directions[i]);
    vector3_c on_segment;
    if (along < 0.0f) {
      along = 0.0f;
      on_segment = start;
    } else if (along > lengths[i]) {
      along = lengths[i];
      on_segment = points[i];
    } else {
      on_segment = start + directions[i] * along;
    }
    const float distance = (_point - on_segment).Length();
    // The first segment is taken whatever its distance, so segment stays 0 only when there are
    // none.
    if (nearest.segment == 0 || distance < nearest_distance) {
      nearest_distance = distance;
      nearest = {on_segment, i, along};
    }
  }
  return nearest;
}

vector3_c polyline_pathway_c::GetNearestPoint(const vector3_c& _point, vector3_c& _tangent,
                                              bool& _inside) const
{
  const nearest_t nearest = FindNearest(_point);
  if (nearest.segment != 0) _tangent = directions[nearest.segment];
  // A point exactly at the radius counts as outside.
  _inside = (nearest.point - _point).Length() < radius;
  return nearest.point;
}

float polyline_pathway_c::GetDistanceAlongPath(const vector3_c& _point) const
{
  const nearest_t nearest = FindNearest(_point);
  if (nearest.segment == 0) return 0.0f;
  float distance = nearest.along;
  for (unsigned i = 1; i < nearest.segment; ++i)
    distance += lengths[i];
  return distance;
}

vector3_c polyline_pathway_c::GetPointAtDistance(float _distance) const
{
  if (points.empty()) return {};
  if (points.size() == 1) return points[0];

  float distance = _distance;
  if (cyclic) {
    // A closed route of no length has nowhere to go but its start.
    if (total_length <= 0.0f) return points[0];
    distance = std::fmod(distance, total_length);
  } else {
    if (distance < 0.0f) return points.front();
    if (distance >= total_length) return points.back();
  }

  for (size_t i = 1; i < points.size(); ++i) {
    // On that closed route, distance 20 wraps to 8, loses 3 and 4, and ends 1/5 along the third
    // segment, at (2.4, 0, 3.2).
    if (distance > lengths[i]) {
      distance -= lengths[i];
      continue;
    }
    // A segment of no length holds one point; dividing by its length would
    // give NaN.
    if (lengths[i] <= 0.0f) return points[i - 1];
    return points[i - 1] + (points[i] - points[i - 1]) * (distance / lengths[i]);
  }
  // Rounding in the subtractions can leave a sliver past the last segment.
  return points.back();
}
