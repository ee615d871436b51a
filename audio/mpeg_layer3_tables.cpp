/*
 * Supplies the constant data of the Layer III decoder. Band edges, scalefactor widths and
 * partition counts are literals, and Bands only picks a row. The power, gain, stereo, alias and
 * transform tables are computed by the constructors of two structs derived from the public table
 * types. Scalars and Imdct each keep one such object as a function-local static, so the first call
 * pays for the computation and later calls return the same read-only object.
 */
#include "audio/mpeg_layer3_tables.h"

#include <cmath>

namespace mpeg_layer3_tables {

namespace {

constexpr double pi = 3.14159265358979323846;

// MPEG-1 44.1, 48, 32 kHz; MPEG-2 22.05, 24, 16 kHz; MPEG 2.5 at 8 kHz.
// MPEG 2.5 at 11.025 and 12 kHz takes the MPEG-2 16 kHz bands.
const bands_t bands[7] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

} // namespace

const int pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

const int slen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                         {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// The counts add up to 21 for long blocks, 36 for short ones (12 bands x 3 windows) and 33 for
// mixed ones (6 long bands, then 9 short bands x 3 windows).
const int partition_counts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},   {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},   {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

const bands_t& Bands(int _version, int _rate_index)
{
  // A rate index outside 0 to 2 falls back to 0, which keeps the row lookup in range.
  int rate = _rate_index >= 0 && _rate_index <= 2 ? _rate_index : 0;
  switch (_version) {
  case 1: return bands[3 + rate];
  case 2: return rate == 2 ? bands[6] : bands[5];
  default: return bands[rate];
  }
}

namespace {

struct scalar_builder_t : scalar_t {
  scalar_builder_t()
  {
    for (int x = 0; x < power_count; ++x)
      power43[x] = float(std::pow(double(x), 4.0 / 3.0));
    // Entry 210 is 1.0, and four steps double or halve it: 214 gives 2.0, 206 gives 0.5.
    for (int g = 0; g < 256; ++g)
      global_gain[g] = float(std::pow(2.0, (g - 210) / 4.0));
    for (int i = 0; i <= 64; ++i)
      half_steps[i] = float(std::pow(2.0, -i / 2.0));
    for (int position = 0; position < 7; ++position) {
      // Position 6 would need the tangent of pi / 2, which is not finite, so its limit is set
      // directly: all left, nothing right.
      if (position == 6) {
        intensity1[position][0] = 1.0f;
        intensity1[position][1] = 0.0f;
        continue;
      }
      // The two factors add up to 1: position 3 has ratio 1 and gives 0.5 and 0.5, position 0
      // gives 0 and 1.
      double ratio = std::tan(position * pi / 12.0);
      intensity1[position][0] = float(ratio / (1.0 + ratio));
      intensity1[position][1] = float(1.0 / (1.0 + ratio));
    }
    for (int scale = 0; scale < 2; ++scale) {
      double base = scale ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
      for (int position = 0; position < 32; ++position) {
        double left = 1.0, right = 1.0;
        // Only one side is attenuated, the left for odd positions and the right for even ones.
        // With scale 1, position 3 gives left 0.5 and right 1; position 0 leaves both at 1.
        if (position & 1)
          left = std::pow(base, (position + 1) / 2);
        else
          right = std::pow(base, position / 2);
        intensity2[scale][position][0] = float(left);
        intensity2[scale][position][1] = float(right);
      }
    }
    static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
      // Dividing by the root makes cs^2 + ca^2 = 1, so the alias butterfly is a rotation that
      // keeps the energy of its pair.
      double root = std::sqrt(1.0 + c[i] * c[i]);
      alias_cs[i] = float(1.0 / root);
      alias_ca[i] = float(c[i] / root);
    }
  }
};

double LongWindow(int _type, int _i)
{
  double sine36 = std::sin(pi / 36.0 * (_i + 0.5));
  switch (_type) {
  case 1:
    if (_i < 18)
      return sine36;
    if (_i < 24)
      return 1.0;
    // The falling half of the short sine, from sin(6.5 pi / 12) at 24 down to sin(11.5 pi / 12) at
    // 29.
    if (_i < 30)
      return std::sin(pi / 12.0 * (_i - 18 + 0.5));
    return 0.0;
  // Type 3 is type 1 reversed in time: its value at i equals that of type 1 at 35 - i.
  case 3:
    if (_i < 6)
      return 0.0;
    if (_i < 12)
      return std::sin(pi / 12.0 * (_i - 6 + 0.5));
    if (_i < 18)
      return 1.0;
    return sine36;
  default:
    return sine36;
  }
}

struct imdct_builder_t : imdct_t {
  imdct_builder_t()
  {
    for (int k = 0; k < 18; ++k)
      for (int m = 0; m < 20; ++m) {
        int i = m < 9 ? m : 18 + m - 9;
        long_matrix[k][m] = m < 18 ? float(std::cos(pi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1))) : 0.0f;
      }
    for (int type = 0; type < 4; ++type)
      for (int i = 0; i < 40; ++i)
        window[type][i] = i < 36 ? float(LongWindow(type == 2 ? 0 : type, i)) : 0.0f;
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 12; ++i)
        short_matrix[k][i] =
            float(std::sin(pi / 12.0 * (i + 0.5)) * std::cos(pi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
  }
};

} // namespace

const scalar_t& Scalars()
{
  static const scalar_builder_t tables;
  return tables;
}

const imdct_t& Imdct()
{
  static const imdct_builder_t tables;
  return tables;
}

} // namespace mpeg_layer3_tables
