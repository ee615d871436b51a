/*
 * Holds the constant tables for decoding MPEG audio and the lookups that pick from them. The
 * computed tables sit in function-local statics, built on the first call and kept from then on, so
 * the pointers and references handed out stay valid. The Layer II tables point into the list
 * inside Classes(), which Build fetches while filling them, so the classes exist before any table
 * refers to them.
 */
#include "audio/mpeg_tables.h"

#include <cmath>
#include <initializer_list>

namespace mpeg_tables {

namespace {

const int rates[3] = {44100, 48000, 32000};

// kbit/s: MPEG-1 Layers I, II, III, then MPEG-2/2.5 Layers I, II, III.
const short bitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

struct scalar_tables_t {
  float multipliers[64];
  float layer1[16];

  scalar_tables_t()
  {
    // Dividing by 3.0 keeps the fractions: index 0 gives 2, index 3 gives 1 and index 6 gives 0.5.
    for (int i = 0; i < 63; ++i)
      multipliers[i] = float(std::pow(2.0, 1.0 - i / 3.0));
    multipliers[63] = 0.0f;
    for (int n = 0; n < 16; ++n)
      layer1[n] = float(2.0 / (std::pow(2.0, n + 1) - 1.0));
  }
};

const scalar_tables_t& Scalars()
{
  static const scalar_tables_t tables;
  return tables;
}

// The classes of quantisation: 3, 5 and 9 levels grouped by three, then
// 2^c - 1 levels in c bits for c = 3 to 16.
struct classes_t {
  layer2_class_t list[17];
  uint8 groups3[1 << 5][3];
  uint8 groups5[1 << 7][3];
  uint8 groups9[1 << 10][3];

  classes_t()
  {
    // Split fills the member array and returns it, so these entries point into their own object; a
    // copy of the object would still point at the original's arrays.
    list[0] = {3, 5, true, 2.0f / 3, Split(groups3, 3, 5)};
    list[1] = {5, 7, true, 2.0f / 5, Split(groups5, 5, 7)};
    list[2] = {9, 10, true, 2.0f / 9, Split(groups9, 9, 10)};
    for (int c = 3; c <= 16; ++c) {
      int levels = (1 << c) - 1;
      list[c] = {levels, c, false, float(2.0 / levels)};
    }
  }

  // A grouped code holds three values in base levels, the first lowest.
  static const uint8 (*Split(uint8 (*_table)[3], int _levels, int _bits))[3]
  {
    // With 3 levels, code 5 splits into 2, 1, 0. Code 27 gives 0, 0, 0, as what is left after
    // three divisions is dropped, so every value stays below _levels.
    for (int code = 0; code < (1 << _bits); ++code) {
      int rest = code;
      for (int k = 0; k < 3; ++k) {
        _table[code][k] = uint8(rest % _levels);
        rest /= _levels;
      }
    }
    return _table;
  }

  const layer2_class_t* ByLevels(int _levels) const
  {
    for (const layer2_class_t& entry : list)
      if (entry.levels == _levels)
        return &entry;
    return nullptr;
  }
};

const classes_t& Classes()
{
  static const classes_t classes;
  return classes;
}

struct band_group_t {
  int last_subband; // inclusive
  std::initializer_list<int> levels; // by allocation, 0 for none
};

// Groups must come in rising order of last_subband, since subband runs on from one group to the
// next. Subbands after the last group keep 0 bits and null classes.
layer2_table_t Build(std::initializer_list<band_group_t> _groups)
{
  layer2_table_t table;
  int subband = 0;
  for (const band_group_t& group : _groups) {
    int bits = 0;
    // The smallest width that can number every entry: 16 entries need 4 bits, 8 need 3 and 4 need
    // 2.
    while ((1 << bits) < int(group.levels.size()))
      ++bits;
    for (; subband <= group.last_subband; ++subband) {
      table.allocation_bits[subband] = bits;
      int allocation = 0;
      for (int levels : group.levels)
        table.classes[subband][allocation++] = levels ? Classes().ByLevels(levels) : nullptr;
    }
  }
  table.subbands = subband;
  return table;
}

struct layer2_tables_t {
  layer2_table_t high27, high30, low8, low12, lsf;

  layer2_tables_t()
  {
    // A value's place in its list is the allocation code that selects it. The named lists keep the
    // elements alive while Build reads them, as copying an initializer_list does not copy its
    // elements.
    const std::initializer_list<int> first = {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
    const std::initializer_list<int> second = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
    const std::initializer_list<int> third = {0, 3, 5, 7, 9, 15, 31, 65535};
    const std::initializer_list<int> fourth = {0, 3, 5, 65535};
    const std::initializer_list<int> low_first = {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
    const std::initializer_list<int> low_second = {0, 3, 5, 9, 15, 31, 63, 127};
    const std::initializer_list<int> low_third = {0, 3, 5, 9};
    const std::initializer_list<int> lsf_first = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
    high27 = Build({{2, first}, {10, second}, {22, third}, {26, fourth}});
    high30 = Build({{2, first}, {10, second}, {22, third}, {29, fourth}});
    low8 = Build({{1, low_first}, {7, low_second}});
    low12 = Build({{1, low_first}, {11, low_second}});
    lsf = Build({{3, lsf_first}, {10, low_second}, {29, low_third}});
  }
};

} // namespace

int Version(uint32 _bits)
{
  static const int versions[4] = {2, 3, 1, 0};
  return versions[_bits & 3];
}

int SamplingRate(int _version, int _rate_index)
{
  if (_version < 0 || _version > 2 || _rate_index < 0 || _rate_index > 2)
    return 0;
  // Each version step halves the rate: 44100 becomes 22050 for version 1 and 11025 for version 2.
  return rates[_rate_index] >> _version;
}

int Bitrate(int _version, int _layer, int _index)
{
  if (_version < 0 || _version > 2 || _layer < 0 || _layer > 2 || _index < 0 || _index > 15)
    return 0;
  return bitrates[_version == 0 ? 0 : 1][_layer][_index];
}

const float* ScalefactorMultipliers()
{
  return Scalars().multipliers;
}

const float* Layer1Factors()
{
  return Scalars().layer1;
}

const layer2_table_t& Layer2Table(int _version, int _rate_index, int _bitrate_per_channel)
{
  static const layer2_tables_t tables;
  if (_version != 0)
    return tables.lsf;
  int rate = rates[_rate_index < 0 || _rate_index > 2 ? 0 : _rate_index];
  if (rate == 48000)
    return _bitrate_per_channel >= 56 ? tables.high27 : tables.low8;
  // Reached only at 44100 and 32000 Hz: 96 gives 30 subbands, 64 gives 27, and 48 gives 12 at
  // 32000 Hz but 8 at 44100.
  if (_bitrate_per_channel >= 96)
    return tables.high30;
  if (_bitrate_per_channel >= 56)
    return tables.high27;
  return rate == 32000 ? tables.low12 : tables.low8;
}

} // namespace mpeg_tables
