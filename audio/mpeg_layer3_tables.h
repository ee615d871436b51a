#pragma once

#include "foundation/types.h"

// Fixed tables of the Layer III decoder, built once per process on first
// use (the values never change).
namespace mpeg_layer3_tables {

// Scalefactor band boundaries of one sampling rate: 23 long-block
// boundaries in lines, 14 short-block boundaries in lines of one window.
struct bands_t {
  int long_bands[23];
  int short_bands[14];
};

// By version (0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5) and sampling-rate index.
const bands_t& Bands(int _version, int _rate_index);

extern const int pretab[22];
// MPEG-1 slen1 and slen2 by scalefac_compress.
extern const int slen[2][16];
// MPEG-2 scalefactor counts of the four partitions, by the scalefac_compress
// range (rows 0-2 ordinary, 3-5 the intensity channel) and block kind
// (0 long, 1 short, 2 mixed).
extern const int partition_counts[6][3][4];

constexpr int power_count = 8207; // |x| = 0 .. 8191 + 15

struct scalar_t {
  float power43[power_count];     // |x|^(4/3)
  float global_gain[256];         // 2^((g - 210) / 4)
  float half_steps[65];           // 2^(-i/2)
  float intensity1[7][2];         // MPEG-1 left, right factors by position
  float intensity2[2][32][2];     // MPEG-2 left, right factors by scale, position
  float alias_cs[8], alias_ca[8];
};

const scalar_t& Scalars();

// The inverse MDCT. A long block's 36 outputs have only 18 distinct
// magnitudes: x[17 - i] = -x[i] and x[53 - i] = x[i]. The 18 distinct
// ones, x[0..8] and x[18..26], are the products of the 18 inputs with
// long_matrix[k][0..17] (padded to 20 for whole vectors); window[type]
// holds the 36-point windows of block types 0, 1 and 3 (entry 2 is type
// 0), likewise padded to 40. A short block's 12 outputs of one window are the products of its 6
// inputs with short_matrix[k][0..11], the window folded in.
struct imdct_t {
  alignas(16) float long_matrix[18][20];
  alignas(16) float window[4][40];
  alignas(16) float short_matrix[6][12];
};

const imdct_t& Imdct();

} // namespace mpeg_layer3_tables
