#include "audio/mpeg_huffman.h"
#include "audio/mpeg_layer3_decode.h"
#include "audio/mpeg_layer3_tables.h"

#include <algorithm>
#include <cstring>

namespace mpeg_layer3 {

namespace {

using mpeg_layer3_tables::Bands;
using mpeg_layer3_tables::bands_t;

// Main-data reader over the reservoir with a 64-bit cache, most
// significant bit first. Bytes past the reservoir read as zero, so damaged
// lengths can never take it out of the buffer.
class main_reader_c {
public:
  main_reader_c(const uint8* _data, size_t _size) : data(_data), size(_size) {}

  void Seek(int64 _bit)
  {
    next = size_t(std::max<int64>(_bit, 0) >> 3);
    cache = 0;
    count = 0;
    Refill();
    Skip(int(_bit & 7));
  }

  // Afterwards at least 57 bits are cached. Whether a refill is due
  // depends on every code's length, which no branch predictor follows, so
  // the eight bytes after the cached bits are merged in every time: the
  // bits past count are then the stream's next ones rather than zeros, and
  // merging them again changes nothing.
  void Refill()
  {
    if (next + 8 <= size) {
      uint64 word;
      std::memcpy(&word, data + next, 8);
      word = __builtin_bswap64(word);
      cache |= word >> count;
      next += size_t((63 - count) >> 3);
      count |= 56;
      return;
    }
    while (count <= 56) {
      uint64 byte = next < size ? data[next] : 0;
      cache |= byte << (56 - count);
      ++next;
      count += 8;
    }
  }

  int64 Position() const { return int64(next) * 8 - count; }
  // The cached bits, the next one most significant.
  uint64 Cached() const { return cache; }
  // _bits from 1 to 32, no more than are cached.
  uint32 Peek(int _bits) const { return uint32(cache >> (64 - _bits)); }
  void Skip(int _bits)
  {
    cache <<= _bits;
    count -= _bits;
  }
  uint32 Get(int _bits)
  {
    if (_bits <= 0)
      return 0;
    if (count < _bits)
      Refill();
    uint32 value = Peek(_bits);
    Skip(_bits);
    return value;
  }

private:
  const uint8* data;
  size_t size;
  size_t next = 0;
  uint64 cache = 0;
  int count = 0;
};

int BlockKind(const mpeg_granule_t& _granule)
{
  return _granule.block_type != 2 ? 0 : _granule.mixed ? 2 : 1;
}

// MPEG-1: slen1 and slen2 by scalefac_compress; granule 1 of a long block
// reuses the groups of granule 0 whose selection flag is set.
void ReadScalefactors1(main_reader_c& _reader, const mpeg_granule_t& _granule, int _granule_index, int* _factors)
{
  int slen1 = mpeg_layer3_tables::slen[0][_granule.scalefac_compress & 15];
  int slen2 = mpeg_layer3_tables::slen[1][_granule.scalefac_compress & 15];
  int* short_factors = _factors + mpeg_layer3_state_t::short_scalefactors;
  switch (BlockKind(_granule)) {
  case 0: {
    static const int groups[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
      if (_granule_index == 1 && _granule.scfsi[group])
        continue;
      int bits = group < 2 ? slen1 : slen2;
      for (int band = groups[group]; band < groups[group + 1]; ++band)
        _factors[band] = int(_reader.Get(bits));
    }
    _factors[21] = 0;
    return;
  }
  case 1:
    for (int band = 0; band < 12; ++band)
      for (int window = 0; window < 3; ++window)
        short_factors[band * 3 + window] = int(_reader.Get(band < 6 ? slen1 : slen2));
    break;
  default:
    for (int band = 0; band < 8; ++band)
      _factors[band] = int(_reader.Get(slen1));
    for (int band = 3; band < 12; ++band)
      for (int window = 0; window < 3; ++window)
        short_factors[band * 3 + window] = int(_reader.Get(band < 6 ? slen1 : slen2));
    break;
  }
  for (int window = 0; window < 3; ++window)
    short_factors[36 + window] = 0;
}

// MPEG-2 and 2.5: scalefac_compress chooses four partitions and their
// widths; the intensity channel of intensity stereo has its own table.
void ReadScalefactors2(main_reader_c& _reader, const mpeg_granule_t& _granule, bool _intensity_channel,
                       int* _factors, int* _limits)
{
  int widths[4] = {};
  int row = 0;
  int compress = _granule.scalefac_compress;
  // The last range of either table splits its remainder in thirds.
  int thirds_from = _intensity_channel ? 244 : 500;
  if (compress >= thirds_from) {
    compress -= thirds_from;
    widths[0] = compress / 3;
    widths[1] = compress % 3;
    row = _intensity_channel ? 5 : 2;
  } else if (!_intensity_channel) {
    if (compress < 400) {
      widths[0] = (compress >> 4) / 5;
      widths[1] = (compress >> 4) % 5;
      widths[2] = (compress & 15) >> 2;
      widths[3] = compress & 3;
      row = 0;
    } else {
      compress -= 400;
      widths[0] = (compress >> 2) / 5;
      widths[1] = (compress >> 2) % 5;
      widths[2] = compress & 3;
      row = 1;
    }
  } else if (compress < 180) {
    widths[0] = compress / 36;
    widths[1] = (compress % 36) / 6;
    widths[2] = (compress % 36) % 6;
    row = 3;
  } else {
    compress -= 180;
    widths[0] = (compress % 64) >> 4;
    widths[1] = (compress % 16) >> 2;
    widths[2] = compress % 4;
    row = 4;
  }
  int kind = BlockKind(_granule);
  const int* counts = mpeg_layer3_tables::partition_counts[row][kind];
  int* short_factors = _factors + mpeg_layer3_state_t::short_scalefactors;
  int* short_limits = _limits + mpeg_layer3_state_t::short_scalefactors;
  int index = 0;
  for (int partition = 0; partition < 4; ++partition) {
    int bits = widths[partition];
    int limit = (1 << bits) - 1;
    for (int k = 0; k < counts[partition]; ++k, ++index) {
      int value = int(_reader.Get(bits));
      if (kind == 0) {
        _factors[index] = value;
        _limits[index] = limit;
      } else {
        int at = kind == 1 ? index : index - 6;
        if (at < 0) {
          _factors[index] = value;
          _limits[index] = limit;
        } else {
          int slot = kind == 1 ? at : at + 9; // the short part of a mixed block starts at band 3
          short_factors[slot] = value;
          short_limits[slot] = limit;
        }
      }
    }
  }
  // The last band carries no scalefactor: its intensity position is the
  // one of the band below.
  _factors[21] = 0;
  _limits[21] = _limits[20];
  for (int window = 0; window < 3; ++window) {
    short_factors[36 + window] = 0;
    short_limits[36 + window] = short_limits[33 + window];
  }
}

// The requantisation of one granule as runs of coded lines that share a
// factor: a long band, or one window of a short band. Values land in
// frequency order through the reorder map of the block kind.
struct runs_t {
  static constexpr int most = 40;
  int end[most]; // coded line where the run ends
  float factor[most];
  int band_end[most]; // frequency line where the run's band ends
  int count = 0;

  void Add(int _end, float _factor, int _band_end)
  {
    end[count] = _end;
    factor[count] = _factor;
    band_end[count] = _band_end;
    ++count;
  }
};

void BuildRuns(const mpeg_granule_t& _granule, const int* _factors, const bands_t& _bands, int _mixed_long_bands,
               runs_t& _runs)
{
  const mpeg_layer3_tables::scalar_t& scalars = mpeg_layer3_tables::Scalars();
  float gain = scalars.global_gain[_granule.global_gain & 255];
  int scale_shift = _granule.scalefac_scale + 1;
  int kind = BlockKind(_granule);
  int long_bands = kind == 0 ? 22 : kind == 2 ? _mixed_long_bands : 0;
  for (int band = 0; band < long_bands; ++band) {
    int step = scale_shift * (_factors[band] + (_granule.preflag ? mpeg_layer3_tables::pretab[band] : 0));
    _runs.Add(_bands.long_bands[band + 1], gain * scalars.half_steps[std::min(step, 64)], _bands.long_bands[band + 1]);
  }
  if (kind == 0)
    return;
  const int* short_factors = _factors + mpeg_layer3_state_t::short_scalefactors;
  for (int band = kind == 2 ? 3 : 0; band < 13; ++band) {
    int start = _bands.short_bands[band] * 3;
    int width = _bands.short_bands[band + 1] - _bands.short_bands[band];
    for (int window = 0; window < 3; ++window) {
      int step = scale_shift * short_factors[band * 3 + window] + 4 * _granule.subblock_gain[window];
      _runs.Add(start + (window + 1) * width, gain * scalars.half_steps[std::min(step, 64)], start + 3 * width);
    }
  }
}

// Signs are coin flips to a branch predictor: they go in as the float's
// sign bit.
inline float WithSign(float _magnitude, uint32 _sign)
{
  uint32 bits;
  std::memcpy(&bits, &_magnitude, 4);
  bits ^= _sign << 31;
  std::memcpy(&_magnitude, &bits, 4);
  return _magnitude;
}

// Big values in pairs, then count1 quadruples up to the end offset; each
// value is requantised by its run's factor and stored through the reorder
// map. Returns the number of coded lines decoded.
// Long blocks (reordered false) store in coded order.
template <bool reordered>
int ReadValues(main_reader_c& _reader, const mpeg_granule_t& _granule, const runs_t& _runs, const uint16* _map,
               float* _lines)
{
  auto at = [_map](int _line) { return reordered ? _map[_line] : _line; };
  const float* powers = mpeg_layer3_tables::Scalars().power43;
  int run = 0;
  int run_end = _runs.end[0];
  float factor = _runs.factor[0];
  int line = 0;
  const int ends[3] = {_granule.region1_start, _granule.region2_start, _granule.big_values2};
  for (int region = 0; region < 3; ++region) {
    int stop = ends[region];
    const mpeg_huffman::decoder_t& decoder = mpeg_huffman::PairDecoder(_granule.table_select[region]);
    if (!decoder.entries) {
      for (; line < stop; ++line)
        _lines[at(line)] = 0.0f;
      continue;
    }
    const mpeg_huffman::entry_t* entries = decoder.entries;
    int first_bits = decoder.first_bits;
    int linbits = decoder.linbits;
    for (; line < stop; line += 2) {
      // Runs have even lengths: a pair never straddles two.
      while (line >= run_end) {
        ++run;
        run_end = _runs.end[run];
        factor = _runs.factor[run];
      }
      _reader.Refill();
      mpeg_huffman::entry_t entry = entries[_reader.Peek(first_bits)];
      if (entry.length == 0) {
        _reader.Skip(first_bits);
        entry = entries[entry.value + _reader.Peek(entry.extent)];
      }
      int x = entry.value >> 4;
      int y = entry.value & 15;
      float first, second;
      if (entry.extent) {
        // Code and signs leave the reader in one step; the signs are read
        // from a copy, off the chain of dependent shifts that decoding is.
        uint64 signs = _reader.Cached() << entry.length;
        _reader.Skip(entry.extent);
        uint32 x_present = x != 0;
        uint32 x_sign = uint32(signs >> 63) & x_present;
        uint32 y_sign = uint32((signs << x_present) >> 63) & uint32(y != 0);
        first = WithSign(powers[x] * factor, x_sign);
        second = WithSign(powers[y] * factor, y_sign);
      } else {
        _reader.Skip(entry.length);
        // At most 19 + 2 x 14 bits per pair: one refill covers it.
        if (x == 15 && linbits) {
          x += int(_reader.Peek(linbits));
          _reader.Skip(linbits);
        }
        uint32 present = x != 0;
        uint32 sign = _reader.Peek(1) & present;
        _reader.Skip(int(present));
        first = WithSign(powers[x] * factor, sign);
        if (y == 15 && linbits) {
          y += int(_reader.Peek(linbits));
          _reader.Skip(linbits);
        }
        present = y != 0;
        sign = _reader.Peek(1) & present;
        _reader.Skip(int(present));
        second = WithSign(powers[y] * factor, sign);
      }
      _lines[at(line)] = first;
      _lines[at(line + 1)] = second;
    }
  }

  const mpeg_huffman::quadruple_decoder_t& quadruples = mpeg_huffman::QuadrupleDecoder(_granule.count1_table);
  int64 end = _granule.end;
  while (line <= 572 && _reader.Position() < end) {
    _reader.Refill();
    mpeg_huffman::quadruple_t entry = quadruples.entries[_reader.Peek(quadruples.bits)];
    _reader.Skip(entry.length);
    uint32 values = entry.values;
    // The values go straight to their lines (a staging array read back as
    // a whole would stall on its four separate stores).
    if (line + 4 <= run_end) {
      for (int k = 0; k < 4; ++k) {
        uint32 present = values >> (3 - k) & 1;
        _lines[at(line + k)] = WithSign(present ? factor : 0.0f, values >> (7 - k) & 1);
      }
    } else {
      // The quadruple reaches into the next run (bands of 2 lines).
      for (int k = 0; k < 4; ++k) {
        while (line + k >= run_end) {
          ++run;
          run_end = _runs.end[run];
          factor = _runs.factor[run];
        }
        uint32 present = values >> (3 - k) & 1;
        _lines[at(line + k)] = WithSign(present ? factor : 0.0f, values >> (7 - k) & 1);
      }
    }
    // A quadruple that ran past the granule's end belongs to nothing: its
    // lines are zero again.
    if (_reader.Position() > end) {
      for (int k = 0; k < 4; ++k)
        _lines[at(line + k)] = 0.0f;
      break;
    }
    line += 4;
  }
  return line;
}

} // namespace

void DecodeGranuleChannel(mpeg_layer3_state_t& _state, const mpeg_granule_t& _granule, int _granule_index,
                          int _channel, const frame_info_t& _frame)
{
  main_reader_c reader(_state.reservoir, mpeg_layer3_state_t::reservoir_size);
  reader.Seek(_granule.start);
  int* factors = _state.scalefactors[_channel];
  if (_frame.version == 0) {
    ReadScalefactors1(reader, _granule, _granule_index, factors);
  } else {
    bool intensity_channel = _channel == 1 && _frame.mode == 1 && (_frame.mode_extension & 1);
    int ignored[mpeg_layer3_state_t::scalefactor_count];
    ReadScalefactors2(reader, _granule, intensity_channel, factors, intensity_channel ? _state.intensity_limits : ignored);
  }

  runs_t runs;
  BuildRuns(_granule, factors, Bands(_frame.version, _frame.rate_index), _state.mixed_long_bands, runs);
  int kind = BlockKind(_granule);
  float* lines = _state.lines[_channel];
  const uint16* map = _state.reorder[kind];
  if (kind != 0)
    std::memset(lines, 0, sizeof _state.lines[_channel]);
  int count = kind == 0 ? ReadValues<false>(reader, _granule, runs, map, lines)
                        : ReadValues<true>(reader, _granule, runs, map, lines);
  int filled = count;
  if (kind == 0) {
    std::fill(lines + count, lines + 576, 0.0f);
  } else if (count > 0) {
    // Short windows interleave: the values reach the end of the last band.
    int last = 0;
    while (runs.end[last] < count)
      ++last;
    filled = runs.band_end[last];
  }
  _state.nonzero_lines[_channel] = filled;
}

} // namespace mpeg_layer3
