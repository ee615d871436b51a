#include "foundation/noise.h"

#include <cmath>
#include <utility>

#include "foundation/random.h"

namespace {

constexpr int table_size = 256;
constexpr int table_mask = 0xFF;
constexpr int table_entries = table_size + table_size + 2;
constexpr float offset = 4096.0f;

struct noise_tables_t
{
  int perm[table_entries];
  float g1[table_entries];
  float g2[table_entries][2];
  float g3[table_entries][3];
};

noise_tables_t tables;
bool build_pending = true;

float RandomGradientComponent()
{
  return static_cast<float>(RandomInt(0, 511) - 256) * 0.00390625f;
}

// A zero gradient (one draw in 512² for g2) stays zero: dividing it by its
// length would make the noise of its whole cell NaN.
template <int size>
void NormalizeGradient(float (&_g)[size])
{
  float squared = 0.0f;
  for (float component : _g) squared += component * component;
  if (squared == 0.0f) return;
  const float length = std::sqrt(squared);
  for (float& component : _g) component /= length;
}

void BuildTables()
{
  build_pending = false;
  for (int i = 0; i < table_size; ++i) {
    tables.perm[i] = i;
    tables.g1[i] = RandomGradientComponent();
    for (float& component : tables.g2[i]) component = RandomGradientComponent();
    NormalizeGradient(tables.g2[i]);
    for (float& component : tables.g3[i]) component = RandomGradientComponent();
    NormalizeGradient(tables.g3[i]);
  }
  for (int i = table_size - 1; i > 0; --i) std::swap(tables.perm[i], tables.perm[RandomInt(0, table_mask)]);
  for (int i = 0; i < table_size + 2; ++i) {
    tables.perm[table_size + i] = tables.perm[i];
    tables.g1[table_size + i] = tables.g1[i];
    for (int k = 0; k < 2; ++k) tables.g2[table_size + i][k] = tables.g2[i][k];
    for (int k = 0; k < 3; ++k) tables.g3[table_size + i][k] = tables.g3[i][k];
  }
}

void EnsureTables()
{
  if (build_pending) BuildTables();
}

struct lattice_t
{
  int b0, b1;
  float r0, r1;
};

// The cell index is taken in 64 bits so that coordinates far beyond the int
// range still land on a cell (their fraction is 0 there) instead of
// producing an undefined conversion; inside the int range it is the
// truncating conversion.
lattice_t Setup(float _c)
{
  const float t = _c + offset;
  const float whole = std::trunc(t);
  const int64 cell = std::fabs(whole) < 9.0e18f ? static_cast<int64>(whole) : 0;
  lattice_t l;
  l.b0 = static_cast<int>(cell & table_mask);
  l.b1 = (l.b0 + 1) & table_mask;
  l.r0 = t - whole;
  l.r1 = l.r0 - 1.0f;
  return l;
}

float SCurve(float _r) { return _r * _r * (3.0f - 2.0f * _r); }
float Lerp(float _s, float _a, float _b) { return _a + _s * (_b - _a); }
float At2(const float* _g, float _a, float _b) { return _a * _g[0] + _b * _g[1]; }
float At3(const float* _g, float _a, float _b, float _c) { return _a * _g[0] + _b * _g[1] + _c * _g[2]; }

bool IsWhole(float _c) { return std::trunc(_c) == _c; }

// Once every coordinate is a whole number (doubling makes any float one
// within a few dozen octaves), this and all later octaves add exactly 0:
// stopping there keeps a huge octave count from hanging and keeps
// out-of-range coordinates out of the sum.
template <int dimensions, class noise_t>
float OctaveSum(float (&_p)[dimensions], int _octaves, noise_t _noise)
{
  float sum = 0.0f;
  float scale = 1.0f;
  for (int octave = 0; octave < _octaves; ++octave) {
    bool whole = true;
    for (float c : _p) whole = whole && IsWhole(c);
    if (whole) break;
    sum += _noise(_p) / scale;
    if (std::isnan(sum)) break;
    scale *= 2.0f;
    for (float& c : _p) c *= 2.0f;
  }
  return sum;
}

} // namespace

float Noise1(float _x)
{
  EnsureTables();
  const lattice_t x = Setup(_x);
  const float u = x.r0 * tables.g1[tables.perm[x.b0]];
  const float v = x.r1 * tables.g1[tables.perm[x.b1]];
  return Lerp(SCurve(x.r0), u, v);
}

float Noise2(float _x, float _y)
{
  EnsureTables();
  const lattice_t x = Setup(_x), y = Setup(_y);
  const int i = tables.perm[x.b0], j = tables.perm[x.b1];
  const int b00 = tables.perm[i + y.b0], b10 = tables.perm[j + y.b0];
  const int b01 = tables.perm[i + y.b1], b11 = tables.perm[j + y.b1];
  const float sx = SCurve(x.r0), sy = SCurve(y.r0);
  const float a = Lerp(sx, At2(tables.g2[b00], x.r0, y.r0), At2(tables.g2[b10], x.r1, y.r0));
  const float b = Lerp(sx, At2(tables.g2[b01], x.r0, y.r1), At2(tables.g2[b11], x.r1, y.r1));
  return Lerp(sy, a, b);
}

float Noise3(const vector3_c& _p)
{
  EnsureTables();
  const lattice_t x = Setup(_p.x), y = Setup(_p.y), z = Setup(_p.z);
  const int i = tables.perm[x.b0], j = tables.perm[x.b1];
  const int b00 = tables.perm[i + y.b0], b10 = tables.perm[j + y.b0];
  const int b01 = tables.perm[i + y.b1], b11 = tables.perm[j + y.b1];
  const float sx = SCurve(x.r0), sy = SCurve(y.r0), sz = SCurve(z.r0);

  float a = Lerp(sx, At3(tables.g3[b00 + z.b0], x.r0, y.r0, z.r0), At3(tables.g3[b10 + z.b0], x.r1, y.r0, z.r0));
  float b = Lerp(sx, At3(tables.g3[b01 + z.b0], x.r0, y.r1, z.r0), At3(tables.g3[b11 + z.b0], x.r1, y.r1, z.r0));
  const float c = Lerp(sy, a, b);
  a = Lerp(sx, At3(tables.g3[b00 + z.b1], x.r0, y.r0, z.r1), At3(tables.g3[b10 + z.b1], x.r1, y.r0, z.r1));
  b = Lerp(sx, At3(tables.g3[b01 + z.b1], x.r0, y.r1, z.r1), At3(tables.g3[b11 + z.b1], x.r1, y.r1, z.r1));
  const float d = Lerp(sy, a, b);
  return Lerp(sz, c, d);
}

float PerlinNoise1(float _x, int _octaves)
{
  float p[1] = {_x};
  return OctaveSum(p, _octaves, [](const float (&_q)[1]) { return Noise1(_q[0]); });
}

float PerlinNoise2(const vector2_c& _p, int _octaves)
{
  float p[2] = {_p.x, _p.y};
  return OctaveSum(p, _octaves, [](const float (&_q)[2]) { return Noise2(_q[0], _q[1]); });
}

float PerlinNoise3(const vector3_c& _p, int _octaves)
{
  float p[3] = {_p.x, _p.y, _p.z};
  return OctaveSum(p, _octaves, [](const float (&_q)[3]) { return Noise3(vector3_c(_q[0], _q[1], _q[2])); });
}
