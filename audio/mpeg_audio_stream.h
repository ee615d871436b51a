#pragma once

#include "audio/mpeg_layer3_state.h"
#include "foundation/data_stream.h"

#include <array>

namespace mpeg_synthesis {
struct kernels_t;
}

// Reads bit fields of up to 25 bits, most significant first, from the
// big-endian 32-bit word at the byte of the bit position. The data must
// hold 4 readable bytes past any byte the position reaches.
struct mpeg_bit_reader_t {
  const uint8* data = nullptr;
  int64 position = 0;

  uint32 Get(int _count)
  {
    if (_count <= 0)
      return 0;
    const uint8* at = data + (position >> 3);
    uint32 word = uint32(at[0]) << 24 | uint32(at[1]) << 16 | uint32(at[2]) << 8 | uint32(at[3]);
    uint32 value = (word << (position & 7)) >> (32 - _count);
    position += _count;
    return value;
  }
};

// MPEG-1 and MPEG-2 (low sampling frequencies) audio decoder, offered as a
// byte stream of PCM: open it over the compressed data (a parent stream it
// does not own), then Read, Peek, Seek and Control as with any stream.
//
// Decoding works in blocks of 1152 sample periods per channel at the coded
// rate (three Layer I frames, one Layer II frame); a down-sampling shift s
// makes each block 1152 >> s sample periods.
class mpeg_audio_stream_c : public data_stream_c {
public:
  enum : int {
    control_set_gain = 4096,
    control_set_channel_matrix = 4097,
    control_set_equalizer = 4098,
    control_set_line_equalizer = 4099,
    control_set_seek_without_priming = 4100,
    control_seek_without_priming = 4101,
  };

  // Channel modes of Open.
  enum : int { channels_source = 0, channels_mono = 1, channels_stereo = 2, channels_mono_mix_stereo = -2 };

  mpeg_audio_stream_c();
  ~mpeg_audio_stream_c() override;

  // 0 on success with the output sampling rate and whether the output has
  // two channels; -1 when the parent holds no decodable stream at its start.
  int Open(data_stream_c* _parent, int& _rate, int& _stereo, int _integer_output, int _shift, int _channel_mode);

  // Decodes the next block into _destination (null: updates the synthesis
  // filter only). 1 when a block was produced.
  int DecodeFrame(uint8* _destination);

  int64 Control(int _code, void* _pointer, int64 _value) override;

  void SetGain(const float* _gain);
  void SetChannelMatrix(const float* _matrix);
  void SetEqualizer(const float* _bands);
  // Layer III: 576 factors, one per spectral line (null or all 1.0: off).
  void SetLineEqualizer(const float* _lines);

protected:
  int DoClose() override;
  int64 DoRead(void* _buffer, int64 _count) override;
  int64 DoPeek(void* _buffer, int64 _count) override;
  int64 DoSeek(int64 _position) override;

public:
  static constexpr int window_size = 16384;
  // Zero bytes after the window: a damaged frame near the end of the held
  // data is read against these, never past the array. They cover the
  // longest stretch a Layer I or II frame can read from its start.
  static constexpr int window_guard = 8192;
  static constexpr int block_periods = 1152;
  static constexpr int slots = 36;
  static constexpr int subbands = 32;
  static constexpr int block_buffer_size = block_periods * 2 * 4;

  struct header_t {
    int layer = 3; // 0 Layer I, 1 Layer II, 2 Layer III, 3 reserved
    int crc = 0;
    int bitrate_index = 0;
    int rate_index = 3;
    int padding = 0;
    int mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int mode_extension = 0;
    int version = 3; // 0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5, 3 reserved
  };

private:
  // Input window and bit reader.
  uint32 GetBits(int _count) { return reader.Get(_count); }
  void FillWindow();
  int FindSync();
  int ParseHeader(bool _take_reference);
  int ProbeHeader(int& _version, int& _layer, int& _rate, int& _two_channels, int& _bitrate);
  int CurrentBitrate() const;
  int CurrentRate() const;
  void EndFrame(int64 _frame_bytes);

  // Layers.
  void DecodeLayer1();
  void DecodeLayer1Frame(int _first_slot);
  void DecodeLayer2();
  void ClearSubbands(int _first_slot, int _count);
  int64 CodedPosition(int64 _block) const;

  // Layer III.
  void OpenLayer3(int _bitrate);
  void ReadMainData(mpeg_granule_t (*_granules)[2]);
  void DecodeLayer3();
  void PrimeLayer3(int64 _shortfall);

  // Synthesis and output.
  void InitSynthesis();
  void ResetSynthesis();
  void Synthesize(uint8* _destination, float* _left, float* _right);
  void WriteSlot(uint8* _destination, const float* _left, const float* _right, int _count);

  data_stream_c* input = nullptr;
  mpeg_bit_reader_t reader;
  std::array<uint8, window_size + window_guard> window{};
  int window_threshold = 2048;
  int window_held = 0;

  header_t header;
  int frame_start = 0; // byte of the current frame's sync word in the window
  bool opening = false;
  int reference_layer = 0;
  int reference_rate_index = 0;
  int reference_version = 0;
  int reference_class = 0;

  bool unseekable_input = false;
  int slot_size = 1;
  int64 slots_per_block = 0;
  int64 slot_remainder = 0;
  int stream_rate = 0;
  int priming_blocks = 0;
  bool seek_without_priming = false;

  std::array<uint8, block_buffer_size> block_buffer{};
  int64 block_counter = 0;
  int64 buffered_block = -1; // the block the decoded-block buffer holds
  int64 read_offset = 0;
  int64 total_blocks = 0;
  int64 block_bytes = 0;
  bool ended = false;

  float subband_samples[2][slots * subbands] = {};
  mpeg_layer3_state_t layer3;

  // Synthesis state: per channel two banks (ages of even and odd parity)
  // of the stored matrixed values of the last 16 slots, each slot at its
  // ring position and 16 places on, so that the 16 slots an output needs
  // follow one another without wrapping.
  alignas(32) float banks[2][2][32][subbands] = {};
  int ring_index = 0;
  const mpeg_synthesis::kernels_t* kernels = nullptr;

  bool mix_to_mono = false;
  bool duplicate_to_two = false;
  int channel_mode = 0;
  int output_channels = 1;
  int shift = 0;
  bool matrix_enabled = false;
  int source_channels = 1;
  int synthesised_channels = 1;
  int bytes_per_sample = 2;

  float matrix[9] = {1, 0, 1, 0, 1, 1, 0.5f, 0.5f, 1};
  float equalizer[subbands] = {};
  bool equalizer_enabled = false;
  float gain = 1.0f;
};
