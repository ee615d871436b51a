#include "platform/collision/triangle_tests.h"

#include <algorithm>
#include <cmath>

#include "platform/collision/double_vector.h"

namespace {

// A point of a plane figure seen along one axis: the two other coordinates.
// Orientation signs flip with the axis dropped, so every test compares signs
// of one projection only.
struct flat_t {
  double u;
  double v;
};

flat_t Flatten(const dvector_t& _p, int _drop)
{
  switch (_drop) {
  case 0: return {_p.y, _p.z};
  case 1: return {_p.z, _p.x};
  default: return {_p.x, _p.y};
  }
}

// Twice the signed area of (_a, _b, _c).
double Orient(const flat_t& _a, const flat_t& _b, const flat_t& _c)
{
  return (_b.u - _a.u) * (_c.v - _a.v) - (_b.v - _a.v) * (_c.u - _a.u);
}

bool Opposite(double _a, double _b) { return (_a > 0 && _b < 0) || (_a < 0 && _b > 0); }

// Closed test; a triangle without area in this projection holds nothing, so
// a caller never mistakes the line through a flattened triangle for its inside.
bool InsideTriangle(const flat_t& _p, const flat_t (&_t)[3])
{
  if (Orient(_t[0], _t[1], _t[2]) == 0)
    return false;
  const double o0 = Orient(_t[0], _t[1], _p);
  const double o1 = Orient(_t[1], _t[2], _p);
  const double o2 = Orient(_t[2], _t[0], _p);
  return (o0 >= 0 && o1 >= 0 && o2 >= 0) || (o0 <= 0 && o1 <= 0 && o2 <= 0);
}

bool OnSegment(const flat_t& _p, const flat_t& _a, const flat_t& _b)
{
  return Orient(_a, _b, _p) == 0 && std::min(_a.u, _b.u) <= _p.u && _p.u <= std::max(_a.u, _b.u) &&
         std::min(_a.v, _b.v) <= _p.v && _p.v <= std::max(_a.v, _b.v);
}

// Whether segments (_p0, _p1) and (_q0, _q1) cross at one point inside both;
// _s receives that point's place along _p (0 at _p0, 1 at _p1). Touching at an
// end is left to the closed point tests, which see it exactly.
bool ProperCrossing(const flat_t& _p0, const flat_t& _p1, const flat_t& _q0, const flat_t& _q1, double& _s)
{
  const double p0_side = Orient(_q0, _q1, _p0);
  const double p1_side = Orient(_q0, _q1, _p1);
  if (!Opposite(p0_side, p1_side) || !Opposite(Orient(_p0, _p1, _q0), Orient(_p0, _p1, _q1)))
    return false;
  _s = p0_side / (p0_side - p1_side);
  return true;
}

dvector_t Along(const dvector_t& _from, const dvector_t& _to, double _s) { return _from + (_to - _from) * _s; }

// The points shared by two figures, gathered to give back one shared point:
// their mean, which lies inside the convex region both cover. Without a
// requested point the first one settles the question.
class shared_points_c {
public:
  explicit shared_points_c(dvector_t* _point) : point(_point) {}

  // True when the search can stop.
  bool Add(const dvector_t& _p)
  {
    sum = sum + _p;
    ++count;
    return point == nullptr;
  }

  bool Finish() const
  {
    if (count > 0 && point != nullptr)
      *point = sum * (1.0 / count);
    return count > 0;
  }

private:
  dvector_t* point;
  dvector_t sum;
  int count = 0;
};

// Two triangles in one plane, seen along axis _drop.
bool CoplanarTriangles(const dvector_t (&_a)[3], const dvector_t (&_b)[3], int _drop, dvector_t* _point)
{
  flat_t fa[3], fb[3];
  for (int i = 0; i < 3; ++i) {
    fa[i] = Flatten(_a[i], _drop);
    fb[i] = Flatten(_b[i], _drop);
  }
  shared_points_c shared(_point);
  for (int i = 0; i < 3; ++i) {
    if (InsideTriangle(fa[i], fb) && shared.Add(_a[i]))
      return true;
    if (InsideTriangle(fb[i], fa) && shared.Add(_b[i]))
      return true;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s;
      if (ProperCrossing(fa[i], fa[(i + 1) % 3], fb[j], fb[(j + 1) % 3], s) &&
          shared.Add(Along(_a[i], _a[(i + 1) % 3], s)))
        return true;
    }
  }
  return shared.Finish();
}

bool AnyOpposite(const double (&_v)[3])
{
  return Opposite(_v[0], _v[1]) || Opposite(_v[1], _v[2]) || Opposite(_v[2], _v[0]);
}

// Segment (_s0, _s1) against triangle _t of normal _n (not zero).
bool SegmentTriangle(const dvector_t& _s0, const dvector_t& _s1, const dvector_t (&_t)[3], const dvector_t& _n,
                     dvector_t* _point)
{
  const double d0 = Dot(_n, _s0 - _t[0]);
  const double d1 = Dot(_n, _s1 - _t[0]);
  if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0))
    return false;
  const int drop = DominantAxis(_n);
  const flat_t ft[3] = {Flatten(_t[0], drop), Flatten(_t[1], drop), Flatten(_t[2], drop)};
  if (d0 == 0 && d1 == 0) {
    const flat_t f0 = Flatten(_s0, drop), f1 = Flatten(_s1, drop);
    shared_points_c shared(_point);
    if (InsideTriangle(f0, ft) && shared.Add(_s0))
      return true;
    if (InsideTriangle(f1, ft) && shared.Add(_s1))
      return true;
    for (int i = 0; i < 3; ++i) {
      if (OnSegment(ft[i], f0, f1) && shared.Add(_t[i]))
        return true;
      double s;
      if (ProperCrossing(f0, f1, ft[i], ft[(i + 1) % 3], s) && shared.Add(Along(_s0, _s1, s)))
        return true;
    }
    return shared.Finish();
  }
  // The segment reaches the plane; it meets the triangle when its line
  // passes every edge on the same side (or along it). Deciding that from
  // the corners themselves, not from the rounded crossing point, keeps a
  // segment that rests on an edge touching.
  const dvector_t along = _s1 - _s0;
  double sides[3];
  for (int i = 0; i < 3; ++i)
    sides[i] = Dot(along, Cross(_t[i] - _s0, _t[(i + 1) % 3] - _s0));
  if (AnyOpposite(sides))
    return false;
  if (_point != nullptr)
    *_point = d0 == 0 ? _s0 : (d1 == 0 ? _s1 : Along(_s0, _s1, d0 / (d0 - d1)));
  return true;
}

// Segments (_p0, _p1) and (_q0, _q1), either of which may be a single point.
bool SegmentsIntersect(const dvector_t& _p0, const dvector_t& _p1, const dvector_t& _q0, const dvector_t& _q1,
                       dvector_t* _point)
{
  const dvector_t u = _p1 - _p0, v = _q1 - _q0, w = _q0 - _p0;
  dvector_t n = Cross(u, v);
  if (Dot(n, w) != 0)
    return false; // skew lines
  // Parallel segments or points: any plane holding all four ends will do.
  if (IsZero(n))
    n = Cross(u, w);
  if (IsZero(n))
    n = Cross(v, w);
  if (IsZero(n)) {
    // All ends on one line: compare the spans along the axis they spread most.
    const dvector_t ends[4] = {_p0, _p1, _q0, _q1};
    int axis = 0;
    double widest = 0;
    for (int k = 0; k < 3; ++k) {
      double low = ends[0][k], high = ends[0][k];
      for (const dvector_t& e : ends) {
        low = std::min(low, e[k]);
        high = std::max(high, e[k]);
      }
      if (high - low > widest) {
        widest = high - low;
        axis = k;
      }
    }
    const dvector_t& p_low = _p0[axis] <= _p1[axis] ? _p0 : _p1;
    const dvector_t& q_low = _q0[axis] <= _q1[axis] ? _q0 : _q1;
    const double p_high = std::max(_p0[axis], _p1[axis]);
    const double q_high = std::max(_q0[axis], _q1[axis]);
    if (std::max(p_low[axis], q_low[axis]) > std::min(p_high, q_high))
      return false;
    if (_point != nullptr)
      *_point = p_low[axis] >= q_low[axis] ? p_low : q_low;
    return true;
  }
  const int drop = DominantAxis(n);
  const flat_t fp0 = Flatten(_p0, drop), fp1 = Flatten(_p1, drop);
  const flat_t fq0 = Flatten(_q0, drop), fq1 = Flatten(_q1, drop);
  shared_points_c shared(_point);
  if (OnSegment(fp0, fq0, fq1) && shared.Add(_p0))
    return true;
  if (OnSegment(fp1, fq0, fq1) && shared.Add(_p1))
    return true;
  if (OnSegment(fq0, fp0, fp1) && shared.Add(_q0))
    return true;
  if (OnSegment(fq1, fp0, fp1) && shared.Add(_q1))
    return true;
  double s;
  if (ProperCrossing(fp0, fp1, fq0, fq1, s) && shared.Add(Along(_p0, _p1, s)))
    return true;
  return shared.Finish();
}

// The two corners of a degenerate triangle farthest apart: the segment (or
// point) it covers.
void Span(const dvector_t (&_t)[3], dvector_t& _from, dvector_t& _to)
{
  int best = 0;
  double longest = -1;
  for (int i = 0; i < 3; ++i) {
    const dvector_t edge = _t[(i + 1) % 3] - _t[i];
    if (Dot(edge, edge) > longest) {
      longest = Dot(edge, edge);
      best = i;
    }
  }
  _from = _t[best];
  _to = _t[(best + 1) % 3];
}

bool AllOneSide(const double (&_d)[3])
{
  return (_d[0] > 0 && _d[1] > 0 && _d[2] > 0) || (_d[0] < 0 && _d[1] < 0 && _d[2] < 0);
}

bool AllZero(const double (&_d)[3]) { return _d[0] == 0 && _d[1] == 0 && _d[2] == 0; }

// The part of triangle _t in the other triangle's plane, from the signed
// distances _d of its corners (neither all zero nor all of one sign): a
// corner, an edge or the chord between two crossed edges.
void PlaneStretch(const dvector_t (&_t)[3], const double (&_d)[3], dvector_t& _from, dvector_t& _to)
{
  dvector_t found[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (_d[i] == 0)
      found[count++] = _t[i];
  }
  for (int i = 0; i < 3 && count < 2; ++i) {
    const int j = (i + 1) % 3;
    if (Opposite(_d[i], _d[j]))
      found[count++] = Along(_t[i], _t[j], _d[i] / (_d[i] - _d[j]));
  }
  _from = found[0];
  _to = count > 1 ? found[1] : found[0];
}

bool Intersect(const dvector_t (&_a)[3], const dvector_t (&_b)[3], dvector_t* _point)
{
  const dvector_t na = Cross(_a[1] - _a[0], _a[2] - _a[0]);
  const dvector_t nb = Cross(_b[1] - _b[0], _b[2] - _b[0]);
  if (IsZero(na) || IsZero(nb)) {
    dvector_t a0, a1, b0, b1;
    Span(_a, a0, a1);
    Span(_b, b0, b1);
    if (IsZero(na) && IsZero(nb))
      return SegmentsIntersect(a0, a1, b0, b1, _point);
    return IsZero(na) ? SegmentTriangle(a0, a1, _b, nb, _point) : SegmentTriangle(b0, b1, _a, na, _point);
  }

  const double da[3] = {Dot(nb, _a[0] - _b[0]), Dot(nb, _a[1] - _b[0]), Dot(nb, _a[2] - _b[0])};
  if (AllOneSide(da))
    return false;
  const double db[3] = {Dot(na, _b[0] - _a[0]), Dot(na, _b[1] - _a[0]), Dot(na, _b[2] - _a[0])};
  if (AllOneSide(db))
    return false;
  if (AllZero(da))
    return CoplanarTriangles(_a, _b, DominantAxis(nb), _point);
  if (AllZero(db))
    return CoplanarTriangles(_a, _b, DominantAxis(na), _point);

  // Each triangle meets the other's plane in a stretch of the line where
  // the planes cross; the triangles touch exactly where the stretches overlap.
  const dvector_t line = Cross(na, nb);
  if (IsZero(line))
    return CoplanarTriangles(_a, _b, DominantAxis(nb), _point);
  dvector_t a0, a1, b0, b1;
  PlaneStretch(_a, da, a0, a1);
  PlaneStretch(_b, db, b0, b1);
  const double sa1 = Dot(a1 - a0, line);
  const double sb0 = Dot(b0 - a0, line);
  const double sb1 = Dot(b1 - a0, line);
  const double a_low = std::min(0.0, sa1), a_high = std::max(0.0, sa1);
  const double low = std::max(a_low, std::min(sb0, sb1));
  const double high = std::min(a_high, std::max(sb0, sb1));
  // The stretch ends are interpolated, so a corner resting on the other
  // triangle's edge can come out a rounding error short; a slack far below
  // float resolution keeps such contacts without inventing visible ones.
  double scale = 0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k)
      scale = std::max({scale, std::fabs(_a[i][k]), std::fabs(_b[i][k])});
  }
  if (low > high + 1e-10 * scale * Length(line))
    return false;
  if (_point != nullptr) {
    const double middle = std::clamp((low + high) / 2, a_low, a_high);
    *_point = sa1 == 0 ? a0 : Along(a0, a1, middle / sa1);
  }
  return true;
}

} // namespace

bool TrianglesIntersect(const collision_vector_t (&_a)[3], const collision_vector_t (&_b)[3],
                        collision_vector_t* _point)
{
  const dvector_t a[3] = {ToDouble(_a[0]), ToDouble(_a[1]), ToDouble(_a[2])};
  const dvector_t b[3] = {ToDouble(_b[0]), ToDouble(_b[1]), ToDouble(_b[2])};
  // A corner that is nowhere (placed beyond float range, or not a number)
  // would pass every comparison below; such a triangle touches nothing.
  for (int i = 0; i < 3; ++i) {
    if (!IsFinite(a[i]) || !IsFinite(b[i]))
      return false;
  }
  dvector_t point;
  if (!Intersect(a, b, _point != nullptr ? &point : nullptr))
    return false;
  if (_point != nullptr)
    *_point = ToFloat(point);
  return true;
}

bool IntersectRayTriangle(collision_vector_t _origin, collision_vector_t _direction,
                          const collision_vector_t (&_corners)[3], float& _t)
{
  const dvector_t a = ToDouble(_corners[0]);
  const dvector_t e1 = ToDouble(_corners[1]) - a;
  const dvector_t e2 = ToDouble(_corners[2]) - a;
  const dvector_t direction = ToDouble(_direction);
  if (!IsFinite(e1) || !IsFinite(e2) || !IsFinite(direction) || !IsFinite(ToDouble(_origin) - a))
    return false;
  if (IsZero(Cross(e1, e2)))
    return false;
  const dvector_t p = Cross(direction, e2);
  double det = Dot(e1, p);
  if (det == 0)
    return false;
  const dvector_t s = ToDouble(_origin) - a;
  const dvector_t q = Cross(s, e1);
  // Barycentric coordinates and distance stay scaled by det, so the edge
  // comparisons are made on exact products, not on rounded quotients.
  double u = Dot(s, p), v = Dot(direction, q), t = Dot(e2, q);
  if (det < 0) {
    det = -det;
    u = -u;
    v = -v;
    t = -t;
  }
  if (u < 0 || v < 0 || u + v > det || t < 0)
    return false;
  _t = static_cast<float>(t / det);
  return true;
}
