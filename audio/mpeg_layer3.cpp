/*
 * Sets up Layer III decoding, gathers the main data of each frame and runs its granules through
 * the decoding steps. ReadMainData parses the side information and joins the frame's bytes to
 * those kept in layer3.reservoir, because a frame's data may begin in earlier frames. DecodeLayer3
 * then takes each granule from bits to lines and on to subband samples. The reservoir and
 * layer3.overlap carry over between calls, so OpenLayer3 must come first, and PrimeLayer3 rebuilds
 * them from the blocks ahead of a seek target.
 */
#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_layer3_decode.h"
#include "audio/mpeg_layer3_tables.h"

#include <algorithm>
#include <cstring>

void mpeg_audio_stream_c::OpenLayer3(int _bitrate)
{
  slot_size = 1;
  if (_bitrate > 0) {
    slots_per_block = int64(144) * _bitrate / stream_rate;
    slot_remainder = int64(144) * _bitrate % stream_rate;
    // Enough blocks ahead of a seek target to refill the largest reservoir
    // a frame can reach back into. Every legal block is longer than 38
    // bytes; the guard only keeps a damaged probe from dividing by zero.
    int64 spare = std::max<int64>(slots_per_block - 38, 1);
    // At 128000 bit/s and 44100 Hz an MPEG-1 block has 417 bytes, spare is 379, and 510 / 379 + 3
    // gives 4 blocks.
    priming_blocks = int((reference_version == 0 ? 510 : 254) / spare + 3);
  }
  const mpeg_layer3_tables::bands_t& bands = mpeg_layer3_tables::Bands(reference_version, reference_rate_index);
  int boundary = bands.short_bands[3] * 3;
  layer3.mixed_long_bands = 0;
  // Counts the long bands that end at or below short band 3, where the short part of a mixed block
  // begins.
  while (layer3.mixed_long_bands < 22 && bands.long_bands[layer3.mixed_long_bands + 1] <= boundary)
    ++layer3.mixed_long_bands;
  for (int kind = 0; kind < 3; ++kind) {
    uint16* map = layer3.reorder[kind];
    int identity_end = kind == 0 ? 576 : kind == 2 ? boundary : 0;
    for (int line = 0; line < identity_end; ++line)
      map[line] = uint16(line);
    for (int band = kind == 2 ? 3 : 0; band < 13 && kind != 0; ++band) {
      int start = bands.short_bands[band] * 3;
      int width = bands.short_bands[band + 1] - bands.short_bands[band];
      for (int window = 0; window < 3; ++window)
        for (int k = 0; k < width; ++k)
          map[start + window * width + k] = uint16(start + 3 * k + window);
    }
  }
  layer3.reservoir_held = 0;
  std::memset(layer3.overlap, 0, sizeof layer3.overlap);
  SetLineEqualizer(nullptr);
}

// With null _granules only main_data_begin is read from the side information and the frame just
// feeds the reservoir, which is all that priming needs.
void mpeg_audio_stream_c::ReadMainData(mpeg_granule_t (*_granules)[2])
{
  bool mpeg1 = header.version == 0;
  int channels = header.mode == 3 ? 1 : 2;
  int side_bytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
  int64 side_start = reader.position;
  int main_data_begin = int(GetBits(mpeg1 ? 9 : 8));
  if (_granules) {
    GetBits(mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
    int scfsi[2][4] = {};
    if (mpeg1)
      for (int channel = 0; channel < channels; ++channel)
        for (int group = 0; group < 4; ++group)
          scfsi[channel][group] = int(GetBits(1));
    const mpeg_layer3_tables::bands_t& bands = mpeg_layer3_tables::Bands(header.version, header.rate_index);
    int64 offset = 0;
    for (int granule = 0; granule < (mpeg1 ? 2 : 1); ++granule) {
      for (int channel = 0; channel < channels; ++channel) {
        mpeg_granule_t& info = _granules[granule][channel];
        info = mpeg_granule_t{};
        // Offsets are in bits from the start of the main data, which ends up at byte 0 of the
        // reservoir.
        info.start = offset;
        offset += GetBits(12);
        info.end = offset;
        // The 9-bit field counts pairs and could reach 1022 lines, beyond the 576 of a granule.
        info.big_values2 = std::min(int(GetBits(9)) * 2, 576);
        info.global_gain = int(GetBits(8));
        int compress = int(GetBits(mpeg1 ? 4 : 9));
        if (!mpeg1 && channel == 1 && header.mode == 1 && (header.mode_extension & 1)) {
          info.intensity_scale = compress & 1;
          compress >>= 1;
        }
        info.scalefac_compress = compress;
        if (GetBits(1)) {
          info.block_type = int(GetBits(2));
          info.mixed = int(GetBits(1));
          info.table_select[0] = int(GetBits(5));
          info.table_select[1] = int(GetBits(5));
          for (int window = 0; window < 3; ++window)
            info.subblock_gain[window] = int(GetBits(3));
          info.region1_start = info.block_type == 2 && !info.mixed ? bands.short_bands[3] * 3 : bands.long_bands[8];
          // The clamp below brings this down to big_values2, which leaves the third region empty.
          info.region2_start = 576;
        } else {
          for (int region = 0; region < 3; ++region)
            info.table_select[region] = int(GetBits(5));
          int region0_count = int(GetBits(4));
          int region1_count = int(GetBits(3));
          // Counts are stored less one: 7 and 5 start the regions at bands 8 and 14. The largest
          // sum, 15 + 7 + 2 = 24, would pass the last index, 22.
          info.region1_start = bands.long_bands[std::min(region0_count + 1, 22)];
          info.region2_start = bands.long_bands[std::min(region0_count + region1_count + 2, 22)];
        }
        // Granule 1 reuses the scalefactor groups of granule 0 that the flags
        // select, for every long block, the start and stop windows
        // included: only short blocks, which have no such groups, drop them.
        if (mpeg1 && info.block_type != 2)
          std::copy(scfsi[channel], scfsi[channel] + 4, info.scfsi);
        // ReadValues needs ascending region ends. This limit must come first, as std::clamp
        // requires its lower bound not to exceed the upper.
        info.region1_start = std::min(info.region1_start, info.big_values2);
        info.region2_start = std::clamp(info.region2_start, info.region1_start, info.big_values2);
        // On the intensity channel compress was halved to at most 255, so preflag stays 0 there in
        // MPEG-2.
        info.preflag = mpeg1 ? int(GetBits(1)) : compress >= 500 ? 1 : 0;
        info.scalefac_scale = int(GetBits(1));
        info.count1_table = int(GetBits(1));
      }
    }
  }
  reader.position = side_start + side_bytes * 8;

  int frame_bytes = int(int64(CurrentBitrate()) * (mpeg1 ? 144 : 72) / CurrentRate()) + header.padding;
  int length = frame_bytes - 4 - (header.crc ? 2 : 0) - side_bytes;
  if (layer3.reservoir_held < main_data_begin)
    layer3.reservoir_held = main_data_begin; // the missing bytes are whatever the buffer holds
  // Keeps the last main_data_begin bytes and puts the frame's own behind them. With 400 held and a
  // main_data_begin of 100, bytes 300 to 399 move to the front, and 381 new ones make 481.
  std::memmove(layer3.reservoir, layer3.reservoir + layer3.reservoir_held - main_data_begin, size_t(main_data_begin));
  int64 source = reader.position >> 3;
  int64 available = std::max<int64>(int64(window.size()) - source, 0);
  length = int(std::clamp<int64>(length, 0, std::min<int64>(available, mpeg_layer3_state_t::reservoir_size - main_data_begin)));
  std::memcpy(layer3.reservoir + main_data_begin, window.data() + source, size_t(length));
  layer3.reservoir_held = main_data_begin + length;
  EndFrame(frame_bytes);
}

void mpeg_audio_stream_c::DecodeLayer3()
{
  bool mpeg1 = reference_version == 0;
  int frames = mpeg1 ? 1 : 2;
  for (int frame = 0; frame < frames; ++frame) {
    if (frame > 0)
      ParseHeader(false);
    int first_slot = 18 * frame;
    if (header.bitrate_index == 0) {
      // End of input: the overlap of the last granule goes out, then silence.
      for (int channel = 0; channel < 2; ++channel) {
        mpeg_layer3::WriteTail(layer3, channel, shift, subband_samples[channel], first_slot);
        std::fill(subband_samples[channel] + (first_slot + 18) * subbands, subband_samples[channel] + slots * subbands,
                  0.0f);
      }
      return;
    }
    ReadMainData(layer3.granules);
    mpeg_layer3::frame_info_t info{header.version, header.rate_index, header.mode, header.mode_extension, shift};
    int channels = header.mode == 3 ? 1 : 2;
    // Stereo processing needs the lines of both channels, hence the separate channel loops.
    // Granule 0 goes first because granule 1 may reuse its scalefactors.
    for (int granule = 0; granule < (mpeg1 ? 2 : 1); ++granule) {
      for (int channel = 0; channel < channels; ++channel)
        mpeg_layer3::DecodeGranuleChannel(layer3, layer3.granules[granule][channel], granule, channel, info);
      if (header.mode == 1)
        mpeg_layer3::ProcessStereo(layer3, layer3.granules[granule][1], info);
      for (int channel = 0; channel < channels; ++channel)
        mpeg_layer3::SynthesizeHybrid(layer3, channel, layer3.granules[granule][channel], shift,
                                      subband_samples[channel], first_slot + 18 * granule);
    }
  }
}

// Runs priming_blocks - _shortfall blocks: with 4 and 1, two only feed the reservoir and the third
// is decoded in full for its overlap. If none remain, the overlap is cleared instead. Under
// seek_without_priming the overlap is neither cleared nor rebuilt. The reservoir is emptied first,
// as its bytes belong to the old position.
void mpeg_audio_stream_c::PrimeLayer3(int64 _shortfall)
{
  if (_shortfall >= priming_blocks && !seek_without_priming)
    std::memset(layer3.overlap, 0, sizeof layer3.overlap);
  layer3.reservoir_held = 0;
  if (_shortfall >= priming_blocks)
    return;
  int64 remaining = priming_blocks - _shortfall;
  int frames = reference_version == 0 ? 1 : 2;
  for (int64 block = 0; block < remaining; ++block) {
    if (!ParseHeader(false))
      return;
    if (block == remaining - 1 && !seek_without_priming) {
      DecodeLayer3(); // fills the overlap
      continue;
    }
    for (int frame = 0; frame < frames; ++frame) {
      if (frame > 0 && !ParseHeader(false))
        return;
      ReadMainData(nullptr);
    }
  }
}

void mpeg_audio_stream_c::SetLineEqualizer(const float* _lines)
{
  if (!_lines || std::all_of(_lines, _lines + 576, [](float _line) { return _line == 1.0f; })) {
    layer3.line_equalizer_enabled = false;
    return;
  }
  // Each of the 576 >> shift factors is the mean of a group of neighbouring gains: with shift 1
  // there are 288, the first averaging gains 0 and 1.
  int group = 1 << shift;
  int count = 576 >> shift;
  for (int line = 0; line < count; ++line) {
    float sum = 0.0f;
    for (int k = 0; k < group; ++k)
      sum += _lines[line * group + k];
    layer3.line_equalizer[line] = group == 1 ? sum : sum / float(group);
  }
  for (int triple = 0; triple < (192 >> shift); ++triple)
    layer3.line_equalizer_triples[triple] =
        (layer3.line_equalizer[3 * triple] + layer3.line_equalizer[3 * triple + 1] + layer3.line_equalizer[3 * triple + 2]) *
        0.33333334f;
  layer3.line_equalizer_enabled = true;
}
