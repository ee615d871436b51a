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

  // Afterwards at least 57 bits are cached.
  void Refill()
  {
    if (count > 56)
      return;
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
  if (!_intensity_channel) {
    if (compress < 400) {
      widths[0] = (compress >> 4) / 5;
      widths[1] = (compress >> 4) % 5;
      widths[2] = (compress & 15) >> 2;
      widths[3] = compress & 3;
      row = 0;
    } else if (compress < 500) {
      compress -= 400;
      widths[0] = (compress >> 2) / 5;
      widths[1] = (compress >> 2) % 5;
      widths[2] = compress & 3;
      row = 1;
    } else {
      compress -= 500;
      widths[0] = compress / 3;
      widths[1] = compress % 3;
      row = 2;
    }
  } else {
    if (compress < 180) {
      widths[0] = compress / 36;
      widths[1] = (compress % 36) / 6;
      widths[2] = (compress % 36) % 6;
      row = 3;
    } else if (compress < 244) {
      compress -= 180;
      widths[0] = (compress % 64) >> 4;
      widths[1] = (compress % 16) >> 2;
      widths[2] = compress % 4;
      row = 4;
    } else {
      compress -= 244;
      widths[0] = compress / 3;
      widths[1] = compress % 3;
      row = 5;
    }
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

// Big values in pairs, then count1 quadruples up to the end offset; the
// values land in coded order. Returns the number of lines decoded.
int ReadHuffman(main_reader_c& _reader, const mpeg_granule_t& _granule, int* _values)
{
  int line = 0;
  const int ends[3] = {_granule.region1_start, _granule.region2_start, _granule.big_values2};
  for (int region = 0; region < 3; ++region) {
    int stop = ends[region];
    const mpeg_huffman::decoder_t& decoder = mpeg_huffman::PairDecoder(_granule.table_select[region]);
    if (!decoder.entries) {
      for (; line < stop; ++line)
        _values[line] = 0;
      continue;
    }
    const mpeg_huffman::entry_t* entries = decoder.entries;
    int first_bits = decoder.first_bits;
    int linbits = decoder.linbits;
    for (; line < stop; line += 2) {
      _reader.Refill();
      mpeg_huffman::entry_t entry = entries[_reader.Peek(first_bits)];
      if (entry.sub_bits) {
        _reader.Skip(first_bits);
        entry = entries[entry.value + _reader.Peek(entry.sub_bits)];
      }
      _reader.Skip(entry.length);
      int x = entry.value >> 4;
      int y = entry.value & 15;
      // At most 19 + 2 x 14 bits per pair: one refill covers it.
      if (x) {
        if (x == 15 && linbits) {
          x += int(_reader.Peek(linbits));
          _reader.Skip(linbits);
        }
        if (_reader.Peek(1))
          x = -x;
        _reader.Skip(1);
      }
      if (y) {
        if (y == 15 && linbits) {
          y += int(_reader.Peek(linbits));
          _reader.Skip(linbits);
        }
        if (_reader.Peek(1))
          y = -y;
        _reader.Skip(1);
      }
      _values[line] = x;
      _values[line + 1] = y;
    }
  }

  const mpeg_huffman::decoder_t& quadruples = mpeg_huffman::QuadrupleDecoder();
  int64 end = _granule.end;
  while (line <= 572 && _reader.Position() < end) {
    _reader.Refill();
    int value;
    if (_granule.count1_table) {
      value = 15 - int(_reader.Peek(4));
      _reader.Skip(4);
    } else {
      mpeg_huffman::entry_t entry = quadruples.entries[_reader.Peek(quadruples.first_bits)];
      _reader.Skip(entry.length);
      value = entry.value;
    }
    int quadruple[4];
    for (int k = 0; k < 4; ++k) {
      int bit = (value >> (3 - k)) & 1;
      if (bit) {
        bit = _reader.Peek(1) ? -1 : 1;
        _reader.Skip(1);
      }
      quadruple[k] = bit;
    }
    // A quadruple that ran past the granule's end belongs to nothing.
    if (_reader.Position() > end)
      break;
    std::memcpy(_values + line, quadruple, sizeof quadruple);
    line += 4;
  }
  return line;
}

inline float Requantise(int _value, const float* _powers)
{
  return _value >= 0 ? _powers[_value] : -_powers[-_value];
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

  int values[576];
  int count = ReadHuffman(reader, _granule, values);

  const mpeg_layer3_tables::scalar_t& scalars = mpeg_layer3_tables::Scalars();
  const bands_t& bands = Bands(_frame.version, _frame.rate_index);
  const float* powers = scalars.power43;
  float gain = scalars.global_gain[_granule.global_gain & 255];
  int scale_shift = _granule.scalefac_scale + 1;
  float* lines = _state.lines[_channel];
  int kind = BlockKind(_granule);
  int filled = 0; // lines written, in frequency order

  // Long bands: all of a long block, the low part of a mixed block.
  int long_end = kind == 0 ? 576 : kind == 2 ? bands.long_bands[_state.mixed_long_bands] : 0;
  for (int band = 0; band < 22 && bands.long_bands[band] < std::min(count, long_end); ++band) {
    int step = scale_shift * (factors[band] + (_granule.preflag ? mpeg_layer3_tables::pretab[band] : 0));
    float factor = gain * scalars.half_steps[std::min(step, 64)];
    int stop = std::min(bands.long_bands[band + 1], count);
    for (int line = bands.long_bands[band]; line < stop; ++line)
      lines[line] = values[line] ? Requantise(values[line], powers) * factor : 0.0f;
    filled = stop;
  }
  if (kind != 0) {
    // Short bands in coded order (band, window, line) go to frequency
    // order (band, line, window).
    const int* short_factors = factors + mpeg_layer3_state_t::short_scalefactors;
    for (int band = kind == 2 ? 3 : 0; band < 13; ++band) {
      int width = bands.short_bands[band + 1] - bands.short_bands[band];
      int start = bands.short_bands[band] * 3;
      if (start >= count)
        break;
      for (int window = 0; window < 3; ++window) {
        int step = scale_shift * short_factors[band * 3 + window] + 4 * _granule.subblock_gain[window];
        float factor = gain * scalars.half_steps[std::min(step, 64)];
        int coded = start + window * width;
        for (int k = 0; k < width; ++k) {
          int value = coded + k < count ? values[coded + k] : 0;
          lines[start + 3 * k + window] = value ? Requantise(value, powers) * factor : 0.0f;
        }
      }
      filled = start + 3 * width;
    }
  }
  filled = std::min(filled, 576);
  std::fill(lines + filled, lines + 576, 0.0f);
  _state.nonzero_lines[_channel] = filled;
}

} // namespace mpeg_layer3
