#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_tables.h"

#include <algorithm>
#include <cstring>

void mpeg_audio_stream_c::ClearSubbands(int _first_slot, int _count)
{
  for (float* channel : subband_samples)
    std::fill_n(channel + _first_slot * subbands, _count * subbands, 0.0f);
}

void mpeg_audio_stream_c::DecodeLayer1()
{
  for (int frame = 0; frame < 3; ++frame) {
    // The result needs no test: at the end of input ParseHeader leaves bitrate_index 0, and
    // DecodeLayer1Frame then clears its 12 slots.
    if (frame > 0)
      ParseHeader(false);
    DecodeLayer1Frame(frame * 12);
  }
}

void mpeg_audio_stream_c::DecodeLayer1Frame(int _first_slot)
{
  if (header.bitrate_index == 0) {
    ClearSubbands(_first_slot, 12);
    return;
  }
  const float* multipliers = mpeg_tables::ScalefactorMultipliers();
  const float* factors = mpeg_tables::Layer1Factors();
  int channels = header.mode == 3 ? 1 : 2;
  // Bands below bound have samples for each channel; from bound on the channels share them. In
  // joint stereo, mode extension 0 gives 4 and 3 gives 16. Mono has bound 0 and takes the shared
  // path with one channel.
  int bound = header.mode == 1 ? 4 * (header.mode_extension + 1) : (channels == 2 ? 32 : 0);

  int allocation[2][subbands];
  for (int band = 0; band < subbands; ++band) {
    if (band < bound) {
      allocation[0][band] = int(GetBits(4));
      allocation[1][band] = int(GetBits(4));
    } else {
      allocation[0][band] = allocation[1][band] = int(GetBits(4));
    }
  }
  float scale[2][subbands] = {};
  for (int band = 0; band < subbands; ++band)
    for (int channel = 0; channel < channels; ++channel)
      if (allocation[channel][band])
        scale[channel][band] = factors[allocation[channel][band]] * multipliers[GetBits(6)];

  for (int slot = 0; slot < 12; ++slot) {
    float* out[2] = {subband_samples[0] + (_first_slot + slot) * subbands,
                     subband_samples[1] + (_first_slot + slot) * subbands};
    for (int band = 0; band < subbands; ++band) {
      if (band < bound) {
        for (int channel = 0; channel < channels; ++channel) {
          int bits = allocation[channel][band];
          // An allocation of n means samples of n + 1 bits, centred by subtracting 2^n - 1: with n
          // = 3, codes 0 to 14 become -7 to 7.
          out[channel][band] = bits ? (float(GetBits(bits + 1)) - float((1 << bits) - 1)) * scale[channel][band] : 0.0f;
        }
      } else {
        int bits = allocation[0][band];
        float value = bits ? float(GetBits(bits + 1)) - float((1 << bits) - 1) : 0.0f;
        for (int channel = 0; channel < channels; ++channel)
          out[channel][band] = value * scale[channel][band];
      }
    }
  }
  // The length counts slots of 4 bytes, so the division must round down before the multiplication:
  // 384000 bit/s at 44100 Hz gives 104 slots or 416 bytes, not 417.
  EndFrame((int64(12) * CurrentBitrate() / CurrentRate() + header.padding) * 4);
}

namespace {

// Three samples of a class: one grouped code or three separate codes.
inline void ReadTriple(mpeg_bit_reader_t& _reader, const mpeg_tables::layer2_class_t* _class, float* _values)
{
  // Codes start at 0; taking off the middle centres them, so 3 levels become -1, 0 and 1.
  float middle = float(_class->levels - 1) * 0.5f;
  if (_class->grouped) {
    const uint8* group = _class->groups[_reader.Get(_class->bits)];
    for (int k = 0; k < 3; ++k)
      _values[k] = float(group[k]) - middle;
  } else {
    for (int k = 0; k < 3; ++k)
      _values[k] = float(_reader.Get(_class->bits)) - middle;
  }
}

} // namespace

void mpeg_audio_stream_c::DecodeLayer2()
{
  if (header.bitrate_index == 0) {
    ClearSubbands(0, slots);
    return;
  }
  const float* multipliers = mpeg_tables::ScalefactorMultipliers();
  int channels = header.mode == 3 ? 1 : 2;
  int kbits = mpeg_tables::Bitrate(header.version, header.layer, header.bitrate_index);
  // The table depends on the bitrate per channel: 192 kbit/s in stereo looks up 96.
  const mpeg_tables::layer2_table_t& table = mpeg_tables::Layer2Table(header.version, header.rate_index, kbits / channels);
  int limit = table.subbands;
  int bound = header.mode == 1 ? std::min(4 * (header.mode_extension + 1), limit) : (channels == 2 ? limit : 0);

  // A null entry marks a band without samples; no selection or scalefactors are read for it.
  const mpeg_tables::layer2_class_t* classes[2][subbands] = {};
  for (int band = 0; band < limit; ++band) {
    int bits = table.allocation_bits[band];
    if (band < bound) {
      classes[0][band] = table.classes[band][GetBits(bits)];
      classes[1][band] = table.classes[band][GetBits(bits)];
    } else {
      classes[0][band] = classes[1][band] = table.classes[band][GetBits(bits)];
    }
  }
  int selection[2][subbands] = {};
  for (int band = 0; band < limit; ++band)
    for (int channel = 0; channel < channels; ++channel)
      if (classes[channel][band])
        selection[channel][band] = int(GetBits(2));
  // Scale of each of the three parts: class factor times scalefactor.
  float scale[2][subbands][3] = {};
  for (int band = 0; band < limit; ++band) {
    for (int channel = 0; channel < channels; ++channel) {
      const mpeg_tables::layer2_class_t* quantisation = classes[channel][band];
      if (!quantisation)
        continue;
      int index[3];
      // The selection says which of the three parts share a scalefactor: values 0 to 3 read 3, 2,
      // 1 and 2 of them.
      switch (selection[channel][band]) {
      case 0:
        index[0] = int(GetBits(6));
        index[1] = int(GetBits(6));
        index[2] = int(GetBits(6));
        break;
      case 1:
        index[0] = index[1] = int(GetBits(6));
        index[2] = int(GetBits(6));
        break;
      case 2:
        index[0] = index[1] = index[2] = int(GetBits(6));
        break;
      default:
        index[0] = int(GetBits(6));
        index[1] = index[2] = int(GetBits(6));
        break;
      }
      for (int part = 0; part < 3; ++part)
        scale[channel][band][part] = quantisation->factor * multipliers[index[part]];
    }
  }

  // The loop below skips bands without a class and those from limit on, so they must be zeroed
  // here.
  ClearSubbands(0, slots);
  for (int granule = 0; granule < 12; ++granule) {
    // Granules 0 to 3 use part 0, 4 to 7 part 1, and 8 to 11 part 2.
    int part = granule >> 2;
    for (int band = 0; band < limit; ++band) {
      float values[3];
      if (band < bound) {
        for (int channel = 0; channel < channels; ++channel) {
          const mpeg_tables::layer2_class_t* quantisation = classes[channel][band];
          if (!quantisation)
            continue;
          ReadTriple(reader, quantisation, values);
          for (int k = 0; k < 3; ++k)
            subband_samples[channel][(granule * 3 + k) * subbands + band] = values[k] * scale[channel][band][part];
        }
      } else if (classes[0][band]) {
        ReadTriple(reader, classes[0][band], values);
        for (int channel = 0; channel < channels; ++channel)
          for (int k = 0; k < 3; ++k)
            subband_samples[channel][(granule * 3 + k) * subbands + band] = values[k] * scale[channel][band][part];
      }
    }
  }
  EndFrame(int64(144) * CurrentBitrate() / CurrentRate() + header.padding);
}
