/*
 * Turns compressed MPEG audio from a parent stream into a byte stream of PCM, one fixed-size block
 * at a time. Open decodes the first block to learn the format and block size; reads then drain
 * that buffer and decode further blocks, and a seek maps a PCM byte to a block and its estimated
 * place in the coded data. The position is always (block_counter - 1) * block_bytes + read_offset,
 * and buffered_block tells whether block_buffer really holds the current block.
 */
#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_tables.h"

#include <algorithm>
#include <cstring>

mpeg_audio_stream_c::mpeg_audio_stream_c()
{
  reader.data = window.data();
}

mpeg_audio_stream_c::~mpeg_audio_stream_c()
{
  // Called here because DoClose is virtual: once the base destructor runs, this class's override
  // is no longer reached.
  Close();
}

int mpeg_audio_stream_c::Open(data_stream_c* _parent, int& _rate, int& _stereo, int _integer_output, int _shift,
                              int _channel_mode)
{
  Close();
  input = nullptr;
  block_bytes = 0;
  if (!_parent || _parent == this || !(_parent->GetFlags() & flag_readable))
    return -1;
  input = _parent;
  bool seekable = (_parent->GetFlags() & flag_seekable) != 0;
  window_threshold = seekable ? 2048 : window_size;
  window_held = 0;
  reader.data = window.data();
  reader.position = 0;
  frame_start = 0;
  std::fill(window.begin(), window.end(), uint8(0));

  channel_mode = _channel_mode;
  shift = std::clamp(_shift, 0, 2);
  bytes_per_sample = _integer_output ? 2 : 4;
  ended = false;
  block_counter = total_blocks = read_offset = 0;
  buffered_block = -1;
  // While this flag is set, DecodeFrame also fixes the stream's rate, block_bytes and
  // total_blocks, which the lines below depend on.
  opening = true;
  int decoded = DecodeFrame(block_buffer.data());
  opening = false;
  if (!decoded) {
    input = nullptr;
    block_bytes = 0;
    return -1;
  }
  buffered_block = 0;
  _rate = mpeg_tables::SamplingRate(reference_version, reference_rate_index) >> shift;
  _stereo = output_channels == 2 ? 1 : 0;
  seek_without_priming = false;
  // The size is an estimate from the bitrate, and 0 for an unseekable parent, so reads are not
  // bound by it.
  Init(seekable ? uint32(flag_readable | flag_seekable) : uint32(flag_readable), 0, block_bytes * total_blocks);
  return 0;
}

int mpeg_audio_stream_c::DoClose()
{
  // The base would seek back to the logical position, which here means
  // decoding from the parent; the parent may be gone by now, and there is
  // nothing buffered that a close must keep.
  input = nullptr;
  block_bytes = total_blocks = block_counter = read_offset = 0;
  buffered_block = -1;
  window_held = 0;
  reader.position = 0;
  ended = false;
  return 0;
}

// Spreads the fractional slots of a block evenly. Layer II at 192000 bit/s and 44100 Hz has 626
// slots per block and remainder 41400, so block 10 starts at 6260 + 414000 / 44100 = 6269.
int64 mpeg_audio_stream_c::CodedPosition(int64 _block) const
{
  // 64-bit throughout: remainder x block and slots x block pass 2^31 on
  // long streams.
  return (slot_remainder * _block / stream_rate + slots_per_block * _block) * slot_size;
}

// Parses a header, decodes the layer into subband_samples and synthesizes PCM from them. It leaves
// block_counter alone after opening, so callers must advance it for each block they deliver.
int mpeg_audio_stream_c::DecodeFrame(uint8* _destination)
{
  int probe_bitrate = 0;
  if (opening) {
    unseekable_input = !(input->GetFlags() & flag_seekable);
    int version, layer, rate, two_channels, bitrate;
    if (!ProbeHeader(version, layer, rate, two_channels, bitrate))
      return 0;
    // A zero bitrate leaves total_blocks at 0, as the size of such an input is not asked for.
    probe_bitrate = unseekable_input ? 0 : bitrate;
    ended = false;
  }
  if (ended)
    return 0;
  if (!ParseHeader(opening)) {
    if (opening)
      return 0;
    ended = true; // this block still goes out, as silence
  }
  if (opening) {
    priming_blocks = 0;
    stream_rate = mpeg_tables::SamplingRate(reference_version, reference_rate_index);
    slots_per_block = slot_remainder = 0;
    switch (reference_layer) {
    case 0:
      slot_size = 4;
      slots_per_block = int64(36) * probe_bitrate / stream_rate;
      slot_remainder = int64(36) * probe_bitrate % stream_rate;
      break;
    case 1:
      slot_size = 1;
      slots_per_block = int64(144) * probe_bitrate / stream_rate;
      slot_remainder = int64(144) * probe_bitrate % stream_rate;
      break;
    case 2:
      OpenLayer3(probe_bitrate);
      break;
    default:
      return 0;
    }
    total_blocks = 0;
    if (probe_bitrate > 0) {
      int64 size = std::max<int64>(input->Control(control_size, nullptr, 0), 0);
      int64 numerator = (size + slot_size) * stream_rate;
      int64 denominator = int64(144) * probe_bitrate;
      // Rounds to the nearest block: 1000000 bytes at 192000 bit/s and 48000 Hz are 576 bytes a
      // block, 1736.1 blocks, so 1736.
      total_blocks = (2 * numerator + denominator) / (2 * denominator);
    }
  }
  switch (reference_layer) {
  case 0:
    DecodeLayer1();
    break;
  case 1:
    DecodeLayer2();
    break;
  case 2:
    DecodeLayer3();
    break;
  default:
    return 0;
  }
  if (opening) {
    source_channels = header.mode == 3 ? 1 : 2;
    InitSynthesis();
    read_offset = 0;
    block_counter = 1;
    // 16-bit stereo without a shift gives 2 * 2 * 1152 = 4608 bytes; a shift of 1 halves that.
    block_bytes = int64(bytes_per_sample) * output_channels * (block_periods >> shift);
  }
  Synthesize(_destination, subband_samples[0], subband_samples[1]);
  return 1;
}

int64 mpeg_audio_stream_c::DoRead(void* _buffer, int64 _count)
{
  if (!input || block_bytes == 0)
    return 0;
  uint8* out = static_cast<uint8*>(_buffer);
  int64 done = 0;
  while (done < _count) {
    if (read_offset >= block_bytes) {
      // Whole blocks skip the buffer. With 4608-byte blocks and the buffer drained, a read of
      // 10000 decodes two blocks in place and copies the last 784 bytes from a third. read_offset
      // stays at the block's end, so the next pass decodes again.
      if (_count - done >= block_bytes) {
        if (!DecodeFrame(out + done))
          break;
        ++block_counter;
        buffered_block = -1; // the buffer still holds an older block
        done += block_bytes;
        continue;
      }
      if (!DecodeFrame(block_buffer.data()))
        break;
      ++block_counter;
      buffered_block = block_counter - 1;
      read_offset = 0;
    }
    int64 take = std::min(_count - done, block_bytes - read_offset);
    std::memcpy(out + done, block_buffer.data() + read_offset, size_t(take));
    read_offset += take;
    done += take;
  }
  return done;
}

// Gives at most the rest of the current block, so it may return less than asked. Decoding a new
// block here keeps the position: the counter rises by one as read_offset drops from block_bytes to
// 0.
int64 mpeg_audio_stream_c::DoPeek(void* _buffer, int64 _count)
{
  if (!input || block_bytes == 0)
    return 0;
  if (read_offset >= block_bytes) {
    if (!DecodeFrame(block_buffer.data()))
      return 0;
    ++block_counter;
    buffered_block = block_counter - 1;
    read_offset = 0;
  }
  int64 take = std::min(_count, block_bytes - read_offset);
  std::memcpy(_buffer, block_buffer.data() + read_offset, size_t(take));
  return take;
}

int64 mpeg_audio_stream_c::DoSeek(int64 _position)
{
  if (!input || unseekable_input || block_bytes == 0)
    return 0;
  // Reading runs past the estimated size (the final silent block, or a
  // variable bitrate): staying where the stream is needs no clamping.
  int64 current = (block_counter - 1) * block_bytes + read_offset;
  if (_position == current)
    return current;
  int64 target = std::clamp<int64>(_position, 0, block_bytes * total_blocks);
  if (target == current)
    return target;
  int64 block = target / block_bytes;
  int64 offset = target % block_bytes;
  // The counter alone is not enough: a block decoded straight into a caller's memory is current
  // but not in the buffer.
  if (block == block_counter - 1 && buffered_block == block) {
    read_offset = offset;
    return target;
  }
  block_counter = block;
  // Decoding starts early to rebuild state carried between blocks: one block for the synthesis
  // filter, plus priming_blocks for Layer III. With priming_blocks 1, block 10 starts at 8, while
  // block 1 starts at 0 with a shortfall of 1.
  int64 ahead = seek_without_priming ? priming_blocks : 1 + priming_blocks;
  int64 start = block - ahead;
  int64 shortfall = 0;
  if (start < 0) {
    shortfall = -start;
    start = 0;
  }
  input->Seek(CodedPosition(start));
  // The held bytes belong to the old place and must go before anything below parses a header.
  // Clearing ended lets a finished stream play again.
  window_held = 0;
  reader.position = 0;
  frame_start = 0;
  ended = false;
  if (reference_layer == 2)
    PrimeLayer3(shortfall);
  if (!seek_without_priming) {
    // This shortfall arises only for block 0, which has no predecessor to decode, so the filter is
    // cleared instead. Otherwise the null decode updates the filter without output and is not
    // counted.
    if (shortfall == priming_blocks + 1)
      ResetSynthesis();
    else
      DecodeFrame(nullptr);
  }
  buffered_block = -1;
  // Marks the buffer as drained, which puts the position exactly at the start of the target block.
  // A target inside the block needs it decoded now; if that fails, the returned position is the
  // block's start.
  read_offset = block_bytes;
  if (offset != 0 && DecodeFrame(block_buffer.data())) {
    ++block_counter;
    buffered_block = block_counter - 1;
    read_offset = offset;
  }
  return (block_counter - 1) * block_bytes + read_offset;
}

int64 mpeg_audio_stream_c::Control(int _code, void* _pointer, int64 _value)
{
  switch (_code) {
  case control_at_end:
    // Both tests are needed: ended is set while the last, silent block may still be waiting in the
    // buffer.
    return read_offset >= block_bytes && ended ? 1 : 0;
  case control_set_gain:
    SetGain(static_cast<const float*>(_pointer));
    return 0;
  case control_set_channel_matrix:
    SetChannelMatrix(static_cast<const float*>(_pointer));
    return 0;
  case control_set_equalizer:
    if (reference_layer == 2)
      SetLineEqualizer(nullptr);
    SetEqualizer(static_cast<const float*>(_pointer));
    return 0;
  case control_set_line_equalizer: {
    if (reference_layer == 2) {
      SetLineEqualizer(static_cast<const float*>(_pointer));
      return 0;
    }
    // Layers I and II: each run of 18 lines averages into one band.
    const float* lines = static_cast<const float*>(_pointer);
    if (!lines) {
      SetEqualizer(nullptr);
      return 0;
    }
    float bands[subbands];
    for (int band = 0; band < subbands; ++band) {
      float sum = 0.0f;
      for (int k = 0; k < 18; ++k)
        sum += lines[band * 18 + k];
      bands[band] = sum * (1.0f / 18.0f);
    }
    SetEqualizer(bands);
    return 0;
  }
  case control_set_seek_without_priming: {
    // Returns the old setting so that a caller can restore it; Open switches it off again.
    int64 previous = seek_without_priming ? 1 : 0;
    seek_without_priming = _value != 0;
    return previous;
  }
  case control_seek_without_priming:
    return seek_without_priming ? 1 : 0;
  default:
    return data_stream_c::Control(_code, _pointer, _value);
  }
}
