#include "audio/mpeg_audio_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double pi = 3.14159265358979323846;

// The synthesis window w(n) = 8192 * sum c_j cos(j n pi / 256), which
// approximates 32768 * D[n] of the standard's window, so that the output
// comes out in 16-bit units.
double Window(int _n)
{
  static const double c[8] = {0.5,        -0.9999639,  0.9962405,   -0.9398047,
                              0.70710677, -0.3417122, 0.086630754, -0.00849729};
  double sum = 0.0;
  for (int j = 0; j < 8; ++j)
    sum += c[j] * std::cos(j * _n * pi / 256.0);
  return 8192.0 * sum;
}

struct synthesis_tables_t {
  // For each shift, age k (0 newest to 15) and output sample j, the window
  // entry that weighs the stored value: w(32 k + 2^shift j), negated for
  // ages 2, 3, 6, 7, ... (the sign pattern of the standard's window).
  float windows[3][16][32];
  // Butterfly factors 0.5 / cos((2k + 1) pi / (2 size)) of the fast
  // transforms, by size.
  float factors32[16], factors16[8], factors8[4], factors4[2], factors2[1];

  synthesis_tables_t()
  {
    for (int shift = 0; shift < 3; ++shift)
      for (int j = 0; j < 32; ++j)
        for (int k = 0; k < 16; ++k) {
          double value = Window((32 * k + (j << shift)) % 512);
          windows[shift][k][j] = float((k & 2) ? -value : value);
        }
    Fill(factors32, 32);
    Fill(factors16, 16);
    Fill(factors8, 8);
    Fill(factors4, 4);
    Fill(factors2, 2);
  }

  static void Fill(float* _factors, int _size)
  {
    for (int k = 0; k < _size / 2; ++k)
      _factors[k] = float(0.5 / std::cos((2 * k + 1) * pi / (2.0 * _size)));
  }

  template <int size>
  const float* Factors() const
  {
    if constexpr (size == 32)
      return factors32;
    else if constexpr (size == 16)
      return factors16;
    else if constexpr (size == 8)
      return factors8;
    else if constexpr (size == 4)
      return factors4;
    else
      return factors2;
  }
};

const synthesis_tables_t& Tables()
{
  static const synthesis_tables_t tables;
  return tables;
}

// X[m] = sum_k x[k] cos(pi m (2k + 1) / (2 size)), by Lee's recursive split
// into the transforms of the sums and of the scaled differences.
template <int size>
inline void Transform(const float* _in, float* _out, const synthesis_tables_t& _tables)
{
  if constexpr (size == 1) {
    _out[0] = _in[0];
  } else {
    constexpr int half = size / 2;
    const float* factors = _tables.Factors<size>();
    float sums[half], differences[half], even[half], odd[half];
    for (int k = 0; k < half; ++k) {
      sums[k] = _in[k] + _in[size - 1 - k];
      differences[k] = (_in[k] - _in[size - 1 - k]) * factors[k];
    }
    Transform<half>(sums, even, _tables);
    Transform<half>(differences, odd, _tables);
    for (int m = 0; m < half - 1; ++m) {
      _out[2 * m] = even[m];
      _out[2 * m + 1] = odd[m] + odd[m + 1];
    }
    _out[size - 2] = even[half - 1];
    _out[size - 1] = odd[half - 1];
  }
}

// Truncation toward zero, saturated to the 16-bit range. The clamps are
// written so that NaN falls to -32768 and the loop over a run vectorises.
inline int16 ToSample16(float _value)
{
  float low_clamped = -32768.0f < _value ? _value : -32768.0f;
  float clamped = low_clamped < 32767.0f ? low_clamped : 32767.0f;
  return int16(int(clamped));
}

} // namespace

void mpeg_audio_stream_c::ResetSynthesis()
{
  std::memset(banks, 0, sizeof banks);
  ring_index = 0;
}

void mpeg_audio_stream_c::InitSynthesis()
{
  Tables();
  ResetSynthesis();
  mix_to_mono = duplicate_to_two = false;
  int requested = channel_mode;
  if (requested == channels_mono_mix_stereo) {
    output_channels = 2;
    duplicate_to_two = true;
    mix_to_mono = source_channels == 2;
  } else {
    output_channels = requested == channels_mono ? 1 : requested == channels_stereo ? 2 : source_channels;
    if (source_channels == 2 && output_channels == 1)
      mix_to_mono = true;
    if (source_channels == 1 && output_channels == 2)
      duplicate_to_two = true;
  }
  synthesised_channels = (mix_to_mono || duplicate_to_two || source_channels == 1) ? 1 : 2;
  SetChannelMatrix(nullptr);
  SetEqualizer(nullptr);
  SetGain(nullptr);
}

// One slot of one channel: the subband samples are transformed into the
// stored values of the newest ring position, and, when asked, the output
// samples are the 16-term window sums over the last 16 slots.
template <int count>
void mpeg_audio_stream_c::SynthesizeSlot(int _channel, const float* _samples, float* _out, bool _output)
{
  const synthesis_tables_t& tables = Tables();
  float transformed[count];
  Transform<count>(_samples, transformed, tables);

  // The standard's 2 count matrixed values follow from the count-point
  // transform by symmetry; values for even ages go to one bank, values for
  // odd ages to the other, each at the ring position and 16 places on.
  constexpr int half = count / 2;
  int position = ring_index;
  float (*newer)[subbands] = banks[_channel][position & 1];
  float (*older)[subbands] = banks[_channel][(position & 1) ^ 1];
  float* even_row = newer[position];
  float* odd_row = older[position];
  for (int j = 0; j < half; ++j) {
    even_row[j] = transformed[half + j];
    odd_row[j] = -transformed[half - j];
  }
  even_row[half] = 0.0f;
  for (int j = half + 1; j < count; ++j)
    even_row[j] = -transformed[3 * half - j];
  for (int j = half; j < count; ++j)
    odd_row[j] = -transformed[j - half];
  std::memcpy(newer[position + 16], even_row, sizeof(float) * count);
  std::memcpy(older[position + 16], odd_row, sizeof(float) * count);
  if (!_output)
    return;
  // Each output sums its 16 terms in age order; the loop runs across the
  // outputs so that they are computed side by side.
  const float (*window)[32] = tables.windows[shift];
  float sums[count] = {};
  for (int k = 0; k < 16; ++k) {
    const float* values = newer[position + k];
    const float* weights = window[k];
    for (int j = 0; j < count; ++j)
      sums[j] += values[j] * weights[j];
  }
  std::memcpy(_out, sums, sizeof(float) * count);
}

void mpeg_audio_stream_c::WriteSlot(uint8* _destination, const float* _left, const float* _right, int _count)
{
  // Interleave into one small run first, then store it in the sample format.
  float interleaved[2 * subbands];
  int values = 0;
  if (duplicate_to_two) {
    float left_factor = matrix_enabled ? matrix[2] : 1.0f;
    float right_factor = matrix_enabled ? matrix[5] : 1.0f;
    for (int j = 0; j < _count; ++j) {
      interleaved[values++] = left_factor * _left[j];
      interleaved[values++] = right_factor * _left[j];
    }
  } else if (synthesised_channels == 2) {
    for (int j = 0; j < _count; ++j) {
      interleaved[values++] = _left[j];
      interleaved[values++] = _right[j];
    }
  } else {
    for (int j = 0; j < _count; ++j)
      interleaved[values++] = _left[j];
  }
  if (bytes_per_sample == 4) {
    std::memcpy(_destination, interleaved, sizeof(float) * size_t(values));
    return;
  }
  int16 samples[2 * subbands];
  for (int i = 0; i < values; ++i)
    samples[i] = ToSample16(interleaved[i]);
  std::memcpy(_destination, samples, sizeof(int16) * size_t(values));
}

void mpeg_audio_stream_c::Synthesize(uint8* _destination, float* _left, float* _right)
{
  int count = subbands >> shift;
  bool two = synthesised_channels == 2;
  for (int slot = 0; slot < slots; ++slot) {
    float left[subbands], right[subbands];
    std::memcpy(left, _left + slot * subbands, sizeof(float) * size_t(count));
    std::memcpy(right, _right + slot * subbands, sizeof(float) * size_t(count));
    if (matrix_enabled && mix_to_mono) {
      for (int j = 0; j < count; ++j)
        left[j] = matrix[6] * left[j] + matrix[7] * right[j];
    } else if (matrix_enabled && source_channels == 2) {
      for (int j = 0; j < count; ++j) {
        float l = left[j], r = right[j];
        left[j] = matrix[0] * l + matrix[1] * r;
        right[j] = matrix[3] * l + matrix[4] * r;
      }
    } else if (matrix_enabled) {
      for (int j = 0; j < count; ++j)
        left[j] = matrix[8] * left[j];
    } else if (mix_to_mono) {
      for (int j = 0; j < count; ++j)
        left[j] = (left[j] + right[j]) * 0.5f;
    }
    if (gain != 1.0f)
      for (int j = 0; j < count; ++j) {
        left[j] *= gain;
        right[j] *= two ? gain : 1.0f;
      }
    if (equalizer_enabled)
      for (int j = 0; j < count; ++j) {
        left[j] *= equalizer[j];
        if (two)
          right[j] *= equalizer[j];
      }

    float out_left[subbands], out_right[subbands];
    bool output = _destination != nullptr;
    for (int channel = 0; channel < synthesised_channels; ++channel) {
      const float* in = channel ? right : left;
      float* out = channel ? out_right : out_left;
      switch (shift) {
      case 0: SynthesizeSlot<32>(channel, in, out, output); break;
      case 1: SynthesizeSlot<16>(channel, in, out, output); break;
      default: SynthesizeSlot<8>(channel, in, out, output); break;
      }
    }
    ring_index = (ring_index - 1) & 15;
    if (output) {
      WriteSlot(_destination, out_left, out_right, count);
      _destination += count * output_channels * bytes_per_sample;
    }
  }
}

void mpeg_audio_stream_c::SetGain(const float* _gain)
{
  gain = _gain ? *_gain : 1.0f;
}

void mpeg_audio_stream_c::SetChannelMatrix(const float* _matrix)
{
  static const float neutral[9] = {1, 0, 1, 0, 1, 1, 0.5f, 0.5f, 1};
  if (!_matrix || std::equal(_matrix, _matrix + 9, neutral)) {
    std::copy(neutral, neutral + 9, matrix);
    matrix_enabled = false;
    return;
  }
  std::copy(_matrix, _matrix + 9, matrix);
  matrix_enabled = true;
}

void mpeg_audio_stream_c::SetEqualizer(const float* _bands)
{
  if (!_bands || std::all_of(_bands, _bands + subbands, [](float _band) { return _band == 1.0f; })) {
    equalizer_enabled = false;
    return;
  }
  int group = 1 << shift;
  for (int j = 0; j < (subbands >> shift); ++j) {
    float sum = 0.0f;
    for (int k = 0; k < group; ++k)
      sum += _bands[j * group + k];
    equalizer[j] = sum / float(group);
  }
  equalizer_enabled = true;
}
