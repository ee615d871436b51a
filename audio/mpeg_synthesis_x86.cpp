#include "audio/mpeg_synthesis_kernels.h"

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define VELMORA_MPEG_X86 1
#include <immintrin.h>

#include <initializer_list>
#endif

namespace mpeg_synthesis {

#if VELMORA_MPEG_X86

namespace {

// Each step below mirrors one step of the portable transform lane by lane:
// the same additions, subtractions and products of the same operands, so
// the results are bit for bit the same.

inline __m128 Reverse(__m128 _v)
{
  return _mm_shuffle_ps(_v, _v, _MM_SHUFFLE(0, 1, 2, 3));
}

// [a1 a2 a3 b0]
inline __m128 ShiftDown(__m128 _a, __m128 _b)
{
  __m128 moved = _mm_move_ss(_a, _b);
  return _mm_shuffle_ps(moved, moved, _MM_SHUFFLE(0, 3, 2, 1));
}

// [a3 b0 b1 b2]
inline __m128 ShiftUp(__m128 _a, __m128 _b)
{
  __m128 edges = _mm_shuffle_ps(_b, _a, _MM_SHUFFLE(3, 3, 0, 0));
  return _mm_shuffle_ps(edges, _b, _MM_SHUFFLE(2, 1, 0, 2));
}

inline __m128 Negate(__m128 _v)
{
  return _mm_xor_ps(_v, _mm_set1_ps(-0.0f));
}

// One split of the transform: the sums of the mirrored pairs of _low and
// _high (the high half mirrored) and their scaled differences.
inline void Split(__m128 _low, __m128 _high, __m128 _factors, __m128& _sums, __m128& _differences)
{
  __m128 mirrored = Reverse(_high);
  _sums = _mm_add_ps(_low, mirrored);
  _differences = _mm_mul_ps(_mm_sub_ps(_low, mirrored), _factors);
}

// The 4-point transform of four lanes side by side: _e[m] holds element m.
inline void Transform4(__m128* _e, const tables_t& _tables)
{
  __m128 f4a = _mm_set1_ps(_tables.factors4[0]);
  __m128 f4b = _mm_set1_ps(_tables.factors4[1]);
  __m128 f2 = _mm_set1_ps(_tables.factors2[0]);
  __m128 s0 = _mm_add_ps(_e[0], _e[3]);
  __m128 s1 = _mm_add_ps(_e[1], _e[2]);
  __m128 d0 = _mm_mul_ps(_mm_sub_ps(_e[0], _e[3]), f4a);
  __m128 d1 = _mm_mul_ps(_mm_sub_ps(_e[1], _e[2]), f4b);
  __m128 even1 = _mm_mul_ps(_mm_sub_ps(s0, s1), f2);
  __m128 odd0 = _mm_add_ps(d0, d1);
  __m128 odd1 = _mm_mul_ps(_mm_sub_ps(d0, d1), f2);
  _e[0] = _mm_add_ps(s0, s1);
  _e[1] = _mm_add_ps(odd0, odd1);
  _e[2] = even1;
  _e[3] = odd1;
}

// Output of a transform from the transforms of its sums (_even) and of its
// differences (_odd), _vectors each: even values at even places, sums of
// neighbouring odd values at odd places, the last odd value last.
inline void Merge(const __m128* _even, const __m128* _odd, int _vectors, __m128* _out)
{
  const __m128 negative_zero = _mm_set1_ps(-0.0f); // x + -0 is x, bit for bit
  for (int i = 0; i < _vectors; ++i) {
    __m128 next = i + 1 < _vectors ? _odd[i + 1] : negative_zero;
    __m128 odd_sums = _mm_add_ps(_odd[i], ShiftDown(_odd[i], next));
    _out[2 * i] = _mm_unpacklo_ps(_even[i], odd_sums);
    _out[2 * i + 1] = _mm_unpackhi_ps(_even[i], odd_sums);
  }
}

// The 32-point transform of the portable code, split by split.
inline void Transform32(const float* _in, __m128* _out, const tables_t& _tables)
{
  __m128 x[8];
  for (int i = 0; i < 8; ++i)
    x[i] = _mm_loadu_ps(_in + 4 * i);
  // 32 -> sums s and differences d, 16 each.
  __m128 s[4], d[4];
  for (int i = 0; i < 4; ++i)
    Split(x[i], x[7 - i], _mm_load_ps(_tables.factors32 + 4 * i), s[i], d[i]);
  // 16 -> 8: paths ss, sd, ds, dd.
  __m128 ss[2], sd[2], ds[2], dd[2];
  for (int i = 0; i < 2; ++i) {
    __m128 factors = _mm_load_ps(_tables.factors16 + 4 * i);
    Split(s[i], s[3 - i], factors, ss[i], sd[i]);
    Split(d[i], d[3 - i], factors, ds[i], dd[i]);
  }
  // 8 -> 4: the four sums of one set, the four differences of the other.
  __m128 factors8 = _mm_load_ps(_tables.factors8);
  __m128 sums[4], differences[4];
  Split(ss[0], ss[1], factors8, sums[0], differences[0]);
  Split(sd[0], sd[1], factors8, sums[1], differences[1]);
  Split(ds[0], ds[1], factors8, sums[2], differences[2]);
  Split(dd[0], dd[1], factors8, sums[3], differences[3]);
  // The 4-point transforms run across the paths: lane p holds path p.
  _MM_TRANSPOSE4_PS(sums[0], sums[1], sums[2], sums[3]);
  _MM_TRANSPOSE4_PS(differences[0], differences[1], differences[2], differences[3]);
  Transform4(sums, _tables);
  Transform4(differences, _tables);
  // The 8-point outputs, still across the paths.
  __m128 low[4] = {sums[0], _mm_add_ps(differences[0], differences[1]), sums[1],
                   _mm_add_ps(differences[1], differences[2])};
  __m128 high[4] = {sums[2], _mm_add_ps(differences[2], differences[3]), sums[3], differences[3]};
  // Back to one path per vector pair: path p is low[p], high[p].
  _MM_TRANSPOSE4_PS(low[0], low[1], low[2], low[3]);
  _MM_TRANSPOSE4_PS(high[0], high[1], high[2], high[3]);
  __m128 even8[2] = {low[0], high[0]}, odd8[2] = {low[1], high[1]};
  __m128 sums16[4];
  Merge(even8, odd8, 2, sums16);
  __m128 even8d[2] = {low[2], high[2]}, odd8d[2] = {low[3], high[3]};
  __m128 differences16[4];
  Merge(even8d, odd8d, 2, differences16);
  Merge(sums16, differences16, 4, _out);
}

// The matrixed values of one slot into both banks (both copies of the
// row), as the portable code places them.
inline void StoreRows(const __m128* _t, float (*_newer)[subbands], float (*_older)[subbands], int _position)
{
  __m128 even_row[8], odd_row[8];
  // Even ages: t[16..31], then 0 and -t[31] down to -t[17].
  __m128 falling[4] = {Negate(Reverse(_t[7])), Negate(Reverse(_t[6])), Negate(Reverse(_t[5])),
                       Negate(Reverse(_t[4]))};
  even_row[0] = _t[4];
  even_row[1] = _t[5];
  even_row[2] = _t[6];
  even_row[3] = _t[7];
  even_row[4] = ShiftUp(_mm_setzero_ps(), falling[0]);
  even_row[5] = ShiftUp(falling[0], falling[1]);
  even_row[6] = ShiftUp(falling[1], falling[2]);
  even_row[7] = ShiftUp(falling[2], falling[3]);
  // Odd ages: -t[16] down to -t[1], then -t[0] up to -t[15].
  __m128 lower[4] = {Negate(Reverse(_t[3])), Negate(Reverse(_t[2])), Negate(Reverse(_t[1])),
                     Negate(Reverse(_t[0]))};
  odd_row[0] = ShiftUp(falling[3], lower[0]); // falling[3] ends with -t[16]
  odd_row[1] = ShiftUp(lower[0], lower[1]);
  odd_row[2] = ShiftUp(lower[1], lower[2]);
  odd_row[3] = ShiftUp(lower[2], lower[3]);
  for (int i = 0; i < 4; ++i)
    odd_row[4 + i] = Negate(_t[i]);
  for (int i = 0; i < 8; ++i) {
    _mm_storeu_ps(_newer[_position] + 4 * i, even_row[i]);
    _mm_storeu_ps(_newer[_position + 16] + 4 * i, even_row[i]);
    _mm_storeu_ps(_older[_position] + 4 * i, odd_row[i]);
    _mm_storeu_ps(_older[_position + 16] + 4 * i, odd_row[i]);
  }
}

inline __m128i ToSamples(__m128 _value)
{
  // max returns its second operand for NaN: NaN falls to -32768 as in the
  // portable conversion.
  __m128 low_clamped = _mm_max_ps(_value, _mm_set1_ps(-32768.0f));
  return _mm_cvttps_epi32(_mm_min_ps(low_clamped, _mm_set1_ps(32767.0f)));
}

void Sse2Slot(int _count, const float* _samples, bank_t& _newer, bank_t& _older, int _position,
              const float (*_window)[subbands], float* _out)
{
  if (_count != subbands) {
    PortableKernels().slot(_count, _samples, _newer, _older, _position, _window, _out);
    return;
  }
  __m128 transformed[8];
  Transform32(_samples, transformed, Tables());
  StoreRows(transformed, _newer, _older, _position);
  if (!_out)
    return;
  __m128 sums[8];
  for (__m128& sum : sums)
    sum = _mm_setzero_ps();
  for (int k = 0; k < 16; ++k) {
    const float* values = _newer[_position + k];
    const float* weights = _window[k];
    for (int i = 0; i < 8; ++i)
      sums[i] = _mm_add_ps(sums[i], _mm_mul_ps(_mm_loadu_ps(values + 4 * i), _mm_load_ps(weights + 4 * i)));
  }
  for (int i = 0; i < 8; ++i)
    _mm_storeu_ps(_out + 4 * i, sums[i]);
}

// The matrixing of both channels of a full-width slot with output, true
// then; any other slot goes through each channel's own slot.
template <slot_f channel_slot>
inline bool MatrixBothChannels(int _count, const slot_channel_t& _left, const slot_channel_t& _right, int _position,
                               const float (*_window)[subbands])
{
  if (_count != subbands || !_left.out || !_right.out) {
    for (const slot_channel_t* channel : {&_left, &_right})
      channel_slot(_count, channel->samples, *channel->newer, *channel->older, _position, _window, channel->out);
    return false;
  }
  const tables_t& tables = Tables();
  for (const slot_channel_t* channel : {&_left, &_right}) {
    __m128 transformed[8];
    Transform32(channel->samples, transformed, tables);
    StoreRows(transformed, *channel->newer, *channel->older, _position);
  }
  return true;
}

void Sse2StereoSlot(int _count, const slot_channel_t& _left, const slot_channel_t& _right, int _position,
                    const float (*_window)[subbands])
{
  if (!MatrixBothChannels<Sse2Slot>(_count, _left, _right, _position, _window))
    return;
  // Sixteen outputs of both channels at a time: eight sums, as many as the
  // registers hold beside the window's four vectors.
  const float(*left)[subbands] = *_left.newer + _position;
  const float(*right)[subbands] = *_right.newer + _position;
  for (int half = 0; half < subbands; half += 16) {
    __m128 left_sums[4], right_sums[4];
    for (int i = 0; i < 4; ++i)
      left_sums[i] = right_sums[i] = _mm_setzero_ps();
    for (int k = 0; k < 16; ++k) {
      for (int i = 0; i < 4; ++i) {
        __m128 weights = _mm_load_ps(_window[k] + half + 4 * i);
        left_sums[i] = _mm_add_ps(left_sums[i], _mm_mul_ps(_mm_loadu_ps(left[k] + half + 4 * i), weights));
        right_sums[i] = _mm_add_ps(right_sums[i], _mm_mul_ps(_mm_loadu_ps(right[k] + half + 4 * i), weights));
      }
    }
    for (int i = 0; i < 4; ++i) {
      _mm_storeu_ps(_left.out + half + 4 * i, left_sums[i]);
      _mm_storeu_ps(_right.out + half + 4 * i, right_sums[i]);
    }
  }
}

void Sse2Samples16(const float* _values, int _count, void* _out)
{
  uint8* out = static_cast<uint8*>(_out);
  int i = 0;
  for (; i + 8 <= _count; i += 8) {
    __m128i low = ToSamples(_mm_loadu_ps(_values + i));
    __m128i high = ToSamples(_mm_loadu_ps(_values + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(low, high));
  }
  if (i < _count)
    PortableKernels().samples16(_values + i, _count - i, out + 2 * i);
}

void Sse2Stereo16(const float* _left, const float* _right, int _count, void* _out)
{
  uint8* out = static_cast<uint8*>(_out);
  int j = 0;
  for (; j + 4 <= _count; j += 4) {
    __m128 left = _mm_loadu_ps(_left + j);
    __m128 right = _mm_loadu_ps(_right + j);
    __m128i first = ToSamples(_mm_unpacklo_ps(left, right));
    __m128i second = ToSamples(_mm_unpackhi_ps(left, right));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), _mm_packs_epi32(first, second));
  }
  if (j < _count)
    PortableKernels().stereo16(_left + j, _right + j, _count - j, out + 4 * j);
}

// The same slot with the window sums eight outputs wide; the transform
// and the rows are the SSE2 code, here in VEX encoding.
__attribute__((target("avx2"))) void Avx2Slot(int _count, const float* _samples, bank_t& _newer, bank_t& _older,
                                              int _position, const float (*_window)[subbands], float* _out)
{
  if (_count != subbands) {
    PortableKernels().slot(_count, _samples, _newer, _older, _position, _window, _out);
    return;
  }
  __m128 transformed[8];
  Transform32(_samples, transformed, Tables());
  StoreRows(transformed, _newer, _older, _position);
  if (!_out)
    return;
  __m256 sums[4];
  for (__m256& sum : sums)
    sum = _mm256_setzero_ps();
  for (int k = 0; k < 16; ++k) {
    const float* values = _newer[_position + k];
    const float* weights = _window[k];
    for (int i = 0; i < 4; ++i)
      sums[i] = _mm256_add_ps(sums[i], _mm256_mul_ps(_mm256_loadu_ps(values + 8 * i), _mm256_load_ps(weights + 8 * i)));
  }
  for (int i = 0; i < 4; ++i)
    _mm256_storeu_ps(_out + 8 * i, sums[i]);
}

// Both channels' sums in one pass over the window, eight outputs wide.
__attribute__((target("avx2"))) void Avx2StereoSlot(int _count, const slot_channel_t& _left,
                                                    const slot_channel_t& _right, int _position,
                                                    const float (*_window)[subbands])
{
  if (!MatrixBothChannels<Avx2Slot>(_count, _left, _right, _position, _window))
    return;
  const float(*left)[subbands] = *_left.newer + _position;
  const float(*right)[subbands] = *_right.newer + _position;
  __m256 left_sums[4], right_sums[4];
  for (int i = 0; i < 4; ++i)
    left_sums[i] = right_sums[i] = _mm256_setzero_ps();
  for (int k = 0; k < 16; ++k) {
    for (int i = 0; i < 4; ++i) {
      __m256 weights = _mm256_load_ps(_window[k] + 8 * i);
      left_sums[i] = _mm256_add_ps(left_sums[i], _mm256_mul_ps(_mm256_loadu_ps(left[k] + 8 * i), weights));
      right_sums[i] = _mm256_add_ps(right_sums[i], _mm256_mul_ps(_mm256_loadu_ps(right[k] + 8 * i), weights));
    }
  }
  for (int i = 0; i < 4; ++i) {
    _mm256_storeu_ps(_left.out + 8 * i, left_sums[i]);
    _mm256_storeu_ps(_right.out + 8 * i, right_sums[i]);
  }
}

// Four subbands at a time, whose outputs are transposed so that each
// output time goes out as one store across the four.
void Sse2LongOutput(const float (*_distinct)[20], int _first, int _count, const float* _window, float* _overlap,
                    float* _out)
{
  __m128 first_window[5], second_window[5];
  for (int q = 0; q < 5; ++q) {
    first_window[q] = _mm_loadu_ps(_window + 4 * q);
    second_window[q] = _mm_loadu_ps(_window + 18 + 4 * q);
  }
  // Outputs 9 to 11 of [8, 9, 10, 11] are the mirrored, negated ones.
  const __m128 mirrored_signs = _mm_set_ps(-0.0f, -0.0f, -0.0f, 0.0f);
  int block = 0;
  for (; block + 4 <= _count; block += 4) {
    int first = _first + block;
    __m128 rows[5][4]; // by group of four output times, then subband
    for (int j = 0; j < 4; ++j) {
      const float* distinct = _distinct[block + j];
      __m128 d0 = _mm_loadu_ps(distinct), d1 = _mm_loadu_ps(distinct + 4), d2 = _mm_loadu_ps(distinct + 8);
      __m128 d3 = _mm_loadu_ps(distinct + 12), d4 = _mm_loadu_ps(distinct + 16);
      __m128 r0 = Reverse(d0), r1 = Reverse(d1), r2 = Reverse(d2), r3 = Reverse(d3);
      // Outputs 0 to 17: d0..d8, then -d8..-d0.
      __m128 head[5] = {d0, d1, _mm_xor_ps(_mm_shuffle_ps(d2, r1, _MM_SHUFFLE(1, 0, 0, 0)), mirrored_signs),
                        Negate(_mm_shuffle_ps(r1, r0, _MM_SHUFFLE(1, 0, 3, 2))),
                        Negate(_mm_shuffle_ps(r0, r0, _MM_SHUFFLE(3, 3, 3, 2)))};
      // Outputs 18 to 35: d9..d17, then d17..d9.
      __m128 pairs = _mm_shuffle_ps(d4, d3, _MM_SHUFFLE(3, 3, 0, 0));
      __m128 tail[5] = {ShiftDown(d2, d3), ShiftDown(d3, d4), _mm_shuffle_ps(d4, pairs, _MM_SHUFFLE(2, 0, 1, 1)),
                        ShiftDown(r3, r2), _mm_shuffle_ps(r2, r2, _MM_SHUFFLE(0, 0, 2, 1))};
      float* overlap = _overlap + 18 * (first + j);
      // The last group holds two values: its loads and stores take two.
      __m128 previous[5];
      for (int q = 0; q < 4; ++q)
        previous[q] = _mm_loadu_ps(overlap + 4 * q);
      previous[4] = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(overlap + 16)));
      for (int q = 0; q < 5; ++q) {
        rows[q][j] = _mm_add_ps(_mm_mul_ps(head[q], first_window[q]), previous[q]);
        tail[q] = _mm_mul_ps(tail[q], second_window[q]);
      }
      for (int q = 0; q < 4; ++q)
        _mm_storeu_ps(overlap + 4 * q, tail[q]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(overlap + 16), _mm_castps_si128(tail[4]));
    }
    // Odd output times of odd subbands are negated.
    const __m128 odd = (first & 1) ? _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f) : _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    for (int q = 0; q < 5; ++q) {
      _MM_TRANSPOSE4_PS(rows[q][0], rows[q][1], rows[q][2], rows[q][3]);
      for (int r = 0; r < 4 && 4 * q + r < 18; ++r)
        _mm_storeu_ps(_out + (4 * q + r) * subbands + first, (r & 1) ? _mm_xor_ps(rows[q][r], odd) : rows[q][r]);
    }
  }
  if (block < _count)
    PortableKernels().long_output(_distinct + block, _first + block, _count - block, _window, _overlap, _out);
}

// Four lines on either side of a boundary per step; the lines below are
// reversed so that lane i holds line i from the boundary.
void Sse2Alias(float* _lines, int _subbands, const float* _cs, const float* _ca)
{
  __m128 cs[2] = {_mm_loadu_ps(_cs), _mm_loadu_ps(_cs + 4)};
  __m128 ca[2] = {_mm_loadu_ps(_ca), _mm_loadu_ps(_ca + 4)};
  for (int subband = 1; subband < _subbands; ++subband) {
    float* boundary = _lines + 18 * subband;
    for (int half = 0; half < 2; ++half) {
      float* below = boundary - 4 * (half + 1);
      float* above = boundary + 4 * half;
      __m128 a = Reverse(_mm_loadu_ps(below));
      __m128 b = _mm_loadu_ps(above);
      __m128 lower = _mm_sub_ps(_mm_mul_ps(a, cs[half]), _mm_mul_ps(b, ca[half]));
      __m128 upper = _mm_add_ps(_mm_mul_ps(b, cs[half]), _mm_mul_ps(a, ca[half]));
      _mm_storeu_ps(below, Reverse(lower));
      _mm_storeu_ps(above, upper);
    }
  }
}

// Two blocks side by side, so that the two chains of additions overlap.
void Sse2LongImdct(const float* _lines, int _count, const float (*_matrix)[20], float (*_distinct)[20])
{
  int block = 0;
  for (; block + 2 <= _count; block += 2) {
    const float* first = _lines + 18 * block;
    const float* second = first + 18;
    __m128 sums[2][5];
    for (auto& row : sums)
      for (__m128& sum : row)
        sum = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
      const float* row = _matrix[k];
      __m128 a = _mm_set1_ps(first[k]);
      __m128 b = _mm_set1_ps(second[k]);
      for (int i = 0; i < 5; ++i) {
        __m128 factors = _mm_loadu_ps(row + 4 * i);
        sums[0][i] = _mm_add_ps(sums[0][i], _mm_mul_ps(factors, a));
        sums[1][i] = _mm_add_ps(sums[1][i], _mm_mul_ps(factors, b));
      }
    }
    for (int i = 0; i < 5; ++i) {
      _mm_storeu_ps(_distinct[block] + 4 * i, sums[0][i]);
      _mm_storeu_ps(_distinct[block + 1] + 4 * i, sums[1][i]);
    }
  }
  if (block < _count)
    PortableKernels().long_imdct(_lines + 18 * block, _count - block, _matrix, _distinct + block);
}

// The same eight values wide.
__attribute__((target("avx2"))) void Avx2LongImdct(const float* _lines, int _count, const float (*_matrix)[20],
                                                   float (*_distinct)[20])
{
  int block = 0;
  for (; block + 2 <= _count; block += 2) {
    const float* first = _lines + 18 * block;
    const float* second = first + 18;
    __m256 first_low = _mm256_setzero_ps(), first_middle = _mm256_setzero_ps();
    __m256 second_low = _mm256_setzero_ps(), second_middle = _mm256_setzero_ps();
    __m128 first_high = _mm_setzero_ps(), second_high = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
      const float* row = _matrix[k];
      __m256 row_low = _mm256_loadu_ps(row);
      __m256 row_middle = _mm256_loadu_ps(row + 8);
      __m128 row_high = _mm_loadu_ps(row + 16);
      __m256 a = _mm256_set1_ps(first[k]);
      __m256 b = _mm256_set1_ps(second[k]);
      first_low = _mm256_add_ps(first_low, _mm256_mul_ps(row_low, a));
      first_middle = _mm256_add_ps(first_middle, _mm256_mul_ps(row_middle, a));
      first_high = _mm_add_ps(first_high, _mm_mul_ps(row_high, _mm256_castps256_ps128(a)));
      second_low = _mm256_add_ps(second_low, _mm256_mul_ps(row_low, b));
      second_middle = _mm256_add_ps(second_middle, _mm256_mul_ps(row_middle, b));
      second_high = _mm_add_ps(second_high, _mm_mul_ps(row_high, _mm256_castps256_ps128(b)));
    }
    _mm256_storeu_ps(_distinct[block], first_low);
    _mm256_storeu_ps(_distinct[block] + 8, first_middle);
    _mm_storeu_ps(_distinct[block] + 16, first_high);
    _mm256_storeu_ps(_distinct[block + 1], second_low);
    _mm256_storeu_ps(_distinct[block + 1] + 8, second_middle);
    _mm_storeu_ps(_distinct[block + 1] + 16, second_high);
  }
  if (block < _count)
    PortableKernels().long_imdct(_lines + 18 * block, _count - block, _matrix, _distinct + block);
}

} // namespace

const kernels_t* Sse2Kernels()
{
  static const kernels_t kernels{"sse2", Sse2Alias, Sse2LongImdct, Sse2LongOutput, Sse2Slot, Sse2StereoSlot, Sse2Samples16, Sse2Stereo16};
  return &kernels;
}

const kernels_t* Avx2Kernels()
{
  static const kernels_t kernels{"avx2", Sse2Alias, Avx2LongImdct, Sse2LongOutput, Avx2Slot, Avx2StereoSlot, Sse2Samples16, Sse2Stereo16};
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported ? &kernels : nullptr;
}

#else

const kernels_t* Sse2Kernels()
{
  return nullptr;
}

const kernels_t* Avx2Kernels()
{
  return nullptr;
}

#endif

} // namespace mpeg_synthesis
