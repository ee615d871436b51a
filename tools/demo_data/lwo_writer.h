#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

// Builds a LightWave object (LWO2) from parts: one layer, flat-coloured or
// image-mapped surfaces, polygons given with their points. The demo models
// are made of a handful of convex pieces, so each piece orients its faces
// outward from its own centre and no face order has to be written by hand.
namespace demo {

struct vec3_t {
  float x = 0, y = 0, z = 0;
};

struct surface_t {
  std::string name;
  std::array<float, 3> color{0.7f, 0.7f, 0.7f};
  float diffuse = 1.0f;
  float luminosity = 0.0f;
  float specular = 0.2f;
  float transparency = 0.0f;
  bool double_sided = false;
  // Drawn into the glow buffer too, so that it shines with a halo.
  bool glow = false;
  // An image mapped by a planar projection along the y axis when not empty
  // (a path in the data tree, with backslashes).
  std::string image;
  // The surface's comment script, run when the object loads (empty: none).
  std::string comment;
};

class lwo_writer_c {
public:
  // Returns the surface's index.
  int AddSurface(const surface_t& _surface);
  // A convex polygon of the points in the order given, stored as triangles.
  void AddPolygon(const std::vector<vec3_t>& _points, int _surface);
  // A convex piece: every polygon is turned so that its normal points away
  // from _centre.
  void AddConvex(const std::vector<std::vector<vec3_t>>& _faces, const vec3_t& _centre, int _surface);

  // A box from its two corners.
  void AddBox(const vec3_t& _min, const vec3_t& _max, int _surface);
  // A closed prism of _sides along the z axis from _z0 to _z1, with radii
  // _r0 and _r1 at its ends (a cone when one radius is 0), its axis through
  // (_x, _y).
  void AddTube(float _x, float _y, float _z0, float _z1, float _r0, float _r1, int _sides, int _surface);
  // The same along the y axis, from _y0 to _y1, axis through (_x, _z).
  void AddColumn(float _x, float _z, float _y0, float _y1, float _r0, float _r1, int _sides, int _surface);
  // A flat, two-sided quad with the four corners in order.
  void AddQuad(const vec3_t& _a, const vec3_t& _b, const vec3_t& _c, const vec3_t& _d, int _surface);

  // The bytes of the whole file.
  std::string Build() const;
  void Save(const std::string& _path) const;
  // The same object in the older LightWave format (LWOB): flat surfaces
  // only (an image, a glow or a comment has no place there and is refused),
  // at most 65536 points.
  std::string BuildLwob() const;
  void SaveLwob(const std::string& _path) const;

private:
  struct polygon_t {
    std::vector<int> points;
    int surface = 0;
  };
  int AddPoint(const vec3_t& _point);
  // A closed prism around an axis: _place maps (cos · radius, sin · radius,
  // position along the axis) to a point.
  void AddPrism(const std::function<vec3_t(float, float, float)>& _place, float _a0, float _a1, float _r0, float _r1,
                int _sides, int _surface);

  std::vector<surface_t> surfaces;
  std::vector<vec3_t> points;
  std::vector<polygon_t> polygons;
};

} // namespace demo
