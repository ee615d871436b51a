#pragma once

#include "foundation/types.h"

// Side information of one granule and channel.
struct mpeg_granule_t {
  int64 start = 0; // bit offsets of the part 2 and 3 data in the reservoir
  int64 end = 0;
  int big_values2 = 0; // 2 x big_values, at most 576
  int global_gain = 0;
  int scalefac_compress = 0;
  int block_type = 0; // 0 when the window-switching flag is clear
  int mixed = 0;
  int table_select[3] = {};
  int subblock_gain[3] = {};
  int region1_start = 0; // lines, both at most big_values2
  int region2_start = 0;
  int preflag = 0;
  int scalefac_scale = 0;
  int count1_table = 0; // 0 table A, 1 table B
  int intensity_scale = 2; // MPEG-2 intensity channel only
  int scfsi[4] = {};
};

// The Layer III decoder's state that lives from frame to frame.
struct mpeg_layer3_state_t {
  static constexpr int reservoir_size = 4096;
  // Scalefactor storage: 22 long bands, then 13 short bands x 3 windows.
  static constexpr int short_scalefactors = 22;
  static constexpr int scalefactor_count = 22 + 39;

  uint8 reservoir[reservoir_size] = {};
  int reservoir_held = 0;

  mpeg_granule_t granules[2][2]; // granule, channel
  int scalefactors[2][scalefactor_count] = {};
  // MPEG-2: the largest value each intensity-channel scalefactor could
  // take, which marks an illegal intensity position.
  int intensity_limits[scalefactor_count] = {};

  // Coded line to frequency line by block kind (long, short, mixed): short
  // windows go from (band, window, line) to (band, line, window) order.
  uint16 reorder[3][576] = {};

  alignas(16) float lines[2][576] = {};
  alignas(16) float overlap[2][576] = {};
  int nonzero_lines[2] = {}; // lines past this are zero in lines[]
  int mixed_long_bands = 8;  // long bands below the short part of a mixed block

  bool line_equalizer_enabled = false;
  float line_equalizer[576] = {};
  float line_equalizer_triples[192] = {};
};
