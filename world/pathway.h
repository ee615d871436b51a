#pragma once

#include <vector>

#include "foundation/vector.h"

// A route with a width that a ground vehicle keeps to.
class pathway_c {
public:
  virtual ~pathway_c() = default;

  // The point of the route nearest to _point; _tangent becomes the route's
  // unit direction there and _inside whether _point lies within the radius.
  virtual vector3_c GetNearestPoint(const vector3_c& _point, vector3_c& _tangent,
                                    bool& _inside) const = 0;
  virtual vector3_c GetPointAtDistance(float _distance) const = 0;
  // How far along the route the point nearest to _point lies.
  virtual float GetDistanceAlongPath(const vector3_c& _point) const = 0;
};

// A route through a list of points, open or closed. Segment i (from 1) runs
// from point i − 1 to point i; a closed route repeats its first point at the
// end.
//
// With fewer than two points there is no segment: the nearest point is the
// zero vector (the tangent is left as it was) and every distance along the
// path is 0.
class polyline_pathway_c : public pathway_c {
public:
  // Copies the points; a null array counts as no points.
  polyline_pathway_c(unsigned _count, const vector3_c* _points, float _radius, bool _cyclic);

  // Of segments equally near, the earlier one wins.
  vector3_c GetNearestPoint(const vector3_c& _point, vector3_c& _tangent,
                            bool& _inside) const override;
  // An open route clamps to its end points. A closed one wraps, and a
  // negative distance, whose remainder keeps its sign, reaches back along the
  // first segment.
  vector3_c GetPointAtDistance(float _distance) const override;
  float GetDistanceAlongPath(const vector3_c& _point) const override;

  const std::vector<vector3_c>& GetPoints() const { return points; }
  float GetTotalLength() const { return total_length; }
  float GetRadius() const { return radius; }
  bool IsCyclic() const { return cyclic; }

private:
  struct nearest_t {
    vector3_c point;
    unsigned segment = 0; // 0: no segment
    float along = 0.0f;   // distance from the segment's start
  };
  nearest_t FindNearest(const vector3_c& _point) const;

  std::vector<vector3_c> points;
  // Per point, the segment that ends there; entry 0 stays zero.
  std::vector<vector3_c> directions;
  std::vector<float> lengths;
  float total_length = 0.0f;
  float radius = 0.0f;
  bool cyclic = false;
};
