/*
 * Holds the portable filterbank kernels, their tables and the choice between kernel sets. Spectral
 * lines pass through alias reduction, the long inverse MDCT and its windowed overlap-add to become
 * subband samples. The slot kernels then transform one sample per subband, store the result in two
 * ring banks and sum 16 windowed rows into output, which the sample kernels clamp to 16 bits.
 * BestKernels returns the fastest set available unless NarrowKernels has set another.
 */
#include "audio/mpeg_synthesis_kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace mpeg_synthesis {

namespace {

constexpr double pi = 3.14159265358979323846;

// The synthesis window w(n) = 8192 * sum c_j cos(j n pi / 256), which
// approximates 32768 * D[n] of the standard's window, so that the output
// comes out in 16-bit units.
double Window(int _n)
{
  static const double c[8] = {0.5,        -0.9999639,  0.9962405,   -0.9398047,
                              0.70710677, -0.3417122, 0.086630754, -0.00849729};
  // The sum nearly cancels at n = 0 and peaks at n = 256, where the terms all add up to about 4.58
  // and give about 37519.
  double sum = 0.0;
  for (int j = 0; j < 8; ++j)
    sum += c[j] * std::cos(j * _n * pi / 256.0);
  return 8192.0 * sum;
}

void FillFactors(float* _factors, int _size)
{
  // The angle stays below pi / 2, so the cosine is never zero. For size 2 the single factor is 0.5
  // / cos(pi / 4), about 0.7071.
  for (int k = 0; k < _size / 2; ++k)
    _factors[k] = float(0.5 / std::cos((2 * k + 1) * pi / (2.0 * _size)));
}

template <int size>
const float* Factors(const tables_t& _tables)
{
  if constexpr (size == 32)
    return _tables.factors32;
  else if constexpr (size == 16)
    return _tables.factors16;
  else if constexpr (size == 8)
    return _tables.factors8;
  else if constexpr (size == 4)
    return _tables.factors4;
  else
    return _tables.factors2;
}

// X[m] = sum_k x[k] cos(pi m (2k + 1) / (2 size)), by Lee's recursive split
// into the transforms of the sums and of the scaled differences.
template <int size>
inline void Transform(const float* _in, float* _out, const tables_t& _tables)
{
  if constexpr (size == 1) {
    _out[0] = _in[0];
  } else {
    constexpr int half = size / 2;
    const float* factors = Factors<size>(_tables);
    float sums[half], differences[half], even[half], odd[half];
    // Folding the input about its middle separates the outputs: the sums yield the even-numbered
    // ones, the scaled differences the odd-numbered ones.
    for (int k = 0; k < half; ++k) {
      sums[k] = _in[k] + _in[size - 1 - k];
      differences[k] = (_in[k] - _in[size - 1 - k]) * factors[k];
    }
    Transform<half>(sums, even, _tables);
    Transform<half>(differences, odd, _tables);
    // An odd output is the sum of two neighbours of the half-size transform. For size 2 this loop
    // does not run, and inputs a and b give a + b and 0.7071 (a - b).
    for (int m = 0; m < half - 1; ++m) {
      _out[2 * m] = even[m];
      _out[2 * m + 1] = odd[m] + odd[m + 1];
    }
    _out[size - 2] = even[half - 1];
    // The neighbour that would follow is zero, as its cosines fall on odd multiples of pi / 2, so
    // one term is left.
    _out[size - 1] = odd[half - 1];
  }
}

template <int count>
void PortableSlotOf(const float* _samples, bank_t& _newer, bank_t& _older, int _position,
                    const float (*_window)[subbands], float* _out)
{
  float transformed[count];
  Transform<count>(_samples, transformed, Tables());

  // The standard's 2 count matrixed values follow from the count-point
  // transform by symmetry; values for even ages go to one bank, values for
  // odd ages to the other.
  constexpr int half = count / 2;
  float* even_row = _newer[_position];
  float* odd_row = _older[_position];
  // For count 32, even_row[0..15] is X[16..31] and odd_row[0..15] is -X[16] down to -X[1].
  for (int j = 0; j < half; ++j) {
    even_row[j] = transformed[half + j];
    odd_row[j] = -transformed[half - j];
  }
  // This place belongs to X[count], whose cosines are all zero. Past it the transform mirrors with
  // its sign changed: for count 32, even_row[17] is -X[31].
  even_row[half] = 0.0f;
  for (int j = half + 1; j < count; ++j)
    even_row[j] = -transformed[3 * half - j];
  for (int j = half; j < count; ++j)
    odd_row[j] = -transformed[j - half];
  // Each row is stored twice, 16 apart, so the sum below can read 16 rows on from any position up
  // to 15 without wrapping.
  std::memcpy(_newer[_position + 16], even_row, sizeof(float) * count);
  std::memcpy(_older[_position + 16], odd_row, sizeof(float) * count);
  // Returning only after the rows are stored keeps the history complete for the next slot.
  if (!_out)
    return;
  // Each output sums its 16 terms in age order.
  float sums[count] = {};
  // Row k was stored k slots ago, because the caller lowers the position by one per slot. Only
  // _newer is read: its odd-age rows were written when it was passed as _older.
  for (int k = 0; k < 16; ++k) {
    const float* values = _newer[_position + k];
    const float* weights = _window[k];
    for (int j = 0; j < count; ++j)
      sums[j] += values[j] * weights[j];
  }
  std::memcpy(_out, sums, sizeof(float) * count);
}

void PortableAlias(float* _lines, int _subbands, const float* _cs, const float* _ca)
{
  for (int subband = 1; subband < _subbands; ++subband) {
    float* lower = _lines + 18 * subband - 1;
    float* upper = _lines + 18 * subband;
    for (int i = 0; i < 8; ++i) {
      float a = lower[-i], b = upper[i];
      lower[-i] = a * _cs[i] - b * _ca[i];
      upper[i] = b * _cs[i] + a * _ca[i];
    }
  }
}

void PortableLongImdct(const float* _lines, int _count, const float (*_matrix)[20], float (*_distinct)[20])
{
  for (int block = 0; block < _count; ++block) {
    const float* in = _lines + 18 * block;
    float distinct[20] = {};
    for (int k = 0; k < 18; ++k) {
      float value = in[k];
      const float* row = _matrix[k];
      // Columns 18 and 19 are zero padding and add nothing.
      for (int m = 0; m < 20; ++m)
        distinct[m] += row[m] * value;
    }
    std::memcpy(_distinct[block], distinct, sizeof distinct);
  }
}

void PortableLongOutput(const float (*_distinct)[20], int _first, int _count, const float* _window, float* _overlap,
                        float* _out)
{
  for (int block = 0; block < _count; ++block) {
    // _distinct counts from the first block passed, while overlap, output and sign go by the
    // absolute subband. A caller that starts further up must advance _distinct itself.
    int subband = _first + block;
    const float* distinct = _distinct[block];
    float* overlap = _overlap + 18 * subband;
    float result[36];
    // Rebuilds 36 outputs from 18: i = 0 fills places 0, 17, 18 and 35, with the sign changed at
    // 17 only.
    for (int i = 0; i < 9; ++i) {
      result[i] = distinct[i] * _window[i];
      result[17 - i] = -distinct[i] * _window[17 - i];
      result[18 + i] = distinct[9 + i] * _window[18 + i];
      result[35 - i] = distinct[9 + i] * _window[35 - i];
    }
    float sign = (subband & 1) ? -1.0f : 1.0f;
    for (int t = 0; t < 18; t += 2) {
      _out[t * subbands + subband] = result[t] + overlap[t];
      _out[(t + 1) * subbands + subband] = (result[t + 1] + overlap[t + 1]) * sign;
    }
    // The old overlap has been added by now, so it can be replaced.
    std::memcpy(overlap, result + 18, 18 * sizeof(float));
  }
}

// The clamps are written so that NaN falls to -32768.
inline int16 ToSample16(float _value)
{
  float low_clamped = -32768.0f < _value ? _value : -32768.0f;
  float clamped = low_clamped < 32767.0f ? low_clamped : 32767.0f;
  // The conversion drops the fraction, so 1.9 becomes 1 and -1.9 becomes -1. Clamping has to come
  // first, as converting a float outside the range of int is undefined.
  return int16(int(clamped));
}

void PortableSamples16(const float* _values, int _count, void* _out)
{
  // Samples go through a local buffer and memcpy, so _out needs no int16 alignment.
  int16 samples[2 * subbands];
  for (int done = 0; done < _count; done += 2 * subbands) {
    int run = std::min(_count - done, 2 * subbands);
    for (int i = 0; i < run; ++i)
      samples[i] = ToSample16(_values[done + i]);
    std::memcpy(static_cast<uint8*>(_out) + 2 * done, samples, sizeof(int16) * size_t(run));
  }
}

void PortableStereo16(const float* _left, const float* _right, int _count, void* _out)
{
  int16 samples[2 * subbands];
  for (int done = 0; done < _count; done += subbands) {
    int run = std::min(_count - done, subbands);
    for (int j = 0; j < run; ++j) {
      samples[2 * j] = ToSample16(_left[done + j]);
      samples[2 * j + 1] = ToSample16(_right[done + j]);
    }
    std::memcpy(static_cast<uint8*>(_out) + 4 * done, samples, sizeof(int16) * size_t(2 * run));
  }
}

void PortableSlot(int _count, const float* _samples, bank_t& _newer, bank_t& _older, int _position,
                  const float (*_window)[subbands], float* _out)
{
  // Only 32, 16 and 8 are meant to arrive here; another count would be handled as 8.
  switch (_count) {
  case 32: PortableSlotOf<32>(_samples, _newer, _older, _position, _window, _out); break;
  case 16: PortableSlotOf<16>(_samples, _newer, _older, _position, _window, _out); break;
  default: PortableSlotOf<8>(_samples, _newer, _older, _position, _window, _out); break;
  }
}

void PortableStereoSlot(int _count, const slot_channel_t& _left, const slot_channel_t& _right, int _position,
                        const float (*_window)[subbands])
{
  for (const slot_channel_t* channel : {&_left, &_right})
    PortableSlot(_count, channel->samples, *channel->newer, *channel->older, _position, _window, channel->out);
}

} // namespace

tables_t::tables_t()
{
  for (int shift = 0; shift < 3; ++shift)
    for (int j = 0; j < subbands; ++j)
      for (int k = 0; k < 16; ++k) {
        // A higher shift takes every second or fourth window point: with shift 2, k = 1 and j = 3
        // use n = 44.
        double value = Window((32 * k + (j << shift)) % 512);
        // The sign changes every 64 window points, which puts the minus on rows 2, 3, 6, 7 and so
        // on.
        windows[shift][k][j] = float((k & 2) ? -value : value);
      }
  FillFactors(factors32, 32);
  FillFactors(factors16, 16);
  FillFactors(factors8, 8);
  FillFactors(factors4, 4);
  FillFactors(factors2, 2);
}

const tables_t& Tables()
{
  static const tables_t tables;
  return tables;
}

const kernels_t& PortableKernels()
{
  // The entries are matched by position, so their order must follow the members of kernels_t.
  static const kernels_t kernels{"portable", PortableAlias, PortableLongImdct, PortableLongOutput, PortableSlot, PortableStereoSlot, PortableSamples16, PortableStereo16};
  return kernels;
}

namespace {

std::atomic<const kernels_t*> narrowed{nullptr};

} // namespace

const kernels_t& BestKernels()
{
  // The search runs once per process; a null from one set moves on to the next.
  static const kernels_t* best = [] {
    if (const kernels_t* avx2 = Avx2Kernels())
      return avx2;
    if (const kernels_t* sse2 = Sse2Kernels())
      return sse2;
    return &PortableKernels();
  }();
  // The override is read on every call, so a change reaches the next caller that asks.
  const kernels_t* chosen = narrowed.load(std::memory_order_relaxed);
  return chosen ? *chosen : *best;
}

void NarrowKernels(const kernels_t* _kernels)
{
  // Null restores the automatic choice. Only the pointer is stored, and the relaxed order
  // publishes nothing else, so the set must be complete beforehand and outlive its use.
  narrowed.store(_kernels, std::memory_order_relaxed);
}

} // namespace mpeg_synthesis
