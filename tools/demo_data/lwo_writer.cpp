/*
 * Collects points, triangles and surfaces in memory and serialises them as LightWave bytes, in the
 * newer LWO2 layout or the older LWOB one. The shape methods all end in AddPolygon, most of them
 * through AddConvex, which first turns each face outward. Surfaces are referred to by the index
 * AddSurface returned, and nothing checks that index, so add a surface before the shapes that use
 * it. Build and BuildLwob read the same three lists without changing them, so one object can be
 * saved in both formats.
 */
#include "tools/demo_data/lwo_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace demo {

namespace {

// Big-endian, as LightWave files are on every platform; shifting the value makes the result
// independent of the host's byte order.
std::string U2(uint16_t _value)
{
  return std::string{static_cast<char>(_value >> 8), static_cast<char>(_value)};
}

std::string U4(uint32_t _value)
{
  return std::string{static_cast<char>(_value >> 24), static_cast<char>(_value >> 16), static_cast<char>(_value >> 8),
                     static_cast<char>(_value)};
}

std::string F4(float _value)
{
  uint32_t bits;
  // Copies the IEEE bit pattern, so that the float goes through the same big-endian path as an
  // integer.
  std::memcpy(&bits, &_value, sizeof(bits));
  return U4(bits);
}

// LightWave's variable-length index: 2 bytes below 0xFF00, else 4.
std::string VX(uint32_t _index)
{
  // A first byte of 0xFF tells a reader that the long form follows: 0xFEFF is written as FE FF,
  // but 0xFF00 as FF 00 FF 00. The index has to fit in the 24 bits below the marker.
  return _index < 0xFF00 ? U2(static_cast<uint16_t>(_index)) : U4(_index | 0xFF000000u);
}

// Ends the text with a zero and pads it to an even length: "abc" takes 4 bytes, and so does "ab",
// with two zeros.
std::string S0(const std::string& _text)
{
  std::string bytes = _text + '\0';
  if (bytes.size() % 2 == 1) bytes += '\0';
  return bytes;
}

// The size field counts the body without its pad byte: a 5-byte body is stored with size 5 but
// takes up 6 bytes, so the next chunk starts at an even offset.
std::string Chunk(const std::string& _tag, const std::string& _body)
{
  std::string bytes = _tag + U4(static_cast<uint32_t>(_body.size())) + _body;
  if (_body.size() % 2 == 1) bytes += '\0';
  return bytes;
}

// Like Chunk but with a 2-byte size, so the body must stay below 65536 bytes.
std::string Sub(const std::string& _tag, const std::string& _body)
{
  std::string bytes = _tag + U2(static_cast<uint16_t>(_body.size())) + _body;
  if (_body.size() % 2 == 1) bytes += '\0';
  return bytes;
}

vec3_t Minus(const vec3_t& _a, const vec3_t& _b)
{
  return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z};
}

float Dot(const vec3_t& _a, const vec3_t& _b)
{
  return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z;
}

// LightWave's face normal is (p1 − p0) × (p2 − p0) of its first three points;
// Newell's sum gives the same direction and also copes with a degenerate
// first corner.
vec3_t FaceNormal(const std::vector<vec3_t>& _face)
{
  vec3_t normal{};
  for (size_t i = 0; i < _face.size(); ++i) {
    const vec3_t& a = _face[i];
    // The modulo closes the outline from the last point back to the first. The sum is left
    // unnormalised (its length is twice the face's area), because AddConvex needs just its
    // direction.
    const vec3_t& b = _face[(i + 1) % _face.size()];
    normal.x += (a.y - b.y) * (a.z + b.z);
    normal.y += (a.z - b.z) * (a.x + b.x);
    normal.z += (a.x - b.x) * (a.y + b.y);
  }
  return normal;
}

vec3_t Centroid(const std::vector<vec3_t>& _face)
{
  vec3_t sum{};
  for (const vec3_t& point : _face) {
    sum.x += point.x;
    sum.y += point.y;
    sum.z += point.z;
  }
  const float count = static_cast<float>(_face.size());
  return {sum.x / count, sum.y / count, sum.z / count};
}

} // namespace

int lwo_writer_c::AddSurface(const surface_t& _surface)
{
  surfaces.push_back(_surface);
  return static_cast<int>(surfaces.size()) - 1;
}

// Points are not shared between polygons: a box stores 24 of them, four for each face.
int lwo_writer_c::AddPoint(const vec3_t& _point)
{
  points.push_back(_point);
  return static_cast<int>(points.size()) - 1;
}

void lwo_writer_c::AddPolygon(const std::vector<vec3_t>& _points, int _surface)
{
  // The engine's readers take triangles only, so convex polygons are split
  // into a fan that keeps their winding.
  std::vector<int> indices;
  for (const vec3_t& point : _points) indices.push_back(AddPoint(point));
  // A quad 0 1 2 3 becomes 0 1 2 and 0 2 3. Fewer than three points give no triangle.
  for (size_t i = 2; i < indices.size(); ++i) {
    polygon_t polygon;
    polygon.surface = _surface;
    polygon.points = {indices[0], indices[i - 1], indices[i]};
    polygons.push_back(std::move(polygon));
  }
}

void lwo_writer_c::AddConvex(const std::vector<std::vector<vec3_t>>& _faces, const vec3_t& _centre, int _surface)
{
  for (std::vector<vec3_t> face : _faces) {
    // A negative product means that the normal points towards the centre, and reversing the
    // corners flips it. For a box from 0 to 2, the face at z = 0 has normal (0, 0, 8) and lies at
    // (0, 0, -1) from the centre: the product is -8, so it is reversed. The centre must therefore
    // lie inside the piece.
    if (Dot(FaceNormal(face), Minus(Centroid(face), _centre)) < 0) std::reverse(face.begin(), face.end());
    AddPolygon(face, _surface);
  }
}

void lwo_writer_c::AddBox(const vec3_t& _min, const vec3_t& _max, int _surface)
{
  const float x0 = _min.x, y0 = _min.y, z0 = _min.z, x1 = _max.x, y1 = _max.y, z1 = _max.z;
  // Each face lists its corners around its edge, as the fan needs; the direction is free, since
  // AddConvex settles it.
  const std::vector<std::vector<vec3_t>> faces = {
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
      {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}},
  };
  AddConvex(faces, {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2}, _surface);
}

// Builds one wall per side and a cap for each end whose radius is above 0, then leaves the winding
// to AddConvex.
void lwo_writer_c::AddPrism(const std::function<vec3_t(float, float, float)>& _place, float _a0, float _a1, float _r0,
                            float _r1, int _sides, int _surface)
{
  std::vector<std::vector<vec3_t>> faces;
  std::vector<vec3_t> cap0, cap1;
  const auto ring = [&](float _radius, float _along, int _i) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(_i) / static_cast<float>(_sides);
    return _place(_radius * std::cos(angle), _radius * std::sin(angle), _along);
  };
  for (int i = 0; i < _sides; ++i) {
    std::vector<vec3_t> side;
    side.push_back(ring(_r0, _a0, i));
    side.push_back(ring(_r0, _a0, i + 1));
    // At a zero radius both corners of that end fall on the tip, so one is left out here, or
    // erased below for the _r0 end, and the wall becomes a triangle.
    if (_r1 > 0) side.push_back(ring(_r1, _a1, i + 1));
    side.push_back(ring(_r1, _a1, i));
    if (_r0 <= 0) side.erase(side.begin());
    faces.push_back(side);
    if (_r0 > 0) cap0.push_back(ring(_r0, _a0, i));
    if (_r1 > 0) cap1.push_back(ring(_r1, _a1, i));
  }
  if (!cap0.empty()) faces.push_back(cap0);
  if (!cap1.empty()) faces.push_back(cap1);
  AddConvex(faces, _place(0, 0, (_a0 + _a1) / 2), _surface);
}

void lwo_writer_c::AddTube(float _x, float _y, float _z0, float _z1, float _r0, float _r1, int _sides, int _surface)
{
  AddPrism([&](float _u, float _v, float _along) { return vec3_t{_x + _u, _y + _v, _along}; }, _z0, _z1, _r0, _r1,
           _sides, _surface);
}

// Putting the axis on y swaps two coordinates and so mirrors the prism; the faces still end up
// outward because AddConvex tests them after placing.
void lwo_writer_c::AddColumn(float _x, float _z, float _y0, float _y1, float _r0, float _r1, int _sides, int _surface)
{
  AddPrism([&](float _u, float _v, float _along) { return vec3_t{_x + _u, _along, _z + _v}; }, _y0, _y1, _r0, _r1,
           _sides, _surface);
}

// The winding stays as given, since there is no centre to turn it from. Being visible from both
// sides comes from the surface's double_sided flag.
void lwo_writer_c::AddQuad(const vec3_t& _a, const vec3_t& _b, const vec3_t& _c, const vec3_t& _d, int _surface)
{
  AddPolygon({_a, _b, _c, _d}, _surface);
}

std::string lwo_writer_c::Build() const
{
  if (points.empty()) throw std::logic_error("an object needs points");
  std::string tags;
  for (const surface_t& surface : surfaces) tags += S0(surface.name);

  // Starting from a real point keeps the origin out of the bounds when the object does not reach
  // it.
  vec3_t low = points.front(), high = points.front();
  std::string pnts;
  for (const vec3_t& point : points) {
    pnts += F4(point.x) + F4(point.y) + F4(point.z);
    low = {std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
    high = {std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
  }

  std::string pols = "FACE";
  std::string ptag = "SURF";
  for (size_t i = 0; i < polygons.size(); ++i) {
    pols += U2(static_cast<uint16_t>(polygons[i].points.size()));
    for (int index : polygons[i].points) pols += VX(static_cast<uint32_t>(index));
    // Pairs the polygon's number with a position in TAGS, which works because TAGS holds one name
    // per surface in the order of the surface list.
    ptag += VX(static_cast<uint32_t>(i)) + U2(static_cast<uint16_t>(polygons[i].surface));
  }

  std::string clips;
  std::string surfs;
  uint32_t clip_index = 1;
  for (const surface_t& surface : surfaces) {
    // The VX(0) after a value is its envelope index, where 0 means that the value is not animated.
    std::string subs = Sub("COLR", F4(surface.color[0]) + F4(surface.color[1]) + F4(surface.color[2]) + VX(0)) +
                       Sub("DIFF", F4(surface.diffuse) + VX(0)) + Sub("LUMI", F4(surface.luminosity) + VX(0)) +
                       Sub("SPEC", F4(surface.specular) + VX(0)) + Sub("GLOS", F4(0.4f) + VX(0)) +
                       Sub("SMAN", F4(1.2f));
    if (surface.transparency > 0) subs += Sub("TRAN", F4(surface.transparency) + VX(0));
    if (surface.double_sided) subs += Sub("SIDE", U2(3));
    if (surface.glow) subs += Sub("GLOW", U2(0) + F4(1.0f) + VX(0));
    if (!surface.image.empty()) {
      clips += Chunk("CLIP", U4(clip_index) + Sub("STIL", S0(surface.image)));
      const std::string header = S0("\x80") + Sub("CHAN", "COLR") + Sub("ENAB", U2(1)) +
                                 Sub("OPAC", U2(0) + F4(1) + VX(0));
      // The image is stretched over the bounds of the whole object, not just of this surface, and
      // centred on the origin. Adding a point that widens the bounds therefore rescales every
      // mapped image.
      const std::string tmap = Sub("TMAP", Sub("CNTR", F4(0) + F4(0) + F4(0) + VX(0)) +
                                               Sub("SIZE", F4(high.x - low.x) + F4(high.y - low.y) +
                                                               F4(high.z - low.z) + VX(0)) +
                                               Sub("ROTA", F4(0) + F4(0) + F4(0) + VX(0)) + Sub("CSYS", U2(0)));
      subs += Sub("BLOK", Sub("IMAP", header) + tmap + Sub("PROJ", U2(0)) + Sub("AXIS", U2(1)) +
                              Sub("IMAG", VX(clip_index)) + Sub("WRAP", U2(1) + U2(1)));
      ++clip_index;
    }
    if (!surface.comment.empty()) subs += Sub("CMNT", S0(surface.comment));
    surfs += Chunk("SURF", S0(surface.name) + S0("") + subs);
  }

  // Definitions come before their users: tags and polygons before PTAG, points before POLS, clips
  // before the surfaces that name them.
  const std::string body = "LWO2" + Chunk("TAGS", tags) +
                           Chunk("LAYR", U2(0) + U2(0) + F4(0) + F4(0) + F4(0) + S0("")) + Chunk("PNTS", pnts) +
                           Chunk("BBOX", F4(low.x) + F4(low.y) + F4(low.z) + F4(high.x) + F4(high.y) + F4(high.z)) +
                           Chunk("POLS", pols) + Chunk("PTAG", ptag) + clips + surfs;
  return Chunk("FORM", body);
}

namespace {

void WriteBytes(const std::string& _path, const std::string& _bytes)
{
  std::ofstream file(_path, std::ios::binary | std::ios::trunc);
  file.write(_bytes.data(), static_cast<std::streamsize>(_bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + _path);
}

} // namespace

void lwo_writer_c::Save(const std::string& _path) const
{
  // Build finishes before the file is opened, so an object it refuses leaves an existing file
  // untouched.
  WriteBytes(_path, Build());
}

std::string lwo_writer_c::BuildLwob() const
{
  if (points.empty()) throw std::logic_error("an object needs points");
  // With 65536 points the highest index is 65535, the largest that U2 can hold; LWOB has no longer
  // form.
  if (points.size() > 0x10000) throw std::logic_error("an LWOB object holds at most 65536 points");
  std::string srfs;
  for (const surface_t& surface : surfaces) srfs += S0(surface.name);
  std::string pnts;
  for (const vec3_t& point : points) pnts += F4(point.x) + F4(point.y) + F4(point.z);
  // Surfaces are counted from 1 in the faces.
  std::string pols;
  for (const polygon_t& polygon : polygons) {
    pols += U2(static_cast<uint16_t>(polygon.points.size()));
    for (int index : polygon.points) pols += U2(static_cast<uint16_t>(index));
    pols += U2(static_cast<uint16_t>(polygon.surface + 1));
  }
  // Fractions in 256ths.
  const auto share = [](float _value) {
    // 1.0 becomes 256 and 0.2 becomes 51; values outside 0 to 1 are clamped before the cast.
    return U2(static_cast<uint16_t>(std::clamp(std::lround(_value * 256.0f), 0l, 256l)));
  };
  const auto byte = [](float _value) { return static_cast<char>(std::clamp(std::lround(_value * 255.0f), 0l, 255l)); };
  std::string surfs;
  for (const surface_t& surface : surfaces) {
    // Refuses the surface instead of silently dropping what the older format cannot carry here.
    if (!surface.image.empty() || surface.glow || !surface.comment.empty())
      throw std::logic_error("surface " + surface.name + " has no LWOB form");
    // Smoothing on, and both sides drawn when asked.
    const uint16_t flags = static_cast<uint16_t>(0x4 | (surface.double_sided ? 0x100 : 0));
    // COLR takes four bytes here, the last one zero, in place of the three floats and envelope
    // index of LWO2.
    const std::string colour{byte(surface.color[0]), byte(surface.color[1]), byte(surface.color[2]), '\0'};
    std::string subs = Sub("COLR", colour) + Sub("FLAG", U2(flags)) + Sub("DIFF", share(surface.diffuse)) +
                       Sub("LUMI", share(surface.luminosity)) + Sub("SPEC", share(surface.specular)) +
                       Sub("GLOS", U2(64)) + Sub("SMAN", F4(1.2f));
    if (surface.transparency > 0) subs += Sub("TRAN", share(surface.transparency));
    surfs += Chunk("SURF", S0(surface.name) + subs);
  }
  return Chunk("FORM", "LWOB" + Chunk("PNTS", pnts) + Chunk("SRFS", srfs) + Chunk("POLS", pols) + surfs);
}

void lwo_writer_c::SaveLwob(const std::string& _path) const
{
  WriteBytes(_path, BuildLwob());
}

} // namespace demo
