#pragma once

#include "audio/mpeg_layer3_state.h"

// The steps of Layer III decoding below the stream object: one granule of
// one channel from its bits to lines, the joint-stereo processing, and the
// hybrid filter bank from lines to subband samples.
namespace mpeg_layer3 {

struct frame_info_t {
  int version = 0; // 0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5
  int rate_index = 0;
  int mode = 0;
  int mode_extension = 0;
  int shift = 0; // down-sampling: 32 >> shift subbands are used
};

// Reads the scalefactors and Huffman data of one granule and channel from
// the reservoir and leaves the requantised lines, in frequency order, in
// _state.lines[_channel].
void DecodeGranuleChannel(mpeg_layer3_state_t& _state, const mpeg_granule_t& _granule, int _granule_index,
                          int _channel, const frame_info_t& _frame);

// Middle/side and intensity stereo over the lines of both channels.
void ProcessStereo(mpeg_layer3_state_t& _state, const mpeg_granule_t& _right, const frame_info_t& _frame);

// Alias reduction, the 576-line equaliser, the inverse MDCT with overlap
// and the frequency inversion of one channel: 18 slots of subband samples
// (slot-major, 32 per slot) from slot _first_slot on.
void SynthesizeHybrid(mpeg_layer3_state_t& _state, int _channel, const mpeg_granule_t& _granule, int _shift,
                      float* _subbands, int _first_slot);

// The end of the stream: the overlap of one channel goes out as 18 slots
// from _first_slot on and is cleared.
void WriteTail(mpeg_layer3_state_t& _state, int _channel, int _shift, float* _subbands, int _first_slot);

} // namespace mpeg_layer3
