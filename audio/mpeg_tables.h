#pragma once

#include "foundation/types.h"

// Tables shared by every MPEG audio decoder object. The values are fixed;
// they are built once per process on first use.
namespace mpeg_tables {

// Version from the two version bits: 0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5, 3 reserved.
int Version(uint32 _bits);
// Sampling rate in Hz by version and rate index; 0 for index 3 or a reserved version.
int SamplingRate(int _version, int _rate_index);
// Bitrate in kbit/s by version, layer (0 to 2) and index; index 0 and 15 give 0.
int Bitrate(int _version, int _layer, int _index);

// Layer I and II scalefactor multipliers 2^(1 - i/3), 0 for index 63.
const float* ScalefactorMultipliers();
// Layer I requantisation factors 2 / (2^(n+1) - 1) by allocation n.
const float* Layer1Factors();

// A Layer II class of quantisation.
struct layer2_class_t {
  int levels;
  int bits;    // per sample, or per group of three when grouped
  bool grouped;
  float factor; // 2 / levels
  // Grouped classes: the three level values of every code (codes beyond
  // levels^3 wrap like the division would).
  const uint8 (*groups)[3] = nullptr;
};

// One Layer II allocation table: how many subbands, and for each subband
// the allocation field width and the class each allocation selects.
struct layer2_table_t {
  int subbands = 0;
  int allocation_bits[32] = {};
  const layer2_class_t* classes[32][16] = {}; // null for allocation 0
};

const layer2_table_t& Layer2Table(int _version, int _rate_index, int _bitrate_per_channel);

} // namespace mpeg_tables
