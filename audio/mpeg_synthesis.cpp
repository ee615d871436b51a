/*
 * Turns subband samples into interleaved output samples, one time slot after another. Synthesize
 * applies the channel matrix, mono mix, gain and equalizer to a copy of the slot, runs the
 * filterbank kernel and passes the result to WriteSlot for the output format. InitSynthesis has to
 * run first, since it picks the kernels and the channel layout. The banks and ring_index carry the
 * filter history from one call to the next, so slots must arrive in stream order.
 */
#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_synthesis_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void mpeg_audio_stream_c::ResetSynthesis()
{
  // Zeroed banks stand for a silent past, so the first slots after a reset carry nothing over from
  // earlier audio.
  std::memset(banks, 0, sizeof banks);
  ring_index = 0;
}

// Reads channel_mode and source_channels, so both must be set before. It also puts the matrix,
// equalizer and gain back to neutral; settings made earlier are lost.
void mpeg_audio_stream_c::InitSynthesis()
{
  mpeg_synthesis::Tables();
  // The pointer is kept until the next call, so a later NarrowKernels does not change the slot
  // kernels of this stream.
  kernels = &mpeg_synthesis::BestKernels();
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
  // A downmix happens before the filterbank and a duplication after it, so in both cases one
  // filterbank run is enough.
  synthesised_channels = (mix_to_mono || duplicate_to_two || source_channels == 1) ? 1 : 2;
  SetChannelMatrix(nullptr);
  SetEqualizer(nullptr);
  SetGain(nullptr);
}

void mpeg_audio_stream_c::WriteSlot(uint8* _destination, const float* _left, const float* _right, int _count)
{
  if (synthesised_channels == 2 && bytes_per_sample == 2) {
    kernels->stereo16(_left, _right, _count, _destination);
    return;
  }
  // Interleave into one small run first, then store it in the sample format.
  float interleaved[2 * subbands];
  int values = 0;
  if (duplicate_to_two) {
    // Matrix entries 2 and 5 weight the single channel for the left and right output.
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
  // Float output is copied as it is, without the clamping of the 16-bit path.
  if (bytes_per_sample == 4) {
    std::memcpy(_destination, interleaved, sizeof(float) * size_t(values));
    return;
  }
  kernels->samples16(interleaved, values, _destination);
}

// With a null destination the filter history still advances but nothing is written, so decoding
// can go on from the right state.
void mpeg_audio_stream_c::Synthesize(uint8* _destination, float* _left, float* _right)
{
  int count = subbands >> shift;
  bool two = synthesised_channels == 2;
  for (int slot = 0; slot < slots; ++slot) {
    const float* in_left = _left + slot * subbands;
    const float* in_right = _right + slot * subbands;
    // The slot's samples are transformed in place unless a control changes
    // them first.
    float left[subbands], right[subbands];
    if (matrix_enabled || mix_to_mono || gain != 1.0f || equalizer_enabled) {
      std::memcpy(left, in_left, sizeof(float) * size_t(count));
      // The right samples are copied even for a mono source, so _right must be readable whenever
      // one of these controls is on.
      std::memcpy(right, in_right, sizeof(float) * size_t(count));
      in_left = left;
      in_right = right;
      if (matrix_enabled && mix_to_mono) {
        for (int j = 0; j < count; ++j)
          left[j] = matrix[6] * left[j] + matrix[7] * right[j];
      } else if (matrix_enabled && source_channels == 2) {
        for (int j = 0; j < count; ++j) {
          // Both inputs are saved first because each new value needs the two old ones.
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
    }

    alignas(16) float out_left[subbands], out_right[subbands];
    bool output = _destination != nullptr;
    const float(*window)[subbands] = mpeg_synthesis::Tables().windows[shift];
    // Values for even ages go to one bank, values for odd ages to the
    // other.
    int newer = ring_index & 1;
    if (two) {
      mpeg_synthesis::slot_channel_t left{in_left, &banks[0][newer], &banks[0][newer ^ 1], output ? out_left : nullptr};
      mpeg_synthesis::slot_channel_t right{in_right, &banks[1][newer], &banks[1][newer ^ 1], output ? out_right : nullptr};
      kernels->stereo_slot(count, left, right, ring_index, window);
    } else {
      kernels->slot(count, in_left, banks[0][newer], banks[0][newer ^ 1], ring_index, window, output ? out_left : nullptr);
    }
    // The mask wraps 0 to 15.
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
  // Entries 0, 1 and 3, 4 map stereo to stereo, 2 and 5 spread one channel over two, 6 and 7 mix
  // to mono, and 8 scales a mono source. These values give the same result as no matrix, so an
  // equal matrix just turns the step off.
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
  // The equalizer array keeps its old contents here; it is read only while the flag is set.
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
